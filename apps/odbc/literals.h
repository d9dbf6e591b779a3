// literals.h - the texts both directions of conversion read: numeric
// literals, dates and times as the sources print them and applications
// write them, and uuids.  Result values are read with them (convert.h) and
// so are character parameters (params.h).
#ifndef ODBC_LITERALS_H
#define ODBC_LITERALS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sql.h>
#include <sqlext.h>

namespace odbc {

bool IsDigit(char c);
// Whether `text` is `word` (lower case) in any case.
bool SameWord(std::string_view text, const char *word);
// `text` without its leading and trailing spaces.
std::string_view Trimmed(std::string_view text);
// Reads minDigits to maxDigits decimal digits from the front of `text`.
bool ReadDigits(std::string_view &text, size_t minDigits, size_t maxDigits, long &number);
// Takes `c` from the front of `text` if it is there.
bool Expect(std::string_view &text, char c);

// A PostgreSQL money value as lc_monetary prints it ($1,234.56, -$1.00,
// 1.234,56 EUR, ($5.00)) as a number.  The decimal separator is the last
// '.' or ',' unless exactly three digits follow it and it is the only kind
// of separator (then it groups thousands, as in a currency without a
// fraction); a '-' or '(' makes it negative.  False without a digit.
bool ParseMoney(std::string_view printed, double &value);

// A number read from a text: its decimal digits without leading or
// trailing zeros and where its point falls among them (value =
// 0.digits * 10^point; zero has no digits), or what else the text is.
struct Decimal {
    enum class Kind : uint8_t { Finite, NaN, Infinite, NotNumber } kind = Kind::NotNumber;
    bool negative = false;
    std::string digits;
    long point = 0;
};

// A numeric literal: [sign] digits [. digits] [e [sign] digits], or NaN,
// Infinity or Inf with a sign, in any case, spaces around it allowed.
Decimal ParseDecimal(std::string_view text);
// The whole part of a finite decimal as an unsigned magnitude, and whether
// a fraction was dropped; false when it passes 64 bits.
bool WholePart(const Decimal &number, uint64_t &magnitude, bool &fraction);
// The double nearest a decimal (NaN and the infinities included); false
// when it is past a double's range.
bool RealOf(const Decimal &number, double &real);
// Whether a magnitude with its sign lies within lowest..highest.
bool InRange(uint64_t magnitude, bool negative, int64_t lowest, uint64_t highest);
// A finite decimal as plain text, -0.15e2 (from_chars reads it).
std::string ExponentText(const Decimal &number);
// A finite decimal in positional notation: -15, 0.025.
std::string PositionalText(const Decimal &number);

// A date and a time of day as PostgreSQL (DateStyle ISO) and SQLite print
// them and ODBC's literals write them: yyyy-mm-dd, hh:mm:ss[.fraction],
// the two with a space or a T between, a zone's offset (+02, -03:30) and
// " BC" after them.
struct Moment {
    bool hasDate = false;
    bool hasTime = false;
    bool beforeChrist = false;
    long year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t nanos = 0;
};

enum class MomentRead : uint8_t {
    Ok,
    Malformed, // not a date or time, or one of its fields out of range
    Outside    // a date the ODBC structs cannot hold: BC, past 9999, infinity
};
MomentRead ParseMoment(std::string_view text, Moment &moment);
// Whether the fields that are there are in range (24:00:00 is).
bool ValidFields(const Moment &moment);
// Sets the moment's date to today's, in local time.
void Today(Moment &moment);

// Two lower-case hex digits a byte, as PostgreSQL prints bytes.
std::string Hex(const unsigned char *bytes, size_t size);

// A uuid's 8-4-4-4-12 hex digits, optionally in braces, into its 16 bytes.
int HexDigit(char c);
bool ParseGuid(std::string_view text, unsigned char bytes[16]);
// SQLGUID's first three fields are numbers in the machine's order, the
// last eight bytes as they stand; and back.
SQLGUID GuidOf(const unsigned char bytes[16]);
void GuidBytes(const SQLGUID &guid, unsigned char bytes[16]);

} // namespace odbc

#endif // ODBC_LITERALS_H
