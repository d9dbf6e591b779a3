// cache.h - one row cache, through the exports the host loaded; its rows
// are read back through stored_rows.h.
#ifndef HOSTSIDE_CACHE_H
#define HOSTSIDE_CACHE_H

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "format.h"
#include "module_loader.h"
#include "rowreader.h"

namespace hostside {

// The host library's message, read no further than the record's field.
inline std::string MessageOf(const ErrorRecord &record) {
    const auto *end =
        static_cast<const char *>(std::memchr(record.message, '\0', sizeof record.message));
    return std::string(record.message,
                       end != nullptr ? end : record.message + sizeof record.message);
}

// One cache and the host's error record for it.  The record is preset with a
// pattern, so a call that succeeds must leave it exactly so.  A cache still
// held when the object goes (after a failure) is terminated then.
class Cache {
public:
    Cache(const RowCacheExports &x, uint32_t rowSize, uint32_t chunkHint)
        : x_(x), rowSize_(rowSize) {
        ClearRecord();
        void *handle = nullptr;
        Check(x_.init(&handle, &record_, rowSize, chunkHint), "Init");
        cache_ = static_cast<RowCache *>(handle);
    }
    ~Cache() {
        if (cache_ != nullptr) {
            x_.terminate(cache_, &record_);
        }
    }
    Cache(const Cache &) = delete;
    Cache &operator=(const Cache &) = delete;

    uint32_t rowSize() const {
        return rowSize_;
    }
    // The records, for the host-side reader, which reads them in place.
    const RowCache *handle() const {
        return cache_;
    }
    const ErrorRecord &record() const {
        return record_;
    }

    void Insert(const unsigned char *row) {
        Check(x_.insertRow(cache_, &record_, row, rowSize_), "InsertRow");
    }
    void Append(const unsigned char *rows, uint32_t count) {
        Check(x_.appendRow(cache_, &record_, rows, count * rowSize_), "AppendRow");
    }
    const unsigned char *Get(uint32_t row) {
        void *address = nullptr;
        Check(x_.getRow(cache_, &record_, &address, row), "GetRow");
        return static_cast<const unsigned char *>(address);
    }
    void Update(uint32_t row, const unsigned char *source) {
        Check(x_.updateRow(cache_, &record_, row, source, rowSize_), "UpdateRow");
    }
    uint32_t LastRow() {
        return x_.lastRow(cache_);
    }
    int32_t Reset() {
        return x_.reset(cache_);
    }
    // The raw call, for the deliberate failure.
    int32_t TryGet(void **slot, uint32_t row) {
        return x_.getRow(cache_, &record_, slot, row);
    }
    void Terminate() {
        RowCache *cache = cache_;
        cache_ = nullptr;
        Check(x_.terminate(cache, &record_), "Terminate");
    }

    void ClearRecord() {
        std::memset(&record_, kPattern, sizeof record_);
    }
    bool RecordUntouched() const {
        ErrorRecord pattern;
        std::memset(&pattern, kPattern, sizeof pattern);
        return std::memcmp(&pattern, &record_, sizeof record_) == 0;
    }

private:
    static constexpr int kPattern = 0x5A;

    // The module marks a memory refusal by Init, InsertRow or AppendRow with
    // an empty location, the one field of the record it fills itself.
    void Check(int32_t result, const char *call) const {
        if (result == 1) {
            return;
        }
        const std::string what = std::string(call) + " failed: " + MessageOf(record_);
        if (record_.location[0] == '\0' && std::strcmp(call, "Terminate") != 0) {
            throw CacheFull(what + "; the result does not fit this process's memory (" +
                            Thousands(LastRowOrZero()) + " rows stored)");
        }
        throw RunFailed(what);
    }
    uint32_t LastRowOrZero() const {
        return cache_ != nullptr ? x_.lastRow(cache_) : 0;
    }

    const RowCacheExports &x_;
    uint32_t rowSize_;
    RowCache *cache_ = nullptr;
    ErrorRecord record_;
};

} // namespace hostside

#endif // HOSTSIDE_CACHE_H
