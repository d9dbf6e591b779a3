/*
 * standin_control.h - test controls of the stand-in host utility library.
 *
 * Only tests, benchmarks and example hosts use these; the row cache module
 * knows nothing of them.  They let a caller make the library refuse a chosen
 * request with a chosen last-error code, trace what the library was asked
 * for, and count what is still outstanding.
 *
 * Refusal plans and traces belong to the calling thread, so threads that each
 * drive their own cache do not disturb one another.  Counts cover the whole
 * process.
 */
#ifndef HOSTSVC_STANDIN_CONTROL_H
#define HOSTSVC_STANDIN_CONTROL_H

#include "hostsvc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a refusal or a trace event is about. */
typedef enum HostsvcRequest {
    HOSTSVC_RECORD = 0,         /* ssmem_alloc */
    HOSTSVC_BLOCK = 1,          /* ssmem_valloc */
    HOSTSVC_BLOCK_RELEASE = 2,  /* ssmem_vfree */
    HOSTSVC_RECORD_RELEASE = 3, /* ssmem_free (traced, never refused) */
    HOSTSVC_REPORT = 4          /* RowErrorMsgSet (traced, never refused) */
} HostsvcRequest;

/* Refuses the nth next request of that kind made on this thread (1 = the
 * very next one), leaving lastError as the last-error code; a refused
 * request changes nothing, its slot included.  nth = 0 cancels the plan.
 * Each kind has one plan; it is spent once it fires. */
HOSTSVC_API void hostsvc_refuse(HostsvcRequest request, uint32_t nth, uint32_t lastError);
/* Cancels every refusal plan of this thread. */
HOSTSVC_API void hostsvc_refuse_none(void);

typedef struct HostsvcCounts {
    uint64_t records;        /* records from ssmem_alloc not yet freed */
    uint64_t recordBytes;    /* their bytes */
    uint64_t blocks;         /* blocks from ssmem_valloc not yet released */
    uint64_t blockBytes;     /* their bytes, as asked */
    uint64_t mappedBytes;    /* their bytes, rounded up to whole pages */
    uint64_t recordRequests; /* ssmem_alloc calls since hostsvc_clear_totals */
    uint64_t blockRequests;  /* ssmem_valloc calls since then */
    uint64_t blockReleases;  /* ssmem_vfree calls since then */
    uint64_t recordReleases; /* ssmem_free calls since then */
    uint64_t bytesRequested; /* bytes asked for by both allocators since then */
    uint64_t reports;        /* RowErrorMsgSet calls since then */
    uint64_t misuses;        /* frees of unknown addresses or with a wrong size */
} HostsvcCounts;

HOSTSVC_API void hostsvc_counts(HostsvcCounts *counts);
/* The page size the stand-in maps its blocks in (mappedBytes counts whole
 * pages of it). */
HOSTSVC_API uint64_t hostsvc_page_bytes(void);
/* Zeroes the totals (requests, releases, reports, misuses); outstanding
 * records and blocks stay counted. */
HOSTSVC_API void hostsvc_clear_totals(void);

typedef struct HostsvcEvent {
    HostsvcRequest request;
    int32_t granted; /* nonzero when the request succeeded */
    void *address;   /* the address handed out or given back; the record reported into */
    uint32_t size;   /* the size asked for or passed back (0 for records freed);
                        the error code of a report */
    void **slot;     /* the slot a record or block was asked for with, granted
                        or not; NULL for releases and reports */
} HostsvcEvent;

/* Records every request made on this thread into events[0..capacity), the
 * number recorded (capped at capacity) in *count.  NULL events stops. */
HOSTSVC_API void hostsvc_trace(HostsvcEvent *events, uint32_t capacity, uint32_t *count);

#ifdef __cplusplus
}
#endif

#endif /* HOSTSVC_STANDIN_CONTROL_H */
