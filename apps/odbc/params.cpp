// params.cpp - bound parameters into the values a statement sends, by the
// ODBC reference's tables of conversions from C to SQL data types.
#include "params.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "literals.h"
#include "sqlstate.h"
#include "types.h"

namespace odbc {
namespace {

using namespace sqlstate;

// The C value, read by its C type.
struct CValue {
    // Starts as Text and may change on the way: NumberFromText turns a Text into a Number and
    // MomentFrom turns it into a Moment, in place. A converter that treats character parameters
    // differently must note the kind before calling them.
    enum class Kind : uint8_t { Text, Bytes, Number, Moment, Guid, Interval } kind = Kind::Text;
    std::string bytes;        // Text (UTF-8), Bytes
    Decimal number;           // Number: exact, whatever its C type
    bool approximate = false; // Number from SQL_C_FLOAT or SQL_C_DOUBLE
    double real = 0.0;        // the approximate number itself
    // Filled by SetMoment from a struct, or by MomentFrom from a character parameter's literal.
    Moment moment;
    SQLGUID guid{};
    SQL_INTERVAL_STRUCT interval{};
    SQLSMALLINT cType = 0;
};

// The result of one converter. An empty state means success; with any other state the value is not
// to be used. The converters leave the value's pgType alone, and ReadParameter fills it in.
struct Outcome {
    const char *state = "";
    SendValue value;
};

Outcome Refused(const char *state) {
    Outcome out;
    out.state = state;
    return out;
}

// The PostgreSQL type a parameter of `sqlType` is sent as: texts as
// unknown, so that the server takes them as whatever type stands where
// the parameter does, as it does a quoted literal.
uint32_t PgTypeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_BIT:
        return pgoid::kBool;
    // PostgreSQL has no one-byte integer, so TINYINT travels as int2; IntegerBounds still holds it
    // to -128..127.
    case SQL_TINYINT:
    case SQL_SMALLINT:
        return pgoid::kInt2;
    case SQL_INTEGER:
        return pgoid::kInt4;
    case SQL_BIGINT:
        return pgoid::kInt8;
    case SQL_REAL:
        return pgoid::kFloat4;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return pgoid::kFloat8;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return pgoid::kNumeric;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return pgoid::kBytea;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return pgoid::kDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return pgoid::kTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return pgoid::kTimestamp;
    case SQL_GUID:
        return pgoid::kUuid;
    default:
        // Interval types have many codes and are recognised by their class. For what remains,
        // character types among them, 0 leaves the type for the server to settle.
        return ClassOf(sqlType) == TypeClass::Interval ? pgoid::kInterval : 0;
    }
}

// The byte length of a character or binary parameter: its length/indicator,
// or up to its NUL (SQL_NTS, or no indicator); -1 for a bad length.
long long ByteLength(const BoundParameter &parameter, bool wide) {
    const SQLLEN given =
        parameter.lengthOrIndicator != nullptr ? *parameter.lengthOrIndicator : SQL_NTS;
    // A wide text is counted in bytes but made of two-byte units, so an odd length such as 5
    // cannot be right and is refused.
    if (given >= 0)
        return wide && given % 2 != 0 ? -1 : given;
    // ReadParameter has already dealt with SQL_NULL_DATA and the data-at-execution codes, so any
    // negative number that arrives here, other than SQL_NTS, is a bad length.
    if (given != SQL_NTS)
        return -1;
    if (!wide)
        return static_cast<long long>(std::strlen(static_cast<const char *>(parameter.value)));
    const auto *units = static_cast<const unsigned char *>(parameter.value);
    long long bytes = 0;
    SQLWCHAR unit = 0;
    for (;; bytes += 2) {
        // Copied rather than dereferenced because the application's buffer may not be aligned for
        // SQLWCHAR. The result counts bytes without the terminator: two units give 4.
        std::memcpy(&unit, units + bytes, sizeof unit);
        if (unit == 0)
            return bytes;
    }
}

// Writes one code point in 1 to 4 bytes, the lead byte marking the length and each later byte
// carrying six bits: U+00E9 becomes C3 A9. Surrogates would be encoded as they are, so Utf8Of
// replaces them before calling.
void AppendUtf8(uint32_t point, std::string &out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6U)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3FU)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12U)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3FU)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18U)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3FU)));
    }
}

// UTF-16 into UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf8Of(const unsigned char *bytes, size_t units) {
    std::string out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        SQLWCHAR unit = 0;
        std::memcpy(&unit, bytes + 2 * i, sizeof unit);
        uint32_t point = unit;
        // A high surrogate counts as half of a pair just when a low one follows. Otherwise the
        // next unit is not consumed and gets its own turn in the loop.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            SQLWCHAR low = 0;
            std::memcpy(&low, bytes + 2 * (i + 1), sizeof low);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                point = 0x10000 + ((uint32_t(unit) - 0xD800) << 10U) + (uint32_t(low) - 0xDC00);
                ++i;
            }
        }
        // A joined pair is at least 0x10000, so what falls in this range is a surrogate left
        // alone, high or low.
        if (point >= 0xD800 && point <= 0xDFFF)
            point = 0xFFFD;
        AppendUtf8(point, out);
    }
    return out;
}

// Reads a C value from the application's buffer by copying, since the buffer need not be aligned
// for T. T must be a type that may be copied bytewise.
template <typename T> T Load(const void *from) {
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

// Goes through text so that integers share the Decimal form of the other numbers: 1500 is held as
// the digits 15 with point 4. The converters then need a single path for exact numbers.
void SetInteger(CValue &read, int64_t value) {
    read.kind = CValue::Kind::Number;
    read.number = ParseDecimal(std::to_string(value));
}

// Kept apart from SetInteger because a value above INT64_MAX, possible with SQL_C_UBIGINT, would
// turn negative there.
void SetUnsigned(CValue &read, uint64_t value) {
    read.kind = CValue::Kind::Number;
    read.number = ParseDecimal(std::to_string(value));
}

std::string ShortestText(double real) {
    char text[64];
    const auto printed = std::to_chars(text, text + sizeof text, real);
    return {text, static_cast<size_t>(printed.ptr - text)};
}

// Keeps the number twice: `real` for ToFloating and ToText, which need no detour through decimals,
// and the Decimal for the integer, bit and exact types.
void SetReal(CValue &read, double value) {
    read.kind = CValue::Kind::Number;
    read.approximate = true;
    read.real = value;
    read.number = ParseDecimal(ShortestText(value));
}

// SQL_NUMERIC_STRUCT: a 128-bit little-endian magnitude scaled by
// 10^scale, sign 1 for positive.
Decimal NumericOf(const SQL_NUMERIC_STRUCT &numeric) {
    unsigned char magnitude[SQL_MAX_NUMERIC_LEN];
    // The division below destroys the magnitude, so it works on a copy.
    std::memcpy(magnitude, numeric.val, sizeof magnitude);
    std::string digits; // least significant first
    for (;;) {
        unsigned remainder = 0;
        bool zero = true;
        // Long division from the most significant byte down, one decimal digit a pass. The
        // remainder is at most 9, so `part` is at most 9 * 256 + 255 = 2559 and its quotient of
        // 255 still fits a byte.
        for (size_t i = sizeof magnitude; i-- > 0;) { // magnitude /= 10
            const unsigned part = remainder * 256U + magnitude[i];
            magnitude[i] = static_cast<unsigned char>(part / 10U);
            remainder = part % 10U;
            zero = zero && magnitude[i] == 0;
        }
        // The digit is stored before the test for zero, so a magnitude of 0 still yields "0" and
        // not an empty text.
        digits.push_back(static_cast<char>('0' + remainder));
        if (zero)
            break;
    }
    std::string text(digits.rbegin(), digits.rend());
    // The scale becomes an exponent: magnitude 12345 with scale 2 is read as 12345e-2, which is
    // 123.45. A negative scale works as well, -2 giving e2.
    text += "e" + std::to_string(-static_cast<int>(numeric.scale));
    Decimal number = ParseDecimal(text);
    // The magnitude has no sign of its own, so it is set here. A zero has no digits and stays
    // positive whatever the struct says.
    number.negative = numeric.sign == 0 && !number.digits.empty();
    return number;
}

// The moment in a date, time or timestamp struct; false when a field is
// out of range.
bool SetMoment(CValue &read, const void *value, SQLSMALLINT cType) {
    read.kind = CValue::Kind::Moment;
    Moment &moment = read.moment;
    if (cType == SQL_C_TYPE_DATE || cType == SQL_C_DATE) {
        const auto date = Load<SQL_DATE_STRUCT>(value);
        moment.hasDate = true;
        moment.year = date.year;
        moment.month = date.month;
        moment.day = date.day;
    } else if (cType == SQL_C_TYPE_TIME || cType == SQL_C_TIME) {
        const auto time = Load<SQL_TIME_STRUCT>(value);
        moment.hasTime = true;
        moment.hour = time.hour;
        moment.minute = time.minute;
        moment.second = time.second;
    } else {
        const auto stamp = Load<SQL_TIMESTAMP_STRUCT>(value);
        moment.hasDate = moment.hasTime = true;
        moment.year = stamp.year;
        moment.month = stamp.month;
        moment.day = stamp.day;
        moment.hour = stamp.hour;
        moment.minute = stamp.minute;
        moment.second = stamp.second;
        moment.nanos = stamp.fraction;
        // The fraction counts billionths of a second, so 999999999 is the largest that stays below
        // a whole second.
        if (stamp.fraction > 999999999)
            return false;
    }
    // The year is checked just when there is a date; a time alone leaves it at 0, which would fail
    // the range.
    return ValidFields(moment) && (!moment.hasDate || (moment.year >= 1 && moment.year <= 9999));
}

bool IsIntervalC(SQLSMALLINT cType) {
    // The interval C types have consecutive codes in sqlext.h, so two comparisons cover both
    // single-field and range intervals.
    return cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
}

// Reads the C value; "" or the SQLSTATE of a refusal.
const char *ReadC(const BoundParameter &parameter, SQLSMALLINT cType, CValue &read) {
    read.cType = cType;
    const void *value = parameter.value;
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        const long long length = ByteLength(parameter, false);
        if (length < 0)
            return kBadLength;
        // Both are read by the same length rule, but the kind keeps them apart: ToBinary reads
        // Text as hex digits and takes Bytes as they stand.
        read.kind = cType == SQL_C_CHAR ? CValue::Kind::Text : CValue::Kind::Bytes;
        read.bytes.assign(static_cast<const char *>(value), static_cast<size_t>(length));
        return "";
    }
    case SQL_C_WCHAR: {
        const long long length = ByteLength(parameter, true);
        if (length < 0)
            return kBadLength;
        // The kind is not set because a fresh CValue is already Text. From here on wide and narrow
        // character parameters are treated alike.
        read.bytes =
            Utf8Of(static_cast<const unsigned char *>(value), static_cast<size_t>(length) / 2);
        return "";
    }
    case SQL_C_BIT:
    case SQL_C_UTINYINT:
        SetUnsigned(read, Load<unsigned char>(value));
        return "";
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
        SetInteger(read, Load<signed char>(value));
        return "";
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
        SetInteger(read, Load<int16_t>(value));
        return "";
    case SQL_C_USHORT:
        SetUnsigned(read, Load<uint16_t>(value));
        return "";
    case SQL_C_SLONG:
    case SQL_C_LONG:
        SetInteger(read, Load<int32_t>(value));
        return "";
    case SQL_C_ULONG:
        SetUnsigned(read, Load<uint32_t>(value));
        return "";
    case SQL_C_SBIGINT:
        SetInteger(read, Load<int64_t>(value));
        return "";
    case SQL_C_UBIGINT:
        SetUnsigned(read, Load<uint64_t>(value));
        return "";
    case SQL_C_FLOAT:
        // Widening a float to double is exact, so nothing is lost before the conversion.
        SetReal(read, static_cast<double>(Load<float>(value)));
        return "";
    case SQL_C_DOUBLE:
        SetReal(read, Load<double>(value));
        return "";
    case SQL_C_NUMERIC:
        read.kind = CValue::Kind::Number;
        read.number = NumericOf(Load<SQL_NUMERIC_STRUCT>(value));
        return "";
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
        return SetMoment(read, value, cType) ? "" : kBadDatetime;
    case SQL_C_GUID:
        read.kind = CValue::Kind::Guid;
        read.guid = Load<SQLGUID>(value);
        return "";
    default:
        // The interval types are left to the default case so that their codes need not be listed;
        // any other code is refused.
        if (!IsIntervalC(cType))
            return kUnknownCType;
        read.kind = CValue::Kind::Interval;
        read.interval = Load<SQL_INTERVAL_STRUCT>(value);
        return "";
    }
}

// The number a character parameter holds, for a numeric SQL type.
const char *NumberFromText(CValue &read) {
    // Overwrites the number even when the text is refused, but the kind then stays Text. NaN and
    // the infinities count as numbers here, and each caller decides whether its type can hold
    // them.
    read.number = ParseDecimal(read.bytes);
    if (read.number.kind == Decimal::Kind::NotNumber)
        return kNotCharValue;
    read.kind = CValue::Kind::Number;
    return "";
}

// The lowest and highest values of the integer SQL types.
void IntegerBounds(SQLSMALLINT sqlType, int64_t &lowest, int64_t &highest) {
    switch (sqlType) {
    case SQL_TINYINT:
        lowest = INT8_MIN;
        highest = INT8_MAX;
        return;
    case SQL_SMALLINT:
        lowest = INT16_MIN;
        highest = INT16_MAX;
        return;
    case SQL_INTEGER:
        lowest = INT32_MIN;
        highest = INT32_MAX;
        return;
    default:
        lowest = INT64_MIN;
        highest = INT64_MAX;
    }
}

// An integer SQL type: a number's fraction is dropped (a character
// parameter's is 22001), whole digits past the type's range 22003.
Outcome ToInteger(CValue &read, SQLSMALLINT sqlType) {
    // Noted first, because NumberFromText changes the kind to Number and the rules below differ
    // for character parameters.
    const bool fromText = read.kind == CValue::Kind::Text;
    if (fromText && *NumberFromText(read) != '\0')
        return Refused(kNotCharValue);
    if (read.kind != CValue::Kind::Number)
        return Refused(kNoConversion);
    // A NaN written as text is a bad literal for an integer, while one from a float or double is a
    // number that does not fit.
    if (read.number.kind == Decimal::Kind::NaN)
        return Refused(fromText ? kNotCharValue : kOutOfRange);
    uint64_t magnitude = 0;
    bool fraction = false;
    // The kind is tested first because WholePart expects a finite decimal. Infinities and whole
    // parts past 64 bits both end as out of range.
    if (read.number.kind != Decimal::Kind::Finite || !WholePart(read.number, magnitude, fraction))
        return Refused(kOutOfRange);
    // The text "3.7" is refused, while a double of 3.7 goes on as 3. The text "3.0" passes, since
    // a Decimal keeps no trailing zeros and so has no fraction left.
    if (fraction && fromText)
        return Refused(kRightTruncated);
    int64_t lowest = 0;
    int64_t highest = 0;
    IntegerBounds(sqlType, lowest, highest);
    // A number such as -0.5 keeps its sign but has a whole part of 0; it is sent as plain 0.
    const bool negative = read.number.negative && magnitude != 0;
    if (!InRange(magnitude, negative, lowest, static_cast<uint64_t>(highest)))
        return Refused(kOutOfRange);
    Outcome out;
    out.value.kind = SendValue::Kind::Integer;
    // The negation is done unsigned, where it wraps: a magnitude of 2^63 becomes INT64_MIN, which
    // negating a signed value could not reach without overflow.
    out.value.integer =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return out;
}

// SQL_BIT: 0 or 1; between 0 and 2 otherwise 22001, else 22003.
Outcome ToBit(CValue &read) {
    const bool fromText = read.kind == CValue::Kind::Text;
    if (fromText && *NumberFromText(read) != '\0')
        return Refused(kNotCharValue);
    if (read.kind != CValue::Kind::Number)
        return Refused(kNoConversion);
    if (read.number.kind == Decimal::Kind::NaN && fromText)
        return Refused(kNotCharValue);
    uint64_t magnitude = 0;
    bool fraction = false;
    // A minus sign is refused even when the whole part is 0, so -0.5 is out of range, while a
    // negative zero has no digits and passes. NaN from a float or double fails the first test and
    // is out of range as well.
    if (read.number.kind != Decimal::Kind::Finite || !WholePart(read.number, magnitude, fraction) ||
        (read.number.negative && !read.number.digits.empty()) || magnitude > 1)
        return Refused(kOutOfRange);
    // Unlike ToInteger, this refuses a fraction from every source: 0.5 and 1.5 are both turned
    // down, whether they came as text or as a double.
    if (fraction)
        return Refused(kRightTruncated);
    Outcome out;
    out.value.kind = SendValue::Kind::Integer;
    out.value.integer = static_cast<int64_t>(magnitude);
    return out;
}

// Sends a double for REAL, FLOAT and DOUBLE alike. A number that came as float or double is used
// as it was read, and just exact numbers and texts are converted from their decimals, so no
// rounding is added to the former.
Outcome ToFloating(CValue &read, SQLSMALLINT sqlType) {
    if (read.kind == CValue::Kind::Text && *NumberFromText(read) != '\0')
        return Refused(kNotCharValue);
    if (read.kind != CValue::Kind::Number)
        return Refused(kNoConversion);
    double real = read.real;
    if (!read.approximate) {
        if (!RealOf(read.number, real))
            return Refused(kOutOfRange);
    }
    // Only finite numbers are held to the range of a float: 1e39 is refused for SQL_REAL, while
    // NaN and the infinities pass, having a float form of their own.
    if (sqlType == SQL_REAL && std::isfinite(real) &&
        std::fabs(real) > static_cast<double>(FLT_MAX))
        return Refused(kOutOfRange);
    Outcome out;
    out.value.kind = SendValue::Kind::Real;
    out.value.real = real;
    return out;
}

// DECIMAL and NUMERIC: the number's digits as text; whole digits past the
// precision less the scale are 22003.  The server rounds a fraction to its
// column's scale.
Outcome ToExact(CValue &read, const BoundParameter &parameter) {
    const bool fromText = read.kind == CValue::Kind::Text;
    if (fromText && *NumberFromText(read) != '\0')
        return Refused(kNotCharValue);
    if (read.kind != CValue::Kind::Number)
        return Refused(kNoConversion);
    Outcome out;
    out.value.kind = SendValue::Kind::Text;
    const Decimal &number = read.number;
    // NaN and the infinities are spelled the way PostgreSQL reads them and skip the precision
    // check, having no digits to count.
    if (number.kind == Decimal::Kind::NaN) {
        out.value.bytes = "NaN";
    } else if (number.kind == Decimal::Kind::Infinite) {
        out.value.bytes = number.negative ? "-Infinity" : "Infinity";
    } else {
        // The point is the count of digits before the decimal point: 123.45 is the digits 12345
        // with point 3. For a number below 1, such as 0.05 with point -1, there are none.
        const long whole = number.point > 0 ? number.point : 0;
        const auto precision = static_cast<long>(parameter.columnSize);
        // With precision 5 and scale 2, three whole digits are allowed, so 123.45 passes and
        // 1234.5 is refused. A column size of 0 means that no precision was given, and the check
        // is skipped.
        if (precision > 0 && whole > precision - parameter.decimalDigits)
            return Refused(kOutOfRange);
        out.value.bytes = PositionalText(number);
    }
    return out;
}

// Two hex digits a byte; an odd last digit is left out, as ODBC says.
Outcome ToBinary(const CValue &read) {
    Outcome out;
    out.value.kind = SendValue::Kind::Bytes;
    if (read.kind == CValue::Kind::Bytes) {
        out.value.bytes = read.bytes;
        return out;
    }
    if (read.kind != CValue::Kind::Text)
        return Refused(kNoConversion);
    // Stepping while a full pair remains is what leaves out an odd last digit: "4A6" gives the
    // single byte 0x4A. An empty text gives an empty value, not a null.
    for (size_t i = 0; i + 1 < read.bytes.size(); i += 2) {
        const int high = HexDigit(read.bytes[i]);
        const int low = HexDigit(read.bytes[i + 1]);
        if (high < 0 || low < 0)
            return Refused(kNotCharValue);
        out.value.bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

// printf's text of `args` by `format`, of at most 95 bytes.
template <typename... Args> std::string Printed(const char *format, Args... args) {
    char text[96];
    const int size = std::snprintf(text, sizeof text, format, args...);
    // snprintf returns the length the whole text would have had, even when it cut it, so the
    // length is capped at what the buffer holds without its NUL.
    return size > 0 ? std::string(text, std::min(static_cast<size_t>(size), sizeof text - 1)) : "";
}

std::string TwoDigits(int number) {
    return Printed("%02d", number);
}

std::string DateText(const Moment &moment) {
    // The year is padded to four digits, so that the year 33 is written 0033 and cannot be taken
    // for another field.
    return Printed("%04ld-%02d-%02d", moment.year, moment.month, moment.day);
}

// hh:mm:ss and the fraction's digits, trailing zeros left out.
std::string TimeText(const Moment &moment) {
    std::string text =
        TwoDigits(moment.hour) + ":" + TwoDigits(moment.minute) + ":" + TwoDigits(moment.second);
    if (moment.nanos != 0) {
        std::string digits = Printed(".%09u", static_cast<unsigned>(moment.nanos));
        // Ends before the point is reached, because a nonzero fraction has at least one digit
        // other than 0. 1500000 is printed as .001500000 and cut to .0015.
        while (digits.back() == '0')
            digits.pop_back();
        text += digits;
    }
    return text;
}

// The moment of a date, time or timestamp parameter, or of a character
// one holding such a literal.
const char *MomentFrom(CValue &read) {
    if (read.kind == CValue::Kind::Text) {
        // The kind changes to Moment just on success. A date that is well formed but beyond what
        // the ODBC structs hold gets the overflow state, anything else unreadable the state for a
        // bad literal.
        switch (ParseMoment(read.bytes, read.moment)) {
        case MomentRead::Ok:
            read.kind = CValue::Kind::Moment;
            return "";
        case MomentRead::Outside:
            return kDatetimeOverflow;
        default:
            return kNotCharValue;
        }
    }
    return read.kind == CValue::Kind::Moment ? "" : kNoConversion;
}

// A date, time or timestamp SQL type: a date loses no time of day and a
// time no fraction (22008); a timestamp of a time alone is today's.
Outcome ToDatetime(CValue &read, TypeClass type) {
    if (const char *refused = MomentFrom(read); *refused != '\0')
        return Refused(refused);
    Moment &moment = read.moment;
    Outcome out;
    out.value.kind = SendValue::Kind::Text;
    // The fraction is left out here because the cases below treat it separately.
    const bool timeOfDay = moment.hour != 0 || moment.minute != 0 || moment.second != 0;
    switch (type) {
    case TypeClass::Date:
        if (!moment.hasDate)
            return Refused(kNoConversion);
        // A timestamp at midnight may become a date, since nothing is lost; 2024-05-01 00:00:01
        // may not.
        if (moment.hasTime && (timeOfDay || moment.nanos != 0))
            return Refused(kDatetimeOverflow);
        out.value.bytes = DateText(moment);
        return out;
    case TypeClass::Time:
        if (!moment.hasTime)
            return Refused(kNoConversion);
        // The fraction is refused just when it comes with a date. A time alone keeps it, so
        // 12:30:00.5 is sent as it is, whereas a timestamp with that time is refused.
        if (moment.hasDate && moment.nanos != 0)
            return Refused(kDatetimeOverflow);
        out.value.bytes = TimeText(moment);
        return out;
    default:
        // ODBC fills in the current date when a time is sent as a timestamp. A date alone needs no
        // such step, as its time fields are still 0 and print as 00:00:00.
        if (!moment.hasDate)
            Today(moment);
        out.value.bytes = DateText(moment) + " " + TimeText(moment);
        return out;
    }
}

// 8-4-4-4-12 lower-case hex digits, as PostgreSQL prints a uuid.
std::string GuidText(const SQLGUID &guid) {
    unsigned char bytes[16];
    GuidBytes(guid, bytes);
    std::string text = Hex(bytes, sizeof bytes);
    // Each position counts the dashes already put in, so they must be inserted from left to right:
    // after the one at 8, the next group of four ends at 13. The 32 digits grow to 36 characters.
    for (const size_t at : {size_t{8}, size_t{13}, size_t{18}, size_t{23}})
        text.insert(at, 1, '-');
    return text;
}

Outcome ToGuid(const CValue &read) {
    Outcome out;
    out.value.kind = SendValue::Kind::Text;
    if (read.kind == CValue::Kind::Guid) {
        out.value.bytes = GuidText(read.guid);
        return out;
    }
    if (read.kind != CValue::Kind::Text)
        return Refused(kNoConversion);
    unsigned char bytes[16];
    if (!ParseGuid(read.bytes, bytes))
        return Refused(kNotCharValue);
    // Goes through the bytes and back so that every accepted spelling, with braces or upper-case
    // digits, is sent in the one form GuidText writes.
    out.value.bytes = GuidText(GuidOf(bytes));
    return out;
}

// An interval struct in PostgreSQL's input syntax, each part with the
// interval's sign: -1 years -2 mons, -3 days -04:05:06.000007.
std::string IntervalText(const SQL_INTERVAL_STRUCT &interval) {
    // PostgreSQL gives each part of an interval its own sign, so a single minus in front would
    // negate just the first part.
    const std::string sign = interval.interval_sign == SQL_TRUE ? "-" : "";
    // The interval type tells which member of the union was filled: year_month for these three,
    // day_second for the others.
    if (interval.interval_type == SQL_IS_YEAR || interval.interval_type == SQL_IS_MONTH ||
        interval.interval_type == SQL_IS_YEAR_TO_MONTH) {
        const auto &fields = interval.intval.year_month;
        return Printed("%s%u years %s%u mons", sign.c_str(), fields.year, sign.c_str(),
                       fields.month);
    }
    const auto &fields = interval.intval.day_second;
    return Printed("%s%u days %s%u:%02u:%02u.%06u", sign.c_str(), fields.day, sign.c_str(),
                   fields.hour, fields.minute, fields.second, fields.fraction);
}

// A single-field interval SQL type from an exact number: that many of
// its unit.
std::string CountText(const Decimal &number, SQLSMALLINT sqlType) {
    static const char *const kUnits[] = {"years", "mons", "days", "hours", "mins", "secs"};
    // The six single-field codes follow one another from SQL_INTERVAL_YEAR in the order of the
    // table: SQL_INTERVAL_HOUR is 3 further and picks "hours". A range type such as day to second
    // would index past the end, so ToInterval refuses those first.
    return PositionalText(number) + " " + kUnits[sqlType - SQL_INTERVAL_YEAR];
}

Outcome ToInterval(CValue &read, SQLSMALLINT sqlType) {
    Outcome out;
    out.value.kind = SendValue::Kind::Text;
    switch (read.kind) {
    case CValue::Kind::Text: // the server reads it as it reads a literal
        out.value.bytes = read.bytes;
        return out;
    case CValue::Kind::Interval:
        out.value.bytes = IntervalText(read.interval);
        return out;
    case CValue::Kind::Number:
        // A number names a count of one unit, so it must be exact and finite and the type must
        // have a single field. The codes of the range types lie above SQL_INTERVAL_SECOND.
        if (read.approximate || read.number.kind != Decimal::Kind::Finite ||
            sqlType > SQL_INTERVAL_SECOND)
            return Refused(kNoConversion);
        out.value.bytes = CountText(read.number, sqlType);
        return out;
    default:
        return Refused(kNoConversion);
    }
}

// A character SQL type: the text of whatever the C value is.
Outcome ToText(const CValue &read) {
    Outcome out;
    out.value.kind = SendValue::Kind::Text;
    switch (read.kind) {
    case CValue::Kind::Number:
        // An approximate number is printed from its double, which also covers NaN and the
        // infinities. The others come from integers or SQL_C_NUMERIC and are finite, as
        // PositionalText requires.
        if (read.approximate)
            out.value.bytes = ShortestText(read.real);
        else
            out.value.bytes = PositionalText(read.number);
        break;
    case CValue::Kind::Moment:
        // A moment read from a timestamp struct prints both parts, midnight included; a date or a
        // time prints just what it has.
        if (read.moment.hasDate && read.moment.hasTime)
            out.value.bytes = DateText(read.moment) + " " + TimeText(read.moment);
        else
            out.value.bytes = read.moment.hasDate ? DateText(read.moment) : TimeText(read.moment);
        break;
    case CValue::Kind::Guid:
        out.value.bytes = GuidText(read.guid);
        break;
    case CValue::Kind::Interval:
        out.value.bytes = IntervalText(read.interval);
        break;
    default:
        // Character and binary parameters pass through unchanged; they are not checked against the
        // column size.
        out.value.bytes = read.bytes;
    }
    return out;
}

// Chooses the converter by the class of the SQL type alone; the converter then decides which kinds
// of C value it takes. `read` is not const because several of them turn a text into a number or a
// moment in place.
Outcome Convert(CValue &read, const BoundParameter &parameter) {
    const TypeClass type = ClassOf(parameter.sqlType);
    switch (type) {
    case TypeClass::Char:
        return ToText(read);
    case TypeClass::Integer:
        return ToInteger(read, parameter.sqlType);
    case TypeClass::Bit:
        return ToBit(read);
    case TypeClass::Float:
        return ToFloating(read, parameter.sqlType);
    case TypeClass::Exact:
        return ToExact(read, parameter);
    case TypeClass::Binary:
        return ToBinary(read);
    case TypeClass::Date:
    case TypeClass::Time:
    case TypeClass::Timestamp:
        return ToDatetime(read, type);
    case TypeClass::Guid:
        return ToGuid(read);
    case TypeClass::Interval:
        return ToInterval(read, parameter.sqlType);
    default:
        return Refused(kNoConversion);
    }
}

// A refusal as the caller sees it: SQL_ERROR with the state, and a default value instead of a
// half-converted one.
ParameterValue Failed(const char *state) {
    ParameterValue out;
    out.rc = SQL_ERROR;
    out.state = state;
    return out;
}

} // namespace

std::string PgText(const SendValue &value) {
    switch (value.kind) {
    case SendValue::Kind::Integer:
        return std::to_string(value.integer);
    case SendValue::Kind::Real:
        // to_chars would write nan and inf, so the special values are spelled out before
        // ShortestText is reached.
        if (std::isnan(value.real))
            return "NaN";
        if (std::isinf(value.real))
            return value.real < 0 ? "-Infinity" : "Infinity";
        return ShortestText(value.real);
    case SendValue::Kind::Null:
        // A null gives the same text as an empty string, so a caller has to tell them apart by the
        // kind.
        return "";
    default:
        // Text and Bytes are returned as they are held, without quoting or escaping.
        return value.bytes;
    }
}

ParameterValue ReadParameter(const BoundParameter &parameter) {
    const SQLSMALLINT cType =
        parameter.cType == SQL_C_DEFAULT ? DefaultCType(parameter.sqlType) : parameter.cType;
    const SQLLEN *indicator = parameter.lengthOrIndicator;
    ParameterValue out;
    // Set before the null test so that a null parameter also carries its type to the server.
    out.value.pgType = PgTypeOf(parameter.sqlType);
    // Comes before the pointer test because a null parameter may be bound without a buffer.
    if (indicator != nullptr && *indicator == SQL_NULL_DATA)
        return out; // Kind::Null
    // Lengths of SQL_LEN_DATA_AT_EXEC_OFFSET and below encode a size for data sent later. In both
    // cases the pointer is the application's token and not a buffer, so it must not be read.
    if (indicator != nullptr &&
        (*indicator == SQL_DATA_AT_EXEC || *indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET))
        return Failed(kNotImplemented);
    if (parameter.value == nullptr)
        return Failed(kNullPointer);
    CValue read;
    if (const char *refused = ReadC(parameter, cType, read); *refused != '\0')
        return Failed(refused);
    Outcome converted = Convert(read, parameter);
    if (*converted.state != '\0')
        return Failed(converted.state);
    // The converted value replaces the whole of out.value, so the type chosen above has to be
    // copied over first or it would be lost.
    converted.value.pgType = out.value.pgType;
    out.value = std::move(converted.value);
    return out;
}

} // namespace odbc
