#pragma once
// Answers that the packaged top-level document's own bridge script gives at once, without a round
// trip to the UI process: values fixed for the whole run, which no call can change. Every other
// document's calls travel as before, and the UI process applies the origin rule to them.

#include <span>
#include <string>
#include <string_view>

#include "shell/packaged_origin.hpp"

namespace corvena::shell {

struct ReadyAnswer {
    std::string_view command;
    std::string_view json;  // the success value's JSON text, as the command would answer it
};

// A JavaScript expression for a bridge script: in the top-level document of `packaged`, an object
// that maps each command to its answer's JSON text; null in any other document.
[[nodiscard]] std::string ready_answers_expression(std::span<const ReadyAnswer> answers,
                                                   const PackagedOrigin& packaged);

}  // namespace corvena::shell
