// literals.cpp - numeric, date, time and uuid literals read from text.
#include "literals.h"

#include <cstdlib>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "printed_forms.h"

namespace odbc {
namespace {

// The exponent of "e+20", added to the point; false when malformed.
bool ReadExponent(std::string_view text, long &point) {
    // Reads what follows the "e". The cap of 100000 either way keeps the sum with point small, and
    // an exponent too long for a long fails through read.ec.
    long exponent = 0;
    const char *end = text.data() + text.size();
    const char *at = text.data();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over first.
    if (at != end && *at == '+')
        ++at;
    const auto read = std::from_chars(at, end, exponent);
    if (read.ec != std::errc() || read.ptr != end || exponent > 100000 || exponent < -100000)
        return false;
    // point already counts the digits before the decimal point, so the two add: "1.5e3" has point
    // 1, becomes 4, and 0.15 times 10^4 is 1500.
    point += exponent;
    return true;
}

bool LeapYear(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Takes the date off the front of text and leaves the rest for the caller. Only digit counts are
// checked here; ValidFields checks the ranges. On failure text may already be partly consumed.
bool ReadDate(std::string_view &text, Moment &moment) {
    long month = 0;
    long day = 0;
    if (!ReadDigits(text, 4, 9, moment.year) || !Expect(text, '-') ||
        !ReadDigits(text, 2, 2, month) || !Expect(text, '-') || !ReadDigits(text, 2, 2, day))
        return false;
    moment.month = static_cast<int>(month);
    moment.day = static_cast<int>(day);
    moment.hasDate = true;
    return true;
}

bool ReadTime(std::string_view &text, Moment &moment) {
    long hour = 0;
    long minute = 0;
    long second = 0;
    if (!ReadDigits(text, 2, 2, hour) || !Expect(text, ':') || !ReadDigits(text, 2, 2, minute) ||
        !Expect(text, ':') || !ReadDigits(text, 2, 2, second))
        return false;
    moment.hour = static_cast<int>(hour);
    moment.minute = static_cast<int>(minute);
    moment.second = static_cast<int>(second);
    moment.hasTime = true;
    if (Expect(text, '.')) {
        // The first fractional digit is worth 100000000 ns, so ".25" adds 200000000 and 50000000.
        // After nine digits scale reaches 0 and further digits are cut off, not rounded. The sum
        // is added to nanos, which must start at zero.
        uint32_t scale = 100000000;
        size_t digits = 0;
        for (; digits < text.size() && IsDigit(text[digits]); ++digits) {
            moment.nanos += static_cast<uint32_t>(text[digits] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0)
            return false;
        text.remove_prefix(digits);
    }
    return true;
}

// A zone's offset after a time: +hh, +hh:mm or +hh:mm:ss.  The time is the
// session's local time already; the offset only says which zone that is.
bool SkipZone(std::string_view &text) {
    // No sign means no zone, which is a success with nothing consumed. Otherwise the parts are
    // read for their form and dropped.
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return true;
    text.remove_prefix(1);
    long part = 0;
    if (!ReadDigits(text, 2, 2, part))
        return false;
    while (Expect(text, ':'))
        if (!ReadDigits(text, 2, 2, part))
            return false;
    return true;
}

} // namespace

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares without regard to case, but lowers only text, so word must be given in lower case. The
// cast is needed because tolower is undefined for negative char values.
bool SameWord(std::string_view text, const char *word) {
    const size_t size = std::strlen(word);
    if (text.size() != size)
        return false;
    for (size_t i = 0; i < size; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// A finite result means 0.digits times 10^point, with no zeros at either end of digits: "0.0120"
// gives "12" and point -1, "1200" gives "12" and point 4. Malformed text returns early with kind
// left at its default, so callers must look at kind before the other fields.
Decimal ParseDecimal(std::string_view text) {
    Decimal number;
    text = Trimmed(text);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (SameWord(text, "nan") || SameWord(text, "infinity") || SameWord(text, "inf")) {
        number.kind = SameWord(text, "nan") ? Decimal::Kind::NaN : Decimal::Kind::Infinite;
        return number;
    }
    size_t i = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !sawPoint) {
            sawPoint = true;
            continue;
        }
        if (!IsDigit(c))
            break;
        sawDigit = true;
        // Leading zeros are never stored. Before the decimal point they change nothing; after it
        // each one moves point down.
        if (c == '0' && number.digits.empty()) {
            if (sawPoint)
                --number.point; // a zero after the point, before any other digit
            continue;
        }
        number.digits.push_back(c);
        if (!sawPoint)
            ++number.point;
    }
    if (!sawDigit)
        return number;
    // Whatever stopped the loop must be an exponent that runs to the end; a second point or a
    // stray letter leaves the number malformed.
    if (i < text.size()) {
        if ((text[i] != 'e' && text[i] != 'E') || !ReadExponent(text.substr(i + 1), number.point))
            return number;
    }
    // point counts from the front of digits, so trailing zeros can go without adjusting it.
    while (!number.digits.empty() && number.digits.back() == '0')
        number.digits.pop_back();
    // Zero gets one form, empty digits and point 0, whether written "0.000" or "0e5".
    if (number.digits.empty())
        number.point = 0;
    number.kind = Decimal::Kind::Finite;
    return number;
}

// Cuts toward zero and ignores the sign, which InRange takes separately. "12.5" is digits "125"
// with point 2, giving magnitude 12 and fraction true. The fraction test relies on ParseDecimal
// having stripped trailing zeros.
bool WholePart(const Decimal &number, uint64_t &magnitude, bool &fraction) {
    magnitude = 0;
    fraction = static_cast<long>(number.digits.size()) > number.point;
    // UINT64_MAX has 20 digits and the first stored digit is never zero, so a larger point cannot
    // fit. This also bounds the loop.
    if (number.point > 20)
        return false;
    for (long i = 0; i < number.point; ++i) {
        const auto at = static_cast<size_t>(i);
        // Places past the stored digits are the zeros ParseDecimal dropped.
        const uint64_t digit = at < number.digits.size() ? uint64_t(number.digits[at] - '0') : 0;
        // Tested before multiplying, since unsigned overflow would wrap silently.
        if (magnitude > (UINT64_MAX - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// Takes as many digits as it can up to maxDigits and leaves any others in text. With too few, text
// is untouched, though number has been overwritten. The callers' limit of 9 digits fits even a
// 32-bit long.
bool ReadDigits(std::string_view &text, size_t minDigits, size_t maxDigits, long &number) {
    size_t digits = 0;
    number = 0;
    while (digits < text.size() && digits < maxDigits && IsDigit(text[digits])) {
        number = number * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits < minDigits)
        return false;
    text.remove_prefix(digits);
    return true;
}

// Consumes c only on a match, so it serves for optional characters as well as required ones.
bool Expect(std::string_view &text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

bool ParseMoney(std::string_view printed, double &value) {
    // The last separator is the decimal mark unless exactly three digits follow it and the other
    // separator is absent. So "$1,234" is 1234, "$1,234.56" is 1234.56, and "1.234,567" is
    // 1234.567.
    const size_t last = printed.find_last_of(".,");
    bool fraction = last != std::string_view::npos;
    if (fraction) {
        size_t digits = 0;
        while (last + 1 + digits < printed.size() && IsDigit(printed[last + 1 + digits]))
            ++digits;
        const char other = printed[last] == '.' ? ',' : '.';
        fraction = digits != 3 || printed.find(other) != std::string_view::npos;
    }
    std::string number;
    bool negative = false;
    // Currency signs, spaces and grouping marks are dropped; a minus or an opening parenthesis
    // anywhere makes the amount negative.
    for (size_t i = 0; i < printed.size(); ++i) {
        const char c = printed[i];
        if (IsDigit(c))
            number += c;
        else if (c == '-' || c == '(')
            negative = true;
        else if (fraction && i == last)
            number += '.';
    }
    if (number.find_first_of("0123456789") == std::string::npos)
        return false;
    // from_chars reads '.' whatever the process's locale says.
    std::from_chars(number.data(), number.data() + number.size(), value);
    if (negative)
        value = -value;
    return true;
}

bool ValidFields(const Moment &moment) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (moment.hasDate) {
        // The month is tested first because it indexes kDays. The table allows February 29, and
        // the last test refuses it outside leap years.
        if (moment.month < 1 || moment.month > 12 || moment.day < 1 ||
            moment.day > kDays[moment.month - 1] ||
            (moment.month == 2 && moment.day == 29 && !LeapYear(moment.year)))
            return false;
    }
    if (moment.hasTime) {
        // Hour 24 passes only as exactly 24:00:00; second 60 passes as a leap second.
        const bool midnightEnd =
            moment.hour == 24 && moment.minute == 0 && moment.second == 0 && moment.nanos == 0;
        if ((moment.hour > 23 && !midnightEnd) || moment.minute > 59 || moment.second > 60)
            return false;
    }
    return true;
}

// Malformed is text that does not parse or names no real date or time; Outside is a well-formed
// value the structs cannot hold. moment may be partly filled in either case.
MomentRead ParseMoment(std::string_view text, Moment &moment) {
    text = Trimmed(text);
    if (SameWord(text, "infinity") || SameWord(text, "-infinity"))
        return MomentRead::Outside;
    // A date starts with at least four digits, so a colon in third place means a time alone.
    if (text.size() > 2 && text[2] == ':') {
        if (!ReadTime(text, moment) || !SkipZone(text))
            return MomentRead::Malformed;
    } else {
        if (!ReadDate(text, moment))
            return MomentRead::Malformed;
        // " BC" is ruled out first; otherwise its space would be taken as the one before a time
        // and "BC" would fail in ReadTime.
        if (text != " BC" && (Expect(text, ' ') || Expect(text, 'T'))) {
            if (!ReadTime(text, moment) || !SkipZone(text))
                return MomentRead::Malformed;
        }
        if (text == " BC") {
            moment.beforeChrist = true;
            text = {};
        }
    }
    // Validity comes before range, so "10000-13-01" is Malformed, not Outside.
    if (!text.empty() || !ValidFields(moment))
        return MomentRead::Malformed;
    // The structs hold years 1 to 9999 as ODBC's literals do; a year BC
    // has no place in them.
    if (moment.beforeChrist || (moment.hasDate && (moment.year < 1 || moment.year > 9999)))
        return MomentRead::Outside;
    return MomentRead::Ok;
}

// Sets only the date fields, in the process's local zone; hasDate and the time are left alone.
void Today(Moment &moment) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    moment.year = local.tm_year + 1900;
    moment.month = local.tm_mon + 1;
    moment.day = local.tm_mday;
}

int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts 36 characters, bare or in braces, in either case. bytes may be partly written when it
// fails.
bool ParseGuid(std::string_view text, unsigned char bytes[16]) {
    text = Trimmed(text);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return false;
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            continue;
        }
        // The groups have 8, 4, 4, 4 and 12 digits, all even, so a pair never straddles a hyphen
        // and i + 1 stays inside the text.
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[out++] = static_cast<unsigned char>(high * 16 + low);
        ++i;
    }
    return true;
}

SQLGUID GuidOf(const unsigned char bytes[16]) {
    SQLGUID guid{};
    guid.Data1 =
        static_cast<uint32_t>(hostside::BigEndian(reinterpret_cast<const char *>(bytes), 4));
    guid.Data2 =
        static_cast<uint16_t>(hostside::BigEndian(reinterpret_cast<const char *>(bytes + 4), 2));
    guid.Data3 =
        static_cast<uint16_t>(hostside::BigEndian(reinterpret_cast<const char *>(bytes + 6), 2));
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

std::string Hex(const unsigned char *bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(2 * size, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4U];
        text[2 * i + 1] = kDigits[bytes[i] & 0xFU];
    }
    return text;
}

// Finite numbers go through ExponentText and from_chars, which rounds correctly and ignores the
// locale. A value beyond double's range, such as 1e400, returns false.
bool RealOf(const Decimal &number, double &real) {
    if (number.kind == Decimal::Kind::NaN) {
        real = std::nan("");
        return true;
    }
    if (number.kind == Decimal::Kind::Infinite) {
        real = number.negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    const std::string text = ExponentText(number);
    return std::from_chars(text.data(), text.data() + text.size(), real).ec == std::errc();
}

bool InRange(uint64_t magnitude, bool negative, int64_t lowest, uint64_t highest) {
    if (!negative)
        return magnitude <= highest;
    // Negating INT64_MIN would overflow, so 1 is added before and after: for -128, 127 + 1 = 128.
    // With lowest 0, a negative number passes only if its magnitude is 0.
    const uint64_t below =
        lowest < 0 ? uint64_t(-(lowest + 1)) + 1 : 0; // |lowest|, without overflow
    return magnitude <= below;
}

// Writes the stored form directly: 12.5 becomes "0.125e2", and zero "0.0e0".
std::string ExponentText(const Decimal &number) {
    std::string text = number.negative ? "-0." : "0.";
    text += number.digits.empty() ? "0" : number.digits;
    text += "e" + std::to_string(number.point);
    return text;
}

// Writes without an exponent: digits "12" give "0.012" at point -1 and "1200" at point 4; "125" at
// point 2 gives "12.5". Zero loses its sign. kind is not consulted, so NaN and infinity must be
// handled before calling.
std::string PositionalText(const Decimal &number) {
    if (number.digits.empty())
        return "0";
    std::string text = number.negative ? "-" : "";
    const auto size = static_cast<long>(number.digits.size());
    if (number.point <= 0) {
        text += "0." + std::string(static_cast<size_t>(-number.point), '0') + number.digits;
    } else if (number.point >= size) {
        text += number.digits + std::string(static_cast<size_t>(number.point - size), '0');
    } else {
        const auto point = static_cast<size_t>(number.point);
        text += number.digits.substr(0, point) + "." + number.digits.substr(point);
    }
    return text;
}

// The first three fields are numbers in host byte order, so shifts write them highest byte first,
// as the text form reads: Data1 0x00112233 gives 00 11 22 33. Data4 is already bytes and is
// copied.
void GuidBytes(const SQLGUID &guid, unsigned char bytes[16]) {
    for (size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(guid.Data1 >> (8 * (3 - i)));
    bytes[4] = static_cast<unsigned char>(guid.Data2 >> 8U);
    bytes[5] = static_cast<unsigned char>(guid.Data2 & 0xFFU);
    bytes[6] = static_cast<unsigned char>(guid.Data3 >> 8U);
    bytes[7] = static_cast<unsigned char>(guid.Data3 & 0xFFU);
    std::memcpy(bytes + 8, guid.Data4, 8);
}

} // namespace odbc
