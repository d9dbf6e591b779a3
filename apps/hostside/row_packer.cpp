// row_packer.cpp - rows packed into a load's records, claimed a batch at a
// time.
#include "row_packer.h"

#include <string>

#include "errors.h"
#include "format.h"
#include "result_source.h"

namespace hostside {

bool ResultSource::PackRows(RowPacker &packer, uint32_t most, std::vector<Value> &scratch) {
    while (packer.aimed() < most) {
        if (!Next(scratch)) {
            return false;
        }
        packer.Pack(scratch);
    }
    return true;
}

void RowPacker::Pack(const std::vector<Value> &row) {
    layout_.CheckRow(row.size());
    PackFrom([&row](size_t c) -> const Value & { return row[c]; });
}

uint32_t RowPacker::Put(const unsigned char *bytes, uint32_t n) {
    const uint64_t rows = LongValueStore::RowsFor(n);
    ClaimRow(rests_.set() ? rests_.More(rows) : rows * LongValueStore::kRowBytes);
    rests_.Add(rows);
    try {
        return longs_.Put(bytes, n);
    } catch (const CacheFull &e) {
        throw CacheFull(std::string(e.what()) + "; " + Thousands(packed_) + " rows stored");
    }
}

void RowPacker::Settle() {
    if (unclaimed_ == 0) {
        return;
    }
    if (records_.set()) {
        records_.Add(unclaimed_); // inside chunks claimed already
    } else {
        budget_.Claim(unclaimed_ * layout_.recordSize(), unclaimed_, packed_ - unclaimed_);
    }
    unclaimed_ = 0;
}

// What the next row's record claims once the rows counted are settled:
// its bytes, or the block of the chunk it is the first to reach.
uint64_t RowPacker::RecordCost() const {
    return records_.set() ? records_.More(1) : layout_.recordSize();
}

// The rows that fit after those settled without asking the budget.
uint64_t RowPacker::Room() const {
    if (records_.set()) {
        return records_.Free();
    }
    return layout_.recordSize() == 0 ? UINT64_MAX : budget_.left() / layout_.recordSize();
}

// The row's record does not fit the room counted: settles the rows before
// it and refuses the row (CacheFull) if its record does not fit the rest.
// Its claim waits until the row is packed, so that a row refused later
// (its long value's rest) claims nothing.
void RowPacker::Reckon() {
    Settle();
    const uint64_t cost = RecordCost();
    if (cost > budget_.left()) {
        budget_.Claim(cost, 1, packed_); // refuses it
    }
}

// Claims `more` bytes for the row being packed, with its record unless it
// has claimed it, after the rows counted before it: a refusal names the
// rows packed, whose claims are made.
void RowPacker::ClaimRow(uint64_t more) {
    Settle();
    budget_.Claim((rowClaimed_ ? 0 : RecordCost()) + more, 1, packed_);
    if (!rowClaimed_) {
        records_.Add(1);
        rowClaimed_ = true;
    }
    room_ = Room();
}

} // namespace hostside
