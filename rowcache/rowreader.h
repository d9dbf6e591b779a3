/*
 * Copyright (c) 2026 The Quenlithrmc10 authors.  SPDX-License-Identifier: MIT
 * (the LICENSE file shipped with this header).
 *
 * rowreader.h - reads a row cache's rows on the host's side at a constant
 * cost per row, without calling the module.
 *
 * GetRow walks the chain from its head on every call, so reading row n costs
 * n / rowsPerChunk steps.  A RowReader keeps an index of the chain's blocks
 * in an array the host owns: row n lies in the block at position
 * (n - 1) / rowsPerChunk, found with one division and two loads.  Runs give a
 * row's address with the number of stored rows lying back to back around it
 * in its chunk, so that a host copies rows with one memcpy per chunk and
 * scans with a pointer step; a RowCursor wraps that as a position with next
 * and previous.
 *
 * Example (the test suite compiles and runs this text as it stands):
 *
 *   #include <stdlib.h>
 *   #include <string.h>
 *
 *   #include "rowreader.h"
 *
 *   // The host's realloc as the reader's growth function.
 *   static void *GrowIndex(void *context, void *blocks, size_t bytes) {
 *       (void)context;
 *       return realloc(blocks, bytes);
 *   }
 *
 *   // Rows first..last (first <= last) into out, one memcpy per chunk; 0
 *   // when a row among them is not stored or its chunk is not indexed.
 *   static int CopyRows(RowReader *reader, uint32_t first, uint32_t last,
 *                       unsigned char *out) {
 *       const size_t rowSize = reader->rowSize;
 *       uint32_t n = first, run;
 *       for (;;) {
 *           const unsigned char *at = RowReaderRun(reader, n, &run);
 *           if (at == NULL) {
 *               return 0;                          // run is 0: n would never move
 *           }
 *           if (run > last - n) {                  // the run reaches last: stop, as
 *               memcpy(out, at, (last - n + 1) * rowSize); // n += run may wrap to 0
 *               return 1;
 *           }
 *           memcpy(out, at, run * rowSize);
 *           out += run * rowSize;
 *           n += run;                              // <= last: no wrap
 *       }
 *   }
 *
 *   // Every row of the cache, first to last, through a cursor: row 0 is
 *   // no row, so Seek gives NULL and leaves the cursor before row 1, and
 *   // Next gives each row until none follows.  A host following a load
 *   // keeps the cursor and calls Next again once more rows are stored.
 *   static int ScanForward(RowCache *cache, void (*use)(uint32_t, const unsigned char *)) {
 *       RowReader reader;
 *       RowCursor cursor;
 *       const unsigned char *row;
 *       RowReaderInit(&reader, cache, NULL, 0);
 *       if (!RowReaderGrow(&reader, GrowIndex, NULL)) {
 *           free(reader.blocks);
 *           return 0;
 *       }
 *       RowCursorSeek(&cursor, &reader, 0);
 *       while ((row = RowCursorNext(&cursor)) != NULL) {
 *           use(cursor.row, row);
 *       }
 *       free(reader.blocks);
 *       return 1;
 *   }
 *
 *   // Every row of the cache, last to first, through a cursor.
 *   static int ScanBackward(RowCache *cache, void (*use)(uint32_t, const unsigned char *)) {
 *       RowReader reader;
 *       RowCursor cursor;
 *       const unsigned char *row;
 *       RowReaderInit(&reader, cache, NULL, 0);
 *       if (!RowReaderGrow(&reader, GrowIndex, NULL)) { // the chain's index, whole
 *           free(reader.blocks);
 *           return 0;
 *       }
 *       for (row = RowCursorSeek(&cursor, &reader, LastRow(cache)); row != NULL;
 *            row = RowCursorPrev(&cursor)) {
 *           use(cursor.row, row);
 *       }
 *       free(reader.blocks);
 *       return 1;
 *   }
 *
 * What the reader relies on, all guaranteed by the module (rowcache.h):
 *   - With R = rowsPerChunk, the chunk at position k of the chain (head = 0)
 *     holds rows k*R + 1 .. (k+1)*R, packed from the start of its block: row
 *     n lies at data + (n - 1 - k*R) * rowSize.
 *   - A chunk, its block and its row range never move or change until
 *     Terminate, not even across Reset; head, rowSize and rowsPerChunk never
 *     change.
 *   - The chain only grows at its end: a chunk's next changes only from NULL
 *     to a new chunk.
 *   - rowCount is the number of the last stored row.
 * So an index entry, once made, stays right: the index is extended from its
 * last entry as the chain grows and is never rebuilt.
 *
 * Validity: a reader made on a cache is valid from Init until Terminate is
 * called on it, whether Terminate succeeds or not.  Stores (InsertRow,
 * AppendRow, UpdateRow) and Reset keep it valid: after a Reset each row
 * number lands in the slot it had before, and the reader reads the row
 * count afresh on every call (a cursor at its limits: see RowCursor).  A
 * Terminate that fails on a refused release gives back the chunks before
 * the refused one, and those still held are numbered again from row 1
 * (head is the first of them, rowCount 0): build a new reader, on a new
 * array or on the old one from count 0, before reading again.
 *
 * Storage: the host owns the index's array and passes it with its capacity.
 * RowReaderIndexAll fills what fits and returns how many entries the whole
 * chain needs, as snprintf returns the length it needed; the host grows the
 * array and calls again.  RowReaderGrow runs that loop with a realloc-style
 * function of the host's.  The reader never calls back on a read: with an
 * array the host uses whatever memory it likes (its own allocator, a static
 * array, one sized from the expected row count), reads allocate nothing, and
 * a reader is a plain record that needs no clean-up of its own.  Reads
 * extend the index themselves while the array has room, so a host that sized
 * the array for its result need never grow it; a row whose chunk does not
 * fit in the array gives NULL, and RowReaderIndexAll tells the size needed.
 *
 * The reader reads the cache's records and never writes them, calls no
 * export and allocates nothing: it writes only its own records and the
 * host's array.  Reads must not overlap calls that store into the same
 * cache, as calls on one cache must not overlap each other.  A read may
 * extend the index, so a reader and its cursors serve one thread at a time;
 * threads that read one cache at once take a reader each.
 *
 * C99 and C++; every function is static inline, and a cursor's steps are
 * forced inline on GCC, clang (clang-cl included) and MSVC.  A C89 compile
 * stops here with a message, not at the first inline function: CMake hosts
 * link Quenlithrmc::RowReader, which asks for C99.  (MSVC's C mode names no
 * standard before C11 and takes inline: it is let through.)
 */
#ifndef ROWCACHE_ROWREADER_H
#define ROWCACHE_ROWREADER_H

#if !defined(__cplusplus) && !defined(_MSC_VER) &&                                                 \
    (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "rowreader.h needs C99 or later: compile with -std=c99 or link Quenlithrmc::RowReader"
#endif

#include <stddef.h>
#include <stdint.h>

#include "rowcache.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compilers that take GNU attributes and builtins: GCC, clang, and clang
 * in MSVC's mode (clang-cl), which does not define __GNUC__. */
#if defined(__GNUC__) || defined(__clang__)
#define ROWREADER_GNU 1
#else
#define ROWREADER_GNU 0
#endif

/* Index growth and a cursor's step at its limit happen once per chunk or
 * less: kept out of the read paths. */
#if ROWREADER_GNU
#define ROWREADER_COLD __attribute__((cold))
#else
#define ROWREADER_COLD
#endif

/* A cursor's step is a pointer step and one compare: inlined into the
 * host's loop on every compiler, whatever the size of the function around
 * it.  Left to itself, GCC calls the step in a large function, with the
 * cursor kept in memory for the whole scan. */
#if ROWREADER_GNU
#define ROWREADER_STEP static inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define ROWREADER_STEP static __forceinline
#else
#define ROWREADER_STEP static inline
#endif

/* A cursor's step at a limit and the moves it makes.  Clang, when it calls
 * them, passes the cursor through memory and then keeps the host's cursor
 * in memory for the whole scan, so there they are inlined too; GCC keeps
 * the cursor in registers around the call, and the call cold. */
#if defined(__clang__)
#define ROWREADER_CROSSING static inline __attribute__((always_inline))
#define ROWREADER_COLD_CROSSING static inline __attribute__((always_inline))
#else
#define ROWREADER_CROSSING static inline
#define ROWREADER_COLD_CROSSING static inline ROWREADER_COLD
#endif

/* The step inside a chunk is marked likely, and its result non-null, so
 * that the host's `row != NULL` test folds into the step's compare and the
 * loop takes one branch a row. */
#if ROWREADER_GNU
#define ROWREADER_LIKELY(condition) __builtin_expect(!!(condition), 1)
#define ROWREADER_NOT_NULL(pointer)                                                                \
    do {                                                                                           \
        if ((pointer) == ROWREADER_NULL) {                                                         \
            __builtin_unreachable();                                                               \
        }                                                                                          \
    } while (0)
#else
#define ROWREADER_LIKELY(condition) (condition)
#define ROWREADER_NOT_NULL(pointer) ((void)0)
#endif

/* Casts and null pointers that stay quiet under a C++ host's
 * -Wold-style-cast and -Wzero-as-null-pointer-constant. */
#ifdef __cplusplus
#define ROWREADER_CAST(type, value) static_cast<type>(value)
#define ROWREADER_NULL nullptr
#else
#define ROWREADER_CAST(type, value) ((type)(value))
#define ROWREADER_NULL NULL
#endif

/*
 * RowReader: a cache and the index of its chain.
 *
 *   blocks[k]    for k < count: the data of the chunk at position k
 *   last         the chunk of blocks[count - 1]; NULL while count is 0
 *   count        <= capacity, and <= the chain's length
 *   covered      count * rowsPerChunk: rows 1..covered have their chunk indexed
 *   rowSize, rowsPerChunk   copies of the cache's, which never change
 */
typedef struct RowReader {
    const RowCache *cache; /* the cache read */
    void **blocks;         /* the host's array of capacity entries */
    const RowChunk *last;  /* chunk of the last entry made */
    uint32_t capacity;     /* entries the array holds */
    uint32_t count;        /* entries made: the first count chunks of the chain */
    uint32_t covered;      /* row slots of those chunks, count * rowsPerChunk */
    uint32_t rowSize;      /* bytes per row */
    uint32_t rowsPerChunk; /* rows per chunk */
} RowReader;

/* Makes a reader of a live cache over the host's array of capacity entries
 * (NULL and 0 are fine: RowReaderIndexAll then says what to provide).  Walks
 * nothing yet. */
static inline void RowReaderInit(RowReader *reader, const RowCache *cache, void **blocks,
                                 uint32_t capacity) {
    reader->cache = cache;
    reader->blocks = blocks;
    reader->capacity = capacity;
    reader->count = 0;
    reader->covered = 0;
    reader->last = ROWREADER_NULL;
    reader->rowSize = cache->rowSize;
    reader->rowsPerChunk = cache->rowsPerChunk;
}

/* Gives the reader a larger array of capacity entries that starts with the
 * count entries already made (realloc keeps them; copy them into a fresh
 * array).  A capacity below count is ignored. */
static inline void RowReaderSetStorage(RowReader *reader, void **blocks, uint32_t capacity) {
    if (capacity >= reader->count) {
        reader->blocks = blocks;
        reader->capacity = capacity;
    }
}

/* Extends the index from its last entry until it holds chunk `upTo`, the
 * chain ends or the array is full.  Returns 1 when chunk upTo is indexed. */
static inline ROWREADER_COLD int RowReaderExtend(RowReader *reader, uint32_t upTo) {
    const RowChunk *chunk = reader->count == 0 ? reader->cache->head : reader->last->next;
    while (chunk != ROWREADER_NULL && reader->count <= upTo && reader->count < reader->capacity) {
        reader->blocks[reader->count++] = chunk->data;
        reader->last = chunk;
        chunk = chunk->next;
    }
    /* Every chunk's last row number, (k+1)*R, fits 32 bits. */
    reader->covered = reader->count * reader->rowsPerChunk;
    return upTo < reader->count;
}

/* Indexes the whole chain as far as the array allows and returns the number
 * of entries the whole chain needs: when that is above capacity, grow the
 * array to it (RowReaderSetStorage) and call again, or let RowReaderGrow do
 * both.  Chunks past the index are only counted, never indexed twice. */
static inline uint32_t RowReaderIndexAll(RowReader *reader) {
    const RowChunk *chunk;
    uint32_t needed;
    RowReaderExtend(reader, UINT32_MAX);
    needed = reader->count;
    chunk = reader->count == 0 ? reader->cache->head : reader->last->next;
    for (; chunk != ROWREADER_NULL; chunk = chunk->next) {
        ++needed;
    }
    return needed;
}

/* A host's realloc-style function: an array of `bytes` bytes that starts with
 * the bytes of `blocks` (NULL on the first call, as the reader's array), or
 * NULL when refused, with `blocks` left as it was.  `context` is the host's,
 * passed through. */
typedef void *(*RowReaderRealloc)(void *context, void *blocks, size_t bytes);

/* Indexes the whole chain, growing the array with grow(context,
 * reader->blocks, bytes) to the entries the chain needs whenever it is too
 * small.  Returns 1 when the whole chain is indexed; 0 when grow refused,
 * and then the reader keeps its array and every entry made, reads go on
 * as far as it reaches, and a later call may try again.  The array is the
 * host's: free reader->blocks (with the function's pair) when done. */
static inline int RowReaderGrow(RowReader *reader, RowReaderRealloc grow, void *context) {
    uint32_t need;
    while ((need = RowReaderIndexAll(reader)) > reader->capacity) {
        const size_t bytes = ROWREADER_CAST(size_t, need) * sizeof(void *);
        void *grown;
        if (bytes / sizeof(void *) != need) { /* past a 32-bit address space */
            return 0;
        }
        grown = grow(context, ROWREADER_CAST(void *, reader->blocks), bytes);
        if (grown == ROWREADER_NULL) {
            return 0;
        }
        RowReaderSetStorage(reader, ROWREADER_CAST(void **, grown), need);
    }
    return 1;
}

/* Row n's address and the position of its chunk, for 1 <= n <= LastRow with
 * that chunk indexed (extended here when the array has room); else NULL. */
static inline const unsigned char *RowReaderLocate(RowReader *reader, uint32_t n, uint32_t *chunk) {
    const uint32_t index = n - 1U; /* row 0 wraps to the top */
    uint32_t k;
    /* Both tests come before the division, and the common path reads only
     * the reader's fields: few steps per row, so that random reads keep many
     * loads from memory in flight. */
    if (index >= reader->cache->rowCount) {
        return ROWREADER_NULL;
    }
    if (index >= reader->covered && !RowReaderExtend(reader, index / reader->rowsPerChunk)) {
        return ROWREADER_NULL;
    }
    k = index / reader->rowsPerChunk;
    *chunk = k;
    return ROWREADER_CAST(const unsigned char *, reader->blocks[k]) +
           ROWREADER_CAST(size_t, index - k * reader->rowsPerChunk) * reader->rowSize;
}

/* Row n's address, at a constant cost; NULL unless 1 <= n <= LastRow (or
 * when its chunk does not fit in the array). */
static inline const unsigned char *RowReaderRow(RowReader *reader, uint32_t n) {
    uint32_t chunk;
    return RowReaderLocate(reader, n, &chunk);
}

/* Row n's address, and in *rows the stored rows from n to the end of its
 * chunk, n included: rows n .. n + *rows - 1 lie back to back from there.
 * NULL and *rows = 0 when RowReaderRow would give NULL. */
static inline const unsigned char *RowReaderRun(RowReader *reader, uint32_t n, uint32_t *rows) {
    uint32_t k;
    uint32_t end;
    const unsigned char *at = RowReaderLocate(reader, n, &k);
    *rows = 0;
    if (at != ROWREADER_NULL) {
        /* The chunk's last row number, (k+1)*R, is a maxRow: it fits 32 bits. */
        end = (k + 1) * reader->rowsPerChunk;
        if (end > reader->cache->rowCount) {
            end = reader->cache->rowCount;
        }
        *rows = end - n + 1;
    }
    return at;
}

/* Row n's address, and in *rows the rows from the start of its chunk to n, n
 * included: rows n - *rows + 1 .. n lie back to back, the first of them at
 * the address minus (*rows - 1) * rowSize.  NULL and *rows = 0 when
 * RowReaderRow would give NULL. */
static inline const unsigned char *RowReaderRunBack(RowReader *reader, uint32_t n, uint32_t *rows) {
    uint32_t k;
    const unsigned char *at = RowReaderLocate(reader, n, &k);
    *rows = at == ROWREADER_NULL ? 0 : n - k * reader->rowsPerChunk;
    return at;
}

/*
 * RowCursor: a position on a reader's rows that moves by one row.
 *
 *   row       the position: a row number, 0 before the first row
 *   at        row `row`'s slot; NULL when Seek put the cursor on a row that
 *             could not be read then
 *   first     slot of the first row of at's chunk: Prev's limit
 *   limit     slot of the last row of at's chunk that was stored when the
 *             cursor last read the row count: Next's limit
 *   chunkEnd  number of the last row of at's chunk
 *   stride    the row size
 * With at NULL, first and limit are NULL and chunkEnd is 0, so that either
 * step takes the way through the reader.  Between moves first <= at <=
 * limit, all in one chunk, and every slot from first to limit is a row that
 * was stored when the count was read.
 *
 * A row is readable when it is stored (1 <= n <= LastRow) and its chunk is
 * indexed or fits in the reader's array.  Next and Prev step to the
 * following or preceding row when it is readable; when it is not, they
 * return NULL and leave the cursor exactly as it was, so the same call
 * returns that row once it is readable: a host follows a cache that is
 * still being filled by calling Next again after more rows are stored, or
 * after growing a short array.  A cursor thus stands on the row it returned
 * last, or where Seek put it.
 *
 * A move inside the limits is a pointer step and one compare, with nothing
 * read from the cache: the row count is read again only where the cursor
 * meets a limit (a chunk's edge, or the last row stored when it last read
 * the count) and wherever Seek puts it.  So a cursor follows a cache that
 * grows between its steps, and after a Reset it stops at its next limit at
 * the latest, giving nothing from there until its neighbour is stored
 * again.  Before it reaches that limit it still gives the slots of the rows
 * counted before the Reset, which show whatever is stored there next (as
 * GetRow's addresses do): a host that goes on reading a cache after Reset
 * seeks its cursors again.
 */
typedef struct RowCursor {
    RowReader *reader;
    const unsigned char *at;
    const unsigned char *first;
    const unsigned char *limit;
    size_t stride;
    uint32_t row;
    uint32_t chunkEnd;
} RowCursor;

/* Where the cursor's limit lies, for row n at slot `at` of a chunk that
 * ends at row chunkEnd: the last row stored there now, n or later. */
static inline const unsigned char *RowCursorLimit(const RowCursor *cursor, uint32_t count) {
    const uint32_t last = count < cursor->chunkEnd ? count : cursor->chunkEnd;
    return cursor->at + ROWREADER_CAST(size_t, last - cursor->row) * cursor->stride;
}

/* A cursor on row n of the reader: `at` is row n's slot, or NULL when row n
 * is not readable.  Cursors go by value between the functions here, so that
 * a host's cursor never has its address taken and its fields can stay in
 * registers through a scan. */
ROWREADER_CROSSING RowCursor RowCursorOn(RowReader *reader, uint32_t n) {
    RowCursor cursor;
    uint32_t k = 0;
    cursor.reader = reader;
    cursor.stride = reader->rowSize;
    cursor.row = n;
    cursor.at = RowReaderLocate(reader, n, &k);
    cursor.first = ROWREADER_NULL;
    cursor.limit = ROWREADER_NULL;
    cursor.chunkEnd = 0;
    if (cursor.at != ROWREADER_NULL) {
        /* The chunk's last row number, (k+1)*R, is a maxRow: it fits 32 bits. */
        cursor.chunkEnd = (k + 1U) * reader->rowsPerChunk;
        cursor.first =
            cursor.at - ROWREADER_CAST(size_t, n - 1U - k * reader->rowsPerChunk) * cursor.stride;
        cursor.limit = RowCursorLimit(&cursor, reader->cache->rowCount);
    }
    return cursor;
}

/* Puts the cursor on row n and returns its address, NULL when row n is not
 * readable (the cursor then still stands at n: Next from 0 gives row 1, Prev
 * from LastRow + 1 gives the last row). */
ROWREADER_STEP const unsigned char *RowCursorSeek(RowCursor *cursor, RowReader *reader,
                                                  uint32_t n) {
    *cursor = RowCursorOn(reader, n);
    return cursor->at;
}

/* The cursor moved onto row n when it is readable, else `from` as it was. */
ROWREADER_CROSSING RowCursor RowCursorMoved(RowCursor from, uint32_t n) {
    const RowCursor to = RowCursorOn(from.reader, n);
    return to.at != ROWREADER_NULL ? to : from;
}

/* Next at its limit: the row count is read again.  A row stored since in
 * the same chunk moves the limit up to the last one stored; else the step
 * goes through the reader, to the next chunk or onto a row not readable. */
ROWREADER_COLD_CROSSING RowCursor RowCursorPastLimit(RowCursor from) {
    const uint32_t count = from.reader->cache->rowCount;
    if (from.row == UINT32_MAX || from.row >= count) { /* no row follows, or not stored yet */
        return from;
    }
    if (from.at != ROWREADER_NULL && from.row < from.chunkEnd) {
        from.limit = RowCursorLimit(&from, count);
        from.at += from.stride;
        ++from.row;
        return from;
    }
    return RowCursorMoved(from, from.row + 1U);
}

/* Prev at the first row of its chunk, or with no slot: through the reader,
 * which reads the row count. */
ROWREADER_COLD_CROSSING RowCursor RowCursorBeforeFirst(RowCursor from) {
    return from.row == 0 ? from : RowCursorMoved(from, from.row - 1U);
}

/* Moves to the following row and returns its address; NULL, without moving,
 * when that row is not readable. */
ROWREADER_STEP const unsigned char *RowCursorNext(RowCursor *cursor) {
    const uint32_t from = cursor->row;
    if (ROWREADER_LIKELY(cursor->at != cursor->limit)) {
        cursor->at += cursor->stride;
        ++cursor->row;
        ROWREADER_NOT_NULL(cursor->at); /* a step from a row's slot */
        return cursor->at;
    }
    *cursor = RowCursorPastLimit(*cursor);
    return cursor->row != from ? cursor->at : ROWREADER_NULL;
}

/* Moves to the row before and returns its address; NULL, without moving,
 * when that row is not readable. */
ROWREADER_STEP const unsigned char *RowCursorPrev(RowCursor *cursor) {
    const uint32_t from = cursor->row;
    if (ROWREADER_LIKELY(cursor->at != cursor->first)) {
        cursor->at -= cursor->stride;
        --cursor->row;
        ROWREADER_NOT_NULL(cursor->at); /* a step from a row's slot */
        return cursor->at;
    }
    *cursor = RowCursorBeforeFirst(*cursor);
    return cursor->row != from ? cursor->at : ROWREADER_NULL;
}

#undef ROWREADER_GNU
#undef ROWREADER_COLD
#undef ROWREADER_STEP
#undef ROWREADER_CROSSING
#undef ROWREADER_COLD_CROSSING
#undef ROWREADER_LIKELY
#undef ROWREADER_NOT_NULL
#undef ROWREADER_CAST
#undef ROWREADER_NULL

#ifdef __cplusplus
}
#endif

#endif /* ROWCACHE_ROWREADER_H */
