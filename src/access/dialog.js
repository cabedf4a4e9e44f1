// Routes the page's alert and confirm to the native dialog service.
(function () {
  'use strict';
  var bridge = window.__zarvoBridge;
  if (!bridge) {
    return;
  }
  var invoke = bridge.invoke;

  function text(value) {
    if (value === undefined || value === null) {
      throw new TypeError('a message is required');
    }
    return String(value.toString());
  }

  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: text(message) });
  };

  // Answers "no" at once: the page can read no consent that was never given, whether it tests
  // the value directly or awaits it.
  window.confirm = function confirm(message) {
    invoke('plugin:dialog|confirm', { message: text(message) });
    return false;
  };
})();
