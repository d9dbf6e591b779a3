// pg_source.h - a PostgreSQL server as the host's source, through libpq.
//
// The query runs as given, each run in a read-only transaction through a
// server-side cursor (DECLARE ... NO SCROLL CURSOR, then FETCH FORWARD N), so
// libpq holds one batch of N rows at a time: each batch's result is cleared
// before the next is fetched.  The declaration goes through the extended
// protocol, which takes a single statement, so a second statement in the
// query is refused rather than run.
//
// Values are packed as SQLite's would be: boolean, smallint, integer and
// bigint as INTEGER, real and double precision as REAL, bytea as BLOB, and
// every other type (numeric, date, timestamp, text, varchar...) as TEXT.
// Every batch is fetched in the text format: libpq asks for one format for
// a whole result, not one per column, and only the text format reads every
// type exactly: numeric keeps its digits (a REAL would round them), date and
// timestamp come as ISO text (DateStyle is set to ISO), floats print their
// shortest exact digits (extra_float_digits = 3), and any other type has a
// text form.  Bytea, the one type whose text form costs (hex, twice the
// bytes), is decoded back into its bytes here.
#ifndef EXAMPLES_PG_SOURCE_H
#define EXAMPLES_PG_SOURCE_H

#include <memory>
#include <string>

#include "result_source.h"

namespace demo {

// Connects with `conninfo` (a libpq connection string or URI) and checks the
// query by declaring its cursor once.  Throws DatabaseError, with a message
// that shows no password, when the string cannot be read, the server cannot
// be reached or refuses the login, or the query cannot run.
std::unique_ptr<ResultSource> OpenServer(const std::string &conninfo, const std::string &query);

} // namespace demo

#endif // EXAMPLES_PG_SOURCE_H
