// local_values.cpp - the driver's interim conversions (see the header).
#include "local_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pg_values.h"

namespace odbc {
namespace {

namespace pg = hostside::pg;

// Turns source column types into ODBC descriptions, fetched values into C types and bound buffers
// into values to send. The two describing functions pick a column's shape themselves and hand the
// rest to Set, which writes type, size, digits and name and leaves the shape alone. ConvertFixed
// runs through StoreInteger or AsReal, whose helpers report by SQLSTATE: null for success, 01S07
// for a dropped fraction, another state for a refusal. ParamFromBuffer goes the other way and uses
// Utf8Of for wide text. Nothing is kept between calls.
void Set(ColumnInfo &column, SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits, const char *name) {
    column.sqlType = type;
    column.size = size;
    column.digits = digits;
    column.typeName = name;
}

// Text as a number: false when it is not one (22018).
bool ParseInteger(const std::string &text, int64_t &out) {
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Refuses text without digits, text with anything after the number ("12abc" stops at the a)
    // and numbers past 64 bits. `out` is left untouched on refusal, so the caller can try another
    // reading.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

bool ParseReal(const std::string &text, double &out) {
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The same two tests as for integers: something was read, and nothing follows it. `out` has
    // been written by now even when the answer is false.
    return end != text.c_str() && *end == '\0';
}

// The value carries its length, while strtoll and strtod need a terminating NUL; the copy in a
// std::string supplies one.
std::string TextOf(const hostside::Value &value) {
    return std::string(reinterpret_cast<const char *>(value.bytes), value.size);
}

// The value as a 64-bit integer, or the state that refuses it.
const char *AsInteger(const hostside::Value &value, int64_t &out) {
    switch (value.storage) {
    case hostside::Storage::Integer:
        out = value.integer;
        return nullptr;
    case hostside::Storage::Real:
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The limits lie just inside the 64-bit range (about 9.223e18), which keeps the cast below
        // defined.
        if (!(value.real >= -9.2e18 && value.real <= 9.2e18)) {
            return "22003";
        }
        // The cast drops the fraction toward zero: 3.7 gives 3 and -3.7 gives -3, both with 01S07.
        // That state still comes with a usable `out`, unlike the other states.
        out = static_cast<int64_t>(value.real);
        return value.real != std::trunc(value.real) ? "01S07" : nullptr;
    default: {
        double real = 0;
        // The integer reading comes first because a double holds whole numbers exactly only up to
        // 2^53; 9007199254740993 would lose its last digit by way of ParseReal.
        if (ParseInteger(TextOf(value), out)) {
            return nullptr;
        }
        if (!ParseReal(TextOf(value), real)) {
            return "22018";
        }
        // Text such as "3.7" or "1e3" is passed back through the Real branch, so it gets the same
        // range check and fraction warning as a real value: 3 with 01S07, and 1000 without a
        // state. The recursion ends there, since the storage is now Real.
        hostside::Value number;
        number.storage = hostside::Storage::Real;
        number.real = real;
        return AsInteger(number, out);
    }
    }
}

const char *AsReal(const hostside::Value &value, double &out) {
    if (value.storage == hostside::Storage::Integer) {
        out = static_cast<double>(value.integer);
        return nullptr;
    }
    if (value.storage == hostside::Storage::Real) {
        out = value.real;
        return nullptr;
    }
    // Integer and real values cannot fail here, so 22018 for text that is not a number is the one
    // state this returns.
    return ParseReal(TextOf(value), out) ? nullptr : "22018";
}

template <typename T>
Conversion StoreInteger(const hostside::Value &value, void *target, SQLLEN &length) {
    int64_t number = 0;
    const char *state = AsInteger(value, number);
    // 01S07 is a warning: the number is stored all the same and the state is handed back at the
    // end. The states are compared by content, not by pointer.
    if (state != nullptr && std::strcmp(state, "01S07") != 0) {
        return Conversion{SQL_ERROR, state};
    }
    // The upper bound is compared unsigned, and just for positive numbers, because the maximum of
    // uint64_t does not fit int64_t. For int8_t, 200 passes the first test and is refused by the
    // second (200 > 127); for the unsigned types the first test refuses every negative number.
    if (number < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (number > 0 && static_cast<uint64_t>(number) > std::numeric_limits<T>::max())) {
        return Conversion{SQL_ERROR, "22003"};
    }
    const T narrowed = static_cast<T>(number);
    // Copied bytewise, so the application's buffer needs no particular alignment.
    std::memcpy(target, &narrowed, sizeof narrowed);
    length = sizeof narrowed;
    return state ? Conversion{SQL_SUCCESS_WITH_INFO, state} : Conversion{};
}

} // namespace

void DescribePgColumn(unsigned int type, int modifier, ColumnInfo &column) {
    // Text is the shape of every type that the switch does not give another one; varchar, bpchar
    // and the default case rely on it.
    column.shape.kind = hostside::ColumnKind::Text;
    column.shape.boundBytes = pg::BoundedWidth(type, modifier, pg::kWidestChar);
    switch (type) {
    case pg::kBool:
        column.shape.kind = hostside::ColumnKind::Boolean;
        return Set(column, SQL_BIT, 1, 0, "bool");
    case pg::kInt2:
        column.shape.kind = hostside::ColumnKind::Integer;
        return Set(column, SQL_SMALLINT, 5, 0, "int2");
    case pg::kInt4:
        column.shape.kind = hostside::ColumnKind::Integer;
        return Set(column, SQL_INTEGER, 10, 0, "int4");
    case pg::kInt8:
        column.shape.kind = hostside::ColumnKind::Integer;
        return Set(column, SQL_BIGINT, 19, 0, "int8");
    case pg::kFloat4:
        column.shape.kind = hostside::ColumnKind::Real;
        column.realForm = ColumnInfo::RealForm::PgFloat4;
        return Set(column, SQL_REAL, 7, 0, "float4");
    case pg::kFloat8:
        column.shape.kind = hostside::ColumnKind::Real;
        column.realForm = ColumnInfo::RealForm::PgFloat8;
        return Set(column, SQL_DOUBLE, 15, 0, "float8");
    case pg::kBytea:
        column.shape.kind = hostside::ColumnKind::Blob;
        return Set(column, SQL_LONGVARBINARY, 1073741823, 0, "bytea");
    case pg::kNumeric:
        column.shape.kind = hostside::ColumnKind::Numeric;
        // PostgreSQL packs precision and scale into the modifier as ((precision << 16) | scale) +
        // 4. For numeric(10,2) that is 655366: less 4 it is 655362, whose upper half is 10 and
        // lower half 2. A column declared without them has no such modifier and is described as 28
        // and 6.
        return Set(column, SQL_NUMERIC, modifier > 4 ? ((modifier - 4) >> 16) & 0xffff : 28,
                   static_cast<SQLSMALLINT>(modifier > 4 ? (modifier - 4) & 0xffff : 6), "numeric");
    case pg::kDate:
        column.shape.kind = hostside::ColumnKind::Date;
        return Set(column, SQL_TYPE_DATE, 10, 0, "date");
    case pg::kTime:
        column.shape.kind = hostside::ColumnKind::Time;
        // The size is the printed width: 8 characters of hh:mm:ss, the point and 6 digits make 15.
        // A timestamp adds 10 for the date and 1 for the space, hence 26.
        return Set(column, SQL_TYPE_TIME, 15, 6, "time");
    case pg::kTimestamp:
        column.shape.kind = hostside::ColumnKind::Timestamp;
        return Set(column, SQL_TYPE_TIMESTAMP, 26, 6, "timestamp");
    case pg::kUuid:
        column.shape.kind = hostside::ColumnKind::Uuid;
        return Set(column, SQL_GUID, 36, 0, "uuid");
    case pg::kVarchar:
        // The modifier is the declared length plus 4, so varchar(20) arrives as 24 and is
        // described as 20. Without a length 255 is reported.
        return Set(column, SQL_VARCHAR, modifier > 4 ? static_cast<SQLULEN>(modifier - 4) : 255, 0,
                   "varchar");
    case pg::kBpchar:
        return Set(column, SQL_CHAR, modifier > 4 ? static_cast<SQLULEN>(modifier - 4) : 1, 0,
                   "bpchar");
    // Types without a case of their own are described as long text, under the name "text" whatever
    // the server calls them.
    default:
        return Set(column, SQL_LONGVARCHAR, 8190, 0, "text");
    }
}

void DescribeSqliteColumn(const char *declared, ColumnInfo &column) {
    // A null declaration becomes the empty string, which matches none of the searches below; the
    // first three branches can therefore pass `declared` on without a check.
    std::string type = declared ? declared : "";
    for (char &c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // SQLite types values, not columns: a declared type only sizes the slot.
    column.shape = hostside::ColumnShape();
    // The order of the searches decides when several match: "int" wins, so BIGINT and also
    // FLOATING POINT (through "point") are described as integers.
    if (type.find("int") != std::string::npos) {
        column.shape.kind = hostside::ColumnKind::Integer;
        Set(column, SQL_BIGINT, 19, 0, declared);
    } else if (type.find("real") != std::string::npos || type.find("floa") != std::string::npos ||
               type.find("doub") != std::string::npos) {
        column.shape.kind = hostside::ColumnKind::Real;
        Set(column, SQL_DOUBLE, 15, 0, declared);
    } else if (type.find("blob") != std::string::npos) {
        column.shape.kind = hostside::ColumnKind::Blob;
        Set(column, SQL_LONGVARBINARY, 65536, 0, declared);
    } else {
        Set(column, SQL_VARCHAR, 255, 0, declared ? declared : "text");
    }
}

SQLSMALLINT DefaultCType(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_SMALLINT:
        return SQL_C_SSHORT;
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_BIGINT:
        return SQL_C_SBIGINT;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY:
        return SQL_C_BINARY;
    // Character, numeric, date, time and uuid columns are handed over as text by default.
    default:
        return SQL_C_CHAR;
    }
}

SQLLEN FixedSize(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE:
        return 8;
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
        return 4;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return 1;
    // 0 also comes back for C types that ConvertFixed does not convert, such as the date and time
    // structs, so it does not by itself mean a piecewise type.
    default:
        return 0;
    }
}

bool PiecewiseType(SQLSMALLINT cType) {
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

Conversion ConvertFixed(const hostside::Value &value, SQLSMALLINT cType, void *target,
                        SQLLEN &length) {
    switch (cType) {
    case SQL_C_SBIGINT:
        return StoreInteger<int64_t>(value, target, length);
    case SQL_C_UBIGINT:
        return StoreInteger<uint64_t>(value, target, length);
    case SQL_C_SLONG:
    case SQL_C_LONG:
        return StoreInteger<int32_t>(value, target, length);
    case SQL_C_ULONG:
        return StoreInteger<uint32_t>(value, target, length);
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
        return StoreInteger<int16_t>(value, target, length);
    case SQL_C_USHORT:
        return StoreInteger<uint16_t>(value, target, length);
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
        return StoreInteger<int8_t>(value, target, length);
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return StoreInteger<uint8_t>(value, target, length);
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
        double real = 0;
        // `state` is non-null just for text that is not a number; `target` and `length` are
        // untouched then.
        if (const char *state = AsReal(value, real)) {
            return Conversion{SQL_ERROR, state};
        }
        if (cType == SQL_C_DOUBLE) {
            std::memcpy(target, &real, sizeof real);
            length = sizeof real;
        } else {
            const auto single = static_cast<float>(real);
            std::memcpy(target, &single, sizeof single);
            length = sizeof single;
        }
        return Conversion{};
    }
    // Character, binary and struct C types end here with 07006.
    default:
        return Conversion{SQL_ERROR, "07006"};
    }
}

bool ParamFromBuffer(SQLSMALLINT cType, const void *buffer, SQLLEN bufferLength,
                     const SQLLEN *indicator, ParamValue &param) {
    // Clears whatever an earlier use left in `param`. A null indicator returns with this fresh
    // state, before the buffer is looked at, so `buffer` may then be null.
    param = ParamValue();
    if (indicator != nullptr && *indicator == SQL_NULL_DATA) {
        return true;
    }
    // The value points into param.held, so the string is moved into place before its address is
    // taken. Changing or moving `held` afterwards would leave `value.bytes` stale.
    auto text = [&](std::string held) {
        param.held = std::move(held);
        param.value.storage = hostside::Storage::Text;
        param.value.bytes = reinterpret_cast<const unsigned char *>(param.held.data());
        param.value.size = static_cast<uint32_t>(param.held.size());
        return true;
    };
    // Without an indicator, character data is taken to end at its NUL.
    const SQLLEN given = indicator != nullptr ? *indicator : SQL_NTS;
    switch (cType) {
    case SQL_C_CHAR: {
        const auto *chars = static_cast<const char *>(buffer);
        return text(given == SQL_NTS ? std::string(chars)
                                     : std::string(chars, static_cast<size_t>(given)));
    }
    case SQL_C_WCHAR: {
        const auto *units = static_cast<const SQLWCHAR *>(buffer);
        // The indicator counts bytes while Utf8Of counts units, so 10 bytes are 5 units.
        return text(Utf8Of(
            units, given == SQL_NTS ? SQL_NTS : given / static_cast<SQLLEN>(sizeof(SQLWCHAR))));
    }
    case SQL_C_BINARY:
        // Binary data has no terminator to look for: a negative length, which includes the SQL_NTS
        // put in for a missing indicator, falls back on the buffer's length.
        param.held.assign(static_cast<const char *>(buffer),
                          static_cast<size_t>(given >= 0 ? given : bufferLength));
        param.value.storage = hostside::Storage::Blob;
        param.value.bytes = reinterpret_cast<const unsigned char *>(param.held.data());
        param.value.size = static_cast<uint32_t>(param.held.size());
        return true;
    case SQL_C_SLONG:
    case SQL_C_LONG:
        return text(std::to_string(*static_cast<const int32_t *>(buffer)));
    case SQL_C_SBIGINT:
        return text(std::to_string(*static_cast<const int64_t *>(buffer)));
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
        return text(std::to_string(*static_cast<const int16_t *>(buffer)));
    case SQL_C_DOUBLE: {
        char printed[32];
        // 17 significant digits are enough for any double to read back as the same double.
        std::snprintf(printed, sizeof printed, "%.17g", *static_cast<const double *>(buffer));
        return text(printed);
    }
    default:
        return false;
    }
}

std::u16string Utf16Of(const std::string &utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow: below 0x80 none, below 0xE0 one, below 0xF0
        // two, else three.
        const int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        // The lead byte's payload shrinks with the length: the mask is 0x1F, 0x0F or 0x07 for 1, 2
        // or 3 further bytes. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC, the euro sign.
        uint32_t code = extra == 0 ? byte : byte & (0x3F >> extra);
        // The bound on the size keeps a sequence cut off at the end of the string from being read
        // past it.
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < utf8.size(); ++k) {
            code =
                (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        // Code points past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper bits give D83D and lower ten bits DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string Utf8Of(const SQLWCHAR *text, SQLLEN units) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    // A counted text may contain zero units, which are converted like others; just SQL_NTS stops
    // at the first one.
    if (units == SQL_NTS) {
        units = 0;
        while (text[units] != 0) {
            ++units;
        }
    }
    for (SQLLEN i = 0; i < units; ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace odbc
