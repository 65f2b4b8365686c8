#include "shell/ready_answers.hpp"

#include "core/json_writer.hpp"

namespace corvena::shell {

std::string ready_answers_expression(std::span<const ReadyAnswer> answers,
                                     const PackagedOrigin& packaged) {
    if (answers.empty()) return "null";
    // Evaluated when the document is created, before any of its own scripts: the document's
    // origin and framing are the engine's, whatever the page does later.
    std::string table = "{";
    for (const auto& answer : answers) {
        if (table.size() > 1) table += ',';
        table += json::quote(answer.command) + ':' + json::quote(answer.json);
    }
    table += '}';
    return "(location.origin === " + json::quote(packaged.origin()) +
           " && window.top === window ? " + table + " : null)";
}

}  // namespace corvena::shell
