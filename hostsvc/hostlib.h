/*
 * Copyright (c) 2026 The Quenlithrmc10 authors.  SPDX-License-Identifier: MIT
 * (the LICENSE file shipped with this header).
 *
 * hostlib.h - everything a host utility library (Quenlithutl10) must export
 * for the row cache module, and what each function must do.
 *
 * For writers of a host library of their own; hosts that only use the cache
 * include rowcache.h.  The module imports seven functions by name:
 *
 *   ssmem_alloc, ssmem_free, ssmem_valloc, ssmem_vfree, RowErrorMsgSet
 *       declared in hostsvc.h (included here), on every system;
 *   lstrcpyA, GetLastError
 *       on Windows the system's own, from kernel32: the host library
 *       provides only the five above, and sets the system's last-error code
 *       (SetLastError) when ssmem_valloc or ssmem_vfree refuse;
 *       elsewhere the host library exports them too, as declared below.
 *
 * What the module relies on, beyond each function's comment in hostsvc.h:
 *
 *   ssmem_alloc   records of at most 32 bytes (a RowCache, a RowChunk); the
 *                 module stores the result straight into the field that
 *                 links it, so on failure return 0 and leave *slot alone.
 *   ssmem_valloc  one storage block per chunk (65,537 bytes and up); on
 *                 failure return 0 with the calling thread's last-error
 *                 code set to the reason: the module reports it.
 *   ssmem_vfree   called with the size that ssmem_valloc was asked for; on
 *                 failure return 0 with the last-error code set, and keep
 *                 the block: the module gives it back on a later Terminate.
 *   RowErrorMsgSet called once per failure with message number 1000
 *                 (ROWCACHE_MESSAGE_NUMBER), the system error or 0, the
 *                 module's error code (ROWCACHE_ERROR_*) and 0, after the
 *                 location tag is in record->location.  Its result is
 *                 ignored.  It may write the whole record but must leave
 *                 `location` as the module wrote it.
 *   lstrcpyA      called with dst = record->location (16 bytes) and src one
 *                 of the module's location tags ("minit,1" ... or ""), at
 *                 most 12 characters: copy it with its terminator and
 *                 return dst.  It must not change the last-error code: the
 *                 module reads GetLastError after the copy.
 *   GetLastError  the calling thread's last-error code: on Linux the value
 *                 the library's own ssmem_valloc or ssmem_vfree left when
 *                 they last refused on this thread (for instance the errno
 *                 of a failed mmap or munmap).  The module calls it only
 *                 right after such a refusal, on the same thread; its
 *                 value at any other time is never read.
 *
 * Threads: the module calls these from whichever thread called the export.
 * Calls on one cache never overlap, but different caches may be used from
 * different threads at once, so every function must be safe to call from
 * several threads at a time, and the last-error code must be per thread.
 *
 * Calling convention and names: the C convention (__cdecl on 32-bit
 * Windows) and undecorated names, as in hostsvc.h.
 */
#ifndef HOSTSVC_HOSTLIB_H
#define HOSTSVC_HOSTLIB_H

#include "hostsvc.h"

#if !defined(_WIN32)

#ifdef __cplusplus
extern "C" {
#endif

/* Copies src, terminator included, to dst and returns dst. */
HOSTSVC_API char *lstrcpyA(char *dst, const char *src);
/* The calling thread's last-error code. */
HOSTSVC_API uint32_t GetLastError(void);

#ifdef __cplusplus
}
#endif

#endif

#endif /* HOSTSVC_HOSTLIB_H */
