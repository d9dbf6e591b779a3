// order.cpp - comparing values and sorting the row numbers.
#include "order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "format.h"
#include "kept_values.h"

#include "printed_forms.h"

namespace browse {

namespace {

using hostside::Storage;
using hostside::Value;

// The class rank of the fixed order across storage classes.
int Rank(Storage storage) {
    switch (storage) {
    case Storage::Integer:
    case Storage::Real:
        return 0;
    case Storage::Text:
        return 1;
    case Storage::Blob:
        return 2;
    case Storage::Null:
        break;
    }
    return 3;
}

template <typename T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// An integer against a real, exactly: no rounding of either to the other.
int CompareMixed(int64_t integer, double real) {
    if (std::isnan(real)) {
        return -1; // NaN is above every number
    }
    constexpr double kTwo63 = 9223372036854775808.0;
    if (real >= kTwo63) {
        return -1;
    }
    if (real < -kTwo63) {
        return 1;
    }
    const double whole = std::trunc(real); // in [-2^63, 2^63): exact as an int64
    const auto wholeInteger = static_cast<int64_t>(whole);
    if (integer != wholeInteger) {
        return Sign(integer, wholeInteger);
    }
    return Sign(0.0, real - whole); // the real's fraction decides
}

int CompareReals(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return Sign(std::isnan(a) ? 1 : 0, std::isnan(b) ? 1 : 0);
    }
    return Sign(a, b);
}

int CompareNumbers(const Value &a, const Value &b) {
    const bool realA = a.storage == Storage::Real;
    const bool realB = b.storage == Storage::Real;
    if (!realA && !realB) {
        return Sign(a.integer, b.integer);
    }
    if (realA && realB) {
        return CompareReals(a.real, b.real);
    }
    return realA ? -CompareMixed(b.integer, a.real) : CompareMixed(a.integer, b.real);
}

int CompareBytes(const Value &a, const Value &b) {
    const uint32_t common = std::min(a.size, b.size);
    const int bytes = common == 0 ? 0 : std::memcmp(a.bytes, b.bytes, common);
    return bytes != 0 ? (bytes < 0 ? -1 : 1) : Sign(a.size, b.size);
}

// Two values of one printed kind by what they stand for, as the server
// orders them: a date, a time or a timestamp by its number (BC and years
// past 9999 included, the infinities at the ends), a numeric by its value
// (NaN last), a uuid by its bytes.
int CompareForms(const Value &a, const Value &b) {
    if (a.form != b.form) {
        return Sign(static_cast<int>(a.form), static_cast<int>(b.form));
    }
    if (hostside::NumberForm(a.form)) {
        return Sign(a.integer, b.integer);
    }
    if (a.form == hostside::Form::Numeric) {
        return hostside::CompareNumeric(reinterpret_cast<const char *>(a.bytes),
                                        reinterpret_cast<const char *>(b.bytes));
    }
    return CompareBytes(a, b);
}

// Where each row's record lies: the first record of every chunk that holds
// rows 1..count, so that a compare finds a row's record with one division
// rather than through the reader.  Chunks never move, so the addresses
// stay right for as long as the cache.
class RecordIndex {
public:
    RecordIndex(ResultRows &rows, uint32_t count) : rowSize_(rows.rowSize()) {
        for (uint64_t n = 1; n <= count;) {
            uint32_t run = 0;
            starts_.push_back(rows.Records(static_cast<uint32_t>(n), run));
            // Every chunk but the last holds the first one's rows: its run.
            perChunk_ = perChunk_ == 0 ? run : perChunk_;
            n += run;
        }
    }
    size_t bytes() const {
        return starts_.capacity() * sizeof(starts_[0]);
    }
    const unsigned char *operator()(uint32_t row) const {
        const uint32_t at = row - 1;
        return starts_[at / perChunk_] + static_cast<size_t>(at % perChunk_) * rowSize_;
    }

private:
    std::vector<const unsigned char *> starts_;
    uint32_t perChunk_ = 0;
    size_t rowSize_;
};

// The sort's copy of a long value's bytes, by its row; the rows ascend.
struct LongCopy {
    uint32_t row;
    const unsigned char *bytes;
};

// What the sort learns of the column in its pass over the rows: whether
// every value but the NULLs is of one kind (storage class and form), and
// whether any went out of line.  One kind held as a number, or held inline
// as bytes, is compared straight from the records.
struct ColumnSeen {
    bool any = false;
    bool oneKind = true;
    bool anyLong = false;
    Storage storage = Storage::Null;
    hostside::Form form = hostside::Form::None;

    void Note(const Value &value, bool isLong) {
        if (!any) {
            storage = value.storage;
            form = value.form;
            any = true;
        }
        oneKind = oneKind && value.storage == storage && value.form == form;
        anyLong = anyLong || isLong;
    }
    bool Integers() const {
        return oneKind && (storage == Storage::Integer || hostside::NumberForm(form));
    }
    bool Reals() const {
        return oneKind && storage == Storage::Real;
    }
    // Numerics, all inline: compared from their slots' digits.
    bool InlineNumerics() const {
        return oneKind && !anyLong && form == hostside::Form::Numeric;
    }
    // Texts, blobs or uuids: their bytes order by memcmp.
    bool Bytes() const {
        return oneKind && (form == hostside::Form::None || form == hostside::Form::Uuid) &&
               (storage == Storage::Text || storage == Storage::Blob);
    }
    // The same, all inline: compared straight from their slots.
    bool InlineBytes() const {
        return Bytes() && !anyLong;
    }
};

// The byte of a column's field where its slot starts, in every record: the
// fields lie in column order, each a tag byte and its slot.
size_t SlotOffset(const hostside::SlotLayout &layout, size_t column) {
    size_t offset = 0;
    for (size_t c = 0; c < column; ++c) {
        offset += layout.fieldBytes(c);
    }
    return offset + 1;
}

// The sorted column's value of a row, read from its record in place, a
// long value's bytes from the sort's copy.
class InPlace {
public:
    InPlace(const hostside::SlotLayout &layout, size_t column, const RecordIndex &records,
            const std::vector<LongCopy> &longs)
        : layout_(layout), column_(column), records_(records), longs_(longs) {}

    Value operator()(uint32_t row) const {
        const hostside::FieldView field = layout_.Field(records_(row), column_);
        Value value = field.AsValue();
        if (!field.inlineWhole()) {
            value.bytes = LongBytes(row);
        }
        return value;
    }

private:
    const unsigned char *LongBytes(uint32_t row) const {
        const auto at = std::lower_bound(
            longs_.begin(), longs_.end(), row,
            [](const LongCopy &copy, uint32_t wanted) { return copy.row < wanted; });
        return at->bytes; // every long value of the rows sorted was copied
    }

    const hostside::SlotLayout &layout_;
    size_t column_;
    const RecordIndex &records_;
    const std::vector<LongCopy> &longs_;
};

// Sorts the rows of [first, last) by `compare` (below zero: a before b
// ascending), flipped by `sign`; equal values keep their rows' order, the
// row numbers breaking the tie, so the sort is stable without a stable
// sort's buffer.
template <typename Compare>
void SortBy(std::vector<uint32_t>::iterator first, std::vector<uint32_t>::iterator last, int sign,
            Compare compare) {
    std::sort(first, last, [sign, &compare](uint32_t a, uint32_t b) {
        const int compared = sign * compare(a, b);
        return compared != 0 ? compared < 0 : a < b;
    });
}

// What the sort holds, and the name a refusal gives it.
struct Claim {
    hostside::HeldBytes &held;
    const std::string &what;
};

// A numeric's key beside its row: most compares are decided by the keys,
// side by side in memory, and only equal keys read the digits.
struct KeyedRow {
    uint64_t key;
    uint32_t row;
};

// Numerics held inline, whose digits at `digits` in each record take a
// walk of their own to compare: sorted by a key a row (NumericOrderKey),
// claimed while it sorts, with the digits compared where keys are equal.
void SortNumerics(const RecordIndex &records, size_t digits, std::vector<uint32_t>::iterator first,
                  std::vector<uint32_t>::iterator last, int sign, Claim &work) {
    const auto numeric = [&records, digits](uint32_t row) {
        return reinterpret_cast<const char *>(records(row) + digits);
    };
    const auto count = static_cast<size_t>(last - first);
    work.held.Grow(count * sizeof(KeyedRow), work.what);
    std::vector<KeyedRow> keyed;
    keyed.reserve(count);
    for (auto at = first; at != last; ++at) {
        keyed.push_back({hostside::NumericOrderKey(numeric(*at)), *at});
    }
    std::sort(keyed.begin(), keyed.end(), [sign, &numeric](const KeyedRow &a, const KeyedRow &b) {
        const int compared =
            sign * (a.key != b.key ? Sign(a.key, b.key)
                                   : hostside::CompareNumeric(numeric(a.row), numeric(b.row)));
        return compared != 0 ? compared < 0 : a.row < b.row;
    });
    for (const KeyedRow &k : keyed) {
        *first++ = k.row;
    }
}

// Two byte values by the heads their records hold (a head is always the
// value's first bytes): decided when the heads differ, or when one whole
// value is the other's prefix; kUndecided when only the rest can tell.
constexpr int kUndecided = 2;

int CompareHeads(const hostside::FieldView &x, const hostside::FieldView &y) {
    const uint32_t common = std::min(x.headBytes, y.headBytes);
    const int bytes = common == 0 ? 0 : std::memcmp(x.head, y.head, common);
    if (bytes != 0) {
        return bytes < 0 ? -1 : 1;
    }
    const bool xIsPrefix = x.inlineWhole() && x.length == common;
    const bool yIsPrefix = y.inlineWhole() && y.length == common;
    return xIsPrefix || yIsPrefix ? Sign(x.length, y.length) : kUndecided;
}

uint64_t Load64(const unsigned char *at) {
    uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Sorts the non-NULL rows by the column, the way its kinds allow: one kind
// of number or of inline bytes straight from the slots, inline numerics by
// a key a row, bytes with some out of line by their heads first; anything
// else (mixed classes, long numerics) as values built from the records.
void SortColumn(const ResultRows &rows, size_t column, const ColumnSeen &seen,
                const RecordIndex &records, const std::vector<LongCopy> &longs,
                std::vector<uint32_t>::iterator first, std::vector<uint32_t>::iterator last,
                int sign, Claim &work) {
    const size_t slot = SlotOffset(rows.layout(), column);
    if (seen.Integers()) {
        SortBy(first, last, sign, [&](uint32_t a, uint32_t b) {
            return Sign(static_cast<int64_t>(Load64(records(a) + slot)),
                        static_cast<int64_t>(Load64(records(b) + slot)));
        });
    } else if (seen.Reals()) {
        SortBy(first, last, sign, [&](uint32_t a, uint32_t b) {
            double x = 0.0;
            double y = 0.0;
            std::memcpy(&x, records(a) + slot, sizeof x);
            std::memcpy(&y, records(b) + slot, sizeof y);
            return CompareReals(x, y);
        });
    } else if (seen.InlineBytes()) {
        SortBy(first, last, sign, [&](uint32_t a, uint32_t b) {
            const unsigned char *x = records(a) + slot;
            const unsigned char *y = records(b) + slot;
            uint32_t sizeX = 0;
            uint32_t sizeY = 0;
            std::memcpy(&sizeX, x, sizeof sizeX);
            std::memcpy(&sizeY, y, sizeof sizeY);
            const int bytes = std::memcmp(x + hostside::kLengthBytes, y + hostside::kLengthBytes,
                                          std::min(sizeX, sizeY));
            return bytes != 0 ? (bytes < 0 ? -1 : 1) : Sign(sizeX, sizeY);
        });
    } else if (seen.InlineNumerics()) {
        SortNumerics(records, slot + hostside::kLengthBytes, first, last, sign, work);
    } else if (seen.Bytes()) {
        // Some values went out of line: their heads decide nearly every
        // compare, and only equal heads read the sort's copies.
        const hostside::SlotLayout &layout = rows.layout();
        const InPlace value(layout, column, records, longs);
        SortBy(first, last, sign, [&](uint32_t a, uint32_t b) {
            const int heads =
                CompareHeads(layout.Field(records(a), column), layout.Field(records(b), column));
            return heads != kUndecided ? heads : CompareValues(value(a), value(b));
        });
    } else {
        const InPlace value(rows.layout(), column, records, longs);
        SortBy(first, last, sign,
               [&value](uint32_t a, uint32_t b) { return CompareValues(value(a), value(b)); });
    }
}
} // namespace

int CompareValues(const Value &a, const Value &b) {
    const int rankA = Rank(a.storage);
    const int rankB = Rank(b.storage);
    if (rankA != rankB) {
        return rankA < rankB ? -1 : 1;
    }
    switch (rankA) {
    case 0:
        return CompareNumbers(a, b);
    case 1:
        if (a.form != hostside::Form::None && b.form != hostside::Form::None) {
            return CompareForms(a, b);
        }
        return CompareBytes(a, b);
    case 2:
        return CompareBytes(a, b);
    default:
        return 0;
    }
}

uint32_t RowOrder::PositionOf(uint32_t row) const {
    const auto at = std::find(rows.begin(), rows.end(), row);
    return at != rows.end() ? static_cast<uint32_t>(at - rows.begin()) + 1 : row;
}

RowOrder SortRows(ResultRows &rows, size_t column, SortDirection direction, uint32_t count,
                  hostside::MemoryBudget *budget) {
    RowOrder order;
    order.column = column;
    order.direction = direction;
    if (count == 0) {
        return order;
    }
    const std::string what = "the sort of " + hostside::Thousands(count) + " rows";
    // The order's rows, a record's address for each chunk, and the copies
    // of the long values with their rows: nothing else a row.
    hostside::HeldBytes work(budget);
    work.Hold(uint64_t{count} * sizeof(uint32_t), what);
    KeptValues kept(budget, "the sort's copies of long values");
    std::vector<LongCopy> longs;
    order.rows.resize(count);
    const RecordIndex records(rows, count);
    work.Grow(records.bytes(), what);
    // The rows with a value fill the order from its start, the NULLs from
    // its end, so that the comparison never meets a NULL and the direction
    // only flips its sign.
    auto values = order.rows.begin();
    auto nulls = order.rows.end();
    ColumnSeen seen;
    rows.Forward(1, count, [&](const ResultRows::Row &row) {
        const bool isLong = row.binaryLent(column);
        const Value value = row.Binary(column); // checks the field's tag
        if (value.storage == Storage::Null) {
            *--nulls = row.number();
            return true;
        }
        seen.Note(value, isLong);
        *values++ = row.number();
        if (isLong) {
            if (longs.size() == longs.capacity()) {
                const size_t capacity = std::max<size_t>(16, 2 * longs.capacity());
                work.Grow((capacity - longs.capacity()) * sizeof(LongCopy), what);
                longs.reserve(capacity);
            }
            longs.push_back({row.number(), kept.Keep(value, true).bytes});
        }
        return true;
    });
    Claim claim{work, what};
    SortColumn(rows, column, seen, records, longs, order.rows.begin(), values,
               direction == SortDirection::Ascending ? 1 : -1, claim);
    std::reverse(values, order.rows.end()); // the NULLs in stored order
    return order;
}

} // namespace browse
