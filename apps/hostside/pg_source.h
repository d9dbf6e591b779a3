// pg_source.h - a PostgreSQL server as the host's source, through libpq.
//
// Each run of the query is one repeatable-read, read-only transaction.  The
// query is parsed and described first (PQprepare, PQdescribePrepared), which
// refuses a second statement or a syntax error before anything runs.  Its
// rows then come in one COPY (SELECT ... FROM (query)) TO STDOUT (FORMAT
// binary) stream; when COPY refuses the query, through a server-side cursor
// (DECLARE ... NO SCROLL CURSOR, then FETCH FORWARD N, a few FETCHes
// pipelined), libpq holding one batch at a time.  The record's widths come
// from bounded types, else from one aggregate over the query in the run's
// snapshot (pg_source.cpp says why).
//
// Values are packed as SQLite's would be (pg_values.h says how each type
// is read).  The COPY stream and the cursor's FETCHes come in binary, the
// types without a binary reading of their own (timestamptz, interval,
// arrays...) cast to text on the server inside the COPY; a FETCH comes in
// text when any column is of such a type (libpq asks for one format for a
// whole result, not one per column), and the text reading is exact for
// every type (extra_float_digits = 3 prints floats' shortest exact digits,
// and bytea is decoded from hex or escape).  The whole result held beside
// the cache is read in text, as a plain query gives it.
#ifndef HOSTSIDE_PG_SOURCE_H
#define HOSTSIDE_PG_SOURCE_H

#include <memory>
#include <string>

#include "result_source.h"

namespace hostside {

// Connects with `conninfo` (a libpq connection string or URI) and checks the
// query by declaring its cursor once.  Throws DatabaseError, with a message
// that shows no password, when the string cannot be read, the server cannot
// be reached or refuses the login, or the query cannot run.
std::unique_ptr<ResultSource> OpenServer(const std::string &conninfo, const std::string &query);

} // namespace hostside

#endif // HOSTSIDE_PG_SOURCE_H
