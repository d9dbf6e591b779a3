// result_rows.h - the loaded result as values: column c of row n, read from
// the cache's records through the host-side reader.
//
// The search, the sort and the save read rows only through this class, so
// that the record format can change under them.  A value kept in its slot
// is handed over in place; a value out of line (record_format.h) is read
// whole, its prefix and its rest from the store of long values, into a
// buffer this object keeps for it until it goes, so that every value
// handed over stays valid as long as the cache (a sort holds a column of
// them).  It keeps a reader of its own on each cache (a reader per user, as
// rowreader.h asks) and extends its index over the chunks stored since its
// last read, so it follows caches that are still being filled.  Reads must
// not overlap stores: the event loop runs both on one thread.
#ifndef BROWSE_RESULT_ROWS_H
#define BROWSE_RESULT_ROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "long_values.h"
#include "record_format.h"
#include "rowreader.h"
#include "value.h"

namespace browse {

class ResultRows {
public:
    // `cache`, `layout` and `longs` must outlive this; the layout is the
    // records', `longs` the store their long values went to.
    ResultRows(const RowCache &cache, const hostside::SlotLayout &layout,
               const hostside::LongValueStore &longs);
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
    // cache, or into this object's copy of a long value or print of a
    // binary form, and stay valid until either goes.  Throws hostside::RunFailed when the row
    // cannot be read or its record is not of the layout.
    hostside::Value Get(uint32_t row, size_t column);

    // One row's values, decoded a column at a time as they are asked for.
    class Row {
    public:
        Row(ResultRows &rows, const unsigned char *record, uint32_t number)
            : rows_(rows), record_(record), number_(number) {}
        hostside::Value operator[](size_t column) const {
            return rows_.ValueOf(record_, column, number_);
        }
        // The column as operator[] gives it, but a printed kind (a numeric,
        // a date, a time, a timestamp, a uuid) in its binary form, not
        // printed: what a sort compares by value.
        hostside::Value Binary(size_t column) const {
            return rows_.BinaryOf(record_, column, number_);
        }
        // The column's first `most` bytes at the most, for a reader that
        // shows only the start of a value (the screen, the widths): a long
        // value's head is read into `scratch` and nothing of it is kept, so
        // a screen of 10 MB values reads what it shows.  `cut` says whether
        // the value goes on past the bytes given.
        hostside::Value Head(size_t column, uint32_t most, std::vector<unsigned char> &scratch,
                             bool &cut) const {
            return rows_.HeadOf(record_, column, number_, most, scratch, cut);
        }
        // Bytes [from, from + most) of the column's value as operator[] gives
        // it (fewer at its end), with the value's whole length in `total`:
        // a long value's bytes are read into `scratch` and nothing of it is
        // kept, so that a search reads a 100 MB value a piece at a time.
        hostside::Value Slice(size_t column, uint32_t from, uint32_t most,
                              std::vector<unsigned char> &scratch, uint32_t &total) const {
            return rows_.SliceOf(record_, column, number_, from, most, scratch, total);
        }
        // The column's field as its slot holds it: its class, its length and
        // its bytes in the record (all of them when inlineWhole()).
        hostside::FieldView Field(size_t column) const {
            return rows_.layout_.Field(record_, column);
        }
        // The column's storage class, read without the value (operator[]
        // checks it).
        hostside::Storage storage(size_t column) const {
            return rows_.layout_.Field(record_, column).storage;
        }
        uint32_t number() const {
            return number_;
        }
        size_t columns() const {
            return rows_.columns();
        }

    private:
        ResultRows &rows_;
        const unsigned char *record_;
        uint32_t number_;
    };

    // The records of rows n.. in the chunk that holds row n (1 <= n <=
    // count()): `run` of them back to back, `rowSize()` bytes each.
    const unsigned char *Records(uint32_t n, uint32_t &run) {
        Sync();
        return Run(n, run);
    }
    size_t rowSize() const {
        return reader_.rowSize;
    }
    // Whether every value stored so far is whole in its record's slot: no
    // value has gone to the store of long values.
    bool AllInline() const {
        return longs_.values() == 0;
    }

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
                if (!use(Row(*this, at, n))) {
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
                if (!use(Row(*this, at, n))) {
                    return n;
                }
            }
        }
        return n;
    }

private:
    hostside::Value ValueOf(const unsigned char *record, size_t column, uint32_t number);
    hostside::Value BinaryOf(const unsigned char *record, size_t column, uint32_t number);
    hostside::Value SliceOf(const unsigned char *record, size_t column, uint32_t number,
                            uint32_t from, uint32_t most, std::vector<unsigned char> &scratch,
                            uint32_t &total);
    hostside::Value HeadOf(const unsigned char *record, size_t column, uint32_t number,
                           uint32_t most, std::vector<unsigned char> &scratch, bool &cut);
    const unsigned char *Whole(const hostside::FieldView &field, uint32_t number);
    hostside::Value Printed(const hostside::Value &form, const unsigned char *key, uint32_t number);
    void Sync();
    const unsigned char *Run(uint32_t n, uint32_t &run);
    const unsigned char *RunBack(uint32_t n, uint32_t &run);

    const hostside::SlotLayout &layout_;
    const hostside::LongValueStore &longs_;
    RowReader reader_{};
    std::vector<void *> blocks_; // the reader's index: a chunk's block per entry
    hostside::LongValueReader longReader_;
    // Long values read whole, by the store's row of their rest (one value
    // each: rows are never rewritten); the buffers never move.
    std::unordered_map<uint32_t, std::unique_ptr<unsigned char[]>> wholes_;
    // The prints of the printed kinds' binary forms, by field; a print's
    // bytes never move.
    std::unordered_map<const unsigned char *, std::string> prints_;
};

} // namespace browse

#endif // BROWSE_RESULT_ROWS_H
