// Runs one command of the command frame: command NAME [JSON-ARGUMENTS]
// Prints "ok <json>" or "err <json>" (exit 0, or 1 for an error), "not found" for an unknown name.
// A name that is not UTF-8 is echoed with U+FFFD for its faulty bytes.
#include <iostream>

#include "commands/command_frame.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: command NAME [JSON-ARGUMENTS]\n";
        return 2;
    }
    corvena::CommandCall call;
    call.command = argv[1];
    if (argc == 3) {
        auto body = nlohmann::json::parse(argv[2], nullptr, false);
        if (body.is_discarded()) {
            std::cerr << "arguments are not JSON\n";
            return 2;
        }
        call.body = std::move(body);
    }
    int status = 0;
    corvena::CommandReply reply([&](bool ok, std::string json) {
        std::cout << (ok ? "ok " : "err ") << json << '\n';
        status = ok ? 0 : 1;
    });
    // The reply writes the text as JSON, a name that is not UTF-8 included.
    if (!corvena::handle_command(call, reply)) {
        reply.fail(corvena::command_not_found_text(call.command));
    }
    return status;
}
