/* Read by Chromium in a page once it is there: who wrote it, when it was published and the
   name of its site, where the page states them. JSON-LD of an article first (what sites give
   search engines), then the meta tags of social cards and news, then a <time datetime> of the
   article. Each value one line of clean text, at most MAX_TEXT characters; an author that is an
   address (article:author often is a profile page) is no name. Returns {author, published,
   siteName}, empty strings where the page says nothing. Bounded whatever the page holds. */
(function () {
  var doc = document;
  var MAX_TEXT = 300;
  var MAX_SCRIPTS = 20;
  var MAX_JSON = 1 << 20;
  var MAX_DEPTH = 8;
  var MAX_NODES = 2000;

  function clean(value) {
    if (typeof value !== 'string') return '';
    var text = value.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').replace(/\s+/g, ' ').trim();
    if (text.toWellFormed) text = text.toWellFormed();
    return Array.from(text).slice(0, MAX_TEXT).join('');
  }
  function isAddress(text) {
    return /^(https?:)?\/\//i.test(text);
  }
  // The first of these meta tags that says something (a name, with `namesOnly`).
  function meta(selectors, namesOnly) {
    for (var i = 0; i < selectors.length; ++i) {
      var found = doc.querySelector(selectors[i]);
      var text = found ? clean(found.getAttribute('content') || '') : '';
      if (text && !(namesOnly && isAddress(text))) return text;
    }
    return '';
  }

  // A name as JSON-LD gives it: a string, {name}, or a list of them, joined.
  function names(value, depth) {
    if (depth > 3 || value === null || value === undefined) return [];
    if (typeof value === 'string') return isAddress(clean(value)) ? [] : [clean(value)];
    if (Array.isArray(value)) {
      var all = [];
      for (var i = 0; i < value.length && i < 20; ++i) all = all.concat(names(value[i], depth + 1));
      return all;
    }
    if (typeof value === 'object') return names(value.name, depth + 1);
    return [];
  }
  function joined(list) {
    var seen = {}, out = [];
    for (var i = 0; i < list.length; ++i) {
      if (list[i] && !seen[list[i]]) {
        seen[list[i]] = true;
        out.push(list[i]);
      }
    }
    return clean(out.join(', '));
  }

  function isArticle(node) {
    var type = node['@type'];
    var types = Array.isArray(type) ? type : [type];
    for (var i = 0; i < types.length; ++i) {
      if (typeof types[i] === 'string' && /(Article|BlogPosting|Report|Posting)$/.test(types[i]))
        return true;
    }
    return false;
  }
  // The first article in the page's JSON-LD, looked for through lists and @graph.
  function ldArticle() {
    var scripts = doc.querySelectorAll('script[type="application/ld+json"]');
    var visited = 0;
    function find(node, depth) {
      if (depth > MAX_DEPTH || ++visited > MAX_NODES || !node || typeof node !== 'object')
        return null;
      if (Array.isArray(node)) {
        for (var i = 0; i < node.length; ++i) {
          var inList = find(node[i], depth + 1);
          if (inList) return inList;
        }
        return null;
      }
      if (isArticle(node)) return node;
      return find(node['@graph'], depth + 1);
    }
    for (var i = 0; i < scripts.length && i < MAX_SCRIPTS; ++i) {
      var text = scripts[i].textContent || '';
      if (text.length > MAX_JSON) continue;
      try {
        var found = find(JSON.parse(text), 0);
        if (found) return found;
      } catch (e) {}
    }
    return {};
  }

  function timeOfArticle() {
    var time = doc.querySelector('article time[datetime], time[pubdate][datetime]');
    var all = doc.querySelectorAll('time[datetime]');
    if (!time && all.length === 1) time = all[0];
    return time ? clean(time.getAttribute('datetime')) : '';
  }

  var ld = ldArticle();
  var author = joined(names(ld.author, 0));
  if (!author) {
    author = meta(['meta[name="author"]', 'meta[property="article:author"]',
                   'meta[name="dc.creator" i]'], true);
  }
  var published = clean(typeof ld.datePublished === 'string' ? ld.datePublished : '') ||
                  meta(['meta[property="article:published_time"]', 'meta[name="publishdate"]',
                        'meta[itemprop="datePublished"]']) ||
                  timeOfArticle();
  var siteName = meta(['meta[property="og:site_name"]']) ||
                 joined(names(ld.publisher, 0));
  return {author: author, published: published, siteName: siteName};
})
