// Corvena: the school's management system in a window of its own.
#include "commands/command_frame.hpp"
#include "main/app.hpp"

int main() {
    return corvena::run_app(corvena::handle_command);
}
