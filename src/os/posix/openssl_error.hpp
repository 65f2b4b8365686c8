#pragma once
// Texts of OpenSSL failures.

#include <string>
#include <string_view>

namespace corvena::os {

// The reason of the oldest error queued on this thread ("wrong version number"; a system error in
// the form of error_text), or `fallback` when nothing is queued. Empties the queue.
std::string openssl_error_text(std::string_view fallback);

}  // namespace corvena::os
