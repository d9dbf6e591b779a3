// cells.cpp - rendering values for the screen.
#include "cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "display_width.h"
#include "number_text.h"
#include "terminal_text.h"

namespace browse {

namespace {

std::string RealText(double real, ShowKind kind) {
    char out[hostside::kNumberTextSize];
    const size_t size = WriteDatabaseReal(real, kind, out);
    if (size != 0) {
        return std::string(out, size);
    }
    hostside::Value value;
    value.storage = hostside::Storage::Real;
    value.real = real;
    return hostside::ValueText(value);
}

// The bytes of a text the first `cells` + 1 cells can take at most when no
// character is zero-width: four a character.  Zero-width ones make a
// longer prefix necessary, which ShownIn finds by doubling.
size_t PrefixBytes(size_t cells) {
    return 4 * (cells + 2);
}

// A text's cells: the rendering of ever longer prefixes until it is wider
// than the cells or the prefix is the whole text.  Fit of the prefix's
// rendering is Fit of the whole's as soon as the prefix is wider: Fit keeps
// only characters before the first that does not fit.
std::string TextIn(const hostside::Value &value, size_t cells) {
    for (size_t most = PrefixBytes(cells);; most *= 2) {
        const size_t cut = hostside::TextCut(value.bytes, value.size, most);
        const std::string shown = hostside::TerminalText(value.bytes, cut);
        if (cut == value.size || CellsOf(shown) > cells) {
            return Fit(shown, cells);
        }
    }
}

// A blob's cells: x' and two hex digits a byte, so half the cells in bytes.
std::string BlobIn(const hostside::Value &value, size_t cells) {
    hostside::Value prefix = value;
    prefix.size = static_cast<uint32_t>(std::min<size_t>(value.size, cells / 2 + 1));
    std::string shown = hostside::ValueText(prefix);
    if (prefix.size < value.size) {
        shown.pop_back(); // no closing quote: the text goes on past the cells
    }
    return Fit(shown, cells);
}

// SQLite's significant digits (cells.h, number_text.h).
constexpr int kSqliteDigits = 15;
// 10^0 .. 10^22, every one exact in a double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kPowers = sizeof kPowersOfTen / sizeof kPowersOfTen[0];
// How far from a midpoint of the 15-digit grid, in units of the last
// digit, a value must lie for its rounding to be the same in every
// writer: SQLite's printf rounds in its own arithmetic, with an error far
// below this.
constexpr double kMidpointMargin = 0.02;

// floor(log10(magnitude)) or one less, from the binary exponent: the
// exponent times log10(2) as 78913 / 2^18, rounded down.
int DecimalExponentGuess(double magnitude) {
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int scaled = (static_cast<int>((bits >> 52) & 0x7FF) - 1023) * 78913;
    constexpr int kShift = 18;
    return scaled >= 0 ? scaled >> kShift : -((-scaled + (1 << kShift) - 1) >> kShift);
}

// The significant digits of a 15-digit number, its trailing zeros dropped.
int SignificantDigits(uint64_t digits) {
    int significant = kSqliteDigits;
    for (const auto &[power, zeros] :
         {std::pair<uint64_t, int>{100000000, 8}, {10000, 4}, {100, 2}, {10, 1}}) {
        if (digits % power == 0) {
            digits /= power;
            significant -= zeros;
        }
    }
    return significant;
}

// The length of SQLite's fixed form (-4 <= exponent < 15) of a real:
// the value scaled to 15 digits by an exact power of ten and rounded,
// which gives the digits of the correct rounding unless the product lies
// near a midpoint, where its own rounding error (at most 1/16 of a unit:
// the product is below 2^50) is taken back by a fused multiply-add.  0
// where the length needs the writer: a zero, a value outside the fixed
// form's range, one too near a midpoint.
size_t SqliteFixedLength(double real) {
    const double magnitude = std::fabs(real);
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) { // NaN and the infinities too
        return 0;
    }
    int exponent = DecimalExponentGuess(magnitude);
    double product = 0.0;
    double power = 0.0;
    for (int tries = 0;; ++tries) {
        const int scale = kSqliteDigits - 1 - exponent;
        if (tries == 3 || scale < 0 || scale >= kPowers) {
            return 0;
        }
        power = kPowersOfTen[scale];
        product = magnitude * power;
        if (product >= 1e15) {
            ++exponent;
        } else if (product < 1e14) {
            --exponent;
        } else {
            break;
        }
    }
    auto digits = static_cast<uint64_t>(std::llround(product)); // below 2^50: exact
    double rest = product - static_cast<double>(digits);        // exact, in [-0.5, 0.5]
    constexpr double kProductError = 1.0 / 16;
    if (std::fabs(std::fabs(rest) - 0.5) < kProductError + kMidpointMargin) {
        rest += std::fma(magnitude, power, -product); // the exact product's distance
        if (std::fabs(std::fabs(rest) - 0.5) < kMidpointMargin) {
            return 0;
        }
        if (rest < -0.5) { // the product rounded up past a midpoint the value is below
            --digits;
        } else if (rest >= 0.5) {
            ++digits;
        }
    }
    if (digits == 1000000000000000ULL) { // 9.99...95 rounds up a place
        ++exponent;
        digits /= 10;
    }
    if (exponent < -4 || exponent >= kSqliteDigits) {
        return 0;
    }
    const auto significant = static_cast<size_t>(SignificantDigits(digits));
    const size_t sign = real < 0 ? 1 : 0;
    if (exponent >= 0) { // the whole part, the point, at least one decimal
        const auto whole = static_cast<size_t>(exponent) + 1;
        return sign + whole + 1 + (significant > whole + 1 ? significant - whole : 1);
    }
    return sign + 1 + static_cast<size_t>(-exponent) + significant; // 0.00ddd
}

} // namespace

size_t RealCells(double real, ShowKind kind) {
    if (kind == ShowKind::SqliteValue) {
        const size_t length = SqliteFixedLength(real);
        if (length != 0) {
            return length;
        }
    }
    char text[hostside::kNumberTextSize];
    const size_t size = WriteDatabaseReal(real, kind, text);
    return size != 0 ? size : CellsOf(RealText(real, kind));
}

size_t WriteDatabaseReal(double real, ShowKind kind, char *out) {
    switch (kind) {
    case ShowKind::SqliteValue:
        return hostside::WriteSqliteReal(real, out);
    case ShowKind::PgFloat4:
        return hostside::WritePgFloat4(static_cast<float>(real), out);
    case ShowKind::PgFloat8:
        return hostside::WritePgFloat8(real, out);
    case ShowKind::Plain:
    case ShowKind::PgInteger:
    case ShowKind::PgBool:
        break;
    }
    return 0;
}

bool AlignsRight(ShowKind kind) {
    return kind == ShowKind::PgInteger || kind == ShowKind::PgFloat4 || kind == ShowKind::PgFloat8;
}

bool AlignsRight(ShowKind kind, hostside::Storage storage) {
    const bool number = storage == hostside::Storage::Integer || storage == hostside::Storage::Real;
    return number && kind != ShowKind::PgBool;
}

std::string Shown(const hostside::Value &value, ShowKind kind) {
    switch (value.storage) {
    case hostside::Storage::Integer:
        if (kind == ShowKind::PgBool) {
            return hostside::PgBoolText(value.integer != 0);
        }
        return hostside::IntegerText(value.integer);
    case hostside::Storage::Real:
        return RealText(value.real, kind);
    case hostside::Storage::Null:
    case hostside::Storage::Text:
    case hostside::Storage::Blob:
        break;
    }
    return hostside::ValueText(value);
}

std::string Shown(const hostside::Value &value) {
    return Shown(value, ShowKind::Plain);
}

std::string ShownIn(const hostside::Value &value, ShowKind kind, size_t cells) {
    switch (value.storage) {
    case hostside::Storage::Text:
        return TextIn(value, cells);
    case hostside::Storage::Blob:
        return BlobIn(value, cells);
    case hostside::Storage::Null:
    case hostside::Storage::Integer:
    case hostside::Storage::Real:
        break;
    }
    return Fit(Shown(value, kind), cells);
}

size_t CellsOf(const std::string &text) {
    size_t cells = 0;
    for (size_t at = 0; at < text.size();) {
        int width = 0;
        at += NextCharacter(text.data() + at, text.size() - at, width);
        cells += static_cast<size_t>(width);
    }
    return cells;
}

std::string Fit(const std::string &text, size_t cells) {
    if (cells == 0) {
        return std::string();
    }
    size_t used = 0;
    size_t end = 0;  // the bytes of the characters that fit in cells - 1
    size_t kept = 0; // their cells
    for (size_t at = 0; at < text.size();) {
        int width = 0;
        at += NextCharacter(text.data() + at, text.size() - at, width);
        used += static_cast<size_t>(width);
        if (used > cells) {
            return text.substr(0, end) + std::string(cells - 1 - kept, ' ') + kCutMark;
        }
        if (used <= cells - 1) {
            end = at;
            kept = used;
        }
    }
    return text; // it fits whole
}

} // namespace browse
