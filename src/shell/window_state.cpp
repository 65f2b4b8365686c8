/*
 * Converts window states to and from JSON text, one object per window label. Reading is lenient:
 * each member is checked by itself and a bad one costs only its own value or pair, never the whole
 * file. Writing leaves out an unknown size or position, which reads back as unknown.
 */
#include "shell/window_state.hpp"

#include <nlohmann/json.hpp>

namespace corvena::shell {
namespace {

// Window coordinates and sizes that any display system can take.
constexpr long long kCoordinateLimit = 32767;
constexpr long long kSizeLimit = 32767;

// Gives the member only if it is a JSON integer from min to max; 800.0 is a floating-point number
// and gives none.
std::optional<int> integer(const nlohmann::json& entry, const char* key, long long min,
                           long long max) {
    const auto member = entry.find(key);
    if (member == entry.end() || !member->is_number_integer()) return std::nullopt;
    // An unsigned value is capped at 32768 before the cast, since one above the signed range would
    // turn negative and might pass as a coordinate. The cap must stay above every max passed in,
    // so that a capped value is still refused.
    const long long value = member->is_number_unsigned()
                                ? static_cast<long long>(std::min<std::uint64_t>(
                                      member->get<std::uint64_t>(), kSizeLimit + 1))
                                : member->get<long long>();
    if (value < min || value > max) return std::nullopt;
    return static_cast<int>(value);
}

void take_flag(const nlohmann::json& entry, const char* key, bool& flag) {
    const auto member = entry.find(key);
    if (member != entry.end() && member->is_boolean()) flag = member->get<bool>();
}

// Width and height count only together, as do x and y: an entry with width 800 and height 0 has no
// size, but keeps its position and flags.
WindowState parse_entry(const nlohmann::json& entry) {
    WindowState state;
    const auto width = integer(entry, "width", 1, kSizeLimit);
    const auto height = integer(entry, "height", 1, kSizeLimit);
    if (width && height) state.size = WindowSize{*width, *height};
    const auto x = integer(entry, "x", -kCoordinateLimit, kCoordinateLimit);
    const auto y = integer(entry, "y", -kCoordinateLimit, kCoordinateLimit);
    if (x && y) state.position = WindowPosition{*x, *y};
    take_flag(entry, "maximized", state.maximized);
    take_flag(entry, "visible", state.visible);
    take_flag(entry, "decorated", state.decorated);
    take_flag(entry, "fullscreen", state.fullscreen);
    return state;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
    // With exceptions switched off, malformed text yields a discarded value, which is tested
    // below, instead of a throw.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    WindowStates states;
    if (document.is_discarded() || !document.is_object()) return states;
    for (const auto& [label, entry] : document.items()) {
        if (entry.is_object()) states.emplace(label, parse_entry(entry));
    }
    return states;
}

std::string serialize_window_states(const WindowStates& states) {
    // The ordered kind keeps members in the order they are added; labels come sorted from the map,
    // so equal states give equal text.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [label, state] : states) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        if (state.size) {
            entry["width"] = state.size->width;
            entry["height"] = state.size->height;
        }
        if (state.position) {
            entry["x"] = state.position->x;
            entry["y"] = state.position->y;
        }
        entry["maximized"] = state.maximized;
        entry["visible"] = state.visible;
        entry["decorated"] = state.decorated;
        entry["fullscreen"] = state.fullscreen;
        document[label] = std::move(entry);
    }
    return document.dump(2) + "\n";
}

}  // namespace corvena::shell
