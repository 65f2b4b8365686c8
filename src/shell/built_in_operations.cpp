/*
 * Answers the shell's own queries as JSON text. run compares the name with the two application
 * queries first and then with a table that pairs each window query with a reader of WindowMetrics.
 * The metrics come from the source given at construction, asked anew for each window query, so
 * results follow the window's current geometry.
 */
#include "shell/built_in_operations.hpp"

#include <charconv>
#include <utility>

#include "core/json_writer.hpp"

namespace corvena::shell {
namespace {

constexpr std::string_view kPrefix = "plugin:";

// Builds an object of two integers, for example {"width":800,"height":600}.
std::string pair_object(std::string_view a, int a_value, std::string_view b, int b_value) {
    std::string out = "{";
    json::append_string(out, a);
    out += ':' + std::to_string(a_value) + ',';
    json::append_string(out, b);
    out += ':' + std::to_string(b_value) + '}';
    return out;
}

std::string number(double value) {
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same double, whatever the locale:
    // 1.25 gives 1.25 and 1.0 gives 1. Such text fits well within 32 characters.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

bool is_built_in_operation(std::string_view name) {
    // Only the prefix is tested, so a name that run does not know also counts as built in and
    // never reaches the program's handler.
    return name.starts_with(kPrefix);
}

BuiltInOperations::BuiltInOperations(std::string_view app_name, std::string_view app_version,
                                     MetricsSource metrics)
    : app_name_(app_name), app_version_(app_version), metrics_(std::move(metrics)) {}

std::optional<CommandResult> BuiltInOperations::run(std::string_view name,
                                                    std::string_view window_label) const {
    if (name == "plugin:app|name") return json::quote(app_name_);
    if (name == "plugin:app|version") return json::quote(app_version_);

    using Reader = std::string (*)(const WindowMetrics&);
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // constexpr. A new window query needs only a row here.
    static constexpr std::pair<std::string_view, Reader> kWindowQueries[] = {
        {"plugin:window|inner_size",
         [](const WindowMetrics& m) {
             return pair_object("width", m.inner_width, "height", m.inner_height);
         }},
        {"plugin:window|outer_size",
         [](const WindowMetrics& m) {
             return pair_object("width", m.outer_width, "height", m.outer_height);
         }},
        {"plugin:window|inner_position",
         [](const WindowMetrics& m) { return pair_object("x", m.inner_x, "y", m.inner_y); }},
        {"plugin:window|outer_position",
         [](const WindowMetrics& m) { return pair_object("x", m.outer_x, "y", m.outer_y); }},
        {"plugin:window|scale_factor",
         [](const WindowMetrics& m) { return number(m.scale_factor); }},
    };
    for (const auto& [query, read] : kWindowQueries) {
        if (name != query) continue;
        const auto metrics = metrics_ ? metrics_(window_label) : std::nullopt;
        // An error inside a filled optional: the operation exists, but the window is unknown or no
        // metrics source was given. An empty optional would say that the name itself is unknown.
        if (!metrics) return CommandResult(std::unexpected("window not found"));
        return read(*metrics);
    }
    return std::nullopt;
}

}  // namespace corvena::shell
