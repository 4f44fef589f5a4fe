/* Run by Chromium in the page just before it prints it, after the built-in style, as a
   function given the height of the paper's printed area in CSS pixels. The style keeps code
   blocks, quotations and figures whole on a page; Chromium keeps such a block whole by moving
   it to the next page first, so one taller than a page would leave the rest of a page blank
   and be split all the same: it may break like running text instead. A table shorter than a
   page is kept whole; a longer one breaks between its rows. ES5 only, as the clean-up. */
(function (pageHeight) {
  var blocks = document.querySelectorAll('pre, blockquote, figure, table');
  for (var i = 0; i < blocks.length; ++i) {
    var block = blocks[i];
    var tall = block.getBoundingClientRect().height > pageHeight;
    if (!tall && block.tagName !== 'TABLE') continue;
    var breaks = tall ? 'auto' : 'avoid';
    block.style.setProperty('break-inside', breaks, 'important');
    block.style.setProperty('page-break-inside', breaks, 'important');
  }
})
