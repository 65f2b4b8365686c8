/*
 * Remembers one owner thread in an atomic and tests the calling thread against it and against its
 * COM apartment; a mismatch is logged and reported through the return value, so the caller decides
 * whether to go on.
 */
#include "thread_check.hpp"

#include "log.hpp"

#include <objbase.h>

#include <atomic>

namespace corvena::standin {
namespace {

std::atomic<DWORD> owner{0};

}  // namespace

void claim_owner_thread() {
    DWORD none = 0;
    // Succeeds only while owner is still 0, which is no valid thread id, so later calls leave the
    // first claim in place.
    owner.compare_exchange_strong(none, GetCurrentThreadId());
}

DWORD owner_thread() {
    return owner;
}

HRESULT apartment_state() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (FAILED(hr)) return CO_E_NOTINITIALIZED;
    if (type == APTTYPE_STA || type == APTTYPE_MAINSTA) return S_OK;
    // A thread that never initialised COM counts as an implicit member of an existing MTA.
    if (type == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) {
        return CO_E_NOTINITIALIZED;
    }
    return RPC_E_CHANGED_MODE;
}

bool check_thread(const char* method, const char* kind) {
    const bool right = GetCurrentThreadId() == owner && apartment_state() == S_OK;
    if (!right) {
        Json line{{"event", "thread_violation"}, {"call", method}};
        if (kind) line["kind"] = kind;
        log(line);
    }
    return right;
}

}  // namespace corvena::standin
