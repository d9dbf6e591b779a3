// order.cpp - comparing values and sorting the row numbers.
#include "order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A row's sort key: its value, read once.  Text and blob bytes stay in
// the cache, whose chunks never move.
struct Key {
    Value value;
    uint32_t row;
};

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

RowOrder SortRows(ResultRows &rows, size_t column, SortDirection direction, uint32_t count) {
    std::vector<Key> keys;
    keys.reserve(count);
    if (count > 0) {
        rows.Forward(1, count, [&](const ResultRows::Row &row) {
            keys.push_back(Key{row.Binary(column), row.number()});
            return true;
        });
    }
    // NULLs are partitioned off first, so the comparison of the rest never
    // meets one and the direction only flips the sign.
    const auto nulls = std::stable_partition(keys.begin(), keys.end(), [](const Key &key) {
        return key.value.storage != Storage::Null;
    });
    if (direction == SortDirection::Ascending) {
        std::stable_sort(keys.begin(), nulls, [](const Key &a, const Key &b) {
            return CompareValues(a.value, b.value) < 0;
        });
    } else {
        std::stable_sort(keys.begin(), nulls, [](const Key &a, const Key &b) {
            return CompareValues(b.value, a.value) < 0;
        });
    }
    RowOrder order;
    order.column = column;
    order.direction = direction;
    order.rows.reserve(keys.size());
    for (const Key &key : keys) {
        order.rows.push_back(key.row);
    }
    return order;
}

} // namespace browse
