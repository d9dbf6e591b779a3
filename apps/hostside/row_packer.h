// row_packer.h - a load's rows packed as its stream reads them, and their
// bytes claimed from the load's memory budget.
//
// A stream that reads its values one at a time (a SQLite statement's
// columns) packs them straight into the load's next record, through
// PackFrom(column), with no row of Values built between; any other stream
// hands over a row of Values, through Pack(row).  Either way each record
// is claimed from the budget before it is packed, and each long value's
// rest before it is stored, so that nothing is stored past the budget.
//
// The records are claimed as the budget counts them: by their bytes, or,
// once the host's cache is known (CountChunks), by the blocks of the chunks
// they reach, as the module asks a chunk's block when its first row is
// stored.  Either way the budget is not asked row by row: Pack counts rows
// that are known to fit (`room_`) and claims them together at Settle, which
// the load calls once a batch is packed.  It asks again only when that
// room is used up (a new chunk, or the budget's end), and for a long
// value's rest (rare), so that exactly the rows that fit are packed, with
// the claims they would make one at a time.

#ifndef HOSTSIDE_ROW_PACKER_H
#define HOSTSIDE_ROW_PACKER_H

#include <cstdint>
#include <vector>

#include "long_values.h"
#include "memory_budget.h"
#include "record_format.h"
#include "value.h"

namespace hostside {

class RowPacker {
public:
    // `layout`, `longs` and `budget` must outlive it.
    RowPacker(const SlotLayout &layout, LongValueStore &longs, MemoryBudget &budget)
        : layout_(layout), longs_(longs), budget_(budget) {}
    RowPacker(const RowPacker &) = delete;
    RowPacker &operator=(const RowPacker &) = delete;

    size_t columns() const {
        return layout_.columns();
    }
    // Where the next rows go: records of recordSize() bytes, back to back
    // from `records`, each Pack or PackFrom writing the next.
    void Aim(unsigned char *records) {
        record_ = records;
        aimed_ = 0;
        room_ = 0;
    }
    // Rows packed since Aim.
    uint32_t aimed() const {
        return aimed_;
    }

    // Packs the row whose value in column c (c < columns()) is column(c),
    // as SlotLayout::PackWith takes it.  Throws CacheFull, naming the rows
    // packed before, when the budget refuses the row or the store of long
    // values is refused memory; the row is then not packed and not counted.
    template <typename Column> void PackFrom(Column &&column) {
        rowClaimed_ = false;
        if (room_ == 0) {
            Reckon();
        }
        layout_.PackWith(column, record_, *this);
        if (!rowClaimed_) {
            if (room_ > 0) {
                --room_;
                ++unclaimed_;
            } else {
                ClaimRow(0);
            }
        }
        record_ += layout_.recordSize();
        ++aimed_;
        ++packed_;
    }
    // The same for a row of columns() values; throws std::invalid_argument
    // for a row of another size.
    void Pack(const std::vector<Value> &row);

    // PackWith's store of rests: claims the rest's rows (and the row's
    // record, if not yet claimed) before it stores them.
    uint32_t Put(const unsigned char *bytes, uint32_t n);

    // Claims the rows counted since the last Settle.  They fit: see room_.
    void Settle();

    // From now on the records claim the blocks of the chunks of `records`
    // they reach, and the rests of long values those of `rests`, instead
    // of their bytes.
    void CountChunks(ChunkClaims records, ChunkClaims rests) {
        records_ = records;
        rests_ = rests;
        room_ = 0;
    }
    // The caches were Reset and the budget's claims of rows given back.
    void Drop() {
        records_.Drop();
        rests_.Drop();
        unclaimed_ = 0;
        room_ = 0;
    }
    // Rows packed since the load began or Restart.
    uint64_t packed() const {
        return packed_;
    }
    // The load runs again from its first row: Drop, and no row packed.
    void Restart() {
        Drop();
        packed_ = 0;
    }

private:
    uint64_t RecordCost() const;
    uint64_t Room() const;
    void Reckon();
    void ClaimRow(uint64_t more);

    const SlotLayout &layout_;
    LongValueStore &longs_;
    MemoryBudget &budget_;
    ChunkClaims records_;             // the host's cache's chunks; unset: records claim their bytes
    ChunkClaims rests_;               // the store's chunks, likewise for the rests' rows
    unsigned char *record_ = nullptr; // the next row's record
    uint32_t aimed_ = 0;
    uint64_t packed_ = 0;
    // Rows packed and counted, not yet claimed (Settle claims them).
    uint64_t unclaimed_ = 0;
    // Rows more that may be counted without asking the budget: what is left
    // of it in records, or of the chunks claimed, besides unclaimed_.  Set
    // whenever the budget is asked, and to 0 by Aim, since others claim
    // from the budget between batches; a row at 0 asks.
    uint64_t room_ = 0;
    bool rowClaimed_ = false; // the row being packed has claimed its record
};

} // namespace hostside

#endif // HOSTSIDE_ROW_PACKER_H
