// printed_forms.h - the values of the printed kinds (numeric, date, time,
// timestamp, uuid) in the binary form a PostgreSQL server sends them in,
// and their text as the server prints it (DateStyle ISO, YMD; numeric's
// every digit; uuid in lower-case 8-4-4-4-12).
//
// A load keeps these values in their binary form (Value::form,
// record_format.h's tags 5 and up): storing a date's 4 bytes costs nothing,
// printing it a good part of a load.  Whoever reads them prints them here,
// so every reader sees the server's text.  The printers read no libpq
// structure and are built on every platform.
#ifndef HOSTSIDE_PRINTED_FORMS_H
#define HOSTSIDE_PRINTED_FORMS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "value.h"

namespace hostside {

// An unsigned number from `length` (at most 8) big-endian bytes, as every
// number of the binary forms and of the COPY stream's framing is sent.
uint64_t BigEndian(const char *bytes, size_t length);

// numeric's binary form (digit count, weight, sign, display scale, the
// base-10,000 digits), whole and of its shape, as the server sends it.
bool NumericWellFormed(const char *at, size_t length);
// The printers of the binary forms, each into `out` (replacing what it
// held).  False for a form of the wrong shape.
bool PrintNumeric(const char *at, size_t length, std::string &out);
void PrintDate(int32_t days, std::string &out);        // days since 2000-01-01
bool PrintTime(int64_t micros, std::string &out);      // microseconds of a day, 0..24:00
void PrintTimestamp(int64_t micros, std::string &out); // microseconds since 2000-01-01
bool PrintUuid(const char *at, size_t length, std::string &out);

// Below zero, zero or above zero as numeric's binary form `a` is below,
// equal to or above `b` in the server's order: by value (sign, weight,
// then digits), -Infinity below every number, Infinity above, NaN above
// Infinity.  Both must be well-formed (NumericWellFormed): their digit
// counts say how long they are.
int CompareNumeric(const char *a, const char *b);
// A key of 64 bits for a sort of well-formed numerics: where two keys
// differ, they order as CompareNumeric orders the numerics; equal keys
// leave it to CompareNumeric.  It holds the class, the weight and the first
// three base-10,000 digits.
uint64_t NumericOrderKey(const char *at);

// A value's text from its form (value.form is not None): dates, times and
// timestamps from value.integer, uuid and numeric from their bytes.
bool PrintForm(const Value &value, std::string &out);
// Turns every value of a form in `row` into the Text value of its print,
// its bytes in texts[column]; false when one is of the wrong shape.
bool PrintForms(std::vector<Value> &row, std::vector<std::string> &texts);

} // namespace hostside

#endif // HOSTSIDE_PRINTED_FORMS_H
