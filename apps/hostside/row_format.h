// row_format.h - how one result row becomes a fixed-size record.
//
// The row cache stores rows of one fixed size and never looks inside them.
// This host packs each row of a query's result into such a record; the
// record's size follows from the result's columns, measured over the whole
// result before anything is stored.
//
// Packing.  A record is the result's columns in order, each a field of
//
//     1 byte     the value's storage class: 0 NULL, 1 INTEGER, 2 REAL,
//                3 TEXT, 4 BLOB
//     W bytes    the value:
//                  INTEGER  8 bytes, a signed 64-bit integer
//                  REAL     8 bytes, an IEEE double
//                  TEXT     4 bytes of length, then the UTF-8 bytes
//                  BLOB     4 bytes of length, then the bytes
//                  NULL     nothing
//                the rest of the W bytes is zero
//
// in the host's native byte order (records never leave the process).  W is
// the column's widest value in the result: 8 when it holds only numbers,
// 4 + the longest text or blob when it holds text or blobs (at least 8 when
// it holds numbers too), 0 when every value is NULL.  The record's size is
// the sum of 1 + W over the columns; a result with columns id INTEGER and
// name TEXT of at most 20 bytes packs into (1 + 8) + (1 + 24) = 34 bytes.
// Unused bytes are zero, so equal rows make equal records.
#ifndef HOSTSIDE_ROW_FORMAT_H
#define HOSTSIDE_ROW_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostside {

// The length before a text's or a blob's bytes in a field.
constexpr uint64_t kLengthBytes = 4;

enum class Storage : uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

const char *StorageName(Storage storage);

// The widest record the programs cache, and the largest block of records
// they hand one AppendRow.
constexpr uint64_t kMaxRecordBytes = 64ULL << 20;
constexpr uint64_t kMaxBatchBytes = 16ULL << 20;

// Rows per AppendRow: `wanted`, but at least 1 and no block of records of
// `recordSize` bytes larger than kMaxBatchBytes.
uint32_t BatchRows(uint32_t wanted, uint64_t recordSize);

// One value of a row.  Text and blob bytes are borrowed from whoever read
// the value (the database's statement or a packed record) and stay valid
// only as long as that source.
struct Value {
    Storage storage = Storage::Null;
    int64_t integer = 0;
    double real = 0.0;
    const unsigned char *bytes = nullptr;
    uint32_t size = 0;
};

// The bytes a value takes after its storage-class byte: 8 for a number,
// 4 + its bytes for a text or blob, 0 for NULL.
uint64_t PayloadSize(const Value &value);

// Whether two values are the same answer: the same storage class and bytes,
// a real bit for bit except that any NaN equals any other.
bool SameValue(const Value &a, const Value &b);
// A short rendering for messages, as terminal_text.h renders values: 42,
// 1.5, 'text', x'0a0b', NULL; texts and blobs past 24 bytes cut, 'text...'.
std::string Describe(const Value &value);

// The widths of the columns, widened value by value while the result is
// measured.
class RowLayout {
public:
    explicit RowLayout(size_t columns);

    // Widens the layout so the row fits, and notes its storage classes.
    void Measure(const std::vector<Value> &row);
    // Widens one column to a payload of `payload` bytes, for a source that
    // knows its widths without a pass over the rows.
    void Widen(size_t column, uint64_t payload);
    // Notes the row's storage classes for Describe, leaving the widths.
    void Note(const std::vector<Value> &row);
    // Fixes the field offsets; call once every row is measured.
    void Finish();

    size_t columns() const {
        return width_.size();
    }
    // Bytes of a whole record, as a 64-bit count: a wide result may not fit
    // the cache's 32-bit row size, and the caller says so.
    uint64_t recordSize() const {
        return recordSize_;
    }
    // What the column held while it was measured, for the summary.
    std::string Describe(size_t column) const;

    // Packs a row into `record` (recordSize() bytes).  Returns the number of
    // the first column that does not fit the measured layout, counted from
    // 1, or 0 when the row is packed: a query that answers differently on a
    // second run can hand over a value wider than any measured.
    size_t Pack(const std::vector<Value> &row, unsigned char *record) const;
    // Reads a record back into values whose bytes point into the record.
    // Returns false when a field's storage class or length cannot be right.
    bool Unpack(const unsigned char *record, std::vector<Value> &row) const;
    // Reads one column of a record, as Unpack reads it, for a reader that
    // needs a column or two of every row.
    bool UnpackField(const unsigned char *record, size_t column, Value &value) const;
    // The storage-class byte of a column's field, unchecked: a reader's
    // cheap test before it unpacks the field.
    uint8_t ClassByte(const unsigned char *record, size_t column) const {
        return record[offset_[column]];
    }

private:
    std::vector<uint64_t> width_;
    std::vector<uint64_t> offset_;
    std::vector<uint8_t> seen_; // bit per storage class seen in the column
    uint64_t recordSize_ = 0;
};

// A 64-bit digest of a row's values (storage classes and bytes), the same for
// a row read from the database and for its record read back from the cache;
// rows SameValue takes for the same digest the same (every NaN as one).
uint64_t Digest(const std::vector<Value> &row);

} // namespace hostside

#endif // HOSTSIDE_ROW_FORMAT_H
