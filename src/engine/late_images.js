/* Brings in the images a page loads late, before it is printed: a lazy-loading script swaps
   an image in only when it comes into view, and until then the page shows a placeholder.
   Called as (budget, done): scrolls through the page a screen at a time so that the page's own
   observers and scroll handlers fire; where an image still shows a placeholder, takes its
   address from the attributes lazy-loading scripts keep it in; waits until every image has
   loaded or failed; scrolls back to the top and calls done() once, at the latest after
   `budget` milliseconds, whatever the page does meanwhile. The converter's old engine knows
   ES5 only: no arrow functions, let/const, spread or optional chaining. */
(function (budget, done) {
  var doc = document;
  var start = new Date().getTime();
  // A long page is scrolled through in at most this many screens, and in at most half the
  // budget: the rest is for the images to arrive.
  var MAX_STEPS = 200;
  // The old engine has no window while it prints (innerHeight is 0), and its scripts take the
  // whole page for the screen: one scroll to the end fires their handlers.
  var screen = window.innerHeight;
  // A frame that does not come (a tab the browser does not paint) is waited for this long.
  var FRAME_WAIT = 100;
  var POLL = 50;
  // A loaded image of at most this many pixels each way is a placeholder (a blank pixel, a
  // spinner), not the picture.
  var TINY = 64;
  var SRC = ['data-src', 'data-original', 'data-lazy-src', 'data-actualsrc'];
  var SRCSET = ['data-srcset', 'data-original-srcset', 'data-lazy-srcset', 'data-actualsrcset'];
  var ended = false;

  function elapsed() {
    return new Date().getTime() - start;
  }

  // A page that scrolls smoothly would be between screens at each frame: it jumps meanwhile.
  var root = doc.documentElement;
  var behaviour = root.style.getPropertyValue('scroll-behavior');
  var priority = root.style.getPropertyPriority('scroll-behavior');
  root.style.setProperty('scroll-behavior', 'auto', 'important');

  function finish() {
    if (ended) return;
    ended = true;
    try {
      window.scrollTo(0, 0);
      if (behaviour) root.style.setProperty('scroll-behavior', behaviour, priority);
      else root.style.removeProperty('scroll-behavior');
    } finally {
      done();
    }
  }
  // Whatever becomes of the steps below, done() comes within the budget.
  setTimeout(finish, budget);

  // The frame that sees the new scroll position: the browser fires scroll events and judges
  // what observers watch as it draws that frame, right after its animation frame callbacks;
  // a timer set from one of those runs once the frame is done.
  function afterFrame(next) {
    var called = false;
    function go() {
      if (called) return;
      called = true;
      next();
    }
    if (window.requestAnimationFrame) {
      window.requestAnimationFrame(function () {
        setTimeout(go, 0);
      });
    }
    setTimeout(go, FRAME_WAIT);
  }

  function firstOf(element, names) {
    for (var i = 0; i < names.length; ++i) {
      var value = element.getAttribute(names[i]);
      if (value && /\S/.test(value)) return value;
    }
    return '';
  }

  var resolver = doc.createElement('a');
  function absolute(address) {
    resolver.href = address;
    return resolver.href;
  }

  function isPlaceholderAddress(address) {
    return !address || /^\s*(data|about):/i.test(address);
  }

  function showsPlaceholder(img) {
    if (isPlaceholderAddress(img.currentSrc || img.getAttribute('src'))) return true;
    if (!img.complete) return false;  // still loading what may be the picture
    // An image that failed at an address of its own, with no other address kept for it, is
    // missing, not waiting: scrolling the page for it brings nothing.
    if (img.naturalWidth === 0 && !firstOf(img, SRC) && !firstOf(img, SRCSET)) return false;
    return img.naturalWidth <= TINY && img.naturalHeight <= TINY;
  }

  // Puts the image's own address, where the page keeps one, in place of its placeholder.
  function swapIn(img) {
    var src = firstOf(img, SRC);
    var srcset = firstOf(img, SRCSET);
    var parent = img.parentNode;
    if (parent && parent.nodeName === 'PICTURE') {
      var sources = parent.getElementsByTagName('source');
      for (var i = 0; i < sources.length; ++i) {
        var set = firstOf(sources[i], SRCSET) || firstOf(sources[i], SRC);
        if (set && set !== sources[i].getAttribute('srcset')) sources[i].setAttribute('srcset', set);
      }
    }
    var current = img.getAttribute('srcset');
    if (srcset && srcset !== current) {
      img.setAttribute('srcset', srcset);
    } else if (!srcset && src && current !== null && isPlaceholderAddress(current)) {
      img.removeAttribute('srcset');  // it would be chosen over the new src
    }
    if (src && absolute(src) !== absolute(img.getAttribute('src') || '')) {
      img.setAttribute('src', src);
    }
  }

  function settle() {
    if (ended) return;
    var images = doc.images;
    var loading = 0;
    var swapped = false;
    for (var i = 0; i < images.length; ++i) {
      var img = images[i];
      // Each image is swapped at most once: an address that fails is not tried again.
      if (!img.varrowenSwapped && showsPlaceholder(img)) {
        img.varrowenSwapped = true;
        swapIn(img);
        swapped = true;
      }
      if (!img.complete) ++loading;
    }
    // An image given a new address may still say it is complete until the browser has taken
    // the address up, a task later: it is looked at again then.
    if (loading === 0 && !swapped) finish();
    else setTimeout(settle, POLL);
  }

  var scroller = doc.scrollingElement || doc.documentElement;
  var steps = 0;
  function scroll() {
    if (ended) return;
    var height = scroller ? scroller.scrollHeight : 0;
    // Whether the screens shown so far reach the end of the page (which may grow meanwhile).
    var seenAll = screen > 0 ? (steps + 1) * screen >= height : steps > 0;
    if (seenAll || steps >= MAX_STEPS || elapsed() > budget / 2) {
      // One frame more, for the observer callbacks of the last one to run.
      afterFrame(settle);
      return;
    }
    ++steps;
    window.scrollTo(0, screen > 0 ? steps * screen : height);
    afterFrame(scroll);
  }

  // An image the browser would load only near the screen is loaded now, wherever it is.
  var lazy = doc.querySelectorAll('img[loading="lazy"]');
  for (var j = 0; j < lazy.length; ++j) lazy[j].setAttribute('loading', 'eager');
  // A page whose every image has loaded as itself has nothing for the scroll to bring in, and
  // scrolling costs a frame a screen (and makes an endless feed grow). An image still loading
  // may be a placeholder that only an observer replaces.
  var waiting = false;
  for (var k = 0; k < doc.images.length && !waiting; ++k) {
    waiting = !doc.images[k].complete || showsPlaceholder(doc.images[k]);
  }
  if (waiting) scroll();
  else settle();
})
