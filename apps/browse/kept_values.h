// kept_values.h - copies of the values a reader only lends (stored_rows.h:
// a long value read whole, a print), for the work that holds values past
// the next read of their column: the long values a sort compares, the
// record view's row.
//
// The copies live in blocks of their own until this object goes, so a
// sort's copies cost its memory only while it sorts.  Every block is
// claimed from the budget before it is allocated.
#ifndef BROWSE_KEPT_VALUES_H
#define BROWSE_KEPT_VALUES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory_budget.h"
#include "result_rows.h"
#include "value.h"

namespace browse {

class KeptValues {
public:
    // `budget` may be null (nothing claimed) and must outlive this; `what`
    // names the work in a refusal ("the sort").
    KeptValues(hostside::MemoryBudget *budget, std::string what);

    // The row's column (operator[]), its bytes copied here when the row
    // only lends them.  Throws CacheFull when the budget refuses the copy's
    // block.
    hostside::Value Keep(const ResultRows::Row &row, size_t column) {
        return Keep(row[column], row.lent(column));
    }
    // `value`, its bytes copied here when they are `lent`.
    hostside::Value Keep(hostside::Value value, bool lent);

    uint64_t bytes() const {
        return held_.bytes();
    }

private:
    const unsigned char *Copy(const unsigned char *bytes, uint32_t size);

    std::string what_;
    hostside::HeldBytes held_;
    // Blocks of small copies; invariant: the last is blockBytes_ long with
    // room_ bytes free at its end.  A large copy has a block of its own
    // (own_).
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<std::unique_ptr<unsigned char[]>> own_;
    size_t blockBytes_ = 0;
    size_t room_ = 0;
};

} // namespace browse

#endif // BROWSE_KEPT_VALUES_H
