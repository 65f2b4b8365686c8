// Prints both engines' page-side bridge scripts as one JSON object, {"webkitgtk": ..., "webview2":
// ...}, for the browser tests that load them. Given an origin, the scripts answer `product` from
// the record {"key":"ready"} without a round trip in that origin's top-level document.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/ready_answers.hpp"
#include "shell/webkitgtk/bridge_script.hpp"
#include "shell/webview2/bridge_script.hpp"

int main(int argc, char** argv) {
    std::string ready = "null";
    if (argc > 1) {
        // "scheme://host", as the test's page server names it.
        const std::string origin = argv[1];
        const auto separator = origin.find("://");
        if (separator == std::string::npos) return 2;
        const corvena::shell::PackagedOrigin packaged{
            std::string_view(origin).substr(0, separator),
            std::string_view(origin).substr(separator + 3)};
        const corvena::shell::ReadyAnswer answers[] = {{"product", R"({"key":"ready"})"}};
        ready = corvena::shell::ready_answers_expression(answers, packaged);
    }
    const nlohmann::json scripts = {
        {"webkitgtk", corvena::shell::webkitgtk::bridge_script(ready)},
        {"webview2", corvena::shell::webview2::bridge_script(ready)},
    };
    std::cout << scripts.dump() << '\n';
    return std::cout.good() ? 0 : 1;
}
