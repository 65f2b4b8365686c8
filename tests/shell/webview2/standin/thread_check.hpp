#pragma once

#include <windows.h>

// The engine is single-threaded: everything must happen on the thread that created the first
// environment, and that thread must be in a single-threaded apartment.
namespace corvena::standin {

// Makes the calling thread the owner, if none is yet.
void claim_owner_thread();
[[nodiscard]] DWORD owner_thread();

// The documented answer of the loader for the calling thread's apartment: S_OK in an STA,
// CO_E_NOTINITIALIZED without COM, RPC_E_CHANGED_MODE in the MTA.
[[nodiscard]] HRESULT apartment_state();

// Logs {"event":"thread_violation","call":method[,"kind":kind]} when the call comes from another
// thread than the owner or from outside an STA; true when it does not.
bool check_thread(const char* method, const char* kind = nullptr);

}  // namespace corvena::standin
