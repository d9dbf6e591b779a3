// vector_index.h - a std::vector as rowreader.h's index array, grown by
// RowReaderGrow: the reader sees a realloc-style function and the vector as
// its context.  The host-side library's readers of stored rows and of long
// values use it, and so do the unit suite, the fuzz driver and the
// benchmarks.
#ifndef SUPPORT_VECTOR_INDEX_H
#define SUPPORT_VECTOR_INDEX_H

#include <cstddef>
#include <new>
#include <vector>

#include "rowreader.h"

namespace support {

// Resizes the vector (which keeps the entries made, as realloc does) to
// `bytes` of entries; NULL when memory is refused, the vector unchanged.
inline void *GrowVector(void *context, void * /*blocks*/, size_t bytes) noexcept {
    auto &blocks = *static_cast<std::vector<void *> *>(context);
    try {
        blocks.resize(bytes / sizeof(void *));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return blocks.data();
}

// The whole chain indexed into `blocks`; false when memory was refused.
inline bool IndexWhole(RowReader &reader, std::vector<void *> &blocks) {
    return RowReaderGrow(&reader, GrowVector, &blocks) == 1;
}

} // namespace support

#endif // SUPPORT_VECTOR_INDEX_H
