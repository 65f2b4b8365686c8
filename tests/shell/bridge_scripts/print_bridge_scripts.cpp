// Prints both engines' page-side bridge scripts as one JSON object, {"webkitgtk": ..., "webview2":
// ...}, for the browser tests that load them.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/webkitgtk/bridge_script.hpp"
#include "shell/webview2/bridge_script.hpp"

int main() {
    const nlohmann::json scripts = {
        {"webkitgtk", std::string(corvena::shell::webkitgtk::bridge_script())},
        {"webview2", std::string(corvena::shell::webview2::bridge_script())},
    };
    std::cout << scripts.dump() << '\n';
    return std::cout.good() ? 0 : 1;
}
