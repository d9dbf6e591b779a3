/*
 * platform.h - the two system services the row cache calls when it reports
 * a failure: lstrcpyA copies the location tag, GetLastError reads the
 * system's reason for a refused block or release.
 *
 * For the module's and the host library's own sources: hosts never need it,
 * and neither rowcache.h nor hostsvc.h includes it, so a host's code sees
 * no system header and no macro of Windows'.
 *
 * On Windows the services come from the system (kernel32).  Elsewhere the
 * host utility library exports them with the same names and meaning, as
 * hostlib.h (shipped, for writers of host libraries) declares; our stand-in
 * adds SetLastError, over a per-thread value.  The module never defines
 * them, so it binds to whichever host library it is loaded with.
 */
#ifndef HOSTSVC_PLATFORM_H
#define HOSTSVC_PLATFORM_H

#include "hostlib.h"

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#else

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the calling thread's last-error code. */
HOSTSVC_API void SetLastError(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif

#endif /* HOSTSVC_PLATFORM_H */
