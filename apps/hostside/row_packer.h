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
// A batch's records are claimed once: a record that fits is counted in
// `unclaimed_` and the sum is claimed by Settle, which the load calls once a
// batch is packed.  The budget is asked again only when a row holds a long
// value (rare), or when the records counted leave no room for the next.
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
        if (unclaimed_ + layout_.recordSize() > budget_.left()) {
            ClaimRow(0); // throws CacheFull: the record does not fit
        }
        layout_.PackWith(column, record_, *this);
        if (!rowClaimed_) {
            unclaimed_ += layout_.recordSize();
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

    // Claims the records counted since the last Settle.  They fit: see
    // unclaimed_.
    void Settle();

    // Rows packed since the load began or Restart.
    uint64_t packed() const {
        return packed_;
    }
    // The load runs again from its first row, its claims given back.
    void Restart() {
        unclaimed_ = 0;
        packed_ = 0;
    }

private:
    void ClaimRow(uint64_t more);

    const SlotLayout &layout_;
    LongValueStore &longs_;
    MemoryBudget &budget_;
    unsigned char *record_ = nullptr; // the next row's record
    uint32_t aimed_ = 0;
    // The bytes of records packed and not yet claimed.  Invariant:
    // unclaimed_ <= budget_.left(): Pack counts a record only when it fits
    // beside them, a claim of a long value Settles first, and the load
    // Settles before it returns a batch, so no one else claims meanwhile.
    uint64_t unclaimed_ = 0;
    bool rowClaimed_ = false; // the row being packed has claimed its record
    uint64_t packed_ = 0;
};

} // namespace hostside

#endif // HOSTSIDE_ROW_PACKER_H
