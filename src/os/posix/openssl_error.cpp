/*
 * Words the oldest OpenSSL error queued on this thread, then empties the queue so that the next
 * failure does not report a stale entry.
 */
#include "os/posix/openssl_error.hpp"

#include <openssl/err.h>

#include "os/error_text.hpp"

namespace corvena::os {

std::string openssl_error_text(std::string_view fallback) {
    const unsigned long code = ERR_peek_error();
    std::string text(fallback);
    if (code != 0) {
        // System errors carry errno as their reason, so error_text can word them.
        if (ERR_GET_LIB(code) == ERR_LIB_SYS) {
            text = error_text(ERR_GET_REASON(code));
        } else if (const char* reason = ERR_reason_error_string(code)) {
            text = reason;
        } else {
            char buffer[256];
            ERR_error_string_n(code, buffer, sizeof buffer);
            text = buffer;
        }
    }
    ERR_clear_error();
    return text;
}

}  // namespace corvena::os
