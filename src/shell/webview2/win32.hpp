#pragma once
// The Windows and WebView2 headers as the backend includes them: no min/max macros, the SDK's
// interfaces after the system's.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

// clang-format off
#include <windows.h>
#include <objidl.h>
#include <WebView2.h>
// clang-format on
