#pragma once
// Whether the system keeps a per-user store of trusted root certificates that its web engine
// reads. Windows does (the user's "Root" store, filled with the certificate tool `certutil`);
// elsewhere the app keeps its own store of trusted certificates.

namespace corvena::os {

#if defined(_WIN32)
inline constexpr bool kUserRootStore = true;
#else
inline constexpr bool kUserRootStore = false;
#endif

}  // namespace corvena::os
