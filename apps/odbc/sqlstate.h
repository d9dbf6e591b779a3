// sqlstate.h - the SQLSTATEs the value conversions post, by name.
#ifndef ODBC_SQLSTATE_H
#define ODBC_SQLSTATE_H

namespace odbc::sqlstate {

constexpr char kTruncated[] = "01004";        // string data, right truncated (a warning)
constexpr char kFractionCut[] = "01S07";      // fractional truncation (a warning)
constexpr char kNoConversion[] = "07006";     // restricted data type attribute violation
constexpr char kRightTruncated[] = "22001";   // string data, right truncated
constexpr char kOutOfRange[] = "22003";       // numeric value out of range
constexpr char kBadDatetime[] = "22007";      // invalid datetime format
constexpr char kDatetimeOverflow[] = "22008"; // datetime field overflow
constexpr char kIntervalOverflow[] = "22015"; // interval field overflow
constexpr char kNotCharValue[] = "22018";     // invalid character value for cast
constexpr char kUnknownCType[] = "HY003";     // invalid application buffer type
constexpr char kNullPointer[] = "HY009";      // invalid use of null pointer
constexpr char kBadLength[] = "HY090";        // invalid string or buffer length
constexpr char kNotImplemented[] = "HYC00";   // optional feature not implemented

} // namespace odbc::sqlstate

#endif // ODBC_SQLSTATE_H
