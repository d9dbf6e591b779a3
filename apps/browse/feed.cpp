// feed.cpp - the first batch kept, rows packed with their long values.
#include "feed.h"

#include <poll.h>

#include <utility>

#include "errors.h"
#include "format.h"

namespace browse {

void Feed::WaitForRows() const {
    pollfd fd{WaitDescriptor(), POLLIN, 0};
    poll(&fd, 1, -1);
}

void Feed::Open(uint32_t batchRows, std::vector<hostside::ColumnShape> shapes) {
    // What has arrived is taken only when no whole row is left: libpq moves
    // its unread input to the buffer's front on every take.
    try {
        Receive();
        while (!first_.Full(batchRows)) {
            const Arrival arrival = NextRow(values_);
            if (arrival == Arrival::End) {
                firstEnded_ = true;
                break;
            }
            if (arrival == Arrival::Wait) {
                WaitForRows();
                Receive();
                continue;
            }
            first_.Add(values_);
        }
    } catch (const hostside::DatabaseError &e) {
        if (first_.size() == 0) {
            throw;
        }
        firstEnded_ = true;
        firstError_ = e.what();
    }
    layout_ = std::make_unique<hostside::SlotLayout>(first_.LayOut(std::move(shapes)));
}

// Claims the row's bytes, then packs it; CacheFull from either says how many
// rows were stored before it.
void Feed::Pack(const std::vector<hostside::Value> &row, unsigned char *record, RowStore &store) {
    store.budget.Claim(layout_->StoredBytes(row), 1, store.stored);
    try {
        layout_->Pack(row, record, store.longs);
    } catch (const hostside::CacheFull &e) {
        throw hostside::CacheFull(std::string(e.what()) + "; " + hostside::Thousands(store.stored) +
                                  " rows stored");
    }
    ++store.stored;
    Counted(row);
}

ReadResult Feed::Read(unsigned char *records, uint32_t most, RowStore store) {
    ReadResult result;
    const size_t size = layout_->recordSize();
    try {
        for (; result.rows < most && handed_ < first_.size(); ++handed_, ++result.rows) {
            Pack(first_[handed_], records + result.rows * size, store);
        }
        if (handed_ < first_.size()) {
            return result;
        }
        first_.Clear();
        handed_ = 0;
        if (firstEnded_) {
            result.done = true;
            result.error = std::exchange(firstError_, std::string());
            return result;
        }
        Receive();
        for (; result.rows < most; ++result.rows) {
            const Arrival arrival = NextRow(values_);
            if (arrival == Arrival::Wait) {
                break; // nothing more has arrived: wait on the descriptor
            }
            if (arrival == Arrival::End) {
                result.done = true;
                break;
            }
            Pack(values_, records + result.rows * size, store);
        }
    } catch (const hostside::DatabaseError &e) {
        result.done = true;
        result.error = e.what();
    } catch (const hostside::CacheFull &e) {
        result.done = true;
        result.error = e.what();
    }
    return result;
}

} // namespace browse
