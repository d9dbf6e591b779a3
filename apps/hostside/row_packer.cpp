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
    ClaimRow(LongValueStore::RowsFor(n) * LongValueStore::kRowBytes);
    try {
        return longs_.Put(bytes, n);
    } catch (const CacheFull &e) {
        throw CacheFull(std::string(e.what()) + "; " + Thousands(packed_) + " rows stored");
    }
}

void RowPacker::Settle() {
    if (unclaimed_ > 0) {
        const uint64_t rows = unclaimed_ / layout_.recordSize();
        budget_.Claim(unclaimed_, rows, packed_ - rows);
        unclaimed_ = 0;
    }
}

// Claims `more` bytes for the row being packed, with its record unless it
// has claimed it, after the records counted before it: a refusal names the
// rows packed, whose bytes it has claimed.
void RowPacker::ClaimRow(uint64_t more) {
    Settle();
    budget_.Claim((rowClaimed_ ? 0 : layout_.recordSize()) + more, 1, packed_);
    rowClaimed_ = true;
}

} // namespace hostside
