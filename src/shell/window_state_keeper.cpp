/*
 * Keeps the window states in memory between one read of the file, at construction, and the writes
 * made by save. record replaces a label's entry and marks the states unsaved; labels not recorded
 * in this run keep what was read and are written back with the rest.
 */
#include "shell/window_state_keeper.hpp"

#include <cstdint>
#include <iostream>
#include <span>
#include <system_error>
#include <utility>

#include "os/files.hpp"

namespace corvena::shell {
namespace {

// The path as UTF-8, whatever the system's own encoding of paths.
std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Looks at the path itself without following a link, so a link to a missing target is not taken
// for a first start. The error code keeps a failing lookup from throwing.
bool is_missing(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::not_found;
}

}  // namespace

WindowStateKeeper::WindowStateKeeper(std::filesystem::path file) : file_(std::move(file)) {
    const auto text = os::read_file(file_);
    if (text) {
        states_ = parse_window_states(*text);
        return;
    }
    // A missing file is the first start; anything else unreadable is said, then left alone.
    if (is_missing(file_)) return;
    std::cerr << "Window state not restored, windows start with their defaults: cannot read "
              << path_text(file_) << ": " << text.error() << std::endl;
}

std::optional<WindowState> WindowStateKeeper::saved(std::string_view label) const {
    const auto found = states_.find(label);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

void WindowStateKeeper::record(std::string_view label, const WindowState& state) {
    states_.insert_or_assign(std::string(label), state);
    unsaved_ = true;
}

std::expected<void, std::string> WindowStateKeeper::save() const {
    // The flag starts out true, so the first save writes even if nothing was recorded.
    if (!unsaved_) return {};
    const std::string text = serialize_window_states(states_);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (auto saved = os::replace_file(file_, bytes); !saved) {
        return std::unexpected("cannot save " + path_text(file_) + ": " + saved.error());
    }
    // Reached only after a successful write; after a failure the flag stays set and the next save
    // tries again.
    unsaved_ = false;
    return {};
}

}  // namespace corvena::shell
