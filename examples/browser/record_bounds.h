// record_bounds.h - the browser's bounds on a record.
#ifndef EXAMPLES_BROWSER_RECORD_BOUNDS_H
#define EXAMPLES_BROWSER_RECORD_BOUNDS_H

#include <cstdint>

#include "report.h"
#include "result_source.h"

namespace browse {

constexpr uint64_t kMaxRowBytes = 64ULL << 20; // as the example host: the widest record cached

// Throws demo::DatabaseError when a result's rows would not fit a record.
inline void CheckRecordSize(uint64_t bytes) {
    if (bytes > kMaxRowBytes) {
        throw demo::DatabaseError("the result's rows pack into " + demo::Thousands(bytes) +
                                  " bytes, more than the browser caches (" +
                                  demo::Thousands(kMaxRowBytes) + ")");
    }
}

} // namespace browse

#endif // EXAMPLES_BROWSER_RECORD_BOUNDS_H
