// built_cache.h - a row cache's chain built by hand for the browser's unit
// tests and benchmarks: the records rowreader.h reads, without the module.
//
// The rows are packed up front (record_format.h), the layout's slots sized
// from every row's lengths as a load sizes them from its first batch, so
// the long tail of a column goes out of line, to a store of long values in
// the linked module; Store(n) makes the first n of them stored, chunk by
// chunk, so that a test stores rows between the steps of a search as the
// load would.
#ifndef BROWSE_TESTS_BUILT_CACHE_H
#define BROWSE_TESTS_BUILT_CACHE_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linked_module.h"
#include "long_values.h"
#include "record_format.h"
#include "record_load.h"
#include "rowcache.h"
#include "value.h"

namespace browse_test {

using hostside::Storage;
using hostside::Value;

inline Value Null() {
    return Value{};
}
inline Value Int(int64_t integer) {
    Value value;
    value.storage = Storage::Integer;
    value.integer = integer;
    return value;
}
inline Value Real(double real) {
    Value value;
    value.storage = Storage::Real;
    value.real = real;
    return value;
}
// Text and blob bytes must outlive the rows' use: string literals, or
// strings the test keeps.
inline Value Text(std::string_view text, Storage storage = Storage::Text) {
    Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(text.data());
    value.size = static_cast<uint32_t>(text.size());
    return value;
}
inline Value Blob(std::string_view bytes) {
    return Text(bytes, Storage::Blob);
}

using hostside::LinkedExports;

// Invariants: chunks_[k] holds rows k*R + 1 .. (k+1)*R in blocks_[k];
// cache_.rowCount <= the rows packed; a chunk is linked once a row of it
// is stored.
class BuiltCache {
public:
    // `shapes`: the columns' kinds and bounds, every column an unbounded
    // text when empty.
    template <typename Rows>
    BuiltCache(size_t columns, uint32_t rowsPerChunk, uint32_t rows, Rows rowOf,
               std::vector<hostside::ColumnShape> shapes = {})
        : layout_(Sampled(columns, rows, rowOf, std::move(shapes))) {
        std::vector<Value> row;
        const auto size = static_cast<size_t>(layout_.recordSize());
        cache_.rowSize = static_cast<uint32_t>(size);
        cache_.rowsPerChunk = rowsPerChunk;
        cache_.chunkBytes = static_cast<uint32_t>(size * rowsPerChunk);
        for (uint32_t n = 1; n <= rows; ++n) {
            if ((n - 1) % rowsPerChunk == 0) {
                blocks_.push_back(std::make_unique<unsigned char[]>(size * rowsPerChunk));
            }
            rowOf(n, row);
            layout_.Pack(row, blocks_.back().get() + ((n - 1) % rowsPerChunk) * size, longs_);
        }
        packed_ = rows;
    }

    // Makes rows 1..n stored (n at most the rows packed).
    void Store(uint32_t n) {
        while (chunks_.size() * cache_.rowsPerChunk < n) {
            RowChunk chunk{};
            chunk.data = blocks_[chunks_.size()].get();
            chunk.firstRow = static_cast<uint32_t>(chunks_.size()) * cache_.rowsPerChunk + 1;
            chunk.maxRow = chunk.firstRow + cache_.rowsPerChunk - 1;
            chunks_.push_back(chunk);
            if (chunks_.size() > 1) {
                chunks_[chunks_.size() - 2].next = &chunks_.back();
            }
        }
        cache_.head = chunks_.empty() ? nullptr : &chunks_.front();
        cache_.current = cache_.head;
        cache_.rowCount = n;
    }
    void StoreAll() {
        Store(packed_);
    }

    const RowCache &cache() const {
        return cache_;
    }
    const hostside::SlotLayout &layout() const {
        return layout_;
    }
    const hostside::LongValueStore &longs() const {
        return longs_;
    }

private:
    template <typename Rows>
    static hostside::SlotLayout Sampled(size_t columns, uint32_t rows, Rows rowOf,
                                        std::vector<hostside::ColumnShape> shapes) {
        hostside::FirstRows sample;
        std::vector<Value> row;
        for (uint32_t n = 1; n <= rows; ++n) {
            rowOf(n, row);
            sample.Add(row);
        }
        shapes.resize(columns);
        return sample.LayOut(std::move(shapes));
    }

    hostside::LongValueStore longs_{LinkedExports()}; // made before the layout packs into it
    hostside::SlotLayout layout_;
    RowCache cache_{};
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::deque<RowChunk> chunks_; // a deque: linked chunks never move
    uint32_t packed_ = 0;
};

} // namespace browse_test

#endif // BROWSE_TESTS_BUILT_CACHE_H
