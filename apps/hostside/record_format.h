// record_format.h - records whose size follows from the result's column
// types alone, known before the first row; values too long for their slot
// are kept whole out of line (long_values.h).
//
// The row cache stores rows of one fixed size.  A host that sizes the
// record by the widest value must see every value before it stores one, and
// a single long value then sets the size of every row.  Here each column
// gets a fixed slot from its kind, its declared bound and a sample of the
// first batch; a value that fits is kept in the slot, a longer one keeps its
// length, a prefix and where the rest lies.  No value is ever cut: a value
// of any length a Value can carry (4 GiB - 1) is stored and read back
// exactly.
//
// Record.  The columns in order, each a field of 1 + W bytes, in the host's
// native byte order (records never leave the process), unaligned (read and
// written with memcpy), every unused byte zero:
//
//     byte 0        tag, the value's storage class: 0 NULL, 1 INTEGER,
//                   2 REAL, 3 TEXT, 4 BLOB; or a printed kind's binary form
//                   (value.h's Form): 5 DATE, 6 TIME, 7 TIMESTAMP, 8 UUID,
//                   9 NUMERIC, printed as TEXT when read; or 10, a TEXT
//                   kept without its trailing blanks (below)
//     bytes 1..W    the slot:
//       NULL          zero
//       INTEGER       a signed 64-bit integer in bytes 1..8
//       REAL          an IEEE double in bytes 1..8
//       DATE          days since 2000-01-01, as a signed 64-bit integer
//       TIME          microseconds of the day, the same
//       TIMESTAMP     microseconds since 2000-01-01 00:00, the same
//       TEXT, BLOB,   bytes 1..4: L, the value's length in bytes (uint32);
//       UUID,         (a uuid's and a numeric's form as the server sends it,
//       NUMERIC       big-endian: 16 bytes; digit count, weight, sign,
//                     scale and base-10,000 digits)
//                     then, with I = W - 4 the column's inline width:
//                       L <= I  inline: the L bytes from byte 5
//                       L > I   out of line: the first P = I - 4 bytes (the
//                               prefix) from byte 5, and in the slot's last
//                               4 bytes, bytes W-3..W, the row of the long
//                               value store where the other L - P bytes
//                               start (uint32, never 0)
//
//       TEXT without  bytes 1..4: L, the whole value's length, blanks
//       its blanks    included; from byte 5 its first L - B bytes, and in
//       (tag 10)      bytes W-3..W, B, the count of blanks (0x20) that end
//                     it (uint32, never 0); only when L > I and L - B <=
//                     I - 4
//
// so a value is inline exactly when its length is at most I: the length
// alone says which, no flag is needed.  Tag 10 is for the columns whose
// values a server pads with blanks to their declared length (char(n),
// ColumnShape::padded): such a value longer than its slot keeps its
// blanks as their count rather than go out of line with them, and reads
// back blank for blank as it came (a char(84) of blanks takes the least
// slot).  The count is stored, not worked out from n, so no character
// count in the client's encoding is assumed.  W is at least 8 in every column (I
// at least 4): 8 bytes hold a number, and a length with a row number, so a
// slot can take a value of any storage class.  A column typed integer may
// still hold a NULL, and SQLite types values, not columns: a declared type
// there cannot promise the class of each value, so no field is narrower.
// Booleans come as integers and take the 8 bytes of a number.
//
// Example: id INTEGER, name TEXT with I = 12 (W = 16), note TEXT with I = 4
// (W = 8), every field 1 + W: a record of 9 + 17 + 9 = 35 bytes.  The name
// "item 7" is inline: 03 | 06 00 00 00 | "item 7" | 6 zero bytes.  A note of
// 5,000 bytes is out of line with no prefix: 03 | 88 13 00 00 | row.  A name
// of 100 bytes is out of line with 8 bytes of prefix: 03 | 64 00 00 00 |
// its first 8 bytes | row, and its last 92 bytes fill 2 rows of the store.
//
// Slot sizes (ChooseInline).  Integer, real, boolean, date, time and
// timestamp columns take W = 8, uuid W = 20; every other column gets an
// inline width from:
//   - a sample of lengths of the first batch's values, when given: the
//     width that keeps the sampled rows in the fewest bytes, their slots
//     plus the store's rows of the longer values' rests, each of those also
//     weighed for the second look-up and copy its reads make.  The sample's
//     rows count its NULLs: one long value among a thousand NULLs goes out
//     of line rather than widen a thousand slots, and a long tail takes only
//     its own size.
//   - the declared bound, in bytes (varchar(10) in a 4-byte encoding: 40),
//     which caps the width the sample asks for, or sets it without a
//     sample.  A bound in characters is not a bound in bytes after the
//     client's conversion, so a bound only sizes the slot; a longer value
//     still goes out of line.
//   - else 12 (W = 16, as strings of 16 bytes are kept by column stores).
// A padded column's sample holds what a value needs inline (SampleLength):
// its length, or its length without its blanks plus the count's 4 bytes
// when that is less.
// The width is at most kMaxInline (1,020, W = 1 KiB): a column of long
// values spills their rests rather than make every record as long.
//
// Reading back.  Field() gives a value's storage class (and form), number,
// length and inline bytes (the whole value when inline, else its prefix)
// from the record alone; Read() and Visit() give bytes [from, from + n) of
// a value, prefix and stored rest alike, so that a host showing 40
// characters of a 10 MB value reads no more than those; Unpack() gives
// whole values, the forms printed (printed_forms.h).  The forms are why a
// load is cheap: a date is stored as its 4 bytes came, and printed only
// when it is shown or compared.
//
// A host's load, in one pass, is RecordLoad (record_load.h): the layout
// from the result's types and its first batch, each row's bytes claimed
// from a MemoryBudget (memory_budget.h) before it is packed, the long
// values into a LongValueStore on the same exports, the batches handed to
// the host for its AppendRow.  CacheFull from the budget, the store or the
// cache ends the load: the host prints it with the rows it stored, both
// caches go, and it exits 2.  StoredRows (stored_rows.h) reads them back.
#ifndef HOSTSIDE_RECORD_FORMAT_H
#define HOSTSIDE_RECORD_FORMAT_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "long_values.h"
#include "printed_forms.h"
#include "value.h"

namespace hostside {

// What a column's values are, as the source's result describes it.  The
// printed kinds (numeric, date, time, timestamp, uuid) arrive in their
// binary forms: dates, times and timestamps take a number's slot, a uuid
// its 16 bytes, a numeric a text's slot sized by its sample.
enum class ColumnKind : uint8_t {
    Integer,
    Real,
    Boolean,
    Text,
    Blob,
    Numeric,
    Date,
    Time,
    Timestamp,
    Uuid
};

struct ColumnShape {
    ColumnKind kind = ColumnKind::Text;
    // The most bytes a value may take, from the declared type; 0 for none.
    uint64_t boundBytes = 0;
    // Lengths of the text and blob values of the first batch (NULLs and
    // numbers left out); empty for no sample.  A sample in a numeric column
    // means it holds texts too, as SQLite allows, and sizes its slot.
    std::vector<uint32_t> sample;
    // The rows the sample was taken from, NULLs and numbers included; the
    // sample's size when less.
    uint64_t sampledRows = 0;
    // The source pads the column's texts with trailing blanks (char(n)):
    // a run of them may be kept as its count (tag 10).
    bool padded = false;
};

// One field as the record holds it, read without the long value store.
struct FieldView {
    Storage storage = Storage::Null; // Text for a form
    Form form = Form::None;          // a printed kind's binary form; its bytes or number as below
    int64_t integer = 0;
    double real = 0.0;
    uint32_t length = 0;                 // text or blob: the whole value's
    const unsigned char *head = nullptr; // the inline bytes: the whole value, or the prefix
    uint32_t headBytes = 0;              // length when inline, else the prefix's
    uint32_t restRow = 0;                // out of line: the store's row of byte headBytes; else 0
    // Tag 10: the blanks that end the value, not in the record: bytes
    // [length - blanks, length) are 0x20.  Else 0.
    uint32_t blanks = 0;

    // Whether head holds the whole value: neither a rest in the store nor
    // blanks left out.
    bool inlineWhole() const {
        return headBytes == length;
    }
    // The field as a value: its bytes the inline ones when it is whole in
    // its slot, else null for the caller to read whole.
    Value AsValue() const {
        Value value;
        value.storage = storage;
        value.form = form;
        value.integer = integer;
        value.real = real;
        value.size = length;
        value.bytes = inlineWhole() ? head : nullptr;
        return value;
    }
};

class SlotLayout {
public:
    static constexpr uint32_t kMinInline = 4;
    static constexpr uint32_t kDefaultInline = 12;
    static constexpr uint32_t kMaxInline = 1020;
    // An out-of-line value's store row, in its slot's last bytes.
    static constexpr uint32_t kRestRowBytes = 4;
    // The tag of a text kept without its trailing blanks, and their count
    // in the slot's last bytes, where an out-of-line value keeps its row.
    static constexpr unsigned char kBlanksTag = 10;
    static constexpr uint32_t kBlanksBytes = 4;

    // Throws std::length_error when the record would pass 4 GiB.
    explicit SlotLayout(const std::vector<ColumnShape> &columns);

    // The inline width I a column gets (its slot is W = 4 + I bytes).
    static uint32_t ChooseInline(const ColumnShape &column);
    // The length a text or blob value of the column enters its sample
    // with: the least inline width that holds it in the slot.
    static uint32_t SampleLength(const ColumnShape &column, const Value &value);

    size_t columns() const {
        return inline_.size();
    }
    uint32_t recordSize() const {
        return recordSize_;
    }
    uint32_t inlineBytes(size_t column) const {
        return inline_[column];
    }
    // Whether a value may leave its trailing blanks out of its record (tag
    // 10): a column is padded.
    bool leavesBlanksOut() const {
        return std::find(padded_.begin(), padded_.end(), true) != padded_.end();
    }
    // The bytes of a column's field: its tag, its slot.
    uint32_t fieldBytes(size_t column) const {
        return static_cast<uint32_t>(1 + kLengthBytes + inline_[column]);
    }

    // The bytes a row takes once packed: its record and the store's rows of
    // its long values, for a memory budget asked before a batch is stored.
    uint64_t StoredBytes(const std::vector<Value> &row) const;

    // Packs a row of columns() values into `record` (recordSize() bytes),
    // the rests of long values into `store`.  Throws CacheFull when the
    // store is refused memory (the record is then not usable).
    void Pack(const std::vector<Value> &row, unsigned char *record, LongValueStore &store) const;

    // Throws std::invalid_argument unless a row of `values` values is one
    // a column.
    void CheckRow(size_t values) const;

    // What Pack does for a source that reads its values one at a time,
    // with no row of them built: column c's value is column(c) (a Value,
    // or a reference to one, valid until the next call), and the rest of
    // a long value goes to rests.Put(bytes, n), which returns the row it
    // starts at (LongValueStore's Put, or a load's that claims it first).
    // A throw from either leaves the record unusable.
    template <typename Column, typename Rests>
    void PackWith(Column &&column, unsigned char *record, Rests &rests) const {
        std::memset(record, 0, recordSize_);
        for (size_t c = 0; c < inline_.size(); ++c) {
            PackField(c, column(c), record + offset_[c], rests);
        }
    }

    // Reads a record back into whole values, the forms printed as Text
    // (printed_forms.h).  Inline bytes point into the record; long values
    // and prints are written to `scratch`, which the values point into until
    // its next use.  False when a field's tag is unknown, a form is not of
    // its shape, or a long value's rows are not in the store.
    bool Unpack(const unsigned char *record, std::vector<Value> &row, LongValueReader &reader,
                std::vector<unsigned char> &scratch) const;

    // A field from the record alone: no read of the store.
    FieldView Field(const unsigned char *record, size_t column) const;

    // Calls visit(const unsigned char *bytes, size_t count) for bytes
    // [from, from + n) of a text or blob field, in order: the inline part
    // from the record, the rest in runs from the store, the blanks a tag 10
    // field left out in runs of kBlankRun.  False when the range passes the
    // value's length or the store lacks its rows.
    template <typename Visitor>
    static bool Visit(const FieldView &field, uint64_t from, uint64_t n, LongValueReader &reader,
                      Visitor &&visit) {
        if (from > field.length || n > field.length - from) {
            return false;
        }
        const uint64_t kept = field.length - field.blanks; // the head and the rest
        if (from < field.headBytes && n > 0) {
            const uint64_t take = n < field.headBytes - from ? n : field.headBytes - from;
            visit(field.head + from, static_cast<size_t>(take));
            from += take;
            n -= take;
        }
        if (from < kept && n > 0) {
            const uint64_t take = n < kept - from ? n : kept - from;
            if (!reader.Visit(field.restRow, from - field.headBytes, take, visit)) {
                return false;
            }
            from += take;
            n -= take;
        }
        for (; n > 0; n -= n < kBlankRun ? n : kBlankRun) {
            visit(kBlanks.data(), static_cast<size_t>(n < kBlankRun ? n : kBlankRun));
        }
        return true;
    }
    // The same bytes copied to `out`.
    static bool Read(const FieldView &field, uint64_t from, uint64_t n, LongValueReader &reader,
                     unsigned char *out) {
        return Visit(field, from, n, reader, [&out](const unsigned char *bytes, size_t count) {
            std::memcpy(out, bytes, count);
            out += count;
        });
    }

    static constexpr uint32_t kBlankRun = 64;
    static const std::array<unsigned char, kBlankRun> kBlanks; // kBlankRun blanks

private:
    static constexpr uint32_t kTagBytes = 1;
    static constexpr uint32_t kNumberBytes = 8;
    // The blanks a value of the column keeps as their count (tag 10); 0
    // when it is stored as it came.
    uint32_t LeftBlanks(size_t column, const Value &value) const {
        return padded_[column] ? PaddedBlanks(column, value) : 0;
    }
    uint32_t PaddedBlanks(size_t column, const Value &value) const;
    FieldView BlanksField(const unsigned char *slot, size_t column) const;

    bool OutOfLine(size_t column, const Value &value) const {
        return value.HasBytes() && value.size > inline_[column] && LeftBlanks(column, value) == 0;
    }

    // One value into its column's field (zero already), as the header's
    // record format says.
    template <typename Rests>
    void PackField(size_t column, const Value &value, unsigned char *field, Rests &rests) const {
        unsigned char *slot = field + kTagBytes;
        field[0] = static_cast<unsigned char>(value.form != Form::None
                                                  ? static_cast<unsigned>(value.form)
                                                  : static_cast<unsigned>(value.storage));
        if (value.storage == Storage::Integer || NumberForm(value.form)) {
            std::memcpy(slot, &value.integer, kNumberBytes);
        } else if (value.storage == Storage::Real) {
            std::memcpy(slot, &value.real, kNumberBytes);
        } else if (const uint32_t blanks = LeftBlanks(column, value)) {
            field[0] = kBlanksTag;
            std::memcpy(slot, &value.size, kLengthBytes);
            if (value.size > blanks) {
                std::memcpy(slot + kLengthBytes, value.bytes, value.size - blanks);
            }
            std::memcpy(slot + kLengthBytes + inline_[column] - kBlanksBytes, &blanks,
                        sizeof blanks);
        } else if (value.HasBytes()) {
            std::memcpy(slot, &value.size, kLengthBytes);
            const bool outOfLine = OutOfLine(column, value);
            const uint32_t head = outOfLine ? inline_[column] - kRestRowBytes : value.size;
            if (head > 0) {
                std::memcpy(slot + kLengthBytes, value.bytes, head);
            }
            if (outOfLine) {
                const uint32_t first = rests.Put(value.bytes + head, value.size - head);
                std::memcpy(slot + kLengthBytes + head, &first, sizeof first);
            }
        }
    }

    std::vector<uint32_t> inline_; // I per column, kMinInline..kMaxInline
    std::vector<bool> padded_;     // ColumnShape::padded per column
    std::vector<uint32_t> offset_; // each field's tag byte in the record
    uint32_t recordSize_ = 0;
};

} // namespace hostside

#endif // HOSTSIDE_RECORD_FORMAT_H
