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
  var addListener = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var stopImmediately = Event.prototype.stopImmediatePropagation;
  var NativeCustomEvent = CustomEvent;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var key = '@BRIDGE_KEY@';

  // Calls waiting for their answer envelope, by id. settle(data) takes an envelope (its text, or
  // the parsed value) and tells whether it answered one of them.
  function answers() {
    var waiting = new NativeMap();
    return {
      wait: function (id, resolve) {
        mapSet.call(waiting, id, resolve);
      },
      settle: function (data) {
        var envelope;
        try {
          envelope = typeof data === 'string' ? parse(data) : data;
        } catch (error) {
          return false;  // not an answer of ours
        }
        if (!envelope || typeof envelope.id !== 'number') {
          return false;
        }
        var resolve = mapGet.call(waiting, envelope.id);
        if (!resolve) {
          return false;
        }
        mapDelete.call(waiting, envelope.id);
        resolve(typeof data === 'string' ? data : stringify(envelope));
        return true;
      }
    };
  }

  // Each web view has its own message channel; the one present decides. Either way
  // send(text, id) gives a promise of the answer envelope's text.
  //
  // Windows: chrome.webview.postMessage(text) carries a call; answers come back as "message"
  // events whose data is the answer envelope with the call's "id".
  function windowsChannel() {
    var webview = window.chrome && window.chrome.webview;
    if (!webview || typeof webview.postMessage !== 'function' ||
        typeof webview.addEventListener !== 'function') {
      return null;
    }
    var postMessage = webview.postMessage.bind(webview);
    var pending = answers();
    webview.addEventListener('message', function (event) {
      pending.settle(event && event.data);
    });
    return {
      send: function (text, id) {
        return new NativePromise(function (resolve) {
          pending.wait(id, resolve);
          postMessage(text);
        });
      }
    };
  }

  // Elsewhere the shell's relay, a script of its own that page scripts cannot reach, carries the
  // call: its text goes out as the detail of a "zarvo-bridge-call" event on the window, and the
  // answer envelope comes back as the detail of a "zarvo-bridge-answer" event.
  function relayChannel() {
    var pending = answers();
    addListener.call(window, 'zarvo-bridge-answer', function (event) {
      if (pending.settle(detailOf.call(event))) {
        stopImmediately.call(event);
      }
    }, true);
    return {
      send: function (text, id) {
        return new NativePromise(function (resolve) {
          pending.wait(id, resolve);
          dispatch.call(window, new NativeCustomEvent('zarvo-bridge-call', { detail: text }));
        });
      }
    };
  }

  var channel = windowsChannel() || relayChannel();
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
