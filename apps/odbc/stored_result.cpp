// stored_result.cpp - the result's rows packed into records and stored.
#include "stored_result.h"

#include <new>

#include "diagnostics.h"
#include "vector_index.h"

namespace odbc {
namespace {

// Rows held before the record is laid out, and rows per AppendRow after.
constexpr uint32_t kFirstBatch = 1000;
constexpr uint32_t kBatchRows = 1000;
// The largest chunks: results of the driver are often large, and a reader
// walks nothing, so the chunk size only sets how often memory is asked.
constexpr uint32_t kChunkHint = 524288;

} // namespace

StoredResult::StoredResult(const hostside::LoadedModule &module,
                           const std::vector<ColumnInfo> &columns, std::unique_ptr<RowStream> rows)
    : exports_(module.exports()), rows_(std::move(rows)),
      budget_(hostside::MemoryBudget::ForThisProcess()), longStore_(module.exports()) {
    for (const ColumnInfo &column : columns) {
        shapes_.push_back(column.shape);
    }
    hostside::FirstRows sample;
    try {
        bool more = true;
        while (!sample.Full(kFirstBatch) && (more = rows_->Next(row_))) {
            sample.Add(row_);
        }
        if (!more) {
            rows_.reset(); // the whole result is in the sample
        }
        layout_ = std::make_unique<hostside::SlotLayout>(sample.LayOut(shapes_));
        cache_ = std::make_unique<hostside::Cache>(exports_, layout_->recordSize(), kChunkHint);
        RowReaderInit(&reader_, cache_->handle(), nullptr, 0);
        for (size_t n = 0; n < sample.size(); ++n) {
            Append(sample[n]);
        }
        Flush();
    } catch (const hostside::CacheFull &full) {
        Refused(full);
    } catch (const std::bad_alloc &full) {
        Refused(full);
    }
}

bool StoredResult::StoreThrough(uint64_t n) {
    while (stored() < n && rows_ != nullptr) {
        try {
            StoreBatch();
        } catch (const hostside::CacheFull &full) {
            Refused(full);
        } catch (const std::bad_alloc &full) {
            Refused(full);
        }
    }
    if (refused_ && stored() < n) {
        throw OdbcError("HY001", "the result did not fit in memory: only " +
                                     std::to_string(stored()) + " rows were stored");
    }
    return stored() >= n;
}

void StoredResult::StoreBatch() {
    for (uint32_t n = 0; n < kBatchRows; ++n) {
        if (!rows_->Next(row_)) {
            rows_.reset();
            break;
        }
        Append(row_);
    }
    Flush();
}

void StoredResult::Append(const std::vector<hostside::Value> &row) {
    const uint32_t size = layout_->recordSize();
    batch_.resize(static_cast<size_t>(batchRows_ + 1) * size);
    batchBytes_ += layout_->StoredBytes(row);
    layout_->Pack(row, batch_.data() + static_cast<size_t>(batchRows_) * size, longStore_);
    ++batchRows_;
}

void StoredResult::Flush() {
    if (batchRows_ == 0) {
        return;
    }
    const uint32_t rows = batchRows_;
    batchRows_ = 0;
    budget_.Claim(batchBytes_, rows, stored());
    batchBytes_ = 0;
    cache_->Append(batch_.data(), rows);
}

void StoredResult::Refused(const std::exception &why) {
    rows_.reset(); // what the server still sends is read and dropped
    batchRows_ = 0;
    refused_ = true;
    throw OdbcError("HY001", std::string("the result does not fit in memory: ") + why.what());
}

const unsigned char *StoredResult::Record(uint64_t n) {
    if (n < first_ || n > stored()) {
        return nullptr;
    }
    const auto at = static_cast<uint32_t>(n - first_ + 1);
    const unsigned char *record = RowReaderRow(&reader_, at);
    if (record == nullptr && hostside::IndexWhole(reader_, blocks_)) {
        record = RowReaderRow(&reader_, at);
    }
    return record;
}

void StoredResult::Release(uint64_t next) {
    if (next > stored() && cache_->LastRow() > 0) {
        first_ = stored() + 1;
        cache_->Reset();
        longStore_.Reset();
        budget_ = hostside::MemoryBudget::ForThisProcess(); // what was claimed is free again
    }
}

} // namespace odbc
