// pg_values.cpp - PostgreSQL fields into the cache's values.
#include "pg_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hostside {
namespace pg {

namespace {

constexpr int64_t kMicrosADay = 86400000000LL; // a time's largest, 24:00:00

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
// type is kOther.  Widths are payloads (a slot's length bytes and the
// longest text the server prints; a number's 8 bytes): a declared bound
// caps a text's slot (PgSource::Shapes).
constexpr TypeRow kTypes[] = {
    {kBool, Kind::Boolean, Storage::Integer, true, Bound::Fixed, 8},
    {kInt2, Kind::Int2, Storage::Integer, true, Bound::Fixed, 8},
    {kInt4, Kind::Int4, Storage::Integer, true, Bound::Fixed, 8},
    {kInt8, Kind::Int8, Storage::Integer, true, Bound::Fixed, 8},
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

bool PadsWithBlanks(TypeId type) {
    return type == kBpchar;
}

bool DecodeBinary(const char *bytes, size_t length, Kind kind, Value &value) {
    value = Value();
    switch (kind) {
    case Kind::Boolean:
        if (length != 1) {
            return false;
        }
        value.storage = Storage::Integer;
        value.integer = bytes[0] != 0 ? 1 : 0;
        return true;
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8: { // the type's own width only, sign-extended
        const size_t width = kind == Kind::Int2 ? 2 : kind == Kind::Int4 ? 4 : 8;
        if (length != width) {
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
        if (!NumericWellFormed(bytes, length)) {
            return false;
        }
        SetBytes(value, Storage::Text, bytes, length);
        value.form = Form::Numeric;
        return true;
    case Kind::Uuid:
        if (length != 16) {
            return false;
        }
        SetBytes(value, Storage::Text, bytes, length);
        value.form = Form::Uuid;
        return true;
    case Kind::Date:
        if (length != 4) {
            return false;
        }
        value.integer = static_cast<int32_t>(BigEndian(bytes, 4));
        value.form = Form::Date;
        break;
    case Kind::Time:
    case Kind::Timestamp:
        if (length != 8) {
            return false;
        }
        value.integer = static_cast<int64_t>(BigEndian(bytes, 8));
        value.form = kind == Kind::Time ? Form::Time : Form::Timestamp;
        if (kind == Kind::Time && (value.integer < 0 || value.integer > kMicrosADay)) {
            return false;
        }
        break;
    }
    value.storage = Storage::Text;
    return true;
}

bool DecodeText(const char *text, size_t length, Kind kind, std::string &scratch, Value &value) {
    value = Value();
    switch (kind) {
    case Kind::Boolean:
        value.storage = Storage::Integer;
        value.integer = text[0] == 't' ? 1 : 0;
        return true;
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8:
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
