// predicates.h - the checks that the unit suite and the fuzz driver share.
//
// Plain functions over the module's records, with no test framework in them:
// each says whether something holds, or what is wrong, and leaves it to the
// caller to turn that into a GoogleTest failure (support.h) or a driver
// failure (fuzz/checks.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rowcache.h"

namespace rowcache_checks {

// An error record filled with a marker byte, so that a check can tell
// whether a call wrote any of it.
inline ErrorRecord UntouchedRecord() {
    ErrorRecord record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

inline bool IsUntouched(const ErrorRecord &record) {
    const ErrorRecord marker = UntouchedRecord();
    return std::memcmp(&record, &marker, sizeof record) == 0;
}

// The error report a failed call should leave, as RowErrorMsgSet received it.
struct Report {
    int32_t errorCode;
    const char *location;
    uint32_t systemError;
};

inline bool HasReport(const ErrorRecord &record, const Report &want) {
    return record.messageNumber == ROWCACHE_MESSAGE_NUMBER && record.trailing == 0 &&
           record.errorCode == want.errorCode && record.systemError == want.systemError &&
           std::strncmp(record.location, want.location, sizeof record.location) == 0;
}

// What a record holds, for a failure message; the location is read no
// further than its field.
inline std::string DescribeRecord(const ErrorRecord &record) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "message %d, code %d, location \"%.*s\", system error %u, trailing %d",
                  static_cast<int>(record.messageNumber), static_cast<int>(record.errorCode),
                  static_cast<int>(sizeof record.location), record.location,
                  static_cast<unsigned>(record.systemError), static_cast<int>(record.trailing));
    return text;
}

inline std::string DescribeReport(const Report &report) {
    char text[96];
    std::snprintf(text, sizeof text, "code %d, location \"%s\", system error %u",
                  static_cast<int>(report.errorCode), report.location,
                  static_cast<unsigned>(report.systemError));
    return text;
}

// The chain as a list of descriptors, head first, at most `limit` of them,
// so that a chain that loops or has lost its end cannot run the walk away.
inline std::vector<RowChunk *> ChainOf(const RowCache *cache, size_t limit = SIZE_MAX) {
    std::vector<RowChunk *> chunks;
    for (RowChunk *chunk = cache->head; chunk != nullptr && chunks.size() < limit;
         chunk = chunk->next) {
        chunks.push_back(chunk);
    }
    return chunks;
}

// The invariants that tie a cache's fields to its chain (`chain`, head
// first): rowsPerChunk = chunkBytes / rowSize >= 1, chunk k holds rows
// k*R+1 .. (k+1)*R and has a block, and `current` is the chunk that holds row
// rowCount (the head while the cache is empty).  "" when they hold, else the
// first one broken.
inline std::string ChainFault(const RowCache *cache, const std::vector<RowChunk *> &chain) {
    char text[160];
    const uint32_t rows = cache->rowsPerChunk;
    if (cache->rowSize == 0 || rows == 0 || rows != cache->chunkBytes / cache->rowSize) {
        std::snprintf(text, sizeof text, "rowsPerChunk %u with rowSize %u and chunkBytes %u", rows,
                      cache->rowSize, cache->chunkBytes);
        return text;
    }
    bool currentSeen = false;
    for (size_t k = 0; k < chain.size(); ++k) {
        const RowChunk *chunk = chain[k];
        if (chunk->data == nullptr) {
            std::snprintf(text, sizeof text, "chunk %u has no block", static_cast<unsigned>(k));
            return text;
        }
        const uint64_t first = uint64_t{k} * rows + 1;
        if (chunk->firstRow != first || chunk->maxRow != first + rows - 1) {
            std::snprintf(text, sizeof text, "chunk %u holds rows %u..%u, not %llu..%llu",
                          static_cast<unsigned>(k), chunk->firstRow, chunk->maxRow,
                          static_cast<unsigned long long>(first),
                          static_cast<unsigned long long>(first + rows - 1));
            return text;
        }
        currentSeen = currentSeen || chunk == cache->current;
    }
    if (!currentSeen) {
        return "current is not in the chain";
    }
    const RowChunk *current = cache->current;
    if (cache->rowCount == 0
            ? current != cache->head
            : cache->rowCount < current->firstRow || cache->rowCount > current->maxRow) {
        std::snprintf(text, sizeof text, "current holds rows %u..%u, the last row is %u",
                      current->firstRow, current->maxRow, cache->rowCount);
        return text;
    }
    return "";
}

} // namespace rowcache_checks
