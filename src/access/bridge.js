// The page bridge: placed into every page before the page's own scripts. invoke(cmd, args,
// options) posts one call to the native side and returns a promise for its answer.
(function () {
  'use strict';
  // Taken now, before page script can replace any of them.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var NativePromise = Promise;
  var NativeMap = Map;
  var mapGet = Map.prototype.get;
  var mapSet = Map.prototype.set;
  var mapDelete = Map.prototype.delete;
  var then = Promise.prototype.then;
  var reject = Promise.reject.bind(Promise);
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var hasOwn = Object.prototype.hasOwnProperty;
  var key = '@BRIDGE_KEY@';

  // Each web view has its own message channel; the one present decides.
  //
  // Windows: chrome.webview.postMessage(text) carries a call; answers come back as "message"
  // events whose data is the answer envelope with the call's "id".
  // WebKit: the "zarvo" script message handler, whose postMessage returns a promise of the
  // answer envelope.
  //
  // Either way send(text, id) gives a promise of the envelope text.
  function windowsChannel() {
    var webview = window.chrome && window.chrome.webview;
    if (!webview || typeof webview.postMessage !== 'function' ||
        typeof webview.addEventListener !== 'function') {
      return null;
    }
    var postMessage = webview.postMessage.bind(webview);
    var waiting = new NativeMap();
    webview.addEventListener('message', function (event) {
      var data = event && event.data;
      var envelope;
      try {
        envelope = typeof data === 'string' ? parse(data) : data;
      } catch (error) {
        return;  // not an answer of ours
      }
      if (!envelope || typeof envelope.id !== 'number') {
        return;
      }
      var settle = mapGet.call(waiting, envelope.id);
      if (settle) {
        mapDelete.call(waiting, envelope.id);
        settle(stringify(envelope));
      }
    });
    return {
      send: function (text, id) {
        return new NativePromise(function (resolve) {
          mapSet.call(waiting, id, resolve);
          postMessage(text);
        });
      }
    };
  }

  function webkitChannel() {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.zarvo;
    if (!handler) {
      return null;
    }
    var postMessage = handler.postMessage.bind(handler);
    return {
      // The answer comes back as this post's own promise; its id is not needed to match it.
      send: function (text) {
        return postMessage(text);
      }
    };
  }

  var channel = windowsChannel() || webkitChannel();
  if (!channel) {
    return;
  }
  var nextId = 1;

  function field(value, fallback) {
    var text = stringify(value === undefined ? fallback : value);
    if (typeof text !== 'string') {
      throw new TypeError('bridge arguments must be JSON values');
    }
    return text;
  }

  function invoke(cmd, args, options) {
    var text;
    var id = nextId++;
    try {
      // The key is joined as text, never serialised from an object that page code could reach.
      text = '{"key":"' + key + '","cmd":' + field(String(cmd), '') + ',"args":' +
        field(args, {}) + ',"options":' + field(options, {}) + ',"id":' + id + '}';
    } catch (error) {
      return reject(error);
    }
    return new NativePromise(function (resolve, fail) {
      then.call(channel.send(text, id), function (reply) {
        var envelope = parse(reply);
        if (hasOwn.call(envelope, 'ok')) {
          resolve(envelope.ok);
        } else if (hasOwn.call(envelope, 'err')) {
          fail(envelope.err);
        }
        // A dropped call is never answered: the promise stays pending and nothing refers to
        // its resolvers any more.
      });
    });
  }

  defineProperty(window, '__zarvoBridge', {
    value: freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
