// pg_values.h - PostgreSQL values as the cache holds them: a column's type
// decides how its fields are read, from the binary form of a COPY stream or
// a FETCH, or from the text form of a plain result.
//
// Values are packed as SQLite's would be: boolean, smallint, integer and
// bigint as INTEGER, real and double precision as REAL, bytea as BLOB, and
// every other type (numeric, date, timestamp, text, varchar...) as TEXT, in
// the text form the server itself prints (DateStyle ISO, YMD).  numeric,
// date, time, timestamp and uuid are read from their binary forms and kept
// so in the record, printed when read (printed_forms.h), digit for digit
// as the server prints them; the other types
// that are not read in binary (timestamptz, whose text depends on the
// session's zone, arrays, json...) are sent as their text.
#ifndef HOSTSIDE_PG_VALUES_H
#define HOSTSIDE_PG_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "printed_forms.h"
#include "value.h"

namespace hostside {
namespace pg {

using TypeId = unsigned int; // the server's Oid

// Type numbers from the server's catalogue (pg_type), fixed since long.
constexpr TypeId kBool = 16;
constexpr TypeId kBytea = 17;
constexpr TypeId kName = 19;
constexpr TypeId kInt8 = 20;
constexpr TypeId kInt2 = 21;
constexpr TypeId kInt4 = 23;
constexpr TypeId kText = 25;
constexpr TypeId kFloat4 = 700;
constexpr TypeId kFloat8 = 701;
constexpr TypeId kBpchar = 1042;
constexpr TypeId kVarchar = 1043;
constexpr TypeId kDate = 1082;
constexpr TypeId kTime = 1083;
constexpr TypeId kTimestamp = 1114;
constexpr TypeId kTimestamptz = 1184;
constexpr TypeId kNumeric = 1700;
constexpr TypeId kUuid = 2950;

// How a column's fields are read.  The kinds after Text are TEXT in the
// cache, printed here from their binary forms; in a text-format result they
// read as Text.
enum class Kind {
    Boolean,
    Int2, // the integers by their binary widths: 2, 4 and 8 bytes
    Int4,
    Int8,
    Float4,
    Float8,
    Bytes,
    Text,
    Numeric,
    Date,
    Time,
    Timestamp,
    Uuid
};

// One table in pg_values.cpp says, a row a type, how a type is read: its
// kind, its storage class, whether its binary form is read here and how its
// width is bounded.  A type not in it is Text, sent as its text, unbounded.
Kind KindOf(TypeId type);
// Whether the column's binary form is read here (every kind above, but for
// a type of no kind of its own, which comes as its text).
bool ReadsInBinary(TypeId type);
// The storage class the cache packs a column of the type as.
Storage StorageOf(TypeId type);
// Whether the value the cache holds is the binary field's own bytes: bytea
// and the character types.
bool HeldAsSent(Kind kind);
// Whether the server pads the type's values with trailing blanks to their
// declared length: char(n), whose slot keeps such blanks as their count
// (ColumnShape::padded).
bool PadsWithBlanks(TypeId type);

// Big-endian numbers, as the binary forms and the COPY stream's framing
// send them (printed_forms.h).
using hostside::BigEndian;

// One field of a binary-format stream or result.  Blob and character bytes
// stay where they are; the printed kinds stay in their binary form
// (Value::form: a number, or the bytes where they are), printed by whoever
// reads them (printed_forms.h): no binary form is copied.  False when the
// field is not of its kind's shape.
bool DecodeBinary(const char *bytes, size_t length, Kind kind, Value &value);

// One field of a text-format result (NULLs are the caller's).  Text bytes
// stay in the result; bytea, hex or escape, is decoded into `scratch`.
// False when a bytea is in neither of the server's forms.
bool DecodeText(const char *text, size_t length, Kind kind, std::string &scratch, Value &value);

// The most bytes a character takes in any server or client encoding.
constexpr uint64_t kWidestChar = 4;

// A type's bound on the payload (4 length bytes and the text) of its
// values, from the type and its modifier (PQfmod); 0 when the type bounds
// nothing.  A bound only caps a slot (record_format.h): a longer value goes
// out of line.  `charBytes` bounds a character of char(n) and
// varchar(n): kWidestChar holds in every client encoding, 1 in a
// single-byte one.
uint64_t BoundedWidth(TypeId type, int modifier, uint64_t charBytes);

} // namespace pg
} // namespace hostside

#endif // HOSTSIDE_PG_VALUES_H
