// record_load.cpp - the first batch kept, batches packed on request.
#include "record_load.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

#include <algorithm>
#include <string>
#include <utility>

#include "errors.h"
#include "format.h"

namespace hostside {

uint32_t BatchRows(uint32_t wanted, uint64_t recordSize) {
    const uint64_t fit = recordSize == 0 ? wanted : kMaxBatchBytes / recordSize;
    return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, fit)));
}

uint64_t CopiedBytes(const std::vector<Value> &row) {
    uint64_t bytes = 0;
    for (const Value &value : row) {
        bytes += value.HasBytes() ? value.size : 0;
    }
    return bytes;
}

void FirstRows::Add(const std::vector<Value> &row) {
    held_.Grow(CopiedBytes(row), "the first rows' copied values");
    std::vector<Value> kept = row;
    for (Value &value : kept) {
        if (value.HasBytes() && value.size > 0) {
            bytes_.emplace_back(reinterpret_cast<const char *>(value.bytes), value.size);
            copied_ += value.size;
            value.bytes = reinterpret_cast<const unsigned char *>(bytes_.back().data());
        }
    }
    rows_.push_back(std::move(kept));
}

// A column of no declared kind whose first rows hold numbers and no text
// (an expression's, in SQLite) takes a number's 8 bytes, not a text's slot.
SlotLayout FirstRows::LayOut(std::vector<ColumnShape> shapes) const {
    std::vector<bool> numbers(shapes.size(), false);
    for (const std::vector<Value> &row : rows_) {
        for (size_t c = 0; c < row.size() && c < shapes.size(); ++c) {
            const Value &value = row[c];
            if (value.HasBytes()) {
                shapes[c].sample.push_back(SlotLayout::SampleLength(shapes[c], value));
            } else if (value.storage != Storage::Null) {
                numbers[c] = true;
            }
        }
    }
    for (size_t c = 0; c < shapes.size(); ++c) {
        shapes[c].sampledRows = rows_.size();
        if (numbers[c] && shapes[c].sample.empty() && shapes[c].kind == ColumnKind::Text &&
            shapes[c].boundBytes == 0) {
            shapes[c].kind = ColumnKind::Real;
        }
    }
    return SlotLayout(shapes);
}

void FirstRows::Clear() {
    rows_.clear();
    bytes_.clear();
    copied_ = 0;
    held_.Hold(0, "");
}

RecordLoad::RecordLoad(RowStream &stream, const RowCacheExports &exports, MemoryBudget budget,
                       uint32_t batchRows)
    : stream_(stream), budget_(std::move(budget)), longs_(exports) {
    ReadFirst(std::max<uint32_t>(1, batchRows));
    layout_ = std::make_unique<SlotLayout>(first_.LayOut(stream_.Shapes()));
    packer_ = std::make_unique<RowPacker>(*layout_, longs_, budget_);
    batchRows_ = BatchRows(batchRows, layout_->recordSize());
    buffer_.resize(size_t{batchRows_} * layout_->recordSize());
}

// Windows builds read SQLite alone, whose rows never wait: no descriptor
// is waited on there.
void RecordLoad::WaitForRows() const {
#if !defined(_WIN32)
    pollfd fd{stream_.WaitDescriptor(), POLLIN, 0};
    poll(&fd, 1, -1);
#endif
}

// The stream's next row; blocking, a Wait is waited out on the descriptor.
Arrival RecordLoad::Arrived(std::vector<Value> &row, Pull how) {
    for (;;) {
        const Arrival arrival = stream_.NextRow(row);
        if (arrival != Arrival::Wait || how == Pull::NoWait) {
            return arrival;
        }
        WaitForRows();
        stream_.Receive();
    }
}

// A failure after some rows ends the result after them: it is raised once
// they are handed out.  A copy the budget refuses is such a failure; the
// rows read before it are kept.
void RecordLoad::ReadFirst(uint32_t rows) {
    try {
        stream_.Receive();
        while (!first_.Full(rows)) {
            if (Arrived(values_, Pull::Block) == Arrival::End) {
                firstEnded_ = true;
                break;
            }
            first_.Add(values_);
        }
    } catch (const DatabaseError &) {
        if (first_.size() == 0) {
            throw;
        }
        firstEnded_ = true;
        pending_ = std::current_exception();
    } catch (const CacheFull &e) {
        const std::string refused =
            std::string(e.what()) + "; " + Thousands(first_.size()) + " rows stored";
        if (first_.size() == 0) {
            throw CacheFull(refused);
        }
        firstEnded_ = true;
        pending_ = std::make_exception_ptr(CacheFull(refused));
    }
}

void RecordLoad::CountChunks(const RowCache &cache) {
    packer_->CountChunks(
        ChunkClaims(cache.rowsPerChunk, budget_.BlockBytes(cache.chunkBytes)),
        ChunkClaims(LongValueStore::kRowsPerChunk, budget_.BlockBytes(LongValueStore::kChunkHint)));
}

void RecordLoad::RaisePending() {
    std::rethrow_exception(std::exchange(pending_, nullptr));
}

Batch RecordLoad::Next(uint32_t most, Pull how) {
    Batch batch;
    batch.records = buffer_.data();
    most = std::min(most, batchRows_);
    if (pending_ && firstHanded_ == first_.size()) {
        ended_ = true;
        RaisePending();
    }
    packer_->Aim(buffer_.data());
    try {
        Fill(most, how);
    } catch (const DatabaseError &) {
        packer_->Settle();
        Defer(packer_->aimed());
    } catch (const CacheFull &) {
        packer_->Settle();
        Defer(packer_->aimed());
    }
    packer_->Settle();
    batch.rows = packer_->aimed();
    batch.ended = ended_;
    return batch;
}

// Packs up to `most` rows into the batch buffer: the first batch's kept
// rows, then the stream's.  A row counts in the batch only once packed, so
// that a refused row is not handed out.
void RecordLoad::Fill(uint32_t most, Pull how) {
    for (; packer_->aimed() < most && firstHanded_ < first_.size(); ++firstHanded_) {
        packer_->Pack(first_[firstHanded_]);
    }
    if (firstHanded_ < first_.size()) {
        return;
    }
    first_.Clear();
    firstHanded_ = 0;
    if (firstEnded_) {
        ended_ = !pending_;
        return;
    }
    if (ended_) {
        return;
    }
    stream_.Receive();
    for (;;) {
        const Arrival arrival = stream_.PackRows(*packer_, most, values_);
        if (arrival == Arrival::End) {
            ended_ = true;
            return;
        }
        // Row: the batch is full.  A Wait ends a batch that holds rows, or
        // any batch when not blocking; else it is waited out.
        if (arrival == Arrival::Row || packer_->aimed() > 0 || how == Pull::NoWait) {
            return;
        }
        WaitForRows();
        stream_.Receive();
    }
}

// In a handler of the load's failure: with no rows packed it ends the load
// now, else once they are handed out (the next Next).
void RecordLoad::Defer(uint32_t packed) {
    if (packed == 0) {
        ended_ = true;
        throw;
    }
    first_.Clear();
    firstHanded_ = 0;
    firstEnded_ = true;
    pending_ = std::current_exception();
}

void RecordLoad::DropStored() {
    longs_.Reset();
    budget_.DropRows();
    packer_->Drop();
}

void RecordLoad::Restart() {
    DropStored();
    first_.Clear();
    firstHanded_ = 0;
    firstEnded_ = false;
    ended_ = false;
    pending_ = nullptr;
    packer_->Restart();
}

} // namespace hostside
