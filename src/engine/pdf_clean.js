/* Run by the converter once the page has loaded. On a blog article page it marks <html> so
   that the article rules of the built-in style apply, and hides everything that is neither
   the title nor the body. Any other page is left as it is. The converter's old engine knows
   ES5 only: no arrow functions, let/const, spread or optional chaining. */
(function () {
  var doc = document;
  var body = doc.getElementById('article_content');
  var title = doc.querySelector('h1.title-article') || doc.querySelector('.article_title h1');
  if (!body || !title || !doc.body) return;
  // The current template keeps the text in #content_views inside #article_content.
  var views = doc.getElementById('content_views');
  if (doc.querySelector('h1.title-article') && !(views && body.contains(views))) return;

  function addClass(element, name) {
    element.className = (element.className ? element.className + ' ' : '') + name;
  }

  // Ancestors of the title and the body, up to <body>: the only nodes kept on each level.
  var path = [];
  function markPath(node) {
    for (; node && node !== doc.body; node = node.parentNode) {
      if (node.nodeType !== 1) return false;
      if (path.indexOf(node) < 0) path.push(node);
    }
    return node === doc.body;
  }
  if (!markPath(title) || !markPath(body)) return;

  var i, j;
  for (i = 0; i < path.length; ++i) {
    if (path[i] !== title && path[i] !== body) addClass(path[i], 'varrowen-path');
  }
  var parents = [doc.body];
  for (i = 0; i < path.length; ++i) {
    if (path[i] !== title && path[i] !== body) parents.push(path[i]);
  }
  for (i = 0; i < parents.length; ++i) {
    var children = parents[i].children;
    for (j = 0; j < children.length; ++j) {
      if (path.indexOf(children[j]) < 0) addClass(children[j], 'varrowen-hidden');
    }
  }
  addClass(doc.documentElement, 'varrowen-article');
})();
