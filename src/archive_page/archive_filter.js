// The archive page's filter: the list narrows to the pages whose title or site holds every
// word typed, as one types. Each row's text is folded once (NFKC, so that full-width and
// half-width forms are one; lower case), the first time it is needed. A pass runs once typing
// pauses, and not while an input method is still composing a word; it flips only the rows
// whose state changes, and hides a list of rows with none left shown (the browser would keep
// its height while it is off screen).
(function () {
  'use strict';
  var kPause = 60;  // ms without a key before a pass
  var box = document.getElementById('filter');
  var count = document.getElementById('count');
  var lists = document.querySelectorAll('#pages ul');
  var rows = [];
  var keys = null;
  var shown = null;
  var timer = 0;

  function fold(text) {
    return text.normalize('NFKC').toLowerCase();
  }

  function prepare() {
    keys = [];
    for (var l = 0; l < lists.length; l++) {
      var items = lists[l].children;
      for (var i = 0; i < items.length; i++) {
        var row = items[i];
        rows.push(row);
        keys.push(fold(row.children[0].textContent + '\n' + row.children[1].textContent));
      }
    }
    shown = new Uint8Array(rows.length);
    for (var r = 0; r < rows.length; r++) shown[r] = rows[r].hidden ? 0 : 1;
  }

  function apply() {
    timer = 0;
    if (keys === null) prepare();
    var words = fold(box.value).split(/\s+/).filter(function (word) { return word !== ''; });
    var matched = 0;
    var r = 0;
    for (var l = 0; l < lists.length; l++) {
      var inList = 0;
      for (var end = r + lists[l].children.length; r < end; r++) {
        var key = keys[r];
        var match = 1;
        for (var w = 0; w < words.length; w++) {
          if (key.indexOf(words[w]) < 0) { match = 0; break; }
        }
        inList += match;
        if (shown[r] !== match) {
          shown[r] = match;
          rows[r].hidden = match === 0;
        }
      }
      matched += inList;
      if (lists[l].hidden !== (inList === 0)) lists[l].hidden = inList === 0;
    }
    count.textContent = words.length === 0 ? '共【' + rows.length + '】个网页'
        : '找到【' + matched + '】个，共【' + rows.length + '】个网页';
  }

  function schedule(event) {
    if (event && event.isComposing) return;
    if (timer !== 0) clearTimeout(timer);
    timer = setTimeout(apply, kPause);
  }

  box.addEventListener('input', schedule);
  box.addEventListener('compositionend', function () { schedule(null); });
  // A box the browser filled in again (back, reload) filters at once.
  if (box.value !== '') apply();
})();
