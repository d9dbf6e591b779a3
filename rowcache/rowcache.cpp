/*
 * rowcache.cpp - the row cache module.
 *
 * Rows live in a singly linked chain of equal chunks.  Each chunk is one
 * storage block of chunkBytes bytes (ssmem_valloc) holding rowsPerChunk
 * slots packed from its start, described by a RowChunk record (ssmem_alloc).
 * Rows are stored strictly in arrival order, so row n lives in the chunk at
 * position (n - 1) / rowsPerChunk and the chain only ever grows at its end.
 *
 * Storing a row fills `current`; when it is full, AdvanceChunk moves to the
 * next chunk, reusing one that a Reset left linked or obtaining a new one.
 * Reading a row walks the chain from the head (LocateRow): the cost grows
 * with n / rowsPerChunk, which the host controls through its chunk hint.
 *
 * Failure discipline: a refused allocation never leaves a half-made chunk in
 * the chain (a chunk whose block is refused is unlinked again before the call
 * returns), a failed Init keeps nothing, and a refused release in Terminate
 * leaves an empty cache over exactly the chunks still held, so that every
 * export stays safe on it and Terminate can be retried.
 * Every failure goes through ReportError and the export returns 0.
 *
 * The module keeps no state of its own beyond the caches it hands out, never
 * uses the runtime heap and throws nothing.
 */
#include "rowcache.h"
#include "platform.h"

#include <cstring>

namespace {

constexpr int32_t kSuccess = 1;
constexpr int32_t kFailure = 0;

constexpr uint32_t kMinChunkBytes = 65536;  // hints below are raised past this
constexpr uint32_t kMaxChunkBytes = 524288; // hints above are lowered to this
constexpr uint64_t kMaxRowNumber = UINT32_MAX;

enum class SystemError { None, Last };

// Failure paths and the step to a new chunk are kept out of line and cold, so
// that a successful row call saves no registers for them and a report is a
// tail call.  A block that spans chunks is out of line too, but not cold:
// large blocks always take it.
#if defined(__GNUC__)
#define ROWCACHE_COLD __attribute__((cold, noinline))
#define ROWCACHE_NOINLINE __attribute__((noinline))
#define ROWCACHE_LIKELY(cond) __builtin_expect(!!(cond), 1)
#else
#define ROWCACHE_COLD
#define ROWCACHE_NOINLINE
#define ROWCACHE_LIKELY(cond) (cond)
#endif

// The one reporting path: tag into the record, then the system's reason (read
// after the copy, as the host library expects), then the host's message.
ROWCACHE_COLD int32_t ReportError(ErrorRecord *record, int32_t errorCode, const char *tag,
                                  SystemError system) {
    lstrcpyA(record->location, tag);
    const uint32_t systemError = system == SystemError::Last ? GetLastError() : 0;
    RowErrorMsgSet(record, ROWCACHE_MESSAGE_NUMBER, systemError, errorCode, 0);
    return kFailure;
}

// Brings the host's hint H into range by whole rows of S bytes, keeping H mod S:
// below 65,536 it rises to the first value strictly above 65,536, above
// 524,288 it falls into 524,288 .. 524,288 + S - 1, in between it stays.  A
// row larger than the result gets one more row so that a block holds a row.
// The result may pass 32 bits, so it is summed in 64; the caller checks that
// it fits 32.  The divisions stay in 32 bits, which on a 32-bit target needs
// no helper from the compiler's runtime.
uint64_t ChunkBytesFor(uint32_t rowSize, uint32_t chunkHint) {
    uint64_t bytes = chunkHint;
    if (chunkHint < kMinChunkBytes) {
        const uint32_t rows = (kMinChunkBytes - chunkHint) / rowSize + 1;
        bytes = chunkHint + uint64_t{rowSize} * rows;
    } else if (chunkHint > kMaxChunkBytes) {
        bytes = kMaxChunkBytes + (chunkHint - kMaxChunkBytes) % rowSize;
    }
    if (bytes < rowSize) {
        bytes += rowSize;
    }
    return bytes;
}

unsigned char *SlotOf(const RowCache *cache, const RowChunk *chunk, uint32_t rowNumber) {
    return static_cast<unsigned char *>(chunk->data) +
           static_cast<size_t>(rowNumber - chunk->firstRow) * cache->rowSize;
}

// The chunk whose range holds row n, 1 <= n <= rowCount: a walk from the head.
RowChunk *LocateRow(const RowCache *cache, uint32_t rowNumber) {
    RowChunk *chunk = cache->head;
    while (rowNumber > chunk->maxRow) {
        chunk = chunk->next;
    }
    return chunk;
}

// 1 <= n <= rowCount in one unsigned comparison: row 0 wraps to the top.
bool IsStoredRow(const RowCache *cache, uint32_t rowNumber) {
    return rowNumber - 1U < cache->rowCount;
}

// Obtains a chunk for the rows after rowCount into *slot, the field that
// links it (the cache's head, or the next of the full current chunk): the
// descriptor goes straight into that field, as the host library is told, and
// the chunk's block into its data.  When either is refused the failure is
// reported first, so that the system's reason for a refused block is read
// before anything else can change it, then the field is set back to NULL and
// a descriptor already held is given back: the chain is as before the call.
// blockRefusal says whether a refused block passes that reason on.
bool ObtainChunk(RowCache *cache, ErrorRecord *record, RowChunk **slot, SystemError blockRefusal) {
    if (cache->rowCount + uint64_t{cache->rowsPerChunk} > kMaxRowNumber) {
        ReportError(record, ROWCACHE_ERROR_ALLOCATION, "", SystemError::None);
        return false;
    }
    // The host library fills a pointer-sized slot; a RowChunk * is one.
    if (ssmem_alloc(reinterpret_cast<void **>(slot), sizeof(RowChunk)) == 0) {
        ReportError(record, ROWCACHE_ERROR_ALLOCATION, "", SystemError::None);
        *slot = nullptr;
        return false;
    }
    RowChunk *chunk = *slot;
    if (ssmem_valloc(&chunk->data, cache->chunkBytes) == 0) {
        ReportError(record, ROWCACHE_ERROR_ALLOCATION, "", blockRefusal);
        *slot = nullptr;
        ssmem_free(chunk);
        return false;
    }
    chunk->firstRow = cache->rowCount + 1;
    chunk->maxRow = cache->rowCount + cache->rowsPerChunk;
    chunk->next = nullptr;
    return true;
}

// Makes the chunk after `current` current; called when `current` is full and
// another row is to be stored.  Reuses a chunk left by Reset, else obtains one
// into current's next.  Once per chunk, so kept off the row paths.
ROWCACHE_COLD bool AdvanceChunk(RowCache *cache, ErrorRecord *record) {
    RowChunk *current = cache->current;
    if (current->next == nullptr &&
        !ObtainChunk(cache, record, &current->next, SystemError::Last)) {
        return false;
    }
    cache->current = current->next;
    return true;
}

// InsertRow into a full `current`: advance, then store the row at the start
// of the new current chunk.
ROWCACHE_COLD int32_t InsertIntoNextChunk(RowCache *cache, ErrorRecord *record, const void *source,
                                          uint32_t length) {
    if (!AdvanceChunk(cache, record)) {
        return kFailure;
    }
    const uint32_t rowNumber = ++cache->rowCount;
    std::memmove(SlotOf(cache, cache->current, rowNumber), source, length);
    return kSuccess;
}

// AppendRow of `remaining` rows that do not all fit into `current` (or of no
// rows): one copy per chunk touched.  Fill what `current` has room for, then
// advance only while rows are left, so a block that ends exactly at a
// chunk's end leaves that chunk current.
ROWCACHE_NOINLINE int32_t AppendAcrossChunks(RowCache *cache, ErrorRecord *record,
                                             const unsigned char *from, uint32_t remaining) {
    const uint32_t rowSize = cache->rowSize;
    for (;;) {
        RowChunk *current = cache->current;
        const uint32_t room = current->maxRow - cache->rowCount;
        const uint32_t rows = remaining < room ? remaining : room;
        if (rows != 0) {
            const size_t bytes = static_cast<size_t>(rows) * rowSize;
            std::memmove(SlotOf(cache, current, cache->rowCount + 1), from, bytes);
            cache->rowCount += rows;
            from += bytes;
            remaining -= rows;
        }
        if (remaining == 0) {
            return kSuccess;
        }
        if (!AdvanceChunk(cache, record)) {
            return kFailure;
        }
    }
}

// Terminate was refused the release of `first`'s block: the chunks before it
// are gone.  What is left becomes an empty cache over the chunks still held,
// numbered again from row 1 in chain order, so that every export stays safe
// on it and a later Terminate gives back exactly the rest.
ROWCACHE_COLD void KeepOnlyFrom(RowCache *cache, RowChunk *first) {
    const uint32_t rows = cache->rowsPerChunk;
    uint32_t maxRow = 0;
    for (RowChunk *chunk = first; chunk != nullptr; chunk = chunk->next) {
        chunk->firstRow = maxRow + 1;
        maxRow += rows;
        chunk->maxRow = maxRow;
    }
    cache->head = first;
    cache->current = first;
    cache->rowCount = 0;
}

// The head chunk was refused in Init (and reported): give back the cache
// too and leave the host's slot NULL, so that a failed Init keeps nothing.
int32_t AbandonInit(void **handleSlot, RowCache *cache) {
    ssmem_free(cache);
    *handleSlot = nullptr;
    return kFailure;
}

} // namespace

extern "C" {

ROWCACHE_API int32_t ROWCACHE_CALL Init(void **handleSlot, ErrorRecord *record, uint32_t rowSize,
                                        uint32_t chunkHint) {
    *handleSlot = nullptr;
    const uint64_t chunkBytes = rowSize == 0 ? 0 : ChunkBytesFor(rowSize, chunkHint);
    if (chunkBytes == 0 || chunkBytes > UINT32_MAX) {
        return ReportError(record, ROWCACHE_ERROR_BAD_ARGUMENT, "minit,1", SystemError::None);
    }
    if (ssmem_alloc(handleSlot, sizeof(RowCache)) == 0) {
        *handleSlot = nullptr;
        return ReportError(record, ROWCACHE_ERROR_ALLOCATION, "", SystemError::None);
    }
    auto *cache = static_cast<RowCache *>(*handleSlot);
    cache->rowSize = rowSize;
    cache->rowCount = 0;
    cache->chunkBytes = static_cast<uint32_t>(chunkBytes);
    cache->rowsPerChunk = cache->chunkBytes / rowSize;
    // Every failure in Init reports system error 0, a refused block included.
    if (!ObtainChunk(cache, record, &cache->head, SystemError::None)) {
        return AbandonInit(handleSlot, cache);
    }
    cache->current = cache->head;
    return kSuccess;
}

ROWCACHE_API int32_t ROWCACHE_CALL Terminate(RowCache *cache, ErrorRecord *record) {
    RowChunk *chunk = cache->head;
    while (chunk != nullptr) {
        if (ssmem_vfree(chunk->data, cache->chunkBytes) == 0) {
            ReportError(record, ROWCACHE_ERROR_RELEASE, "", SystemError::Last);
            KeepOnlyFrom(cache, chunk);
            return kFailure;
        }
        RowChunk *next = chunk->next;
        ssmem_free(chunk);
        chunk = next;
    }
    ssmem_free(cache);
    return kSuccess;
}

ROWCACHE_API int32_t ROWCACHE_CALL Reset(RowCache *cache) {
    if (cache != nullptr) {
        cache->current = cache->head;
        cache->rowCount = 0;
    }
    return kSuccess;
}

ROWCACHE_API uint32_t ROWCACHE_CALL LastRow(RowCache *cache) {
    return cache->rowCount;
}

ROWCACHE_API int32_t ROWCACHE_CALL InsertRow(RowCache *cache, ErrorRecord *record,
                                             const void *source, uint32_t length) {
    if (length != cache->rowSize) {
        return ReportError(record, ROWCACHE_ERROR_BAD_ARGUMENT, "minsertrow,1", SystemError::None);
    }
    RowChunk *current = cache->current;
    if (cache->rowCount == current->maxRow) {
        return InsertIntoNextChunk(cache, record, source, length);
    }
    const uint32_t rowNumber = ++cache->rowCount;
    std::memmove(SlotOf(cache, current, rowNumber), source, length);
    return kSuccess;
}

ROWCACHE_API int32_t ROWCACHE_CALL AppendRow(RowCache *cache, ErrorRecord *record,
                                             const void *source, uint32_t length) {
    const uint32_t rowSize = cache->rowSize;
    // A single row needs no division, which costs more than the rest of the
    // call put together.
    uint32_t rows = 1;
    if (length != rowSize) {
        if (length % rowSize != 0) {
            return ReportError(record, ROWCACHE_ERROR_BAD_ARGUMENT, "mappendrow,1",
                               SystemError::None);
        }
        rows = length / rowSize;
    }
    // The whole block fits into `current`: one copy.  No rows (rows - 1 wraps)
    // and blocks that spill over take the general path.
    RowChunk *current = cache->current;
    if (ROWCACHE_LIKELY(rows - 1U < current->maxRow - cache->rowCount)) {
        unsigned char *slot = SlotOf(cache, current, cache->rowCount + 1);
        cache->rowCount += rows; // counted before the copy: nothing to keep across the call
        std::memmove(slot, source, length);
        return kSuccess;
    }
    return AppendAcrossChunks(cache, record, static_cast<const unsigned char *>(source), rows);
}

ROWCACHE_API int32_t ROWCACHE_CALL GetRow(RowCache *cache, ErrorRecord *record, void **addressSlot,
                                          uint32_t rowNumber) {
    if (!IsStoredRow(cache, rowNumber)) {
        return ReportError(record, ROWCACHE_ERROR_BAD_ARGUMENT, "mgetrow,1", SystemError::None);
    }
    *addressSlot = SlotOf(cache, LocateRow(cache, rowNumber), rowNumber);
    return kSuccess;
}

ROWCACHE_API int32_t ROWCACHE_CALL UpdateRow(RowCache *cache, ErrorRecord *record,
                                             uint32_t rowNumber, const void *source,
                                             uint32_t length) {
    if (length != cache->rowSize) {
        return ReportError(record, ROWCACHE_ERROR_BAD_ARGUMENT, "mupdaterow,1", SystemError::None);
    }
    if (!IsStoredRow(cache, rowNumber)) {
        return ReportError(record, ROWCACHE_ERROR_BAD_ARGUMENT, "mupdaterow,2", SystemError::None);
    }
    std::memmove(SlotOf(cache, LocateRow(cache, rowNumber), rowNumber), source, length);
    return kSuccess;
}

ROWCACHE_API int32_t ROWCACHE_CALL DeleteRow(void) {
    return kFailure;
}

ROWCACHE_API int32_t ROWCACHE_CALL Hint(void) {
    return kSuccess;
}

#if defined(_WIN32)
// The DLL's entry point, in place of a C runtime's start-up code: the module
// has no load-time behaviour, so every notification is simply accepted.
int32_t __stdcall RowCacheDllEntry(void *instance, uint32_t reason, void *reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
#endif

} // extern "C"
