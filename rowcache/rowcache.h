/*
 * Copyright (c) 2026 The Quenlithrmc10 authors.  SPDX-License-Identifier: MIT
 * (the LICENSE file shipped with this header).
 *
 * rowcache.h - the row cache module (Quenlithrmc10): its exports and records.
 *
 * A row cache holds the fixed-size rows of a result set in memory, in
 * arrival order, in a singly linked chain of equal chunks.  The host creates
 * a cache with Init, stores rows one at a time (InsertRow) or as a block of
 * consecutive rows (AppendRow), reads a row in place by its number (GetRow),
 * overwrites it (UpdateRow), counts the rows (LastRow), empties the cache for
 * reuse (Reset) and releases it (Terminate).
 *
 * Every byte comes from the host utility library: the RowCache and RowChunk
 * records from ssmem_alloc, the chunks' storage blocks from ssmem_valloc.
 * Every failure is reported into the caller's ErrorRecord through
 * RowErrorMsgSet and the export returns 0; a success returns 1 and leaves
 * the record untouched.
 *
 * Error codes: the ROWCACHE_ERROR_* values below.
 *
 * Threads: nothing is locked.  Different caches are independent and may be
 * used from different threads at once; calls on one cache must not overlap.
 */
#ifndef ROWCACHE_ROWCACHE_H
#define ROWCACHE_ROWCACHE_H

#include <stddef.h>
#include <stdint.h>

#include "hostsvc.h"

#if defined(_WIN32)
/* The export list is Quenlithrmc10.def (undecorated names); hosts import
 * through an import library made from it or through GetProcAddress. */
#define ROWCACHE_CALL __cdecl
#define ROWCACHE_API
#else
#define ROWCACHE_CALL
#define ROWCACHE_API __attribute__((visibility("default")))
#endif

/* The module's version: the CMake package's and the pkg-config file's. */
#define ROWCACHE_VERSION_MAJOR 1
#define ROWCACHE_VERSION_MINOR 0
#define ROWCACHE_VERSION_PATCH 0
#define ROWCACHE_VERSION_STRING "1.0.0"

/* What the module passes to RowErrorMsgSet when a call fails: always this
 * message number, then the system error (or 0), one of the codes below and
 * 0.  The host library keeps them where it likes (the stand-in in
 * ErrorRecord's first 16 bytes); only the location tag has a fixed place. */
#define ROWCACHE_MESSAGE_NUMBER 1000
/* An argument does not fit the cache (wrong length, row number outside the
 * stored rows, unusable row size); the location tag names the check. */
#define ROWCACHE_ERROR_BAD_ARGUMENT 60
/* Memory was refused, or a new chunk would pass row 4,294,967,295; empty
 * tag; the system's last-error code when a new chunk's block was refused,
 * else 0. */
#define ROWCACHE_ERROR_ALLOCATION 1
/* Terminate could not give back a storage block; empty tag; the system's
 * last-error code. */
#define ROWCACHE_ERROR_RELEASE 2

#ifdef __cplusplus
extern "C" {
#endif

/*
 * RowChunk: one chunk of the chain, from ssmem_alloc; its block from
 * ssmem_valloc.  With R = rowsPerChunk and S = rowSize of the cache:
 *
 *   chunk at position k (head = 0):  firstRow = k*R + 1,  maxRow = (k+1)*R
 *   slot of row n:                    data + (n - firstRow) * S
 *   unused tail of every block:       chunkBytes - R*S bytes
 *
 * Boundaries never move, not even across Reset, and no chunk's maxRow
 * passes 4,294,967,295.  A descriptor is obtained straight into the field
 * that links it (the cache's head, or the next of the last chunk); when its
 * block is refused it is unlinked and given back before the call returns, so
 * between calls every linked chunk has a block and a row range.
 */
typedef struct RowChunk {
    void *data;            /* storage block of chunkBytes bytes */
    uint32_t firstRow;     /* row number held in the first slot */
    uint32_t maxRow;       /* row number held in the last slot: firstRow + R - 1 */
    struct RowChunk *next; /* following chunk, or NULL at the chain's end */
} RowChunk;

/*
 * RowCache: the cache handle, from ssmem_alloc; the host holds its address
 * as an opaque handle.  Between calls:
 *
 *   rowsPerChunk = chunkBytes / rowSize >= 1, rounded down, and chunkBytes
 *   leaves the same remainder modulo rowSize as the host's hint;
 *   current's range holds row rowCount (current is head while rowCount is 0);
 *   chunks after current hold no counted rows: only a Reset or a refused
 *   release leaves them, with the bytes of rows no longer counted, and new
 *   rows reuse them in order.
 */
typedef struct RowCache {
    RowChunk *head;        /* first chunk of the chain */
    RowChunk *current;     /* chunk holding row rowCount (head when empty) */
    uint32_t rowCount;     /* rows stored = number of the last stored row */
    uint32_t rowSize;      /* bytes per row, >= 1 */
    uint32_t chunkBytes;   /* bytes in every chunk's storage block */
    uint32_t rowsPerChunk; /* row slots per chunk */
} RowCache;

/* C has no static assertion before C11, and MSVC's C compiler has none
 * without /std:c11: there each check is an array type, named after its
 * line, whose size is negative when the check fails. */
#if defined(__cplusplus)
#define ROWCACHE_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define ROWCACHE_CHECK_NAME_(line) rowcache_layout_check_##line
#define ROWCACHE_CHECK_NAME(line) ROWCACHE_CHECK_NAME_(line)
#define ROWCACHE_STATIC_ASSERT(cond, text)                                                         \
    typedef char ROWCACHE_CHECK_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

/* The records' layout is part of the interface: a host's debugger or test
 * may read them.  Natural alignment gives these offsets on both widths. */
#define ROWCACHE_P sizeof(void *)
ROWCACHE_STATIC_ASSERT(offsetof(RowChunk, data) == 0, "RowChunk.data");
ROWCACHE_STATIC_ASSERT(offsetof(RowChunk, firstRow) == ROWCACHE_P, "RowChunk.firstRow");
ROWCACHE_STATIC_ASSERT(offsetof(RowChunk, maxRow) == ROWCACHE_P + 4, "RowChunk.maxRow");
ROWCACHE_STATIC_ASSERT(offsetof(RowChunk, next) == ROWCACHE_P + 8, "RowChunk.next");
ROWCACHE_STATIC_ASSERT(sizeof(RowChunk) == (ROWCACHE_P == 8 ? 24 : 16), "RowChunk size");
ROWCACHE_STATIC_ASSERT(offsetof(RowCache, head) == 0, "RowCache.head");
ROWCACHE_STATIC_ASSERT(offsetof(RowCache, current) == ROWCACHE_P, "RowCache.current");
ROWCACHE_STATIC_ASSERT(offsetof(RowCache, rowCount) == 2 * ROWCACHE_P, "RowCache.rowCount");
ROWCACHE_STATIC_ASSERT(offsetof(RowCache, rowSize) == 2 * ROWCACHE_P + 4, "RowCache.rowSize");
ROWCACHE_STATIC_ASSERT(offsetof(RowCache, chunkBytes) == 2 * ROWCACHE_P + 8, "RowCache.chunkBytes");
ROWCACHE_STATIC_ASSERT(offsetof(RowCache, rowsPerChunk) == 2 * ROWCACHE_P + 12,
                       "RowCache.rowsPerChunk");
ROWCACHE_STATIC_ASSERT(sizeof(RowCache) == (ROWCACHE_P == 8 ? 32 : 24), "RowCache size");
#undef ROWCACHE_P

/*
 * Creates a cache of rows of rowSize bytes and stores its address in
 * *handleSlot.  The chunk size is the hint moved by whole rows, so that it
 * keeps the hint's remainder modulo rowSize: a hint below 65,536 rises to the
 * first size above 65,536, one above 524,288 falls into 524,288 ..
 * 524,288 + rowSize - 1, one from 65,536 to 524,288 is kept; then one more
 * row is added when a single row is larger than that.
 * Fails with 60 "minit,1" for a row size of 0 or a block that would not fit a
 * 32-bit byte count, with 1 when memory is refused; on failure nothing is
 * kept and *handleSlot is NULL.
 */
ROWCACHE_API int32_t ROWCACHE_CALL Init(void **handleSlot, ErrorRecord *record, uint32_t rowSize,
                                        uint32_t chunkHint);
/* Gives back every block, every chunk and the cache.  When a block is
 * refused release it reports 2 and returns 0; the chunks before it are gone,
 * and the cache is then an empty cache over the chunks still held, numbered
 * again from row 1: every export is safe on it, and a later Terminate gives
 * back exactly the rest. */
ROWCACHE_API int32_t ROWCACHE_CALL Terminate(RowCache *cache, ErrorRecord *record);
/* Empties the cache and keeps its chunks for reuse.  A NULL cache is
 * accepted.  Always returns 1. */
ROWCACHE_API int32_t ROWCACHE_CALL Reset(RowCache *cache);
/* The number of rows stored, which is also the number of the last row. */
ROWCACHE_API uint32_t ROWCACHE_CALL LastRow(RowCache *cache);
/* Stores length bytes (exactly one row, else 60 "minsertrow,1") as the new
 * last row.  A refused chunk reports 1 and stores nothing.  The source may
 * lie in the cache's own storage (a row address kept across a Reset): every
 * copy, here and in UpdateRow and AppendRow (one per chunk), is a memmove. */
ROWCACHE_API int32_t ROWCACHE_CALL InsertRow(RowCache *cache, ErrorRecord *record,
                                             const void *source, uint32_t length);
/* Stores a block of length / rowSize consecutive rows laid out back to back
 * (length a whole number of rows, else 60 "mappendrow,1"), one copy per chunk
 * touched.  A refused chunk reports 1; the rows copied before it stay stored
 * and counted. */
ROWCACHE_API int32_t ROWCACHE_CALL AppendRow(RowCache *cache, ErrorRecord *record,
                                             const void *source, uint32_t length);
/* Stores in *addressSlot the address of row rowNumber inside the cache (no
 * copy).  The address stays valid until Terminate; after a Reset it shows
 * whichever row is next stored under that number.  60 "mgetrow,1" when
 * rowNumber is 0 or above LastRow; the slot is then untouched. */
ROWCACHE_API int32_t ROWCACHE_CALL GetRow(RowCache *cache, ErrorRecord *record, void **addressSlot,
                                          uint32_t rowNumber);
/* Overwrites stored row rowNumber with length bytes.  Checks in order:
 * 60 "mupdaterow,1" when length is not the row size, 60 "mupdaterow,2" when
 * rowNumber is 0 or above LastRow. */
ROWCACHE_API int32_t ROWCACHE_CALL UpdateRow(RowCache *cache, ErrorRecord *record,
                                             uint32_t rowNumber, const void *source,
                                             uint32_t length);
/* Rows are never deleted: returns 0 without a report.  Hosts call it with
 * arguments of their own; it reads none (the caller removes them). */
ROWCACHE_API int32_t ROWCACHE_CALL DeleteRow(void);
/* Accepts and ignores a hint: returns 1.  Reads no argument, like DeleteRow. */
ROWCACHE_API int32_t ROWCACHE_CALL Hint(void);

#ifdef __cplusplus
}
#endif

#endif /* ROWCACHE_ROWCACHE_H */
