/*
 * Turns the text of a scenario into typed steps. parse cuts it into lines, takes the first word of
 * each as the command and looks up its reader in commands(). That reader takes the arguments from
 * the same Words cursor and gives either an Action or an Invalid with a reason. A bad line becomes
 * an error and does not stop the lines after it.
 */
#include "scenario.hpp"

#include <charconv>
#include <functional>
#include <map>

namespace corvena::standin::scenario {
namespace {

// The carriage return counts as blank because lines are split at the newline alone, so CRLF text
// parses the same as LF text.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Gives a view into the same characters, so the text behind it must outlive the result.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The words of a step, taken from the front; `rest()` is the remainder of the line.
class Words {
  public:
    // text_ is kept trimmed at both ends from here on: word() can start at the first character,
    // and done() need only test for empty.
    explicit Words(std::string_view text) : text_(trimmed(text)) {}

    // Takes the next word and the blanks after it: "a  b c" gives "a" and leaves "b c". At the end
    // of the line it gives nullopt, as often as it is asked.
    std::optional<std::string> word() {
        if (text_.empty()) return std::nullopt;
        std::size_t end = 0;
        while (end < text_.size() && !is_blank(text_[end])) ++end;
        std::string result(text_.substr(0, end));
        text_ = trimmed(text_.substr(end));
        return result;
    }
    // The word is used up even when it is not a number.
    std::optional<int> number() {
        const auto text = word();
        if (!text) return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole word must be digits, with an optional minus: "-20" is accepted, while "6oo"
        // stops after the 6 and is refused. A value too large for int fails through `error`.
        if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
        return value;
    }
    // Keeps the blanks inside the text, which JSON, titles and paths need, and leaves the cursor
    // empty.
    std::string rest() {
        std::string result(text_);
        text_ = {};
        return result;
    }
    bool done() const { return text_.empty(); }

  private:
    std::string_view text_;
};

// A type of its own, so that parse can tell a refusal from a step by the variant's alternative.
struct Invalid {
    std::string reason;
};

using Result = std::variant<Action, Invalid>;

// Only the exact word "-" means no source; other words are passed on without a check of their
// form.
std::optional<std::string> source_of(const std::string& word) {
    if (word == "-") return std::nullopt;
    return word;
}

// Finishes a step whose arguments are all read: nothing may follow them.
Result complete(Words& words, Action action) {
    if (!words.done()) return Invalid{"unexpected text after the arguments"};
    return action;
}

// The JSON is the raw remainder of the line and is not parsed here; it only has to be present.
Result message(Words& words) {
    const auto source = words.word();
    if (!source) return Invalid{"expected: message <source-uri or -> <json>"};
    auto json = words.rest();
    if (json.empty()) return Invalid{"expected: message <source-uri or -> <json>"};
    return Message{source_of(*source), std::move(json)};
}

// All three parts are read before the check. That works because the readers give an empty result
// once the text has run out.
Result frame_message(Words& words) {
    const auto frame = words.number();
    const auto source = words.word();
    auto json = words.rest();
    if (!frame || *frame < 1 || !source || json.empty()) {
        return Invalid{"expected: frame-message <frame number> <source-uri or -> <json>"};
    }
    return FrameMessage{*frame, source_of(*source), std::move(json)};
}

Result request(Words& words) {
    const auto uri = words.word();
    if (!uri) return Invalid{"expected: request <uri> [<context number>]"};
    int context = 1;
    // Testing for more text first separates a context left out, which keeps 1, from one that is
    // not a number, which is an error. For "request u 1 2" the context takes the 1 and complete()
    // refuses the 2.
    if (!words.done()) {
        const auto number = words.number();
        if (!number || *number < 0) return Invalid{"the context must be a number from 0"};
        context = *number;
    }
    return complete(words, Request{*uri, context});
}

// For steps with one word as their only argument. Step must be an aggregate with a single string,
// and a second word is refused by complete().
template <class Step>
Result uri_step(Words& words, std::string_view usage) {
    const auto uri = words.word();
    if (!uri) return Invalid{std::string(usage)};
    return complete(words, Step{*uri});
}

template <class Step>
Result pair_step(Words& words, std::string_view usage) {
    // Read in two statements so that the numbers are taken in the order of the text; both may be
    // negative.
    const auto first = words.number();
    const auto second = words.number();
    if (!first || !second) return Invalid{std::string(usage)};
    return complete(words, Step{*first, *second});
}

// The status is only checked to be a number from 0, not to be a value of the enumeration.
Result navigation_failed(Words& words) {
    const auto uri = words.word();
    const auto status = words.number();
    if (!uri || !status || *status < 0) {
        return Invalid{"expected: navigation-failed <uri> <web error status>"};
    }
    return complete(words, NavigationFailed{*uri, *status});
}

Result frame_destroyed(Words& words) {
    const auto frame = words.number();
    if (!frame || *frame < 1) return Invalid{"expected: frame-destroyed <frame number>"};
    return complete(words, FrameDestroyed{*frame});
}

// Maps each command, matched with its case, to its reader. The table is built on the first call
// and lives on, so the reference and the iterators parse takes from it stay valid. A new step
// needs an entry here and an alternative in Action.
const std::map<std::string, std::function<Result(Words&)>, std::less<>>& commands() {
    static const std::map<std::string, std::function<Result(Words&)>, std::less<>> table{
        {"message", message},
        {"navigate", [](Words& w) { return uri_step<Navigate>(w, "expected: navigate <uri>"); }},
        {"navigation-starting",
         [](Words& w) {
             return uri_step<NavigationStarting>(w, "expected: navigation-starting <uri>");
         }},
        {"navigation-failed", navigation_failed},
        {"frame", [](Words& w) -> Result { return Frame{w.rest()}; }},
        {"frame-message", frame_message},
        {"frame-destroyed", frame_destroyed},
        {"request", request},
        {"new-window",
         [](Words& w) { return uri_step<NewWindow>(w, "expected: new-window <uri>"); }},
        {"window", [](Words& w) { return complete(w, Window{}); }},
        {"resize",
         [](Words& w) { return pair_step<Resize>(w, "expected: resize <width> <height>"); }},
        {"move", [](Words& w) { return pair_step<Move>(w, "expected: move <x> <y>"); }},
        {"maximize", [](Words& w) { return complete(w, Maximize{}); }},
        {"restore", [](Words& w) { return complete(w, Restore{}); }},
        {"title", [](Words& w) -> Result { return Title{w.rest()}; }},
        {"server-down",
         [](Words& w) { return uri_step<ServerDown>(w, "expected: server-down <glob>"); }},
        {"server-up", [](Words& w) { return uri_step<ServerUp>(w, "expected: server-up <glob>"); }},
        {"reload", [](Words& w) { return complete(w, Reload{}); }},
        {"end-session", [](Words& w) { return complete(w, EndSession{}); }},
        {"wait-file",
         [](Words& w) -> Result {
             // The remainder instead of a word, so that a path may contain blanks.
             auto path = w.rest();
             if (path.empty()) return Invalid{"expected: wait-file <path>"};
             return WaitFile{path};
         }},
        {"close", [](Words& w) { return complete(w, Close{}); }},
    };
    return table;
}

}  // namespace

Scenario parse(std::string_view text) {
    Scenario scenario;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // On a last line without a newline `end` is npos, and substr then takes all that is left.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so numbers match the file, starting
        // from 1.
        ++number;

        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        Words words(content);
        // Safe to dereference: the content is not empty and starts with a non-blank character, so
        // there is a first word.
        const std::string command = *words.word();
        const auto found = commands().find(command);
        Result result = found == commands().end() ? Result{Invalid{"unknown step " + command}}
                                                  : found->second(words);
        if (auto* action = std::get_if<Action>(&result)) {
            scenario.steps.push_back({number, std::string(content), std::move(*action)});
        } else {
            scenario.errors.push_back(
                {number, std::string(content), std::get<Invalid>(result).reason});
        }
    }
    return scenario;
}

}  // namespace corvena::standin::scenario
