#pragma once

#include "thread_check.hpp"

#include <windows.h>

#include <memory>

namespace corvena::standin {

// What a controller shares with its web view, settings and frames: once it is closed they all
// answer ERROR_INVALID_STATE and raise nothing.
struct Session {
    HWND parent = nullptr;
    bool closed = false;
};

using SessionPtr = std::shared_ptr<Session>;

// The start of each method of an object of a session: checks the thread, and after Close logs
// {"event":"call_after_close","call":method} and gives the error to return.
HRESULT enter(const Session& session, const char* method);

}  // namespace corvena::standin
