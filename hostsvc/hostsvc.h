/*
 * Copyright (c) 2026 The Quenlithrmc10 authors.  SPDX-License-Identifier: MIT
 * (the LICENSE file shipped with this header).
 *
 * hostsvc.h - the host utility library (Quenlithutl10) as the row cache sees it.
 *
 * The host process provides this library; the row cache module imports
 * exactly the five functions below from it and nothing else.  Every byte the
 * module holds comes from ssmem_alloc (records) or ssmem_valloc (storage
 * blocks), and every failure it reports goes through RowErrorMsgSet.
 *
 * All functions use the C calling convention (__cdecl on 32-bit Windows: the
 * caller removes the arguments) and undecorated names.
 *
 * Hosts include this header (through rowcache.h) from C89 on and from C++;
 * it pulls in nothing but <stddef.h> and <stdint.h>, no system header.
 */
#ifndef HOSTSVC_HOSTSVC_H
#define HOSTSVC_HOSTSVC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* Hosts call these through the library's import library or GetProcAddress,
 * so callers need no import marking; the stand-in is built with mingw-w64. */
#define HOSTSVC_CALL __cdecl
#if defined(HOSTSVC_BUILDING)
#define HOSTSVC_API __attribute__((dllexport))
#else
#define HOSTSVC_API
#endif
#else
#define HOSTSVC_CALL
#define HOSTSVC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Capacity of ErrorRecord.location: the longest location tag the module
 * writes ("mappendrow,1") is 12 characters plus the terminator. */
#define HOSTSVC_LOCATION_BYTES 16
#define HOSTSVC_MESSAGE_BYTES 112

/*
 * ErrorRecord: owned by the host, passed by address to every row cache call
 * that can fail, and written only when a call fails.
 *
 *   bytes  0..15  the library's: this library keeps the four numbers of the
 *                 last report there (what RowErrorMsgSet was given);
 *   bytes 16..31  `location`: the NUL-terminated location tag of the failed
 *                 check, copied in by the module before it calls
 *                 RowErrorMsgSet ("" for allocation and release failures);
 *   bytes 32..    the library's: a readable message built by RowErrorMsgSet.
 *
 * The module relies on nothing but `location` at byte 16 holding at least
 * 13 bytes; everything else, and the record's size, is the library's own.
 */
typedef struct ErrorRecord {
    int32_t messageNumber; /* always 1000 from the row cache */
    uint32_t systemError;  /* system last-error code, or 0 */
    int32_t errorCode;     /* 60 bad argument, 1 allocation, 2 release */
    int32_t trailing;      /* always 0 from the row cache */
    char location[HOSTSVC_LOCATION_BYTES];
    char message[HOSTSVC_MESSAGE_BYTES];
} ErrorRecord;

/* In C, an array whose size is negative unless the check holds: C89 and
 * C99 compilers have no static assertion (MSVC's C compiler without
 * /std:c11 included). */
#ifdef __cplusplus
static_assert(offsetof(ErrorRecord, location) == 16, "location sits at byte 16");
#else
typedef char hostsvc_location_sits_at_byte_16[offsetof(ErrorRecord, location) == 16 ? 1 : -1];
#endif

/* Ordinary memory: stores the address of `size` bytes in *slot.
 * Nonzero on success, 0 on failure.  The memory is not cleared. */
HOSTSVC_API int32_t HOSTSVC_CALL ssmem_alloc(void **slot, uint32_t size);
/* Gives back memory from ssmem_alloc.  Callers ignore the result. */
HOSTSVC_API int32_t HOSTSVC_CALL ssmem_free(void *address);
/* Storage block from the block allocator: stores its address in *slot.
 * Nonzero on success; 0 on failure with the system's last-error code set. */
HOSTSVC_API int32_t HOSTSVC_CALL ssmem_valloc(void **slot, uint32_t size);
/* Gives back a block from ssmem_valloc together with the size it was asked
 * for.  Nonzero on success; 0 on failure with the last-error code set. */
HOSTSVC_API int32_t HOSTSVC_CALL ssmem_vfree(void *address, uint32_t size);
/* Fills the host's record for a failure.  The row cache passes message
 * number 1000, the system error (or 0), its own error code and 0. */
HOSTSVC_API int32_t HOSTSVC_CALL RowErrorMsgSet(ErrorRecord *record, int32_t messageNumber,
                                                uint32_t systemError, int32_t errorCode,
                                                int32_t trailing);

#ifdef __cplusplus
}
#endif

#endif /* HOSTSVC_HOSTSVC_H */
