// The page bridge: placed into every page before the page's own scripts. invoke(cmd, args,
// options) posts one call to the native side and returns a promise for its answer.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var transport = handlers && handlers.zarvo;
  if (!transport) {
    return;
  }
  // Taken now, before page script can replace any of them.
  var post = transport.postMessage.bind(transport);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var NativePromise = Promise;
  var then = Promise.prototype.then;
  var reject = Promise.reject.bind(Promise);
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var hasOwn = Object.prototype.hasOwnProperty;
  var key = '@BRIDGE_KEY@';

  function field(value, fallback) {
    var text = stringify(value === undefined ? fallback : value);
    if (typeof text !== 'string') {
      throw new TypeError('bridge arguments must be JSON values');
    }
    return text;
  }

  function invoke(cmd, args, options) {
    var text;
    try {
      // The key is joined as text, never serialised from an object that page code could reach.
      text = '{"key":"' + key + '","cmd":' + field(String(cmd), '') + ',"args":' +
        field(args, {}) + ',"options":' + field(options, {}) + '}';
    } catch (error) {
      return reject(error);
    }
    return new NativePromise(function (resolve, fail) {
      then.call(post(text), function (reply) {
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
