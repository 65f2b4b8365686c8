#pragma once
// The program: builds the application on the shell and runs it.

#include "shell/bridge.hpp"

namespace corvena {

// Creates the application with the window-state keeper, `handler` for page calls and the setup
// step that opens the main window on the start page; runs it until the window is closed. Gives
// the exit status; a failure to build is reported on stderr as "error while running the app: ...".
int run_app(const shell::CommandHandler& handler);

}  // namespace corvena
