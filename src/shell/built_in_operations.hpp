#pragma once
// The shell's own operations that packaged pages may call: the application's name and version,
// and queries of a window's size, position and scale. Their names carry the "plugin:" prefix, so
// they never collide with the program's commands.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.hpp"

namespace corvena::shell {

// A window's geometry in physical pixels, as the built-in queries report it.
struct WindowMetrics {
    int inner_x = 0, inner_y = 0, inner_width = 0, inner_height = 0;
    int outer_x = 0, outer_y = 0, outer_width = 0, outer_height = 0;
    double scale_factor = 1.0;
};

bool is_built_in_operation(std::string_view name);

class BuiltInOperations {
  public:
    using MetricsSource = std::function<std::optional<WindowMetrics>(std::string_view label)>;

    BuiltInOperations(std::string_view app_name, std::string_view app_version,
                      MetricsSource metrics);

    // The operation's result for `window_label`, or no value when no such operation exists.
    std::optional<CommandResult> run(std::string_view name, std::string_view window_label) const;

  private:
    std::string app_name_;
    std::string app_version_;
    MetricsSource metrics_;
};

}  // namespace corvena::shell
