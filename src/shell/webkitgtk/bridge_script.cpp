#include "shell/webkitgtk/bridge_script.hpp"

namespace corvena::shell::webkitgtk {

std::string bridge_script(std::string_view ready_answers) {
    // Keeps its own references to what it uses, so page scripts that replace fetch or JSON later
    // do not change how calls travel. The calling page's origin is added by the engine. `ready`
    // holds the answers given without a round trip (null in most documents).
    static constexpr std::string_view kHead = R"js((function (ready) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__DESK_BRIDGE')) return;
  var send = window.fetch.bind(window);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var encode = encodeURIComponent;
  var isView = ArrayBuffer.isView;
  var Buffer = ArrayBuffer;
  var contains = Function.prototype.call.bind(String.prototype.indexOf);
  var Text = String;
  var reject = Promise.reject.bind(Promise);
  var resolve = Promise.resolve.bind(Promise);
  var hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  // Never throws: a call that cannot be sent rejects with a text.
  function invoke(name, args) {
    var command, path, bytes, body;
    try {
      command = Text(name);
      path = encode(command);
    } catch (e) {
      return reject('Invalid command name');
    }
    if (contains(path, '%00') !== -1) return reject('Invalid command name');
    try {
      bytes = args instanceof Buffer || isView(args);
      body = bytes ? args : stringify(args === undefined ? {} : args);
    } catch (e) {
      return reject('Invalid arguments');
    }
    if (ready !== null && hasOwn(ready, command)) return resolve(parse(ready[command]));
    return send('deskipc://localhost/' + path, {
      method: 'POST',
      mode: 'cors',
      cache: 'no-store',
      credentials: 'omit',
      headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' },
      body: body === undefined ? 'null' : body
    }).then(function (response) {
      return response.text().then(function (text) {
        var value = parse(text);
        if (response.ok) return value;
        throw value;
      });
    });
  }
  var core = Object.freeze({ invoke: invoke });
  Object.defineProperty(window, '__DESK_BRIDGE', { value: Object.freeze({ core: core }) });
})()js";
    return std::string(kHead) + '(' + std::string(ready_answers) + "));\n";
}

}  // namespace corvena::shell::webkitgtk
