// result_rows.h - the loaded result as values: column c of row n, read from
// the cache's records through the host-side reader.
//
// The search, the sort and the save read rows only through this class, so
// that the record format can change under them: a format with values out
// of line changes Value() here and nothing there.  It keeps a reader of its
// own on the cache (a reader per user, as rowreader.h asks) and extends its
// index over the chunks stored since its last read, so it follows a cache
// that is still being filled.  Reads must not overlap stores: the event
// loop runs both on one thread.
#ifndef BROWSE_RESULT_ROWS_H
#define BROWSE_RESULT_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "row_format.h"
#include "rowreader.h"

namespace browse {

class ResultRows {
public:
    // `cache` and `layout` must outlive this; the layout is the records'.
    ResultRows(const RowCache &cache, const hostside::RowLayout &layout);
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    // Rows stored now: rows 1..count() can be read.
    uint32_t count() const {
        return reader_.cache->rowCount;
    }
    size_t columns() const {
        return layout_.columns();
    }

    // Column `column` of a stored row.  Text and blob bytes point into the
    // cache and stay valid until the cache is terminated.  Throws
    // hostside::RunFailed when the row cannot be read or its record is
    // not of the layout.
    hostside::Value Get(uint32_t row, size_t column);

    // One row's values, decoded a column at a time as they are asked for.
    class Row {
    public:
        Row(const hostside::RowLayout &layout, const unsigned char *record, uint32_t number)
            : layout_(layout), record_(record), number_(number) {}
        hostside::Value operator[](size_t column) const;
        // The column's storage class, read without unpacking the value
        // (operator[] checks it).
        hostside::Storage storage(size_t column) const {
            return static_cast<hostside::Storage>(layout_.ClassByte(record_, column));
        }
        uint32_t number() const {
            return number_;
        }
        size_t columns() const {
            return layout_.columns();
        }

    private:
        const hostside::RowLayout &layout_;
        const unsigned char *record_;
        uint32_t number_;
    };

    // Calls use(row) for the rows first..last (1 <= first, last <=
    // count()), in that order, a pointer step between rows inside a chunk.
    // `use` returns false to stop; Forward returns the row it stopped on,
    // or last + 1 when it went through.
    template <typename Use> uint32_t Forward(uint32_t first, uint32_t last, Use use) {
        Sync();
        uint32_t n = first;
        while (n <= last) {
            uint32_t run = 0;
            const unsigned char *at = Run(n, run);
            const uint32_t end = run > last - n ? last : n + run - 1;
            for (; n <= end; ++n, at += reader_.rowSize) {
                if (!use(Row(layout_, at, n))) {
                    return n;
                }
            }
        }
        return n;
    }

    // As Forward, from `last` down to `first`; returns the row it stopped
    // on, or first - 1 when it went through.
    template <typename Use> uint32_t Backward(uint32_t last, uint32_t first, Use use) {
        Sync();
        uint32_t n = last;
        while (n >= first && n != 0) {
            uint32_t run = 0;
            const unsigned char *at = RunBack(n, run);
            const uint32_t end = n - first < run ? first : n - run + 1;
            for (; n >= end && n != 0; --n, at -= reader_.rowSize) {
                if (!use(Row(layout_, at, n))) {
                    return n;
                }
            }
        }
        return n;
    }

private:
    void Sync();
    const unsigned char *Run(uint32_t n, uint32_t &run);
    const unsigned char *RunBack(uint32_t n, uint32_t &run);

    const hostside::RowLayout &layout_;
    RowReader reader_{};
    std::vector<void *> blocks_; // the reader's index: a chunk's block per entry
};

} // namespace browse

#endif // BROWSE_RESULT_ROWS_H
