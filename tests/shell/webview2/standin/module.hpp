#pragma once

#include <windows.h>

namespace corvena::standin {

// This DLL, as DllMain was given it.
[[nodiscard]] HINSTANCE module();

}  // namespace corvena::standin
