// pg_values.cpp - PostgreSQL fields into the cache's values.
#include "pg_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hostside {
namespace pg {

uint64_t BigEndian(const char *bytes, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

namespace {

int16_t Int16At(const char *at) {
    return static_cast<int16_t>(BigEndian(at, 2));
}

uint16_t Uint16At(const char *at) {
    return static_cast<uint16_t>(BigEndian(at, 2));
}

// Appends `value` in decimal, at least `width` digits, zero-padded.
void AppendPadded(std::string &out, uint64_t value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; n < width; --width) {
        out += '0';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

// numeric's binary form: digit count, the weight of the first base-10,000
// digit, the sign (or NaN, infinities), the display scale, then the digits.
// Printed as the server prints it: the integer part without leading zeros
// (at least a 0), and exactly `scale` fraction digits.
bool PrintNumeric(const char *at, size_t length, std::string &out) {
    if (length < 8) {
        return false;
    }
    // The digit count and the display scale are unsigned on the wire: a
    // numeric of more than 32,767 base-10,000 digits is valid.
    const int digits = Uint16At(at);
    const int weight = Int16At(at + 2);
    const uint16_t sign = Uint16At(at + 4);
    const int scale = Uint16At(at + 6);
    if (length != 8 + 2 * static_cast<size_t>(digits)) {
        return false;
    }
    out.clear();
    switch (sign) {
    case 0xC000:
        out = "NaN";
        return true;
    case 0xD000:
        out = "Infinity";
        return true;
    case 0xF000:
        out = "-Infinity";
        return true;
    case 0x4000:
        out += '-';
        break;
    case 0x0000:
        break;
    default:
        return false;
    }
    auto digit = [&](int i) -> int { return i >= 0 && i < digits ? Int16At(at + 8 + 2 * i) : 0; };
    if (weight < 0) {
        out += '0';
    } else {
        for (int i = 0; i <= weight; ++i) {
            const int d = digit(i);
            if (d < 0 || d > 9999) {
                return false;
            }
            AppendPadded(out, static_cast<uint64_t>(d), i == 0 ? 1 : 4);
        }
    }
    if (scale > 0) {
        out += '.';
        const size_t point = out.size();
        for (int i = weight + 1; static_cast<int>(out.size() - point) < scale; ++i) {
            const int d = digit(i);
            if (d < 0 || d > 9999) {
                return false;
            }
            AppendPadded(out, static_cast<uint64_t>(d), 4);
        }
        out.resize(point + static_cast<size_t>(scale));
    }
    return true;
}

// Days since 2000-01-01 as a proleptic Gregorian date, in ISO form with the
// server's "yyyy-mm-dd" (more digits past 9999) and " BC" for year 0 and
// before (1 BC is year 0).
void AppendDate(std::string &out, int64_t days, bool &bc) {
    int64_t z = days + 10957 + 719468; // from 0000-03-01
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    bc = year <= 0;
    AppendPadded(out, static_cast<uint64_t>(bc ? 1 - year : year), 4);
    out += '-';
    AppendPadded(out, static_cast<uint64_t>(month), 2);
    out += '-';
    AppendPadded(out, static_cast<uint64_t>(day), 2);
}

// Microseconds of a day as "hh:mm:ss", then the fraction without its
// trailing zeros.
void AppendTime(std::string &out, uint64_t micros) {
    const uint64_t seconds = micros / 1000000;
    AppendPadded(out, seconds / 3600, 2);
    out += ':';
    AppendPadded(out, seconds / 60 % 60, 2);
    out += ':';
    AppendPadded(out, seconds % 60, 2);
    uint64_t fraction = micros % 1000000;
    if (fraction != 0) {
        int width = 6;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        out += '.';
        AppendPadded(out, fraction, width);
    }
}

bool PrintDate(const char *at, size_t length, std::string &out) {
    if (length != 4) {
        return false;
    }
    const auto days = static_cast<int32_t>(BigEndian(at, 4));
    out.clear();
    if (days == std::numeric_limits<int32_t>::min()) {
        out = "-infinity";
    } else if (days == std::numeric_limits<int32_t>::max()) {
        out = "infinity";
    } else {
        bool bc = false;
        AppendDate(out, days, bc);
        if (bc) {
            out += " BC";
        }
    }
    return true;
}

constexpr int64_t kMicrosADay = 86400000000LL;

bool PrintTimestamp(const char *at, size_t length, std::string &out) {
    if (length != 8) {
        return false;
    }
    const auto micros = static_cast<int64_t>(BigEndian(at, 8));
    out.clear();
    if (micros == std::numeric_limits<int64_t>::min()) {
        out = "-infinity";
        return true;
    }
    if (micros == std::numeric_limits<int64_t>::max()) {
        out = "infinity";
        return true;
    }
    int64_t days = micros / kMicrosADay;
    int64_t time = micros % kMicrosADay;
    if (time < 0) {
        time += kMicrosADay;
        --days;
    }
    bool bc = false;
    AppendDate(out, days, bc);
    out += ' ';
    AppendTime(out, static_cast<uint64_t>(time));
    if (bc) {
        out += " BC";
    }
    return true;
}

bool PrintTime(const char *at, size_t length, std::string &out) {
    if (length != 8) {
        return false;
    }
    const auto micros = static_cast<int64_t>(BigEndian(at, 8));
    if (micros < 0 || micros > kMicrosADay) {
        return false;
    }
    out.clear();
    AppendTime(out, static_cast<uint64_t>(micros));
    return true;
}

// uuid's 16 bytes as 8-4-4-4-12 lower-case hex digits.
bool PrintUuid(const char *at, size_t length, std::string &out) {
    if (length != 16) {
        return false;
    }
    const char *const hex = "0123456789abcdef";
    out.clear();
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        const auto byte = static_cast<unsigned char>(at[i]);
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Bytea's hex text form, "\x0aff...", back into its bytes.
bool DecodeHex(const char *text, size_t length, std::string &bytes) {
    if (length % 2 != 0) {
        return false;
    }
    bytes.resize((length - 2) / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 + 2 * i]);
        const int low = HexDigit(text[3 + 2 * i]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return true;
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// Bytea's escape text form (bytea_output = 'escape', which any session may
// set): printable bytes as they are, a backslash as "\\", any other byte
// as "\ooo" in octal.
bool DecodeEscape(const char *text, size_t length, std::string &bytes) {
    bytes.clear();
    for (size_t i = 0; i < length;) {
        if (text[i] != '\\') {
            bytes += text[i++];
        } else if (i + 1 < length && text[i + 1] == '\\') {
            bytes += '\\';
            i += 2;
        } else if (i + 3 < length && text[i + 1] >= '0' && text[i + 1] <= '3' &&
                   IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
            bytes += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0'));
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Bytea in either of the server's text forms; false when it is in neither.
bool DecodeBytea(const char *text, size_t length, std::string &bytes) {
    if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
        return DecodeHex(text, length, bytes);
    }
    return DecodeEscape(text, length, bytes);
}

void SetBytes(Value &value, Storage storage, const char *bytes, size_t length) {
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes);
    value.size = static_cast<uint32_t>(length);
}

// How a type's width is bounded, from its modifier where it has one.
enum class Bound {
    None,       // the values must be measured
    Fixed,      // TypeRow::fixed payload bytes
    Characters, // char(n), varchar(n): n characters
    Numeric,    // numeric(p, s)
    Timestamp,  // the fraction's digits, and a zone's offset for timestamptz
};

// One row of the type table: how the cache holds a column of the type.
struct TypeRow {
    TypeId type;
    Kind kind;
    Storage storage;
    bool binary; // whether the binary form is read here, else sent as its text
    Bound bound;
    uint64_t fixed; // Bound::Fixed: the payload; Bound::Timestamp: the zone's bytes
};

// Every type read in binary, and the text types with a bound; every other
// type is kOther.  Widths are payloads (RowLayout::Widen): a number's 8
// bytes, a text's length bytes and the longest text the server prints.
constexpr TypeRow kTypes[] = {
    {kBool, Kind::Boolean, Storage::Integer, true, Bound::Fixed, 8},
    {kInt2, Kind::Integer, Storage::Integer, true, Bound::Fixed, 8},
    {kInt4, Kind::Integer, Storage::Integer, true, Bound::Fixed, 8},
    {kInt8, Kind::Integer, Storage::Integer, true, Bound::Fixed, 8},
    {kFloat4, Kind::Float4, Storage::Real, true, Bound::Fixed, 8},
    {kFloat8, Kind::Float8, Storage::Real, true, Bound::Fixed, 8},
    {kBytea, Kind::Bytes, Storage::Blob, true, Bound::None, 0},
    {kName, Kind::Text, Storage::Text, true, Bound::None, 0},
    {kText, Kind::Text, Storage::Text, true, Bound::None, 0},
    {kBpchar, Kind::Text, Storage::Text, true, Bound::Characters, 0},
    {kVarchar, Kind::Text, Storage::Text, true, Bound::Characters, 0},
    {kNumeric, Kind::Numeric, Storage::Text, true, Bound::Numeric, 0},
    // "5874897-12-31", "4714-11-24 BC", "-infinity"
    {kDate, Kind::Date, Storage::Text, true, Bound::Fixed, kLengthBytes + 13},
    {kTime, Kind::Time, Storage::Text, true, Bound::None, 0},
    {kTimestamp, Kind::Timestamp, Storage::Text, true, Bound::Timestamp, 0},
    // its offset "+hh:mm:ss"
    {kTimestamptz, Kind::Text, Storage::Text, false, Bound::Timestamp, 9},
    {kUuid, Kind::Uuid, Storage::Text, true, Bound::Fixed, kLengthBytes + 36},
};
constexpr TypeRow kOther = {0, Kind::Text, Storage::Text, false, Bound::None, 0};

const TypeRow &RowOf(TypeId type) {
    for (const TypeRow &row : kTypes) {
        if (row.type == type) {
            return row;
        }
    }
    return kOther;
}

} // namespace

Kind KindOf(TypeId type) {
    return RowOf(type).kind;
}

bool ReadsInBinary(TypeId type) {
    return RowOf(type).binary;
}

Storage StorageOf(TypeId type) {
    return RowOf(type).storage;
}

bool HeldAsSent(Kind kind) {
    return kind == Kind::Bytes || kind == Kind::Text;
}

bool DecodeBinary(const char *bytes, size_t length, Kind kind, std::string &scratch, Value &value) {
    value = Value();
    switch (kind) {
    case Kind::Boolean:
        if (length != 1) {
            return false;
        }
        value.storage = Storage::Integer;
        value.integer = bytes[0] != 0 ? 1 : 0;
        return true;
    case Kind::Integer: { // two, four or eight bytes, sign-extended
        if (length != 2 && length != 4 && length != 8) {
            return false;
        }
        const uint64_t bits = BigEndian(bytes, length);
        value.storage = Storage::Integer;
        value.integer = length == 2   ? static_cast<int16_t>(bits)
                        : length == 4 ? static_cast<int32_t>(bits)
                                      : static_cast<int64_t>(bits);
        return true;
    }
    case Kind::Float4: {
        if (length != 4) {
            return false;
        }
        const auto word = static_cast<uint32_t>(BigEndian(bytes, 4));
        float single = 0;
        std::memcpy(&single, &word, sizeof single);
        value.storage = Storage::Real;
        value.real = single;
        return true;
    }
    case Kind::Float8: {
        if (length != 8) {
            return false;
        }
        const uint64_t bits = BigEndian(bytes, 8);
        value.storage = Storage::Real;
        std::memcpy(&value.real, &bits, sizeof value.real);
        return true;
    }
    case Kind::Bytes:
        SetBytes(value, Storage::Blob, bytes, length);
        return true;
    case Kind::Text:
        SetBytes(value, Storage::Text, bytes, length);
        return true;
    case Kind::Numeric:
    case Kind::Date:
    case Kind::Time:
    case Kind::Timestamp:
    case Kind::Uuid:
        break;
    }
    const bool read = kind == Kind::Numeric     ? PrintNumeric(bytes, length, scratch)
                      : kind == Kind::Date      ? PrintDate(bytes, length, scratch)
                      : kind == Kind::Time      ? PrintTime(bytes, length, scratch)
                      : kind == Kind::Timestamp ? PrintTimestamp(bytes, length, scratch)
                                                : PrintUuid(bytes, length, scratch);
    if (read) {
        SetBytes(value, Storage::Text, scratch.data(), scratch.size());
    }
    return read;
}

bool DecodeText(const char *text, size_t length, Kind kind, std::string &scratch, Value &value) {
    value = Value();
    switch (kind) {
    case Kind::Boolean:
        value.storage = Storage::Integer;
        value.integer = text[0] == 't' ? 1 : 0;
        return true;
    case Kind::Integer:
        value.storage = Storage::Integer;
        value.integer = std::strtoll(text, nullptr, 10);
        return true;
    case Kind::Float4:
        value.storage = Storage::Real;
        value.real = std::strtof(text, nullptr); // the float's own value, widened
        return true;
    case Kind::Float8:
        value.storage = Storage::Real;
        value.real = std::strtod(text, nullptr);
        return true;
    case Kind::Bytes:
        if (!DecodeBytea(text, length, scratch)) {
            return false;
        }
        SetBytes(value, Storage::Blob, scratch.data(), scratch.size());
        return true;
    default:
        SetBytes(value, Storage::Text, text, length);
        return true;
    }
}

uint64_t BoundedWidth(TypeId type, int modifier, uint64_t charBytes) {
    const TypeRow &row = RowOf(type);
    switch (row.bound) {
    case Bound::None:
        return 0;
    case Bound::Fixed:
        return row.fixed;
    case Bound::Characters: // the modifier is the length in characters plus 4
        return modifier >= 4 ? kLengthBytes + charBytes * static_cast<uint64_t>(modifier - 4) : 0;
    case Bound::Numeric: {
        if (modifier < 4) {
            return 0;
        }
        // Precision in the high half, the scale (-1,000..1,000) in the low
        // eleven bits: a sign, the integer digits (at least a 0), the point
        // and the fraction's digits; "NaN" fits.
        const int precision = ((modifier - 4) >> 16) & 0xffff;
        const int scale = (((modifier - 4) & 0x7ff) ^ 1024) - 1024;
        const int digits = 1 + std::max(precision - scale, 1) + (scale > 0 ? 1 + scale : 0);
        return kLengthBytes + static_cast<uint64_t>(std::max(digits, 3));
    }
    case Bound::Timestamp: {
        // "yyyy-mm-dd hh:mm:ss", the fraction's point and digits, " BC" or a
        // six-digit year, and with a zone its offset.
        const uint64_t fraction = modifier < 0 ? 7 : modifier == 0 ? 0 : 1 + modifier;
        return kLengthBytes + 19 + fraction + 3 + row.fixed;
    }
    }
    return 0;
}

} // namespace pg
} // namespace hostside
