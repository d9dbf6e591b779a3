/*
 * minimal_hostlib.c - the smallest host utility library the module runs
 * with, written from the shipped headers alone (hostlib.h and what it
 * includes), as a host that brings its own library would write it.  Its
 * message text differs from the stand-in's, so a test can tell which one
 * filled a record.
 *
 * Records and blocks come from malloc; a refused block sets the thread's
 * last-error code, which is per thread as hostlib.h requires.
 */
#include "hostlib.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h> /* SetLastError; lstrcpyA and GetLastError are kernel32's */
#define MINIMAL_SET_LAST_ERROR(code) SetLastError(code)
#define MINIMAL_NO_MEMORY ERROR_NOT_ENOUGH_MEMORY
#else
#define MINIMAL_NO_MEMORY ENOMEM
static _Thread_local uint32_t lastError;
#define MINIMAL_SET_LAST_ERROR(code) (lastError = (code))

HOSTSVC_API char *lstrcpyA(char *dst, const char *src) {
    return strcpy(dst, src);
}

HOSTSVC_API uint32_t GetLastError(void) {
    return lastError;
}
#endif

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_alloc(void **slot, uint32_t size) {
    void *address = malloc(size);
    if (address == NULL) {
        return 0;
    }
    *slot = address;
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_free(void *address) {
    free(address);
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_valloc(void **slot, uint32_t size) {
    void *address = malloc(size);
    if (address == NULL) {
        MINIMAL_SET_LAST_ERROR(MINIMAL_NO_MEMORY);
        return 0;
    }
    *slot = address;
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_vfree(void *address, uint32_t size) {
    (void)size;
    free(address);
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL RowErrorMsgSet(ErrorRecord *record, int32_t messageNumber,
                                                uint32_t systemError, int32_t errorCode,
                                                int32_t trailing) {
    record->messageNumber = messageNumber;
    record->systemError = systemError;
    record->errorCode = errorCode;
    record->trailing = trailing;
    snprintf(record->message, sizeof record->message, "minimal host library: error %d at %.*s",
             (int)errorCode, (int)sizeof record->location, record->location);
    return 1;
}
