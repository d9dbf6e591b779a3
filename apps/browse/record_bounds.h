// record_bounds.h - the browser's bounds on a record.
#ifndef BROWSE_RECORD_BOUNDS_H
#define BROWSE_RECORD_BOUNDS_H

#include <cstdint>

#include "format.h"
#include "result_source.h"

namespace browse {

constexpr uint64_t kMaxRowBytes = 64ULL << 20; // as the example host: the widest record cached

// Throws hostside::DatabaseError when a result's rows would not fit a record.
inline void CheckRecordSize(uint64_t bytes) {
    if (bytes > kMaxRowBytes) {
        throw hostside::DatabaseError("the result's rows pack into " + hostside::Thousands(bytes) +
                                      " bytes, more than the browser caches (" +
                                      hostside::Thousands(kMaxRowBytes) + ")");
    }
}

} // namespace browse

#endif // BROWSE_RECORD_BOUNDS_H
