// long_values.h - the bytes of long text and blob values, kept out of the
// main cache's records in a second row cache of the same module.
//
// A record (record_format.h) keeps a value up to its column's inline width
// in place; of a longer value it keeps the length and a prefix, and the rest
// goes here.  So every byte a host keeps still comes from the host library,
// through the module, and a long value sets the size of nothing but itself.
//
// Storage.  The second cache has rows of kRowBytes (16) bytes.  The rest of
// a value takes ceil(n / 16) consecutive rows, from its first row, the last
// one padded with zeros; the record holds that first row's number.  Values
// follow each other in the order they were stored, and rows are never
// rewritten.  A value crosses chunks freely: the cache's chunks are fixed
// (512 KiB, 32,768 rows here) and a value may be larger than any of them, so
// padding to keep values inside one chunk could not hold every value and
// would waste up to a value's size at each chunk's end.  A reader reads it
// as runs instead (RowReaderRun): one memcpy per chunk touched.
//
// Why 16-byte rows: the last row's padding wastes half a row on average, and
// the rests of a column whose values run a little past its slot are short
// (a text of 1 to 96 bytes in a 48-byte slot leaves rests of 1 to 52 bytes:
// 64-byte rows kept each in 64 bytes, 16-byte rows in about 34 on average).
// A row costs nothing in the cache beyond its bytes, and a value's rows are
// stored with one AppendRow and read as runs, one memcpy per chunk touched,
// whatever the row size.  16 bytes keeps the rows' count within 32 bits for
// 64 GiB of rests.
//
// The cache is made by the first Put, so a result without long values costs
// no memory here.  Its first row is 1, so no value's first row is 0.  It
// holds at most 4,294,967,295 rows (64 GiB); past them the module refuses
// a chunk, and that is CacheFull like any refusal.
#ifndef HOSTSIDE_LONG_VALUES_H
#define HOSTSIDE_LONG_VALUES_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cache.h"

namespace hostside {

class LongValueStore {
public:
    static constexpr uint32_t kRowBytes = 16;
    // The module's largest chunk: fewest chunks, so fewest runs per value.
    static constexpr uint32_t kChunkHint = 524288;
    // Init keeps a hint of whole rows as it is: chunks of kChunkHint bytes.
    static constexpr uint32_t kRowsPerChunk = kChunkHint / kRowBytes;
    static_assert(kChunkHint % kRowBytes == 0, "the store's chunks hold whole rows");

    explicit LongValueStore(const RowCacheExports &exports);
    LongValueStore(const LongValueStore &) = delete;
    LongValueStore &operator=(const LongValueStore &) = delete;

    // Stores n (>= 1) bytes and returns the row they start at.  Throws
    // CacheFull when the module is refused memory, naming what this store
    // holds; the caller adds its own rows and stops, and the rows of a value
    // stored only in part stay unreferenced until Terminate.
    uint32_t Put(const unsigned char *bytes, uint32_t n);

    // The second cache, for readers; null until the first Put.
    const RowCache *handle() const {
        return cache_ ? cache_->handle() : nullptr;
    }
    // Values stored whole, and the bytes their rows take (padding included).
    uint64_t values() const {
        return values_;
    }
    uint64_t bytes() const;
    // Whether the rows a rest of n bytes takes from row `first` are all
    // stored: what a reader checks before it makes room for the rest, so
    // that a length no Put wrote asks for no memory.
    bool Holds(uint32_t first, uint64_t n) const {
        const uint64_t end = uint64_t{LastRow()} + 1; // the first row not stored
        return first != 0 && first <= end && RowsFor(n) <= end - first;
    }
    // The rows a rest of n bytes takes.
    static uint64_t RowsFor(uint64_t n) {
        return (n + kRowBytes - 1) / kRowBytes;
    }

    // Empties the store and keeps its cache's chunks for the values stored
    // next, whose rows start at 1 again.
    void Reset() {
        if (cache_) {
            cache_->Reset();
        }
        values_ = 0;
    }

    // Gives the cache back (throws RunFailed when the module cannot).  A
    // store still holding its cache when it goes terminates it then.
    void Terminate();

private:
    void Open();
    uint32_t LastRow() const;
    [[noreturn]] void Refused(uint32_t n) const;

    const RowCacheExports &exports_;
    std::unique_ptr<Cache> cache_;
    uint64_t values_ = 0;
};

// Reads values back from a store, as runs of bytes lying in its chunks.  A
// reader keeps an index of the chunks (rowreader.h) and extends it as the
// store grows, so one reader serves while the store is still being filled.
// Reads extend the index: one reader per thread.
class LongValueReader {
public:
    explicit LongValueReader(const LongValueStore &store) : store_(store) {}
    bool Holds(uint32_t first, uint64_t n) const {
        return store_.Holds(first, n);
    }
    LongValueReader(const LongValueReader &) = delete;
    LongValueReader &operator=(const LongValueReader &) = delete;

    // Calls visit(const unsigned char *bytes, size_t count) for the bytes
    // [offset, offset + n) of the rest stored from row `first`, in order,
    // one call per chunk touched.  False, having visited a part or nothing,
    // when a row among them is not stored.
    template <typename Visitor>
    bool Visit(uint32_t first, uint64_t offset, uint64_t n, Visitor &&visit) {
        const uint64_t row = first + offset / LongValueStore::kRowBytes;
        size_t skip = static_cast<size_t>(offset % LongValueStore::kRowBytes);
        if (first == 0 || row > UINT32_MAX) {
            return false;
        }
        uint32_t next = static_cast<uint32_t>(row);
        while (n > 0) {
            uint32_t rows = 0;
            const unsigned char *at = Run(next, rows);
            if (at == nullptr) {
                return false;
            }
            const uint64_t inRun = uint64_t{rows} * LongValueStore::kRowBytes - skip;
            const size_t take = static_cast<size_t>(n < inRun ? n : inRun);
            visit(at + skip, take);
            n -= take;
            if (n > 0 && uint64_t{next} + rows > UINT32_MAX) {
                return false;
            }
            next += rows;
            skip = 0;
        }
        return true;
    }

    // The same bytes copied to `out`.
    bool Read(uint32_t first, uint64_t offset, uint64_t n, unsigned char *out) {
        return Visit(first, offset, n, [&out](const unsigned char *bytes, size_t count) {
            std::memcpy(out, bytes, count);
            out += count;
        });
    }

private:
    // Row n's address and the stored rows from it to its chunk's end; null
    // when row n is not stored.
    const unsigned char *Run(uint32_t n, uint32_t &rows);

    const LongValueStore &store_;
    RowReader reader_{};
    bool ready_ = false; // reader_ is made on the store's cache
    std::vector<void *> blocks_;
};

} // namespace hostside

#endif // HOSTSIDE_LONG_VALUES_H
