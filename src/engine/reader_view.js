/* The reader view, run by Chromium once the page is there and its late images are in, after
   the blog clean-up: finds the page's article with Mozilla's Readability, on a copy of the
   document, and puts it in place of the page's body: the headline, the byline and date where
   the page gives them, and the body. A function expression, called as (makeReadability,
   force, blogAsLaidOut), the first giving the extractor's constructor. With `force` false a
   page that does not read as one article (a home page, a list of posts, search results, a few
   lines) is left whole, as is every page the blog clean-up marked, and with `blogAsLaidOut`
   (the clean-up switched off) every page of the blog's article markup. Whatever goes wrong
   here leaves the page as it was. */
(function (makeReadability, force, blogAsLaidOut) {
  var doc = document;
  var root = doc.documentElement;
  if (!doc.body || !root || / varrowen-article /.test(' ' + root.className + ' ')) return;
  if (blogAsLaidOut && doc.getElementById('article_content')) return;
  var Readability = makeReadability();

  // Han, kana and hangul say as much in a character as Latin text in a word: counted three.
  var WIDE = /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff]/g;
  function weight(text) {
    var compact = text.replace(/\s+/g, ' ').trim();
    var wide = compact.match(WIDE);
    return compact.length + (wide ? wide.length * 2 : 0);
  }
  function textOf(node) {
    return node ? node.textContent || '' : '';
  }

  // Formulas are what a renderer drew (KaTeX, MathJax) around its TeX, which an extractor
  // takes apart: each is kept aside and stands in the copy as a span holding its TeX.
  var MATH = '.katex-display, .katex, mjx-container, .MathJax_Display, .MathJax, ' +
             '.MathJax_SVG_Display, .MathJax_SVG, .MathJax_Preview, script[type^="math/tex"], math';
  var kept = [];
  var KEEP = 'data-varrowen-keep';
  var found = doc.body.querySelectorAll(MATH);
  var i;
  for (i = 0; i < found.length; ++i) {
    var node = found[i];
    if (node.parentElement && node.parentElement.closest(MATH)) continue;  // inside another
    node.setAttribute(KEEP, String(kept.length));
    kept.push(node);
  }
  // Boxes laid over the page (cookie notices, log-in walls), as the browser lays them out.
  var OVER = 'data-varrowen-over';
  // A bar that sticks to the top of the screen goes with them; a table's sticky header stays.
  var BAR = /^(HEADER|NAV|ASIDE|FOOTER)$/;
  var bodyWeight = weight(doc.body.innerText || '');
  var all = doc.body.getElementsByTagName('*');
  var overlays = [];
  for (i = 0; i < all.length && i < 20000; ++i) {
    var position = window.getComputedStyle(all[i]).position;
    if ((position === 'fixed' || (position === 'sticky' && BAR.test(all[i].tagName))) &&
        weight(all[i].innerText || '') * 3 < bodyWeight) {
      all[i].setAttribute(OVER, '');
      overlays.push(all[i]);
    }
  }

  // Each image is known in the copy by its place in the page: the extractor gives an image it
  // finds waiting in a lazy-loading attribute another address than the one the page tried.
  var IMAGE = 'data-varrowen-image';
  var images = doc.images;
  for (i = 0; i < images.length; ++i) images[i].setAttribute(IMAGE, String(i));

  var copy = doc.cloneNode(true);
  for (i = 0; i < kept.length; ++i) kept[i].removeAttribute(KEEP);
  for (i = 0; i < overlays.length; ++i) overlays[i].removeAttribute(OVER);
  for (i = 0; i < images.length; ++i) images[i].removeAttribute(IMAGE);

  var dropped = copy.querySelectorAll('[' + OVER + ']');
  for (i = 0; i < dropped.length; ++i) dropped[i].remove();
  var stands = copy.querySelectorAll('[' + KEEP + ']');
  for (i = 0; i < stands.length; ++i) {
    var stand = copy.createElement('span');
    stand.setAttribute(KEEP, stands[i].getAttribute(KEEP));
    var tex = stands[i].querySelector('annotation[encoding="application/x-tex"]');
    stand.textContent = tex ? tex.textContent : stands[i].textContent;
    stands[i].replaceWith(stand);
  }
  unwrapCodeTables(copy);

  var article;
  try {
    article = new Readability(copy, {
      // A larger page is kept whole rather than walked again and again.
      maxElemsToParse: 100000,
      serializer: function (element) {
        return element;
      }
    }).parse();
  } catch (error) {
    return;
  }
  if (!article || !article.content) return;
  var content = article.content;
  // An extract of nearly all the page is the extractor's fallback: it found no article. Its
  // scores pass over paragraphs shorter than 25 characters: where most are (an answer in
  // Chinese often is all of them), the block of the most paragraph text is tried in its place.
  if (weight(textOf(content)) * 100 >= bodyWeight * 85 && mostParagraphsShort()) {
    var block = paragraphBlock();
    if (block) {
      content = copy.importNode(block, true);
      var noise = content.querySelectorAll('script, style, noscript, form, button, iframe');
      for (i = 0; i < noise.length; ++i) noise[i].remove();
    } else if (!force) {
      return;
    }
  }
  if (!force && !readsAsArticle(content, article)) return;

  // The formulas back as the page drew them.
  var standing = content.querySelectorAll('[' + KEEP + ']');
  for (i = 0; i < standing.length; ++i) {
    var original = kept[Number(standing[i].getAttribute(KEEP))];
    if (original) standing[i].replaceWith(doc.importNode(original, true));
    else standing[i].remove();
  }
  var restored = content.querySelectorAll('[' + KEEP + ']');
  for (i = 0; i < restored.length; ++i) restored[i].removeAttribute(KEEP);

  stackLayoutTables(content);

  // An image that did not load would print its alt text, which is not the article's text: it
  // takes no room in the print (the other formats keep it, as a web address).
  var failed = {};
  function didNotLoad(image) {
    return image.complete && image.naturalWidth === 0;
  }
  for (i = 0; i < images.length; ++i) {
    if (didNotLoad(images[i])) failed[images[i].currentSrc || images[i].src] = true;
  }
  var shown = content.getElementsByTagName('img');
  for (i = 0; i < shown.length; ++i) {
    var place = shown[i].getAttribute(IMAGE);
    var page = place === null ? null : images[Number(place)];
    if (page ? didNotLoad(page) : failed[shown[i].src]) shown[i].classList.add('varrowen-unloaded');
    shown[i].removeAttribute(IMAGE);
  }

  var reader = doc.createElement('article');
  reader.id = 'varrowen-reader';
  var headline = (article.title || '').replace(/\s+/g, ' ').trim();
  if (headline) {
    var heading = doc.createElement('h1');
    heading.className = 'varrowen-headline';
    heading.textContent = headline;
    reader.appendChild(heading);
  }
  var byline = (article.byline || '').replace(/\s+/g, ' ').trim();
  var date = (article.publishedTime || '').replace(/\s+/g, ' ').trim();
  var shownDate = /^\d{4}-\d{2}-\d{2}/.test(date) ? date.slice(0, 10) : date;
  if (byline || shownDate) {
    var line = doc.createElement('p');
    line.className = 'varrowen-byline';
    // A byline that says the date in its own words ("March 5, 2024") is not given it again.
    var year = /^\d{4}/.test(shownDate) ? shownDate.slice(0, 4) : shownDate;
    line.textContent = byline && shownDate && byline.indexOf(year) < 0
                           ? byline + ' \u00b7 ' + shownDate
                           : byline || shownDate;
    reader.appendChild(line);
  }
  var body = doc.createElement('div');
  body.id = 'varrowen-article-body';
  body.appendChild(doc.importNode(content, true));
  keepCompoundsWhole(body);
  reader.appendChild(body);

  // What the page said of the article, for the saved files' metadata.
  reader.setAttribute('data-varrowen-byline', byline);
  reader.setAttribute('data-varrowen-published', date);
  reader.setAttribute('data-varrowen-site', (article.siteName || '').replace(/\s+/g, ' ').trim());

  // The page's own style sheets go with its body: they were made for the boxes it no longer
  // has, and hide or clip what they do not expect. The built-in style stays, and so do the
  // sheets that draw the formulas.
  var sheets = doc.querySelectorAll('style, link[rel~="stylesheet"]');
  var head = doc.head || root;
  for (i = 0; i < sheets.length; ++i) {
    var sheet = sheets[i];
    var named = (sheet.id || '') + ' ' + (sheet.getAttribute('href') || '') + ' ' +
                (sheet.tagName === 'STYLE' ? sheet.textContent.slice(0, 2000) : '');
    if (sheet.id === 'varrowen-style' || /katex|mathjax|mjx-/i.test(named)) {
      if (!head.contains(sheet)) head.appendChild(sheet);
    } else {
      sheet.remove();
    }
  }
  var marks = ['class', 'style', 'hidden'];
  for (i = 0; i < marks.length; ++i) {
    doc.body.removeAttribute(marks[i]);
    root.removeAttribute(marks[i]);
  }
  while (doc.body.firstChild) doc.body.removeChild(doc.body.firstChild);
  doc.body.appendChild(reader);
  root.className = 'varrowen-reader';
  window.scrollTo(0, 0);

  function mostParagraphsShort() {
    var paragraphs = doc.body.getElementsByTagName('p');
    var short = 0, all = 0;
    for (var k = 0; k < paragraphs.length && k < 5000; ++k) {
      var length = (paragraphs[k].innerText || '').trim().length;
      if (length === 0) continue;
      ++all;
      if (length < 25) ++short;
    }
    return all >= 5 && short * 2 > all;
  }

  // The element whose own paragraphs hold the most text, when that is most of the page's text
  // and not the body itself; nothing otherwise.
  function paragraphBlock() {
    var paragraphs = doc.body.getElementsByTagName('p');
    var sums = new Map();
    var best = null, bestSum = 0;
    for (var k = 0; k < paragraphs.length && k < 5000; ++k) {
      var parent = paragraphs[k].parentElement;
      var sum = (sums.get(parent) || 0) + weight(paragraphs[k].innerText || '');
      sums.set(parent, sum);
      if (sum > bestSum) {
        best = parent;
        bestSum = sum;
      }
    }
    if (!best || best === doc.body || bestSum < 250) return null;
    return bestSum * 100 >= bodyWeight * 40 ? best : null;
  }

  // Whether what the extractor found is one article: enough text, not mostly links, not one
  // of several teasers of the same size, not a list of entries. In doubt the page stays whole.
  function readsAsArticle(found, parsed) {
    var text = textOf(found);
    var total = weight(text);
    if (total < 250) return false;
    var links = found.getElementsByTagName('a');
    var linked = 0, titles = 0, titleWeight = 0;
    for (var k = 0; k < links.length; ++k) {
      var said = weight(textOf(links[k]));
      linked += said;
      if (said >= 20) {
        ++titles;
        titleWeight += said;
      }
    }
    if (linked > total * 0.4) return false;
    var claimsArticle = /article|posting|report/i.test(metaType());
    if (!claimsArticle && titles >= 5 && titleWeight > total * 0.15) return false;
    // Teasers: <article>s headed by a link to the post. Three or more, and the extract is one
    // of them (no larger than the largest) or mostly made of them: a list of posts.
    var teasers = doc.body.querySelectorAll('article');
    var count = 0, largest = 0, inside = 0;
    for (var t = 0; t < teasers.length; ++t) {
      if (teasers[t].parentElement && teasers[t].parentElement.closest('article')) continue;
      var heading = teasers[t].querySelector('h1 a, h2 a, h3 a, h4 a, a h1, a h2, a h3, a h4');
      var title = heading ? textOf(heading).replace(/\s+/g, ' ').trim() : '';
      var size = weight(textOf(teasers[t]));
      // A teaser is short, and its heading says what the post is.
      if (weight(title) < 15 || size > 2000) continue;
      ++count;
      largest = Math.max(largest, size);
      if (text.replace(/\s+/g, ' ').indexOf(title) >= 0) inside += size;
    }
    if (count >= 3 && (total <= largest * 1.5 || inside * 2 >= total)) return false;
    return parsed.length > 0;
  }

  function metaType() {
    var meta = doc.querySelector('meta[property="og:type"]');
    var said = meta ? meta.getAttribute('content') || '' : '';
    var scripts = doc.querySelectorAll('script[type="application/ld+json"]');
    for (var k = 0; k < scripts.length && k < 20; ++k) {
      var type = /"@type"\s*:\s*"([A-Za-z]*(Article|Posting|Report))"/.exec(textOf(scripts[k]));
      if (type) said += ' ' + type[1];
    }
    return said;
  }

  // A table of one row whose cells hold paragraphs lays a page out in columns, which is not
  // data: its cells are read one after the other, as a reader reads them. Side by side, the
  // lines of one column run into those of the next in the PDF's text. The extractor may have
  // made the table itself a <div>, around its row, which the browser still lays out as one.
  function stackLayoutTables(article) {
    var BLOCK = 'p, ul, ol, dl, div, blockquote, pre, table, h1, h2, h3, h4, h5, h6';
    var SECTION = /^(TBODY|THEAD|TFOOT)$/;
    function holderOf(row) {
      var up = row.parentElement;
      return up && SECTION.test(up.tagName) ? up.parentElement : up;
    }
    var rows = article.querySelectorAll('tr');
    for (var k = rows.length - 1; k >= 0; --k) {
      var row = rows[k];
      var holder = holderOf(row);
      if (!holder || !article.contains(row)) continue;
      var others = holder.querySelectorAll('tr');
      var count = 0;
      for (var o = 0; o < others.length; ++o) {
        if (holderOf(others[o]) === holder) ++count;
      }
      if (count !== 1 || (holder.tagName === 'TABLE' && holder.querySelector('th, caption')))
        continue;
      var cells = row.children;
      var blocks = 0;
      for (var c = 0; c < cells.length; ++c) {
        if (cells[c].querySelector(BLOCK)) ++blocks;
      }
      if (cells.length < 2 || blocks === 0) continue;
      var stacked = article.ownerDocument.createElement('div');
      while (cells.length > 0) {
        var column = article.ownerDocument.createElement('div');
        while (cells[0].firstChild) column.appendChild(cells[0].firstChild);
        cells[0].remove();
        stacked.appendChild(column);
      }
      var section = row.parentElement !== holder ? row.parentElement : row;
      (holder.tagName === 'TABLE' ? holder : section).replaceWith(stacked);
    }
  }

  // Words joined by hyphens ("well-known", "2014-07-01") are not broken at the hyphen at a
  // line's end: a PDF's readers take a hyphen there for one that splits a word, and give its
  // text back without it ("wellknown"), to search and to copy. Code, formulas and long runs
  // (an address) are left as they are.
  function keepCompoundsWhole(article) {
    var COMPOUND = /[\p{L}\p{N}]+(?:[-\u2010][\p{L}\p{N}]+)+/gu;
    var LONGEST = 30;
    var SKIP = 'pre, code, kbd, samp, textarea, script, style, svg, math, [' + KEEP + '], ' + MATH;
    var walker = doc.createTreeWalker(article, NodeFilter.SHOW_TEXT);
    var texts = [];
    for (var node = walker.nextNode(); node && texts.length < 50000; node = walker.nextNode()) {
      if (/[\p{L}\p{N}][-\u2010][\p{L}\p{N}]/u.test(node.data) &&
          !(node.parentElement && node.parentElement.closest(SKIP)))
        texts.push(node);
    }
    for (var k = 0; k < texts.length; ++k) {
      var text = texts[k].data;
      var pieces = doc.createDocumentFragment();
      var from = 0;
      var found;
      COMPOUND.lastIndex = 0;
      while ((found = COMPOUND.exec(text)) !== null) {
        if (found[0].length > LONGEST) continue;
        pieces.appendChild(doc.createTextNode(text.slice(from, found.index)));
        var word = doc.createElement('span');
        word.className = 'varrowen-word';
        word.textContent = found[0];
        pieces.appendChild(word);
        from = found.index + found[0].length;
      }
      if (from === 0) continue;
      pieces.appendChild(doc.createTextNode(text.slice(from)));
      texts[k].replaceWith(pieces);
    }
  }

  // A code block beside a column of line numbers (a table of two cells, as highlighters make
  // it; or one row a line) becomes the code's <pre> alone, which the extractor keeps exact.
  function unwrapCodeTables(page) {
    var GUTTER = 'td.gutter, td.linenos, td.hljs-ln-numbers, td.line-numbers, ' +
                 'td[class*="line-number"], td[class*="lineno"]';
    var tables = page.querySelectorAll('table');
    for (var k = 0; k < tables.length; ++k) {
      var table = tables[k];
      if (!table.parentNode || !table.querySelector(GUTTER)) continue;
      var rows = table.querySelectorAll('tr');
      var lines = [];
      var code = null;
      for (var r = 0; r < rows.length; ++r) {
        var cells = rows[r].children;
        for (var c = 0; c < cells.length; ++c) {
          if (cells[c].matches(GUTTER)) continue;
          var pre = cells[c].querySelector('pre');
          if (pre && rows.length === 1) code = pre;
          else lines.push(cells[c].textContent.replace(/\n$/, ''));
        }
      }
      var block = code;
      if (!block) {
        block = page.createElement('pre');
        var inner = page.createElement('code');
        inner.textContent = lines.join('\n');
        block.appendChild(inner);
      }
      table.replaceWith(block);
    }
    var rulers = page.querySelectorAll('pre .line-numbers-rows, pre + ul.pre-numbering');
    for (var n = 0; n < rulers.length; ++n) rulers[n].remove();
  }
})
