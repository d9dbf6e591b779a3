// kept_values.cpp - lent values copied into claimed blocks.
#include "kept_values.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace browse {

namespace {

// Copies go into blocks that double from the first size to the last: few
// enough blocks that freeing them is quick, and a record's few copies
// claim little.
constexpr size_t kFirstBlockBytes = size_t{4} << 10;
constexpr size_t kBlockBytes = size_t{1} << 20;

} // namespace

KeptValues::KeptValues(hostside::MemoryBudget *budget, std::string what)
    : what_(std::move(what)), held_(budget) {}

hostside::Value KeptValues::Keep(hostside::Value value, bool lent) {
    const bool bytes =
        value.storage == hostside::Storage::Text || value.storage == hostside::Storage::Blob;
    if (bytes && value.size > 0 && lent) {
        value.bytes = Copy(value.bytes, value.size);
    }
    return value;
}

const unsigned char *KeptValues::Copy(const unsigned char *bytes, uint32_t size) {
    if (size > kBlockBytes / 4) { // a block of its own, so no block is left mostly empty
        held_.Grow(size, what_);
        auto own = std::make_unique<unsigned char[]>(size);
        std::memcpy(own.get(), bytes, size);
        own_.push_back(std::move(own));
        return own_.back().get();
    }
    if (size > room_) {
        blockBytes_ = blocks_.empty() ? kFirstBlockBytes : std::min(2 * blockBytes_, kBlockBytes);
        blockBytes_ = std::max<size_t>(blockBytes_, size);
        held_.Grow(blockBytes_, what_);
        blocks_.push_back(std::make_unique<unsigned char[]>(blockBytes_));
        room_ = blockBytes_;
    }
    unsigned char *at = blocks_.back().get() + (blockBytes_ - room_);
    std::memcpy(at, bytes, size);
    room_ -= size;
    return at;
}

} // namespace browse
