#pragma once
// Files embedded in the executable at build time, each keyed "/" followed by its path.

#include <span>

#include "shell/packaged_files.hpp"

namespace corvena::embedded {

// Every file of the start page's folder (ui/).
std::span<const shell::PackagedFile> packaged_pages();

// The in-page companion script (inject/companion.js).
std::span<const shell::PackagedFile> companion_files();

// The application icon in several sizes (PNG).
std::span<const shell::PackagedFile> icon_files();

}  // namespace corvena::embedded
