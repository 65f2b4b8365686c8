#include "shell/window_state_keeper.hpp"

#include <utility>

#include "shell/state_file.hpp"

namespace corvena::shell {

WindowStateKeeper::WindowStateKeeper(std::filesystem::path file) : file_(std::move(file)) {
    if (auto text = read_state_file(file_)) states_ = parse_window_states(*text);
}

std::optional<WindowState> WindowStateKeeper::saved(std::string_view label) const {
    const auto found = states_.find(label);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

void WindowStateKeeper::record(std::string_view label, const WindowState& state) {
    states_.insert_or_assign(std::string(label), state);
}

std::expected<void, std::string> WindowStateKeeper::save() const {
    return replace_state_file(file_, serialize_window_states(states_));
}

}  // namespace corvena::shell
