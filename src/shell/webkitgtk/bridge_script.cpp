#include "shell/webkitgtk/bridge_script.hpp"

namespace corvena::shell::webkitgtk {

std::string_view bridge_script() {
    // Keeps its own references to what it uses, so page scripts that replace fetch or JSON later
    // do not change how calls travel. The calling page's origin is added by the engine.
    static constexpr std::string_view kScript = R"js((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__DESK_BRIDGE')) return;
  var send = window.fetch.bind(window);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var encode = encodeURIComponent;
  var isView = ArrayBuffer.isView;
  var Buffer = ArrayBuffer;
  function invoke(name, args) {
    var bytes = args instanceof Buffer || isView(args);
    var body = bytes ? args : stringify(args === undefined ? {} : args);
    return send('deskipc://localhost/' + encode(String(name)), {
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
})();
)js";
    return kScript;
}

}  // namespace corvena::shell::webkitgtk
