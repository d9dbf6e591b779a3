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

// A row's sort key in 16 bytes: the compared value's number (an integer's,
// a real's bits, a date's or a time's) or its bytes' address (in the cache,
// whose chunks never move, or in the sort's copies of long values,
// KeptValues), its size and its row.  Its storage class and form are a
// byte a row beside the keys (KindOf), so that the keys stay small.
struct Key {
    uint64_t payload;
    uint32_t size;
    uint32_t row;
};

bool HeldAsNumber(const Value &value) {
    return value.storage == Storage::Integer || value.storage == Storage::Real ||
           hostside::NumberForm(value.form);
}

uint8_t KindOf(const Value &value) {
    return static_cast<uint8_t>(static_cast<unsigned>(value.storage) |
                                (static_cast<unsigned>(value.form) << 4));
}

Key KeyOf(const Value &value, uint32_t row) {
    Key key{0, value.size, row};
    if (value.storage == Storage::Real) {
        std::memcpy(&key.payload, &value.real, sizeof key.payload);
    } else if (HeldAsNumber(value)) {
        key.payload = static_cast<uint64_t>(value.integer);
    } else {
        key.payload = reinterpret_cast<uintptr_t>(value.bytes);
    }
    return key;
}

Value ValueOf(const Key &key, uint8_t kind) {
    Value value;
    value.storage = static_cast<Storage>(kind & 0xF);
    value.form = static_cast<hostside::Form>(kind >> 4);
    value.size = key.size;
    if (value.storage == Storage::Real) {
        std::memcpy(&value.real, &key.payload, sizeof value.real);
    } else if (HeldAsNumber(value)) {
        value.integer = static_cast<int64_t>(key.payload);
    } else {
        value.bytes = reinterpret_cast<const unsigned char *>(static_cast<uintptr_t>(key.payload));
    }
    return value;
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
    // The keys, their kinds, and the order's rows.
    hostside::HeldBytes work(budget);
    work.Hold(uint64_t{count} * (sizeof(Key) + 1 + 2 * sizeof(uint32_t)),
              "the sort of " + hostside::Thousands(count) + " rows");
    KeptValues kept(budget, "the sort's copies of long values");
    std::vector<Key> keys;
    std::vector<uint8_t> kinds(count); // by row - 1
    std::vector<uint32_t> nulls;
    keys.reserve(count);
    // NULLs go aside first, so the comparison of the rest never meets one
    // and the direction only flips the sign.
    if (count > 0) {
        rows.Forward(1, count, [&](const ResultRows::Row &row) {
            const Value value = kept.Keep(row.Binary(column), row.binaryLent(column));
            if (value.storage == Storage::Null) {
                nulls.push_back(row.number());
            } else {
                kinds[row.number() - 1] = KindOf(value);
                keys.push_back(KeyOf(value, row.number()));
            }
            return true;
        });
    }
    // Equal values keep the stored order (the row numbers break the tie),
    // so the sort is stable without a stable sort's buffer.
    const int sign = direction == SortDirection::Ascending ? 1 : -1;
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        const int compared =
            sign * CompareValues(ValueOf(a, kinds[a.row - 1]), ValueOf(b, kinds[b.row - 1]));
        return compared != 0 ? compared < 0 : a.row < b.row;
    });
    RowOrder order;
    order.column = column;
    order.direction = direction;
    order.rows.reserve(count);
    for (const Key &key : keys) {
        order.rows.push_back(key.row);
    }
    order.rows.insert(order.rows.end(), nulls.begin(), nulls.end());
    return order;
}

} // namespace browse
