#pragma once

#include "scenario.hpp"

// What a test asks of the engine, from the environment at the first call into the loader:
// CORVENA_STANDIN_LOG (log file), CORVENA_STANDIN_SCRIPT (scenario file), CORVENA_STANDIN_MODE.
namespace corvena::standin {

enum class Mode {
    normal,
    no_runtime,         // no runtime found: both exports fail with ERROR_FILE_NOT_FOUND
    fail_create,        // creation fails at once with ERROR_FILE_NOT_FOUND
    fail_create_async,  // creation fails through the completion handler
    fail_controller,    // the controller's completion handler gets E_FAIL
    old_runtime,        // the settings answer only up to ICoreWebView2Settings3
};

struct Config {
    Mode mode = Mode::normal;
    scenario::Scenario scenario;
};

// Reads the configuration once (and opens the log); later calls return the same.
const Config& config();

}  // namespace corvena::standin
