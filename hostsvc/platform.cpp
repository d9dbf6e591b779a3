/*
 * platform.cpp - the system services the row cache expects from Windows
 * (lstrcpyA, GetLastError, SetLastError), for systems that lack them.  Built
 * into the host library, which exports them; the last-error code is a
 * per-thread value, as on Windows.
 */
#include "platform.h"

#if !defined(_WIN32)

#include <cstring>

namespace {
thread_local uint32_t lastErrorCode = 0;
}

extern "C" {

// Unbounded, like the Windows original: the caller sizes dst for src.
HOSTSVC_API char *lstrcpyA(char *dst, const char *src) {
    return static_cast<char *>(std::memcpy(dst, src, std::strlen(src) + 1));
}

HOSTSVC_API uint32_t GetLastError(void) {
    return lastErrorCode;
}

HOSTSVC_API void SetLastError(uint32_t code) {
    lastErrorCode = code;
}

} // extern "C"

#endif
