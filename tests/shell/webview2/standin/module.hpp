#pragma once

#include <windows.h>

namespace corvena::standin {

// This DLL, as DllMain was given it.
[[nodiscard]] HINSTANCE this_dll();

}  // namespace corvena::standin
