/*
 * Guards calls on a session's objects; the thread is checked first, even when the session is
 * closed.
 */
#include "session.hpp"

#include "log.hpp"

namespace corvena::standin {

HRESULT enter(const Session& session, const char* method) {
    check_thread(method);
    if (!session.closed) return S_OK;
    log({{"event", "call_after_close"}, {"call", method}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

}  // namespace corvena::standin
