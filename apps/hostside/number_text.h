// number_text.h - numbers in the text each database writes for them, so
// that a value shown or saved reads as the database's own client shows it.
//
// SQLite (CAST(x AS TEXT), printf('%!.15g')): a real in 15 significant
// digits, trailing zeros dropped but one digit kept after the point
// (100.0, 0.1, 1.0e+15), the exponent form when the exponent is below -4
// or at least 15, the exponent signed and of at least two digits
// (1.25e+20, 1.0e-05), infinities as Inf and -Inf, both zeros as 0.0.  A
// value of 15 or fewer shortest digits that read back is written from those
// digits, which every rounding to 15 digits gives (number_text.cpp says
// why); any other takes the linked SQLite's own printf, whose rounding of
// the 15th digit is its own (long double arithmetic in some releases, not
// the exact decimal value).
//
// PostgreSQL (float8out and float4out, extra_float_digits 1, the default
// since release 12): the fewest digits that read back as the same value at
// the column's own precision (real 0.1 is 0.1, not 0.10000000149011612),
// the exponent form when the exponent is below -4 or at least 15 for
// double precision and at least 6 for real (1e+15, 1.234567e+06,
// 1.5e-07), the exponent signed and of at least two digits, NaN,
// Infinity, -Infinity, and -0 for negative zero.  Booleans as t and f.
#ifndef HOSTSIDE_NUMBER_TEXT_H
#define HOSTSIDE_NUMBER_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostside {

// Room enough for any text below, with its terminating NUL.
constexpr size_t kNumberTextSize = 32;

// Each writes the text into `out` (kNumberTextSize bytes), NUL-terminated,
// and returns its length.
size_t WriteInteger(int64_t value, char *out);
size_t WriteSqliteReal(double value, char *out);
size_t WritePgFloat8(double value, char *out);
size_t WritePgFloat4(float value, char *out);

std::string IntegerText(int64_t value);
std::string SqliteRealText(double value);
std::string PgFloat8Text(double value);
std::string PgFloat4Text(float value);
inline const char *PgBoolText(bool value) {
    return value ? "t" : "f";
}

} // namespace hostside

#endif // HOSTSIDE_NUMBER_TEXT_H
