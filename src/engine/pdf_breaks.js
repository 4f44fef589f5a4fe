/* Run by Chromium in the page just before it prints it, after the built-in style, as a
   function given the height of the paper's printed area in CSS pixels, while the page is laid
   out as it will be printed. Chromium keeps a block marked whole on one page by moving it to
   the next page first, which leaves the rest of the page blank. So a code block, quotation or
   table is kept whole when it fits where it stands, or when moving it leaves at most a quarter
   of a page blank; otherwise it breaks like running text, a few lines at least on each side.
   A figure is always kept whole. The blocks are walked in order, each move pushing down what
   follows it. ES5 only, as the clean-up. First, a list item Chromium could not print is
   mended. */
(function (pageHeight) {
  // Chromium's print never ends on a list item whose marker has no line to stand on: its first
  // content an inline element that starts with an empty block (<li><a><div></div></a></li>, a
  // logo link in a list). An invisible zero-width space before it gives the marker its line.
  var isBlank = function (node) {
    return node.nodeType === 8 || (node.nodeType === 3 && !/[^\t\n\f\r ]/.test(node.data));
  };
  var firstContent = function (parent) {
    for (var node = parent.firstChild; node; node = node.nextSibling) {
      if (isBlank(node)) continue;
      if (node.nodeType === 1 && getComputedStyle(node).display === 'none') continue;
      return node;
    }
    return null;
  };
  var markerWithoutLine = function (item) {
    var style = getComputedStyle(item);
    if (style.display !== 'list-item' || style.listStylePosition !== 'outside') return false;
    var node = firstContent(item);
    for (var depth = 0; node && node.nodeType === 1 && depth < 20; ++depth) {
      var display = getComputedStyle(node).display;
      if (display !== 'inline') {
        return depth > 0 && /^(block|flex|grid|table|list-item|flow-root)/.test(display) &&
               node.getBoundingClientRect().height === 0;
      }
      node = firstContent(node);
    }
    return false;
  };
  var items = document.querySelectorAll('li');
  for (var n = 0; n < items.length; ++n) {
    if (markerWithoutLine(items[n]))
      items[n].insertBefore(document.createTextNode('\u200B'), items[n].firstChild);
  }

  var kinds = 'pre, blockquote, figure, table';
  var blocks = document.querySelectorAll(kinds);
  var origin = document.documentElement.getBoundingClientRect().top;
  var moved = 0;
  var set = function (block, breaks) {
    block.style.setProperty('break-inside', breaks, 'important');
    block.style.setProperty('page-break-inside', breaks, 'important');
  };
  for (var i = 0; i < blocks.length; ++i) {
    var block = blocks[i];
    // A block inside another follows the outer one's choice.
    if (block.parentElement && block.parentElement.closest(kinds)) continue;
    var rect = block.getBoundingClientRect();
    if (rect.height <= 0) continue;
    var top = rect.top - origin + moved;
    var room = pageHeight - (top % pageHeight);
    if (rect.height <= room) {
      set(block, 'avoid');
    } else if (rect.height <= pageHeight &&
               (room <= pageHeight / 4 || block.tagName === 'FIGURE')) {
      set(block, 'avoid');
      moved += room;
    } else {
      set(block, 'auto');
      block.style.setProperty('orphans', '3', 'important');
      block.style.setProperty('widows', '3', 'important');
    }
  }
})
