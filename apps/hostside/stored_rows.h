// stored_rows.h - the rows a load stored, read back: a row's record by
// number, a column's field, its whole value (the printed kinds printed),
// the head of a long value, and runs of rows forward and backward.
//
// Every program reads stored rows through this class, so that the record
// format can change under them.  It keeps a reader (rowreader.h) on the
// cache whose index it extends over the chunks stored since its last read,
// so it follows a cache still being filled; and a reader on the store of
// long values.  A reader's index grows on reads: one StoredRows per
// thread, and reads must not overlap stores into either cache.
//
// Whole values.  A value kept in its slot is handed over in place, in the
// cache; a value out of line is read whole, its prefix and its rest from
// the store, into a buffer of its column's, and a printed kind's print is
// made into another: such a value is lent, valid until the next read of
// its column through this object (lent() says which are).  Nothing read
// is kept past that, so reading every row costs one value a column; a
// reader that keeps values (a sort's long values, the record view) copies the
// lent ones.  The buffers' bytes are claimed from a budget when one is
// given (ClaimFrom).
#ifndef HOSTSIDE_STORED_ROWS_H
#define HOSTSIDE_STORED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "long_values.h"
#include "memory_budget.h"
#include "record_format.h"
#include "rowreader.h"
#include "value.h"

namespace hostside {

class StoredRows {
public:
    // `cache`, `layout` and `longs` must outlive this; the layout is the
    // records', `longs` the store their long values went to.
    StoredRows(const RowCache &cache, const SlotLayout &layout, const LongValueStore &longs);
    StoredRows(const StoredRows &) = delete;
    StoredRows &operator=(const StoredRows &) = delete;

    // Rows stored now: rows 1..count() can be read.
    uint32_t count() const {
        return reader_.cache->rowCount;
    }
    size_t columns() const {
        return layout_.columns();
    }
    const SlotLayout &layout() const {
        return layout_;
    }

    // Row n's record, in the cache.  Throws RunFailed when row n is not
    // stored or the index cannot grow.
    const unsigned char *Record(uint32_t n);
    // A column's field of row n, from its record alone.
    FieldView Field(uint32_t n, size_t column) {
        return layout_.Field(Record(n), column);
    }
    // Column `column` of row n, whole.  Text and blob bytes point into the
    // cache, or are lent: this object's copy of a long value or print of a
    // binary form, valid until the column's next read.  Throws RunFailed
    // when the row cannot be read or its record is not of the layout, and
    // CacheFull when the budget refuses a lent value's buffer.
    Value Get(uint32_t n, size_t column);
    // Bytes [from, from + count) of a text or blob field into `out`, the
    // prefix from the record and the rest from the store, without reading
    // the rest of the value.  False when the range passes the value's end
    // or the store lacks its rows.
    bool ReadBytes(const FieldView &field, uint64_t from, uint64_t count, unsigned char *out) {
        return SlotLayout::Read(field, from, count, longReader_, out);
    }
    // A whole record read back into `values`, the forms printed; values
    // valid until the next Unpack.  False when it is not a record of the
    // layout (a check's mismatch, not an error).
    // The bytes it reads long values and prints into are claimed as the
    // lent values' are (ClaimFrom), once read.
    bool Unpack(const unsigned char *record, std::vector<Value> &values);
    // Frees the buffers of the values lent: for a caller whose cache was
    // Reset, and so whose rows are no longer those values.
    void Forget();
    // Claims the buffers of lent values from `budget` (which must outlive
    // this), from now on; a buffer the budget refuses throws CacheFull.
    void ClaimFrom(MemoryBudget &budget);
    // The bytes of the buffers of lent values now.
    uint64_t lentBytes() const {
        return held_.bytes();
    }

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
    // value has gone to the store of long values.  A char(n) value may
    // still leave its trailing blanks out (leavesBlanksOut()): its bytes
    // but those are in the record.
    bool AllInline() const {
        return longs_.values() == 0;
    }
    bool leavesBlanksOut() const {
        return layout_.leavesBlanksOut();
    }

    // One row's values, decoded a column at a time as they are asked for.
    class Row {
    public:
        Row(StoredRows &rows, const unsigned char *record, uint32_t number)
            : rows_(rows), record_(record), number_(number) {}
        Value operator[](size_t column) const {
            return rows_.ValueOf(record_, column, number_);
        }
        // Whether operator[]'s bytes are lent (valid until the column's
        // next read) rather than the cache's.
        bool lent(size_t column) const {
            const FieldView field = rows_.layout_.Field(record_, column);
            return field.form != Form::None || !field.inlineWhole();
        }
        // Whether Binary's bytes are lent: a long value's, read whole.
        bool binaryLent(size_t column) const {
            return !rows_.layout_.Field(record_, column).inlineWhole();
        }
        // The column as operator[] gives it, but a printed kind (a numeric,
        // a date, a time, a timestamp, a uuid) in its binary form, not
        // printed: what a sort compares by value.
        Value Binary(size_t column) const {
            return rows_.BinaryOf(record_, column, number_);
        }
        // Bytes [from, from + most) of the column's value as operator[] gives
        // it (fewer at its end), with the value's whole length in `total`:
        // a long value's bytes are read into `scratch` and nothing of it is
        // kept, so that a search reads a 100 MB value a piece at a time.
        Value Slice(size_t column, uint32_t from, uint32_t most,
                    std::vector<unsigned char> &scratch, uint32_t &total) const {
            return rows_.SliceOf(record_, column, number_, from, most, scratch, total);
        }
        // The column's first `most` bytes at the most, for a reader that
        // shows only the start of a value (the screen, the widths): a long
        // value's head is read into `scratch` and nothing of it is kept, so
        // a screen of 10 MB values reads what it shows.  `cut` says whether
        // the value goes on past the bytes given.
        Value Head(size_t column, uint32_t most, std::vector<unsigned char> &scratch,
                   bool &cut) const {
            return rows_.HeadOf(record_, column, number_, most, scratch, cut);
        }
        // The column's storage class, read without the value (operator[]
        // checks it).
        Storage storage(size_t column) const {
            return rows_.layout_.Field(record_, column).storage;
        }
        FieldView field(size_t column) const {
            return rows_.layout_.Field(record_, column);
        }
        const unsigned char *record() const {
            return record_;
        }
        uint32_t number() const {
            return number_;
        }
        size_t columns() const {
            return rows_.columns();
        }

    private:
        StoredRows &rows_;
        const unsigned char *record_;
        uint32_t number_;
    };

    // A field's value, its bytes the slot's when it is whole there and a
    // long value's left null: its kind, form, numbers and length.  Throws
    // RunFailed, naming row `number`, for a field not of the result's layout.
    static Value FieldValue(const FieldView &field, uint32_t number);

    // Row n as a Row (its record found once).
    Row At(uint32_t n) {
        return Row(*this, Record(n), n);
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
    Value ValueOf(const unsigned char *record, size_t column, uint32_t number);
    Value BinaryOf(const unsigned char *record, size_t column, uint32_t number);
    Value SliceOf(const unsigned char *record, size_t column, uint32_t number, uint32_t from,
                  uint32_t most, std::vector<unsigned char> &scratch, uint32_t &total);
    Value HeadOf(const unsigned char *record, size_t column, uint32_t number, uint32_t most,
                 std::vector<unsigned char> &scratch, bool &cut);
    const unsigned char *Whole(const FieldView &field, size_t column, uint32_t number);
    Value Printed(const Value &form, size_t column, uint32_t number);
    // Grows or shrinks a buffer of lent values to `bytes`, the change
    // claimed first.
    void Fit(std::vector<unsigned char> &buffer, uint32_t bytes);
    void Fit(std::string &buffer, size_t bytes);
    void Held(uint64_t before, uint64_t after);
    // Extends the index over the chunks stored since the last read.
    void Sync();
    const unsigned char *Run(uint32_t n, uint32_t &run);
    const unsigned char *RunBack(uint32_t n, uint32_t &run);

    const SlotLayout &layout_;
    const LongValueStore &longs_;
    RowReader reader_{};
    std::vector<void *> blocks_; // the reader's index: a chunk's block per entry
    LongValueReader longReader_;
    std::vector<unsigned char> scratch_; // long values and prints Unpack read
    // The lent values: a column's long value read whole, and its print.
    std::vector<std::vector<unsigned char>> wholes_;
    std::vector<std::string> prints_;
    // The bytes of wholes_ and prints_ (their capacities), claimed.
    HeldBytes held_;
};

} // namespace hostside

#endif // HOSTSIDE_STORED_ROWS_H
