#include "dispatcher.hpp"
#include "live_objects.hpp"
#include "log.hpp"
#include "module.hpp"

#include <windows.h>

namespace corvena::standin {
namespace {

HINSTANCE this_module = nullptr;

}  // namespace

HINSTANCE this_dll() {
    return this_module;
}

}  // namespace corvena::standin

// On unload, the leak report: what the app still holds of the engine, and what of the app the
// engine still holds.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    using namespace corvena::standin;
    if (reason == DLL_PROCESS_ATTACH) {
        this_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        log_line_raw(unload_line(static_cast<long>(pending_tasks())));
        // FreeLibrary (not the end of the process): the window procedure goes with the DLL.
        if (!reserved) stop_dispatcher();
    }
    return TRUE;
}
