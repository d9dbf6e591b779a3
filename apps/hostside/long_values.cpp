// long_values.cpp - the second cache's stores and reads.
#include "long_values.h"

#include <string>

#include "format.h"
#include "vector_index.h"

namespace hostside {

LongValueStore::LongValueStore(const RowCacheExports &exports) : exports_(exports) {}

uint64_t LongValueStore::bytes() const {
    return uint64_t{LastRow()} * kRowBytes;
}

uint32_t LongValueStore::LastRow() const {
    return cache_ ? cache_->LastRow() : 0;
}

void LongValueStore::Open() {
    try {
        cache_ = std::make_unique<Cache>(exports_, kRowBytes, kChunkHint);
    } catch (const CacheFull &refused) {
        // Cache's message counts the rows of a cache that never was; keep
        // the module's part of it.
        const std::string what = refused.what();
        throw CacheFull(
            "the cache of long values could not be made: " + what.substr(0, what.find(';')) +
            "; the result does not fit this process's memory");
    }
}

uint32_t LongValueStore::Put(const unsigned char *bytes, uint32_t n) {
    if (!cache_) {
        Open();
    }
    const uint32_t first = LastRow() + 1;
    const uint32_t whole = n / kRowBytes;
    const uint32_t tail = n % kRowBytes;
    try {
        // The whole rows straight from the value, the last one padded: no
        // copy of a long value but the module's own.
        if (whole > 0) {
            cache_->Append(bytes, whole);
        }
        if (tail > 0) {
            unsigned char last[kRowBytes] = {};
            std::memcpy(last, bytes + uint64_t{whole} * kRowBytes, tail);
            cache_->Insert(last);
        }
    } catch (const CacheFull &) {
        Refused(n);
    }
    ++values_;
    return first;
}

void LongValueStore::Refused(uint32_t n) const {
    throw CacheFull("storing " + Thousands(n) +
                    " bytes of a long value failed: " + MessageOf(cache_->record()) +
                    "; the result does not fit this process's memory (" +
                    Count(values_, "long value", "long values") + ", " +
                    Decimal(static_cast<double>(bytes()) / (1 << 20)) +
                    " MiB, stored out of line)");
}

void LongValueStore::Terminate() {
    if (cache_) {
        std::unique_ptr<Cache> cache = std::move(cache_);
        cache->Terminate();
    }
}

const unsigned char *LongValueReader::Run(uint32_t n, uint32_t &rows) {
    if (!ready_) {
        const RowCache *cache = store_.handle();
        if (cache == nullptr) {
            rows = 0;
            return nullptr;
        }
        RowReaderInit(&reader_, cache, nullptr, 0);
        ready_ = true;
    }
    const unsigned char *at = RowReaderRun(&reader_, n, &rows);
    if (at == nullptr && support::IndexWhole(reader_, blocks_)) { // the store grew past the index
        at = RowReaderRun(&reader_, n, &rows);
    }
    return at;
}

} // namespace hostside
