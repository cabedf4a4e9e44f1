// Hands links that ask for a new tab or window to the external opener.
(function () {
  'use strict';
  var bridge = window.__zarvoBridge;
  if (!bridge) {
    return;
  }
  var invoke = bridge.invoke;
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  // Bubbling phase: runs after the handlers of the clicked element and its ancestors.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var path = event.composedPath();
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeType === 1 && String(node.nodeName).toUpperCase() === 'A') {
        link = node;
        break;
      }
    }
    if (!link || !link.href) {
      return;
    }
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) {
      return;
    }
    var url = new URL(link.href);
    if (schemes.indexOf(url.protocol) < 0) {
      return;
    }
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href });
  });
})();
