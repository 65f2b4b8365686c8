#include "shell/webview2/bridge_script.hpp"

namespace corvena::shell::webview2 {

std::string bridge_script(std::string_view ready_answers) {
    // Calls travel as {"__desk": id, "cmd": name, "args": value} (or "bytes": [numbers] for a
    // buffer); answers come back to this document alone as {"__desk": id, "ok": bool, "value": v}.
    // Keeps its own references to what it uses, so page scripts that replace them later do not
    // change how calls travel. The calling document is told to the shell by the engine. `ready`
    // holds the answers given without a round trip (null in most documents).
    static constexpr std::string_view kHead = R"js((function (ready) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__DESK_BRIDGE')) return;
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  var post = webview.postMessage.bind(webview);
  var listen = webview.addEventListener.bind(webview);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var isView = ArrayBuffer.isView;
  var Buffer = ArrayBuffer;
  var Bytes = Uint8Array;
  var from = Array.from;
  var Text = String;
  var encode = encodeURIComponent;
  var contains = Function.prototype.call.bind(String.prototype.indexOf);
  var PromiseOf = Promise;
  var reject = Promise.reject.bind(Promise);
  var resolve = Promise.resolve.bind(Promise);
  var hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  var waiting = new Map();
  var has = Map.prototype.has, get = Map.prototype.get, set = Map.prototype.set;
  var remove = Map.prototype['delete'];
  var nextId = 1;
  listen('message', function (event) {
    var data = event.data;
    if (!data || typeof data !== 'object' || !hasOwn(data, '__desk')) return;
    var id = data.__desk;
    if (!has.call(waiting, id)) return;
    var settle = get.call(waiting, id);
    remove.call(waiting, id);
    settle(data.ok === true, data.value);
  });
  // Never throws: a call that cannot be sent rejects with a text.
  function invoke(name, args) {
    var message, command;
    // Names as the other engine's bridge takes them: well-formed text without NUL.
    try {
      command = Text(name);
      encode(command);
    } catch (e) {
      return reject('Invalid command name');
    }
    if (contains(command, '\0') !== -1) return reject('Invalid command name');
    try {
      message = { __desk: nextId, cmd: command };
      if (args instanceof Buffer) {
        message.bytes = from(new Bytes(args));
      } else if (isView(args)) {
        message.bytes = from(new Bytes(args.buffer, args.byteOffset, args.byteLength));
      } else {
        var text = stringify(args === undefined ? {} : args);
        message.args = text === undefined ? null : parse(text);
      }
    } catch (e) {
      return reject('Invalid arguments');
    }
    if (ready !== null && hasOwn(ready, command)) return resolve(parse(ready[command]));
    var id = nextId++;
    return new PromiseOf(function (resolve, fail) {
      set.call(waiting, id, function (ok, value) {
        if (ok) resolve(value); else fail(value);
      });
      try {
        post(message);
      } catch (e) {
        remove.call(waiting, id);
        fail('Invalid arguments');
      }
    });
  }
  var core = Object.freeze({ invoke: invoke });
  Object.defineProperty(window, '__DESK_BRIDGE', { value: Object.freeze({ core: core }) });
})()js";
    return std::string(kHead) + '(' + std::string(ready_answers) + "));\n";
}

}  // namespace corvena::shell::webview2
