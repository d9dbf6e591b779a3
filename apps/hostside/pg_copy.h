// pg_copy.h - one message of a binary COPY stream, as PQgetCopyData hands it
// over.
//
// The server sends each row of a COPY TO STDOUT in a message of its own,
// and libpq hands over one whole message a call, so a message is read
// without framing across calls.  In FORMAT binary the first message opens
// with the stream's header: the signature "PGCOPY\n\377\r\n", 32 bits of
// flags and a header extension (a 32-bit length, then its bytes).  A row
// is a 16-bit field count, then each field as a 32-bit length (-1 for
// NULL) and its bytes; the trailer, the last message, is a count of -1
// alone.  Every number is big-endian.
#ifndef HOSTSIDE_PG_COPY_H
#define HOSTSIDE_PG_COPY_H

#include <cstddef>
#include <string>
#include <vector>

#include "pg_values.h"
#include "value.h"

namespace hostside {
namespace pg {

// What one message held.
enum class CopyMessage { Row, Trailer, Malformed };

// Where a message comes in the stream: the first carries the header; after
// the trailer the stream has ended and no message may follow.
enum class CopyPlace { First, Rows, AfterTrailer };

// Decodes `length` bytes of one message, its header first at
// CopyPlace::First.
// A row of kinds.size() fields is read into `row` (pg_values.h's binary
// readings, every value pointing into the message or holding its number).
// Malformed, with `fault` saying what is wrong, for a message of any other
// shape: a header cut short or of another signature, another field count, a
// field past the message's end or of another shape than its kind (an
// integer of another width than its type's), bytes after the last field or
// after the trailer, and any message after the trailer.
CopyMessage DecodeCopyMessage(const char *message, size_t length, CopyPlace place,
                              const std::vector<Kind> &kinds, std::vector<Value> &row,
                              const char *&fault);

} // namespace pg
} // namespace hostside

#endif // HOSTSIDE_PG_COPY_H
