// convert.cpp - result values into the C types, by the ODBC reference's
// tables of conversions from SQL to C data types.
#include "convert.h"

#include <cctype>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "literals.h"
#include "number_text.h"
#include "printed_forms.h"
#include "sqlstate.h"

namespace odbc {
namespace {

using namespace sqlstate;

Converted Failed(const char *state) {
    Converted out;
    out.rc = SQL_ERROR;
    out.state = state;
    return out;
}

Converted NoData() {
    Converted out;
    out.rc = SQL_NO_DATA;
    return out;
}

// A fixed-size C value, written whole (the buffer's length is not read).
template <typename T> Converted Fixed(const T &value, const Target &target, const char *info) {
    if (target.buffer != nullptr)
        std::memcpy(target.buffer, &value, sizeof value);
    Converted out;
    out.length = static_cast<SQLLEN>(sizeof value);
    if (*info != '\0') {
        out.rc = SQL_SUCCESS_WITH_INFO;
        out.state = info;
    }
    return out;
}

// The value's text, as a character C type shows it: the server's print of a
// text or printed kind, a number as its source prints it, a bit as 0 or 1,
// a blob as two hex digits a byte.  Borrows the value's bytes or fills
// `owned`.
std::string_view TextOf(const hostside::Value &value, const ColumnType &column,
                        std::string &owned) {
    switch (value.storage) {
    case hostside::Storage::Integer:
        if (ClassOf(column.sqlType) == TypeClass::Bit)
            return value.integer != 0 ? "1" : "0";
        owned = hostside::IntegerText(value.integer);
        return owned;
    case hostside::Storage::Real:
        switch (column.realText) {
        case RealText::PgFloat4:
            owned = hostside::PgFloat4Text(static_cast<float>(value.real));
            break;
        case RealText::PgFloat8:
            owned = hostside::PgFloat8Text(value.real);
            break;
        default:
            owned = hostside::SqliteRealText(value.real);
        }
        return owned;
    case hostside::Storage::Blob:
        owned = Hex(value.bytes, value.size);
        return owned;
    default:
        if (value.form != hostside::Form::None) {
            if (!hostside::PrintForm(value, owned))
                owned.clear();
            return owned;
        }
        return {reinterpret_cast<const char *>(value.bytes), value.size};
    }
}

// The characters of a text that must fit a character buffer whole, the
// rest of it being cut with 01004: all of an integer, a bit, a date and a
// uuid; the whole part of a decimal number (all of one in exponent form);
// a time or timestamp up to its fraction.  Every such text is ASCII.
size_t MustFit(std::string_view text, TypeClass type) {
    switch (type) {
    case TypeClass::Exact:
    case TypeClass::Float:
        if (text.find_first_of("eE") != std::string_view::npos)
            return text.size();
        return std::min(text.find('.'), text.size());
    case TypeClass::Time:
    case TypeClass::Timestamp:
        return std::min(text.find('.'), text.size());
    case TypeClass::Integer:
    case TypeClass::Bit:
    case TypeClass::Date:
    case TypeClass::Guid:
        return text.size();
    default:
        return 0;
    }
}

// Copies `form` (the converted value, `unit` bytes a character) from
// `offset` into the buffer, leaving room for a terminator of `terminator`
// bytes; `mustFit` characters must fit on the first piece, or 22003.
Converted Piece(std::string_view form, size_t unit, size_t terminator, size_t mustFit,
                const Target &target, SQLLEN offset) {
    const auto start = static_cast<size_t>(offset);
    if (offset > 0 && start >= form.size())
        return NoData();
    const size_t left = form.size() - start;
    Converted out;
    out.length = static_cast<SQLLEN>(left);
    if (target.buffer == nullptr)
        return out;
    const auto length = static_cast<size_t>(target.bufferLength);
    const size_t room = length >= terminator ? (length - terminator) / unit * unit : 0;
    if (offset == 0 && mustFit * unit > room)
        return Failed(kOutOfRange);
    const size_t put = std::min(left, room);
    auto *buffer = static_cast<unsigned char *>(target.buffer);
    std::memcpy(buffer, form.data() + start, put);
    if (length >= terminator)
        std::memset(buffer + put, 0, terminator);
    out.written = static_cast<SQLLEN>(put);
    if (put < left) {
        out.rc = SQL_SUCCESS_WITH_INFO;
        out.state = kTruncated;
    }
    return out;
}

std::string Utf16Of(std::string_view text) {
    std::string wide(2 * text.size() + 8, '\0');
    Utf16Stream stream;
    size_t written = 0;
    auto *out = reinterpret_cast<unsigned char *>(wide.data());
    stream.Convert(reinterpret_cast<const unsigned char *>(text.data()), text.size(), out,
                   wide.size(), written);
    written += stream.Finish(out + written, wide.size() - written);
    wide.resize(written);
    return wide;
}

Decimal DecimalOf(const hostside::Value &value, const ColumnType &column) {
    if (value.storage == hostside::Storage::Real) {
        Decimal number;
        number.negative = std::signbit(value.real);
        if (std::isnan(value.real)) {
            number.kind = Decimal::Kind::NaN;
            return number;
        }
        if (std::isinf(value.real)) {
            number.kind = Decimal::Kind::Infinite;
            return number;
        }
        char text[64];
        const auto printed = std::to_chars(text, text + sizeof text, value.real);
        return ParseDecimal({text, static_cast<size_t>(printed.ptr - text)});
    }
    if (value.storage == hostside::Storage::Blob)
        return {};
    std::string owned;
    return ParseDecimal(TextOf(value, column, owned));
}

// Whether the value is not a number the tables convert from: a blob (07006)
// or, from a character column, a text that is not a numeric literal (22018;
// a number column's NaN or Infinity is out of every exact C type's range).
const char *NotExact(const Decimal &number, const hostside::Value &value, TypeClass type) {
    if (value.storage == hostside::Storage::Blob)
        return kNoConversion;
    if (number.kind == Decimal::Kind::NotNumber)
        return kNotCharValue;
    if (number.kind == Decimal::Kind::NaN && type == TypeClass::Char)
        return kNotCharValue;
    if (number.kind != Decimal::Kind::Finite)
        return kOutOfRange;
    return nullptr;
}

// The bounds of the integer C types.
struct IntegerRange {
    int64_t lowest;
    uint64_t highest;
    size_t size;
};

bool IntegerRangeOf(SQLSMALLINT cType, IntegerRange &range) {
    static const struct {
        SQLSMALLINT cType;
        IntegerRange range;
    } kRanges[] = {
        {SQL_C_STINYINT, {INT8_MIN, INT8_MAX, 1}}, {SQL_C_TINYINT, {INT8_MIN, INT8_MAX, 1}},
        {SQL_C_UTINYINT, {0, UINT8_MAX, 1}},       {SQL_C_SSHORT, {INT16_MIN, INT16_MAX, 2}},
        {SQL_C_SHORT, {INT16_MIN, INT16_MAX, 2}},  {SQL_C_USHORT, {0, UINT16_MAX, 2}},
        {SQL_C_SLONG, {INT32_MIN, INT32_MAX, 4}},  {SQL_C_LONG, {INT32_MIN, INT32_MAX, 4}},
        {SQL_C_ULONG, {0, UINT32_MAX, 4}},         {SQL_C_SBIGINT, {INT64_MIN, INT64_MAX, 8}},
        {SQL_C_UBIGINT, {0, UINT64_MAX, 8}},
    };
    for (const auto &known : kRanges) {
        if (known.cType == cType) {
            range = known.range;
            return true;
        }
    }
    return false;
}

// Writes `magnitude` with its sign as an integer of `size` bytes: the
// low bytes of its two's complement, in the machine's order.
void PutInteger(uint64_t magnitude, bool negative, size_t size, void *buffer) {
    const uint64_t bits = negative ? ~magnitude + 1 : magnitude;
    switch (size) {
    case 1: {
        const auto narrow = static_cast<uint8_t>(bits);
        std::memcpy(buffer, &narrow, 1);
        break;
    }
    case 2: {
        const auto narrow = static_cast<uint16_t>(bits);
        std::memcpy(buffer, &narrow, 2);
        break;
    }
    case 4: {
        const auto narrow = static_cast<uint32_t>(bits);
        std::memcpy(buffer, &narrow, 4);
        break;
    }
    default:
        std::memcpy(buffer, &bits, 8);
    }
}

Converted ToInteger(const hostside::Value &value, const ColumnType &column, const Target &target,
                    const IntegerRange &range) {
    const Decimal number = DecimalOf(value, column);
    if (const char *refused = NotExact(number, value, ClassOf(column.sqlType)))
        return Failed(refused);
    uint64_t magnitude = 0;
    bool fraction = false;
    if (!WholePart(number, magnitude, fraction))
        return Failed(kOutOfRange);
    const bool negative = number.negative && magnitude != 0;
    if (!InRange(magnitude, negative, range.lowest, range.highest))
        return Failed(kOutOfRange);
    unsigned char bytes[8];
    PutInteger(magnitude, negative, range.size, bytes);
    if (target.buffer != nullptr)
        std::memcpy(target.buffer, bytes, range.size);
    Converted out;
    out.length = static_cast<SQLLEN>(range.size);
    if (fraction) {
        out.rc = SQL_SUCCESS_WITH_INFO;
        out.state = kFractionCut;
    }
    return out;
}

// SQL_C_BIT: 0 and 1 as they are, a value between them or between 1 and 2
// cut to its whole part with 01S07, anything below 0 or from 2 up 22003.
Converted ToBit(const hostside::Value &value, const ColumnType &column, const Target &target) {
    const Decimal number = DecimalOf(value, column);
    if (const char *refused = NotExact(number, value, ClassOf(column.sqlType)))
        return Failed(refused);
    uint64_t magnitude = 0;
    bool fraction = false;
    if (!WholePart(number, magnitude, fraction) || magnitude > 1 ||
        (number.negative && !number.digits.empty()))
        return Failed(kOutOfRange);
    const auto bit = static_cast<unsigned char>(magnitude);
    return Fixed(bit, target, fraction ? kFractionCut : "");
}

Converted ToFloating(const hostside::Value &value, const ColumnType &column, const Target &target) {
    double real = 0.0;
    if (value.storage == hostside::Storage::Real) {
        real = value.real;
    } else if (value.storage == hostside::Storage::Integer) {
        real = static_cast<double>(value.integer);
    } else {
        const Decimal number = DecimalOf(value, column);
        if (value.storage == hostside::Storage::Blob)
            return Failed(kNoConversion);
        if (number.kind == Decimal::Kind::NotNumber)
            return Failed(kNotCharValue);
        if (!RealOf(number, real))
            return Failed(kOutOfRange);
    }
    if (target.cType == SQL_C_DOUBLE)
        return Fixed(real, target, "");
    if (std::isfinite(real) && std::fabs(real) > static_cast<double>(FLT_MAX))
        return Failed(kOutOfRange);
    return Fixed(static_cast<float>(real), target, "");
}

// SQL_C_NUMERIC: the value scaled by 10^scale as a 128-bit little-endian
// magnitude, digits past the scale cut with 01S07, more than `precision`
// digits 22003.
Converted ToNumeric(const hostside::Value &value, const ColumnType &column, const Target &target) {
    const Decimal number = DecimalOf(value, column);
    if (const char *refused = NotExact(number, value, ClassOf(column.sqlType)))
        return Failed(refused);
    const int precision = target.precision >= 1 && target.precision <= 38 ? target.precision : 38;
    const long keep = number.point + target.scale; // digits of the scaled whole number
    if (keep > precision)
        return Failed(kOutOfRange);
    SQL_NUMERIC_STRUCT numeric{};
    numeric.precision = static_cast<SQLCHAR>(precision);
    numeric.scale = static_cast<SQLSCHAR>(target.scale);
    numeric.sign = number.negative && keep > 0 ? 0 : 1;
    for (long i = 0; i < keep; ++i) {
        const auto at = static_cast<size_t>(i);
        unsigned carry = at < number.digits.size() ? unsigned(number.digits[at] - '0') : 0;
        for (unsigned char &byte : numeric.val) { // val = val * 10 + digit
            const unsigned next = byte * 10U + carry;
            byte = static_cast<unsigned char>(next & 0xFFU);
            carry = next >> 8U;
        }
    }
    const bool cut = static_cast<long>(number.digits.size()) > std::max(keep, 0L);
    return Fixed(numeric, target, cut ? kFractionCut : "");
}

// The moment a value holds, or the SQLSTATE of why it holds none: a
// character column's text that is no date or time is 22018, a date or time
// column's print the parser cannot read (a DateStyle other than ISO) 22007,
// and one the structs cannot hold (BC, infinity) 22008.
const char *MomentOf(const hostside::Value &value, const ColumnType &column, Moment &moment) {
    const TypeClass type = ClassOf(column.sqlType);
    const bool fromText = type == TypeClass::Char;
    const bool fromMoment =
        type == TypeClass::Date || type == TypeClass::Time || type == TypeClass::Timestamp;
    if ((!fromText && !fromMoment) || value.storage != hostside::Storage::Text)
        return fromText || fromMoment ? kNotCharValue : kNoConversion;
    std::string owned;
    switch (ParseMoment(TextOf(value, column, owned), moment)) {
    case MomentRead::Ok:
        return nullptr;
    case MomentRead::Outside:
        return kDatetimeOverflow;
    default:
        return fromText ? kNotCharValue : kBadDatetime;
    }
}

Converted ToDatetime(const hostside::Value &value, const ColumnType &column, const Target &target) {
    Moment moment;
    if (const char *refused = MomentOf(value, column, moment))
        return Failed(refused);
    const bool timeOfDay = moment.hour != 0 || moment.minute != 0 || moment.second != 0;
    // A date wanted of a time, or a time of a date: no such conversion from
    // those types, and no such literal in a text.
    const char *missing =
        ClassOf(column.sqlType) == TypeClass::Char ? kNotCharValue : kNoConversion;
    switch (target.cType) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        if (!moment.hasDate)
            return Failed(missing);
        const SQL_DATE_STRUCT date{static_cast<SQLSMALLINT>(moment.year),
                                   static_cast<SQLUSMALLINT>(moment.month),
                                   static_cast<SQLUSMALLINT>(moment.day)};
        return Fixed(date, target, timeOfDay || moment.nanos != 0 ? kFractionCut : "");
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
        if (!moment.hasTime)
            return Failed(missing);
        const SQL_TIME_STRUCT time{static_cast<SQLUSMALLINT>(moment.hour),
                                   static_cast<SQLUSMALLINT>(moment.minute),
                                   static_cast<SQLUSMALLINT>(moment.second)};
        return Fixed(time, target, moment.nanos != 0 ? kFractionCut : "");
    }
    default: {
        if (!moment.hasDate) // a time of day is today's
            Today(moment);
        const SQL_TIMESTAMP_STRUCT stamp{static_cast<SQLSMALLINT>(moment.year),
                                         static_cast<SQLUSMALLINT>(moment.month),
                                         static_cast<SQLUSMALLINT>(moment.day),
                                         static_cast<SQLUSMALLINT>(moment.hour),
                                         static_cast<SQLUSMALLINT>(moment.minute),
                                         static_cast<SQLUSMALLINT>(moment.second),
                                         moment.nanos};
        return Fixed(stamp, target, "");
    }
    }
}

Converted ToGuid(const hostside::Value &value, const ColumnType &column, const Target &target) {
    const TypeClass type = ClassOf(column.sqlType);
    if (type != TypeClass::Char && type != TypeClass::Guid)
        return Failed(kNoConversion);
    if (value.storage != hostside::Storage::Text)
        return Failed(kNotCharValue);
    std::string owned;
    unsigned char bytes[16];
    if (!ParseGuid(TextOf(value, column, owned), bytes))
        return Failed(kNotCharValue);
    return Fixed(GuidOf(bytes), target, "");
}

// An interval as PostgreSQL prints it (IntervalStyle postgres): signed
// counts of years, mons and days, then [-]hh:mm:ss[.ffffff].
struct Span {
    int64_t months = 0;
    int64_t micros = 0; // days and the time of day
    // Days and time past 64 bits of microseconds (PostgreSQL keeps days
    // apart and so holds 2,147,483,647 of them): no C interval holds that.
    bool overflow = false;
};

// Adds count * unit to `total`, noting an overflow.
void AddUnits(int64_t count, int64_t unit, int64_t &total, bool &overflow) {
    int64_t product = 0;
    if (__builtin_mul_overflow(count, unit, &product) ||
        __builtin_add_overflow(total, product, &total))
        overflow = true;
}

bool ReadCount(std::string_view &text, int64_t &count) {
    const bool negative = Expect(text, '-');
    if (!negative)
        Expect(text, '+');
    long number = 0;
    if (!ReadDigits(text, 1, 10, number))
        return false;
    count = negative ? -number : number;
    return true;
}

bool ReadUnit(std::string_view &text, int64_t count, Span &span) {
    static const struct {
        const char *unit;
        int64_t months;
        int64_t micros;
    } kUnits[] = {{"years", 12, 0}, {"year", 12, 0},          {"mons", 1, 0},
                  {"mon", 1, 0},    {"days", 0, 86400000000}, {"day", 0, 86400000000}};
    for (const auto &unit : kUnits) {
        const size_t size = std::strlen(unit.unit);
        if (text.substr(0, size) == unit.unit && (text.size() == size || text[size] == ' ')) {
            AddUnits(count, unit.months, span.months, span.overflow);
            AddUnits(count, unit.micros, span.micros, span.overflow);
            text.remove_prefix(size);
            return true;
        }
    }
    return false;
}

bool ReadClock(std::string_view &text, Span &span) {
    const bool negative = Expect(text, '-');
    if (!negative)
        Expect(text, '+');
    long hours = 0;
    long minutes = 0;
    long seconds = 0;
    if (!ReadDigits(text, 1, 10, hours) || !Expect(text, ':') || !ReadDigits(text, 2, 2, minutes) ||
        !Expect(text, ':') || !ReadDigits(text, 2, 2, seconds) || minutes > 59 || seconds > 59)
        return false;
    int64_t micros = 0;
    AddUnits(hours, 3600000000, micros, span.overflow);
    AddUnits(minutes * 60 + seconds, 1000000, micros, span.overflow);
    if (Expect(text, '.')) {
        int64_t scale = 100000;
        size_t digits = 0;
        for (; digits < text.size() && IsDigit(text[digits]); ++digits) {
            AddUnits(text[digits] - '0', scale, micros, span.overflow);
            scale /= 10;
        }
        if (digits == 0 || digits > 6)
            return false;
        text.remove_prefix(digits);
    }
    AddUnits(negative ? -1 : 1, micros, span.micros, span.overflow);
    return true;
}

bool ParseSpan(std::string_view text, Span &span) {
    text = Trimmed(text);
    bool any = false;
    while (!text.empty()) {
        if (any && !Expect(text, ' '))
            return false;
        std::string_view before = text;
        int64_t count = 0;
        if (ReadCount(text, count) && Expect(text, ' ') && ReadUnit(text, count, span)) {
            any = true;
            continue;
        }
        text = before;
        return ReadClock(text, span) && text.empty();
    }
    return any;
}

// The fields of each C interval type, from its leading one down.
struct IntervalShape {
    SQLINTERVAL kind;
    bool yearMonth;
    int64_t leadUnit; // months or microseconds of the leading field
    int64_t lastUnit; // of the last field (1 microsecond for seconds)
};

bool ShapeOf(SQLSMALLINT cType, IntervalShape &shape) {
    constexpr int64_t kSecond = 1000000;
    constexpr int64_t kMinute = 60 * kSecond;
    constexpr int64_t kHour = 60 * kMinute;
    constexpr int64_t kDay = 24 * kHour;
    switch (cType) {
    case SQL_C_INTERVAL_YEAR:
        shape = {SQL_IS_YEAR, true, 12, 12};
        return true;
    case SQL_C_INTERVAL_MONTH:
        shape = {SQL_IS_MONTH, true, 1, 1};
        return true;
    case SQL_C_INTERVAL_YEAR_TO_MONTH:
        shape = {SQL_IS_YEAR_TO_MONTH, true, 12, 1};
        return true;
    case SQL_C_INTERVAL_DAY:
        shape = {SQL_IS_DAY, false, kDay, kDay};
        return true;
    case SQL_C_INTERVAL_HOUR:
        shape = {SQL_IS_HOUR, false, kHour, kHour};
        return true;
    case SQL_C_INTERVAL_MINUTE:
        shape = {SQL_IS_MINUTE, false, kMinute, kMinute};
        return true;
    case SQL_C_INTERVAL_SECOND:
        shape = {SQL_IS_SECOND, false, kSecond, 1};
        return true;
    case SQL_C_INTERVAL_DAY_TO_HOUR:
        shape = {SQL_IS_DAY_TO_HOUR, false, kDay, kHour};
        return true;
    case SQL_C_INTERVAL_DAY_TO_MINUTE:
        shape = {SQL_IS_DAY_TO_MINUTE, false, kDay, kMinute};
        return true;
    case SQL_C_INTERVAL_DAY_TO_SECOND:
        shape = {SQL_IS_DAY_TO_SECOND, false, kDay, 1};
        return true;
    case SQL_C_INTERVAL_HOUR_TO_MINUTE:
        shape = {SQL_IS_HOUR_TO_MINUTE, false, kHour, kMinute};
        return true;
    case SQL_C_INTERVAL_HOUR_TO_SECOND:
        shape = {SQL_IS_HOUR_TO_SECOND, false, kHour, 1};
        return true;
    case SQL_C_INTERVAL_MINUTE_TO_SECOND:
        shape = {SQL_IS_MINUTE_TO_SECOND, false, kMinute, 1};
        return true;
    default:
        return false;
    }
}

// Splits `amount` (months, or microseconds) into the shape's fields, the
// leading one taking all the units above it; what is below the last field
// is dropped.
void FillInterval(const IntervalShape &shape, uint64_t amount, SQL_INTERVAL_STRUCT &interval) {
    if (shape.yearMonth) {
        auto &fields = interval.intval.year_month;
        fields.year = static_cast<SQLUINTEGER>(shape.leadUnit == 12 ? amount / 12 : 0);
        fields.month = static_cast<SQLUINTEGER>(shape.leadUnit == 12 ? amount % 12 : amount);
        if (shape.lastUnit == 12)
            fields.month = 0;
        return;
    }
    static const int64_t kUnits[] = {86400000000, 3600000000, 60000000, 1000000};
    SQLUINTEGER parts[4] = {};
    uint64_t rest = amount;
    for (size_t i = 0; i < 4; ++i) {
        if (kUnits[i] > shape.leadUnit || kUnits[i] < shape.lastUnit)
            continue;
        const auto unit = static_cast<uint64_t>(kUnits[i]);
        parts[i] = static_cast<SQLUINTEGER>(rest / unit);
        rest %= unit;
    }
    auto &fields = interval.intval.day_second;
    fields.day = parts[0];
    fields.hour = parts[1];
    fields.minute = parts[2];
    fields.second = parts[3];
    fields.fraction = shape.lastUnit == 1 ? static_cast<SQLUINTEGER>(rest) : 0;
}

uint64_t PowerOfTen(int digits) {
    uint64_t power = 1;
    for (int i = 0; i < digits; ++i)
        power *= 10;
    return power;
}

Converted ToInterval(const hostside::Value &value, const ColumnType &column, const Target &target,
                     const IntervalShape &shape) {
    if (ClassOf(column.sqlType) != TypeClass::Char)
        return Failed(kNoConversion);
    std::string owned;
    Span span;
    if (value.storage != hostside::Storage::Text || !ParseSpan(TextOf(value, column, owned), span))
        return Failed(kNotCharValue);
    if (span.overflow)
        return Failed(kIntervalOverflow);
    // A month has no fixed number of days: a year-month type takes months
    // alone, a day-time type days and time alone.
    if (shape.yearMonth ? span.micros != 0 : span.months != 0)
        return Failed(kNotCharValue);
    const int64_t signedAmount = shape.yearMonth ? span.months : span.micros;
    const uint64_t amount = signedAmount < 0 ? 0 - static_cast<uint64_t>(signedAmount)
                                             : static_cast<uint64_t>(signedAmount);
    const uint64_t lead = amount / static_cast<uint64_t>(shape.leadUnit);
    if (lead > UINT32_MAX || (target.leadingPrecision > 0 && target.leadingPrecision < 10 &&
                              lead >= PowerOfTen(target.leadingPrecision)))
        return Failed(kIntervalOverflow);
    SQL_INTERVAL_STRUCT interval{};
    interval.interval_type = shape.kind;
    interval.interval_sign = signedAmount < 0 ? SQL_TRUE : SQL_FALSE;
    FillInterval(shape, amount, interval);
    const bool cut = amount % static_cast<uint64_t>(shape.lastUnit) != 0;
    return Fixed(interval, target, cut ? kFractionCut : "");
}

Converted ConvertFixed(const hostside::Value &value, const ColumnType &column,
                       const Target &target);

// SQL_C_BINARY: a blob's bytes, or a text's of a character or binary
// column, in pieces; a decimal's text whole or 22003; any other value as
// its default C type's bytes (a date's SQL_DATE_STRUCT), whole or 22003.
Converted ToBinary(const hostside::Value &value, const ColumnType &column, const Target &target,
                   SQLLEN offset) {
    const TypeClass type = ClassOf(column.sqlType);
    if (value.storage == hostside::Storage::Blob)
        return Piece({reinterpret_cast<const char *>(value.bytes), value.size}, 1, 0, 0, target,
                     offset);
    const bool isText = value.storage == hostside::Storage::Text;
    if (isText &&
        (type == TypeClass::Char || type == TypeClass::Binary || type == TypeClass::Exact)) {
        std::string owned;
        const std::string_view bytes = TextOf(value, column, owned);
        return Piece(bytes, 1, 0, type == TypeClass::Exact ? bytes.size() : 0, target, offset);
    }
    if (offset > 0)
        return NoData();
    Target inner = target;
    inner.cType = DefaultCType(column.sqlType, column.isUnsigned);
    if (inner.cType == SQL_C_CHAR || inner.cType == SQL_C_WCHAR) { // a number in a text column
        std::string owned;
        const std::string_view text = TextOf(value, column, owned);
        return Piece(text, 1, 0, text.size(), target, offset);
    }
    alignas(8) unsigned char bytes[64];
    inner.buffer = bytes;
    Converted out = ConvertFixed(value, column, inner);
    if (out.rc == SQL_ERROR)
        return out;
    if (target.buffer != nullptr) {
        if (target.bufferLength < out.length)
            return Failed(kOutOfRange);
        std::memcpy(target.buffer, bytes, static_cast<size_t>(out.length));
    }
    return out;
}

// A uuid's hex digits in upper case, as a GUID is written in character
// form (and as applications comparing it with another driver's expect).
std::string_view GuidText(std::string_view text, std::string &owned) {
    std::string upper(text);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    owned = std::move(upper);
    return owned;
}

// SQL_C_CHAR (the source's UTF-8, as it is; a uuid's digits in upper case)
// and SQL_C_WCHAR (UTF-16).
Converted ToCharacters(const hostside::Value &value, const ColumnType &column, const Target &target,
                       SQLLEN offset) {
    std::string owned;
    std::string_view text = TextOf(value, column, owned);
    if (ClassOf(column.sqlType) == TypeClass::Guid)
        text = GuidText(text, owned);
    const size_t mustFit = MustFit(text, ClassOf(column.sqlType));
    if (target.cType == SQL_C_CHAR)
        return Piece(text, 1, 1, mustFit, target, offset);
    const std::string wide = Utf16Of(text);
    return Piece(wide, sizeof(SQLWCHAR), sizeof(SQLWCHAR), mustFit, target, offset);
}

// Whether the numeric C types convert from the column's type: from texts
// and numbers, not from bytes, dates, times or uuids.
bool NumberSource(const hostside::Value &value, const ColumnType &column) {
    switch (ClassOf(column.sqlType)) {
    case TypeClass::Char:
    case TypeClass::Exact:
    case TypeClass::Integer:
    case TypeClass::Float:
    case TypeClass::Bit:
        return value.storage != hostside::Storage::Blob;
    default:
        return false;
    }
}

// The C types of a fixed size.
Converted ConvertFixed(const hostside::Value &value, const ColumnType &column,
                       const Target &target) {
    IntegerRange range{};
    if (IntegerRangeOf(target.cType, range)) {
        if (!NumberSource(value, column))
            return Failed(kNoConversion);
        return ToInteger(value, column, target, range);
    }
    IntervalShape shape{};
    if (ShapeOf(target.cType, shape))
        return ToInterval(value, column, target, shape);
    switch (target.cType) {
    case SQL_C_BIT:
        if (!NumberSource(value, column))
            return Failed(kNoConversion);
        return ToBit(value, column, target);
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
        if (!NumberSource(value, column))
            return Failed(kNoConversion);
        return ToFloating(value, column, target);
    case SQL_C_NUMERIC:
        if (!NumberSource(value, column))
            return Failed(kNoConversion);
        return ToNumeric(value, column, target);
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
        return ToDatetime(value, column, target);
    case SQL_C_GUID:
        return ToGuid(value, column, target);
    default:
        return Failed(kUnknownCType);
    }
}

} // namespace

Converted ConvertValue(const hostside::Value &value, const ColumnType &column, const Target &target,
                       SQLLEN offset) {
    Target resolved = target;
    if (resolved.cType == SQL_C_DEFAULT)
        resolved.cType = DefaultCType(column.sqlType, column.isUnsigned);
    const bool pieces = resolved.cType == SQL_C_CHAR || resolved.cType == SQL_C_WCHAR ||
                        resolved.cType == SQL_C_BINARY;
    if (pieces && resolved.bufferLength < 0 && resolved.buffer != nullptr)
        return Failed(kBadLength);
    if (value.storage == hostside::Storage::Null) {
        if (offset > 0)
            return NoData();
        Converted out;
        out.length = SQL_NULL_DATA;
        return out;
    }
    if (resolved.cType == SQL_C_CHAR || resolved.cType == SQL_C_WCHAR)
        return ToCharacters(value, column, resolved, offset);
    if (resolved.cType == SQL_C_BINARY)
        return ToBinary(value, column, resolved, offset);
    if (offset > 0)
        return NoData();
    return ConvertFixed(value, column, resolved);
}

// The UTF-8 decoder of the Unicode standard's chapter 3 (table 3-7): each
// lead byte admits its own range for the first continuation byte, which
// keeps out overlong forms, surrogates and points past U+10FFFF.
void Utf16Stream::Take(unsigned char byte) {
    if (needed_ == 0) {
        if (byte < 0x80) {
            Emit(byte);
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            needed_ = 1;
            point_ = byte & 0x1FU;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            needed_ = 2;
            point_ = byte & 0x0FU;
            lower_ = byte == 0xE0 ? 0xA0 : 0x80;
            upper_ = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            needed_ = 3;
            point_ = byte & 0x07U;
            lower_ = byte == 0xF0 ? 0x90 : 0x80;
            upper_ = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            Emit(0xFFFD);
        }
        return;
    }
    if (byte < lower_ || byte > upper_) {
        // The sequence so far is one ill-formed part; the byte starts anew.
        needed_ = seen_ = 0;
        lower_ = 0x80;
        upper_ = 0xBF;
        Emit(0xFFFD);
        Take(byte);
        return;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    point_ = (point_ << 6U) | (byte & 0x3FU);
    if (++seen_ == needed_) {
        needed_ = seen_ = 0;
        Emit(point_);
    }
}

void Utf16Stream::Emit(uint32_t point) {
    SQLWCHAR units[2];
    size_t count = 1;
    if (point >= 0x10000) {
        const uint32_t above = point - 0x10000;
        units[0] = static_cast<SQLWCHAR>(0xD800 + (above >> 10U));
        units[1] = static_cast<SQLWCHAR>(0xDC00 + (above & 0x3FFU));
        count = 2;
    } else {
        units[0] = static_cast<SQLWCHAR>(point);
    }
    std::memcpy(hold_ + held_, units, count * sizeof(SQLWCHAR));
    held_ = static_cast<uint8_t>(held_ + count * sizeof(SQLWCHAR));
}

size_t Utf16Stream::Give(unsigned char *out, size_t room) {
    const size_t put = std::min<size_t>(held_ - heldAt_, room);
    std::memcpy(out, hold_ + heldAt_, put);
    heldAt_ = static_cast<uint8_t>(heldAt_ + put);
    if (heldAt_ == held_)
        held_ = heldAt_ = 0;
    return put;
}

size_t Utf16Stream::Convert(const unsigned char *in, size_t size, unsigned char *out, size_t room,
                            size_t &written) {
    written = Give(out, room);
    size_t read = 0;
    while (read < size && !Pending()) {
        Take(in[read++]);
        written += Give(out + written, room - written);
    }
    return read;
}

size_t Utf16Stream::Finish(unsigned char *out, size_t room) {
    if (needed_ != 0) {
        needed_ = seen_ = 0;
        lower_ = 0x80;
        upper_ = 0xBF;
        Emit(0xFFFD);
    }
    return Give(out, room);
}

void Utf16Counter::Feed(const unsigned char *in, size_t size) {
    unsigned char scratch[64];
    size_t read = 0;
    while (read < size || stream_.Pending()) {
        size_t written = 0;
        read += stream_.Convert(in + read, size - read, scratch, sizeof scratch, written);
        bytes_ += written;
    }
}

uint64_t Utf16Counter::Finish() {
    unsigned char scratch[8];
    size_t written = 0;
    do {
        written = stream_.Finish(scratch, sizeof scratch);
        bytes_ += written;
    } while (written > 0);
    return bytes_;
}

} // namespace odbc
