/* Run by Chromium in the page just before it prints it, after the built-in style, as a
   function given the height of the paper's printed area in CSS pixels, while the page is laid
   out as it will be printed. Chromium keeps a block marked whole on one page by moving it to
   the next page first, which leaves the rest of the page blank. So a code block, quotation or
   table is kept whole when it fits where it stands, or when moving it leaves at most a quarter
   of a page blank; otherwise it breaks like running text, a few lines at least on each side.
   A figure is always kept whole. The blocks are walked in order, each move pushing down what
   follows it. ES5 only, as the clean-up. */
(function (pageHeight) {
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
