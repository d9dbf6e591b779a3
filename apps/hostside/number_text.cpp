// number_text.cpp - SQLite's and PostgreSQL's texts of numbers.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <sqlite3.h>

namespace hostside {

namespace {

// A number's digits in scientific form, as to_chars gives them: the
// shortest that read back ("-1.5e-07", "1e+20"), or `precision` digits
// after the first, correctly rounded, trailing zeros dropped.
struct Scientific {
    bool negative = false;
    char digits[24] = {}; // the significant digits, no point, no trailing zero
    size_t count = 0;
    int exponent = 0; // of the first digit
};

template <typename Real> Scientific DigitsOf(Real value, int precision = -1) {
    char text[kNumberTextSize];
    const auto end =
        precision < 0
            ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr
            : std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                            precision)
                  .ptr;
    Scientific out;
    const char *at = text;
    if (*at == '-') {
        out.negative = true;
        ++at;
    }
    for (; at < end && *at != 'e'; ++at) {
        if (*at != '.') {
            out.digits[out.count++] = *at;
        }
    }
    while (out.count > 1 && out.digits[out.count - 1] == '0') {
        --out.count;
    }
    std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, out.exponent);
    return out;
}

// Whether digits * 10^k, k >= 0, is odd * 2^power exactly: strip the
// digits' factors of two, then their odd part times 5^k must be `odd`.
bool IsDyadic(const Scientific &n, uint64_t odd, int power) {
    const int k = n.exponent - static_cast<int>(n.count) + 1;
    if (k < 0) {
        return false; // not a whole number, and every bound tested here is
    }
    uint64_t digits = 0;
    for (size_t i = 0; i < n.count; ++i) {
        digits = digits * 10 + static_cast<uint64_t>(n.digits[i] - '0');
    }
    int twos = 0;
    for (; digits != 0 && digits % 2 == 0; digits /= 2) {
        ++twos;
    }
    if (twos + k != power) {
        return false;
    }
    for (int i = 0; i < k; ++i) {
        if (digits > odd / 5) {
            return false;
        }
        digits *= 5;
    }
    return digits == odd;
}

// Whether the digits are exactly halfway to a neighbour of `value`.  The
// shortest digits that read back may be such a bound when the neighbours
// are 2 or more apart (a whole number of more bits than the type holds);
// the server's shortest-digits search takes the bounds as outside.
template <typename Real> bool OnBound(Real value, const Scientific &n) {
    constexpr int kBits = std::numeric_limits<Real>::digits;
    int exponent = 0;
    const Real fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, kBits));
    const int power = exponent - kBits; // value = mantissa * 2^power
    if (power < 1) {
        return false;
    }
    const bool lowerIsCloser = mantissa == uint64_t{1} << (kBits - 1);
    return IsDyadic(n, 2 * mantissa + 1, power - 1) ||
           (lowerIsCloser ? IsDyadic(n, 4 * mantissa - 1, power - 2)
                          : IsDyadic(n, 2 * mantissa - 1, power - 1));
}

// The fewest digits strictly inside the value's rounding interval, the
// closest of them: as float8out and float4out choose them.
template <typename Real> Scientific PgDigits(Real value) {
    Scientific n = DigitsOf(value);
    for (int precision = static_cast<int>(n.count); OnBound(value, n); ++precision) {
        n = DigitsOf(value, precision);
    }
    return n;
}

size_t Put(char *out, size_t at, const char *text, size_t size) {
    std::memcpy(out + at, text, size);
    return at + size;
}

// d[.ddd]e+XX: the exponent signed and of at least two digits.
size_t WriteExponentForm(const Scientific &n, char *out) {
    size_t at = n.negative ? Put(out, 0, "-", 1) : 0;
    out[at++] = n.digits[0];
    if (n.count > 1) {
        out[at++] = '.';
        at = Put(out, at, n.digits + 1, n.count - 1);
    }
    out[at++] = 'e';
    out[at++] = n.exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(n.exponent);
    if (magnitude < 10) {
        out[at++] = '0';
    }
    at = static_cast<size_t>(std::to_chars(out + at, out + kNumberTextSize, magnitude).ptr - out);
    out[at] = '\0';
    return at;
}

// The digits placed around the point, with zeros before or after them.
size_t WriteFixedForm(const Scientific &n, char *out) {
    size_t at = n.negative ? Put(out, 0, "-", 1) : 0;
    if (n.exponent < 0) {
        at = Put(out, at, "0.", 2);
        for (int zero = -1; zero > n.exponent; --zero) {
            out[at++] = '0';
        }
        at = Put(out, at, n.digits, n.count);
    } else {
        const auto whole = static_cast<size_t>(n.exponent) + 1;
        for (size_t i = 0; i < whole; ++i) {
            out[at++] = i < n.count ? n.digits[i] : '0';
        }
        if (n.count > whole) {
            out[at++] = '.';
            at = Put(out, at, n.digits + whole, n.count - whole);
        }
    }
    out[at] = '\0';
    return at;
}

size_t WriteWord(const char *word, char *out) {
    const size_t size = std::strlen(word);
    std::memcpy(out, word, size + 1);
    return size;
}

// float8out and float4out: `precision` is DBL_DIG or FLT_DIG, the exponent
// from which the server writes the exponent form.
template <typename Real> size_t WritePg(Real value, int precision, char *out) {
    if (std::isnan(value)) {
        return WriteWord("NaN", out);
    }
    if (std::isinf(value)) {
        return WriteWord(value < 0 ? "-Infinity" : "Infinity", out);
    }
    const Scientific n = PgDigits(value);
    return n.exponent < -4 || n.exponent >= precision ? WriteExponentForm(n, out)
                                                      : WriteFixedForm(n, out);
}

} // namespace

size_t WriteInteger(int64_t value, char *out) {
    const auto end = std::to_chars(out, out + kNumberTextSize - 1, value).ptr;
    *end = '\0';
    return static_cast<size_t>(end - out);
}

// A normal value (not zero, not subnormal) whose shortest digits that read
// back number 15 or fewer is written from those digits; any other through
// SQLite's printf.  The two agree there: the shortest digits S lie within
// half a unit in the last place of the value, at most 1.2e-16 of it for a
// normal value's 53 bits (a subnormal has fewer, and is printed), and the 15-digit grid's
// points are at least 1e-15 of it apart, so S is the grid point nearest
// the value and every correct rounding to 15 digits gives S, trailing zeros
// dropped.  The value is also at least 3.8e-16 of itself from the grid's
// midpoints, far more than the error of SQLite's own digit arithmetic, so
// its rounding lands on S too.  The test sets both against each other.
size_t WriteSqliteReal(double value, char *out) {
    constexpr size_t kExactDigits = 15;
    if (std::isnormal(value)) {
        Scientific n = DigitsOf(value);
        if (n.count <= kExactDigits) {
            if (n.exponent < -4 || n.exponent >= static_cast<int>(kExactDigits)) {
                if (n.count == 1) { // one digit after the point, as in 1.0e+15
                    n.digits[n.count++] = '0';
                }
                return WriteExponentForm(n, out);
            }
            size_t at = WriteFixedForm(n, out);
            if (std::memchr(out, '.', at) == nullptr) {
                at = Put(out, at, ".0", 3) - 1; // with the NUL
            }
            return at;
        }
    }
    sqlite3_snprintf(static_cast<int>(kNumberTextSize), out, "%!.15g", value);
    return std::strlen(out);
}

size_t WritePgFloat8(double value, char *out) {
    return WritePg(value, 15, out);
}

size_t WritePgFloat4(float value, char *out) {
    return WritePg(value, 6, out);
}

std::string IntegerText(int64_t value) {
    char out[kNumberTextSize];
    return std::string(out, WriteInteger(value, out));
}

std::string SqliteRealText(double value) {
    char out[kNumberTextSize];
    return std::string(out, WriteSqliteReal(value, out));
}

std::string PgFloat8Text(double value) {
    char out[kNumberTextSize];
    return std::string(out, WritePgFloat8(value, out));
}

std::string PgFloat4Text(float value) {
    char out[kNumberTextSize];
    return std::string(out, WritePgFloat4(value, out));
}

} // namespace hostside
