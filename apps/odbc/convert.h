// convert.h - a result value converted to the C type an application asks
// for (SQLGetData, a bound column), by the ODBC reference's tables of
// conversions from SQL to C data types; and UTF-8 text turned into UTF-16
// in pieces, for the long values the driver reads from their store in runs.
//
// A value comes as the driver's reader gives it (hostside::Value): NULL, an
// integer (a boolean as 0 or 1), a real, a text (the printed kinds,
// numeric, date, time, timestamp, uuid, interval, exactly as the server
// prints them, or in their binary form, value.h's Form), or a blob; its
// column's description (types.h) says which table applies.
#ifndef ODBC_CONVERT_H
#define ODBC_CONVERT_H

#include <cstddef>
#include <cstdint>

#include <sql.h>
#include <sqlext.h>

#include "types.h"
#include "value.h"

namespace odbc {

// Where the converted value goes: the application's buffer (or its bound
// column's, with the bind offset already applied) and what its descriptor
// says of it.
struct Target {
    SQLSMALLINT cType = SQL_C_CHAR; // SQL_C_DEFAULT: the column's default C type
    SQLPOINTER buffer = nullptr;    // may be NULL: only the length is wanted
    SQLLEN bufferLength = 0;        // read for the character and binary C types alone
    // SQL_C_NUMERIC: the digits and the scale of the struct's value
    // (SQL_DESC_PRECISION, SQL_DESC_SCALE).
    SQLSMALLINT precision = 38;
    SQLSMALLINT scale = 0;
    // The C interval types: the leading field's digits
    // (SQL_DESC_DATETIME_INTERVAL_PRECISION, 2 by default); 0 for no limit
    // but the struct's.  Seconds keep microseconds (the struct's fraction).
    SQLSMALLINT leadingPrecision = 2;
};

// A conversion's outcome.  `state` is "" with SQL_SUCCESS, else the
// SQLSTATE to post: 01004 (text or bytes cut), 01S07 (fraction cut), 22003
// (out of range), 22018 (not a value of the C type), 22007 (not a date or
// time), 22008 (a date the struct cannot hold), 22015 (an interval's
// leading field too wide), 07006 (no such conversion), HY003 (no such C
// type), 22002 is the driver's (a NULL with no indicator).
struct Converted {
    SQLRETURN rc = SQL_SUCCESS; // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_ERROR or SQL_NO_DATA
    const char *state = "";
    // For the length/indicator: SQL_NULL_DATA, the fixed size of the C
    // type, or the bytes of the character or binary form left from the
    // offset, whatever fitted (no terminator counted).
    SQLLEN length = 0;
    // The bytes of the converted form placed in the buffer, without the
    // terminator: the next SQLGetData on the column starts that much
    // further.  0 for the fixed-size C types.
    SQLLEN written = 0;
};

// Converts `value` of a column of `column` into `target`, starting at byte
// `offset` of the converted form (0 for a bound column and the first
// SQLGetData; the sum of the earlier pieces' `written` after that).  An
// offset at or past the end of a value already given, or any offset but 0
// of a fixed-size C type, gives SQL_NO_DATA.  A character form is ended by
// a NUL (2 bytes for SQL_C_WCHAR) when the buffer has room for one.
Converted ConvertValue(const hostside::Value &value, const ColumnType &column, const Target &target,
                       SQLLEN offset);

// UTF-8 into UTF-16 (SQLWCHAR, the machine's byte order) fed in runs: a
// character split across two runs is carried over, and an output buffer
// that ends inside a character's code units keeps the rest for the next
// call.  Bytes that are not UTF-8 become U+FFFD, one for each maximal
// ill-formed part, as the Unicode standard recommends.
class Utf16Stream {
public:
    // Converts from `in` (`size` bytes of the value, the run after the last
    // one fed) into `out` (`room` bytes), and returns the bytes of `in` it
    // read; `written` is what it put into `out`.  It stops when `out` is
    // full: call again with the rest of `in`.
    size_t Convert(const unsigned char *in, size_t size, unsigned char *out, size_t room,
                   size_t &written);
    // The value has ended: an incomplete character left becomes U+FFFD.
    // Returns the bytes put into `out`; call while Pending() is true.
    size_t Finish(unsigned char *out, size_t room);
    // Whether output is held back for want of room.
    [[nodiscard]] bool Pending() const {
        return held_ > 0;
    }

private:
    uint32_t point_ = 0;   // the code point being read
    uint8_t needed_ = 0;   // continuation bytes it still needs
    uint8_t seen_ = 0;     // continuation bytes it has had
    uint8_t lower_ = 0x80; // the bounds of its next continuation byte
    uint8_t upper_ = 0xBF;
    unsigned char hold_[8]{}; // code units made but not yet given: a U+FFFD and a pair at most
    uint8_t held_ = 0;
    uint8_t heldAt_ = 0;

    void Emit(uint32_t point);
    size_t Give(unsigned char *out, size_t room);
    void Take(unsigned char byte);
};

// Counts the UTF-16 bytes a UTF-8 value needs, fed in runs as the stream
// converts it: the same characters and replacements.
class Utf16Counter {
public:
    void Feed(const unsigned char *in, size_t size);
    // The total once the value has ended.
    uint64_t Finish();

private:
    Utf16Stream stream_;
    uint64_t bytes_ = 0;
};

} // namespace odbc

#endif // ODBC_CONVERT_H
