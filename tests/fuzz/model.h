// model.h - a reference model of one row cache, for the tests only.
//
// The model keeps the rows as one byte string (row n at (n - 1) * rowSize,
// every slot ever written, so that bytes left behind by Reset stay visible),
// the row count and the number of chunks in the chain.  Everything else
// follows from the chunk arithmetic: row n lives in chunk (n - 1) / R at slot
// (n - 1) % R, chunk k holds rows k*R + 1 .. (k+1)*R.  Rows are stored one at
// a time, so a block append is a run of single stores that stops at the first
// refused chunk.
//
// It also mirrors the stand-in host library's refusal plans, so that it knows
// which request will be refused and with which last-error code, and predicts
// how many requests of each kind a call makes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "rowcache.h"
#include "standin_control.h"

namespace rowcache_model {

// The requests a refusal plan can be made for, numbered as the stand-in
// numbers them, so that a Kind both indexes the plans and names the request.
enum Kind { kRecord = HOSTSVC_RECORD, kBlock = HOSTSVC_BLOCK, kRelease = HOSTSVC_BLOCK_RELEASE };
constexpr int kKinds = 3;
static_assert(kRecord == 0 && kBlock == 1 && kRelease == kKinds - 1,
              "the refusable requests number the plans from 0");

inline HostsvcRequest RequestOf(Kind kind) {
    return static_cast<HostsvcRequest>(kind);
}

// What one call asked of the host library, as read back from its trace.
struct Requests {
    uint32_t recordsGranted = 0;
    uint32_t recordsRefused = 0;
    uint32_t blocksGranted = 0;
    uint32_t blocksRefused = 0;
    uint32_t releasesGranted = 0; // storage blocks given back
    uint32_t releasesRefused = 0;
    uint32_t recordReleases = 0;
    uint32_t reports = 0;

    bool operator==(const Requests &o) const {
        return recordsGranted == o.recordsGranted && recordsRefused == o.recordsRefused &&
               blocksGranted == o.blocksGranted && blocksRefused == o.blocksRefused &&
               releasesGranted == o.releasesGranted && releasesRefused == o.releasesRefused &&
               recordReleases == o.recordReleases && reports == o.reports;
    }
    bool operator!=(const Requests &o) const {
        return !(*this == o);
    }
};

// What a call must return and report.
struct Outcome {
    int32_t result = 1;
    bool reported = false;
    int32_t errorCode = 0;
    const char *location = "";
    uint32_t systemError = 0;
    Requests requests;
};

inline void Fail(Outcome &o, int32_t errorCode, const char *location, uint32_t systemError) {
    o.result = 0;
    o.reported = true;
    o.errorCode = errorCode;
    o.location = location;
    o.systemError = systemError;
    o.requests.reports++;
}

// The stand-in's plans: one countdown per kind; the request that brings it
// to zero is refused with the planned last-error code.
struct Plans {
    uint32_t countdown[kKinds] = {};
    uint32_t lastError[kKinds] = {};

    void Plan(Kind kind, uint32_t nth, uint32_t error) {
        countdown[kind] = nth;
        lastError[kind] = error;
    }
    bool Refuses(Kind kind) {
        return countdown[kind] != 0 && --countdown[kind] == 0;
    }
};

struct Shape {
    bool usable;
    uint32_t chunkBytes;
    uint32_t rowsPerChunk;
};

// The block size for rows of S bytes and a hint H, by the rule's own terms:
// below 65,536 the smallest size above 65,536 that leaves H's remainder mod S;
// above 524,288 the size in 524,288 .. 524,288 + S - 1 with that remainder;
// otherwise H.  A block smaller than one row gets one row more.  No row size,
// or a block past 32 bits, makes no cache.
inline Shape ShapeFor(uint32_t rowSize, uint32_t hint) {
    if (rowSize == 0) {
        return {false, 0, 0};
    }
    const int64_t s = rowSize;
    const int64_t h = hint;
    int64_t bytes = h;
    if (h < 65536) {
        bytes = 65537 + (((h - 65537) % s) + s) % s;
    } else if (h > 524288) {
        bytes = 524288 + (h - 524288) % s;
    }
    if (bytes < s) {
        bytes += s;
    }
    if (bytes > int64_t{UINT32_MAX}) {
        return {false, 0, 0};
    }
    return {true, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes / s)};
}

struct Cache {
    uint32_t rowSize = 0;
    uint32_t chunkBytes = 0;
    uint32_t rowsPerChunk = 0;
    uint32_t rowCount = 0;
    uint32_t chunks = 1; // chunks in the chain
    std::string slots;   // every slot written so far, in row order

    uint32_t Written() const {
        return static_cast<uint32_t>(slots.size() / rowSize);
    }
    uint32_t ChunkOf(uint32_t n) const {
        return (n - 1) / rowsPerChunk;
    }
    size_t OffsetOf(uint32_t n) const {
        return static_cast<size_t>((n - 1) % rowsPerChunk) * rowSize;
    }
    uint64_t FirstRow(uint32_t k) const {
        return uint64_t{k} * rowsPerChunk + 1;
    }
    uint64_t MaxRow(uint32_t k) const {
        return (uint64_t{k} + 1) * rowsPerChunk;
    }
    // The chunk holding row rowCount, the head while empty.
    uint32_t Current() const {
        return rowCount == 0 ? 0 : ChunkOf(rowCount);
    }
    // Rows written into chunk k so far (stored or left by Reset).
    uint32_t WrittenIn(uint32_t k) const {
        const uint64_t first = FirstRow(k) - 1;
        const uint64_t w = Written();
        return w <= first ? 0 : static_cast<uint32_t>(std::min<uint64_t>(w - first, rowsPerChunk));
    }
    std::string Row(uint32_t n) const {
        return slots.substr(static_cast<size_t>(n - 1) * rowSize, rowSize);
    }
    // Chunks a store of `rows` more rows would add to the chain.
    uint32_t ChunksNeededFor(uint64_t rows) const {
        const uint64_t last = rowCount + rows;
        const uint64_t needed = last == 0 ? 1 : (last - 1) / rowsPerChunk + 1;
        return needed > chunks ? static_cast<uint32_t>(needed - chunks) : 0;
    }
};

// Init: the handle record, the head descriptor and the head block, in that
// order; a refusal gives back what was obtained and keeps no cache.
inline Outcome Init(Plans &plans, uint32_t rowSize, uint32_t hint, std::optional<Cache> &made) {
    Outcome o;
    made.reset();
    const Shape shape = ShapeFor(rowSize, hint);
    if (!shape.usable) {
        Fail(o, ROWCACHE_ERROR_BAD_ARGUMENT, "minit,1", 0);
        return o;
    }
    for (uint32_t held = 0; held < 2; ++held) {
        if (plans.Refuses(kRecord)) {
            o.requests.recordsRefused++;
            o.requests.recordReleases += held;
            Fail(o, ROWCACHE_ERROR_ALLOCATION, "", 0);
            return o;
        }
        o.requests.recordsGranted++;
    }
    if (plans.Refuses(kBlock)) {
        o.requests.blocksRefused++;
        o.requests.recordReleases += 2;
        Fail(o, ROWCACHE_ERROR_ALLOCATION, "", 0);
        return o;
    }
    o.requests.blocksGranted++;
    Cache cache;
    cache.rowSize = rowSize;
    cache.chunkBytes = shape.chunkBytes;
    cache.rowsPerChunk = shape.rowsPerChunk;
    made = cache;
    return o;
}

// Adds a chunk at the chain's end; false after a report.  No chunk may reach
// past row 4,294,967,295; that is refused before any memory is asked for.
inline bool Grow(Cache &c, Plans &plans, Outcome &o) {
    if (c.MaxRow(c.chunks) > UINT32_MAX) {
        Fail(o, ROWCACHE_ERROR_ALLOCATION, "", 0);
        return false;
    }
    if (plans.Refuses(kRecord)) {
        o.requests.recordsRefused++;
        Fail(o, ROWCACHE_ERROR_ALLOCATION, "", 0);
        return false;
    }
    o.requests.recordsGranted++;
    if (plans.Refuses(kBlock)) {
        o.requests.blocksRefused++;
        o.requests.recordReleases++;
        Fail(o, ROWCACHE_ERROR_ALLOCATION, "", plans.lastError[kBlock]);
        return false;
    }
    o.requests.blocksGranted++;
    c.chunks++;
    return true;
}

// Stores one row after the last, reusing or adding a chunk when the current
// one is full; false after a report.
inline bool Store(Cache &c, Plans &plans, Outcome &o, const char *row) {
    const bool full = c.rowCount != 0 && c.rowCount % c.rowsPerChunk == 0;
    if (full && c.rowCount / c.rowsPerChunk == c.chunks && !Grow(c, plans, o)) {
        return false;
    }
    c.rowCount++;
    const size_t at = static_cast<size_t>(c.rowCount - 1) * c.rowSize;
    if (at == c.slots.size()) {
        c.slots.append(row, c.rowSize);
    } else {
        c.slots.replace(at, c.rowSize, row, c.rowSize);
    }
    return true;
}

inline Outcome InsertRow(Cache &c, Plans &plans, const std::string &source, uint32_t length) {
    Outcome o;
    if (length != c.rowSize) {
        Fail(o, ROWCACHE_ERROR_BAD_ARGUMENT, "minsertrow,1", 0);
        return o;
    }
    Store(c, plans, o, source.data());
    return o;
}

inline Outcome AppendRow(Cache &c, Plans &plans, const std::string &source, uint32_t length) {
    Outcome o;
    if (length % c.rowSize != 0) {
        Fail(o, ROWCACHE_ERROR_BAD_ARGUMENT, "mappendrow,1", 0);
        return o;
    }
    for (uint32_t i = 0; i < length / c.rowSize; ++i) {
        if (!Store(c, plans, o, source.data() + static_cast<size_t>(i) * c.rowSize)) {
            break;
        }
    }
    return o;
}

inline bool IsStored(const Cache &c, uint32_t n) {
    return n >= 1 && n <= c.rowCount;
}

inline Outcome GetRow(const Cache &c, uint32_t n) {
    Outcome o;
    if (!IsStored(c, n)) {
        Fail(o, ROWCACHE_ERROR_BAD_ARGUMENT, "mgetrow,1", 0);
    }
    return o;
}

inline Outcome UpdateRow(Cache &c, uint32_t n, const std::string &source, uint32_t length) {
    Outcome o;
    if (length != c.rowSize) {
        Fail(o, ROWCACHE_ERROR_BAD_ARGUMENT, "mupdaterow,1", 0);
    } else if (!IsStored(c, n)) {
        Fail(o, ROWCACHE_ERROR_BAD_ARGUMENT, "mupdaterow,2", 0);
    } else {
        c.slots.replace(static_cast<size_t>(n - 1) * c.rowSize, c.rowSize, source);
    }
    return o;
}

inline void Reset(Cache &c) {
    c.rowCount = 0;
}

// A Terminate refused at chunk k has given back chunks 0..k-1: what is left
// is an empty cache over the chunks from k on, numbered again from row 1,
// still holding the bytes written into them.
inline void KeepOnlyFrom(Cache &c, uint32_t k) {
    const size_t gone = static_cast<size_t>(k) * c.rowsPerChunk * c.rowSize;
    c.slots.erase(0, std::min(gone, c.slots.size()));
    c.chunks -= k;
    c.rowCount = 0;
}

// Terminate gives back the chunks from the head on, block then descriptor,
// then the handle.  A refused release stops it there and leaves what is
// left as a cache of its own.  True when the cache is gone.
inline bool Terminate(Cache &c, Plans &plans, Outcome &o) {
    for (uint32_t k = 0; k < c.chunks; ++k) {
        if (plans.Refuses(kRelease)) {
            o.requests.releasesRefused++;
            Fail(o, ROWCACHE_ERROR_RELEASE, "", plans.lastError[kRelease]);
            KeepOnlyFrom(c, k);
            return false;
        }
        o.requests.releasesGranted++;
        o.requests.recordReleases++;
    }
    o.requests.recordReleases++;
    return true;
}

} // namespace rowcache_model
