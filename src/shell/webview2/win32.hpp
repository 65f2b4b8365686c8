#pragma once
// The Windows and WebView2 headers as the backend includes them: the system's as the OS layer
// includes them (no min/max macros), then the SDK's interfaces.

#include "os/win32/windows_api.hpp"
// clang-format off
#include <objidl.h>
#include <WebView2.h>
// clang-format on
