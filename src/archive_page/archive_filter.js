// The archive page's filter: the list narrows to the pages whose title or site holds every
// word typed, as one types. Each row's text is folded once (NFKC, so that full-width and
// half-width forms are one; lower case), the first time it is needed; a pass only flips the
// rows whose state changes, and runs once typing pauses, and not while an input method is
// still composing a word.
(function () {
  'use strict';
  var box = document.getElementById('filter');
  var count = document.getElementById('count');
  var rows = document.getElementById('pages').children;
  var total = rows.length;
  var keys = null;
  var shown = null;
  var timer = 0;

  function fold(text) {
    return text.normalize('NFKC').toLowerCase();
  }

  function prepare() {
    keys = new Array(total);
    shown = new Uint8Array(total);
    for (var i = 0; i < total; i++) {
      var row = rows[i];
      keys[i] = fold(row.children[0].textContent + '\n' + row.children[1].textContent);
      shown[i] = row.hidden ? 0 : 1;
    }
  }

  function apply() {
    timer = 0;
    if (keys === null) prepare();
    var words = fold(box.value).split(/\s+/).filter(function (word) { return word !== ''; });
    var matched = 0;
    for (var i = 0; i < total; i++) {
      var key = keys[i];
      var match = 1;
      for (var w = 0; w < words.length; w++) {
        if (key.indexOf(words[w]) < 0) { match = 0; break; }
      }
      matched += match;
      if (shown[i] !== match) {
        shown[i] = match;
        rows[i].hidden = match === 0;
      }
    }
    count.textContent = words.length === 0 ? '共【' + total + '】个网页'
        : '找到【' + matched + '】个，共【' + total + '】个网页';
  }

  function schedule(event) {
    if (event && event.isComposing) return;
    if (timer !== 0) clearTimeout(timer);
    timer = setTimeout(apply, 60);
  }

  box.addEventListener('input', schedule);
  box.addEventListener('compositionend', function () { schedule(null); });
  // A box the browser filled in again (back, reload) filters at once.
  if (box.value !== '') apply();
})();
