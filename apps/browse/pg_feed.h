// pg_feed.h - the browser's rows from a PostgreSQL server, loaded without
// blocking the event loop.
//
// Before the first row: the query is prepared to learn its columns' types,
// and each column's width comes from its type where the type bounds it
// (integers, floats, booleans, varchar(n), char(n), numeric(p,s), dates,
// timestamps, uuid: pg_values.h), else from one aggregate over the query,
// max(octet_length(column)), run only when some column is unbounded.  That
// step is part of the time to the first screen.
//
// Then one COPY (SELECT ... FROM (query)) TO STDOUT in binary, read with
// the connection in non-blocking mode: PQconsumeInput when the socket is
// readable, PQgetCopyData with async set, so a slice takes what has arrived
// and the loop goes back to the keys.  Each column is read as the example
// host reads it (pg_values.h): integers, floats, booleans, bytea and the
// character types as they are, numeric, date, time, timestamp and uuid
// printed here from their binary forms, and every other type cast to text
// on the server.  The session is read-only.
#ifndef BROWSE_PG_FEED_H
#define BROWSE_PG_FEED_H

#include <memory>
#include <string>
#include <vector>

#include "feed.h"

namespace browse {

// Connects and measures the widths.  Throws hostside::DatabaseError, with no
// password in the message, when the server or the query cannot be used.
// With `measureText`, the character columns are measured by the aggregate
// even where their type bounds them (char(n) and varchar(n) bound n
// characters, 4n bytes in UTF-8, when the values may be far shorter).
// `connecting` is set to the seconds the connection took, which come before
// the query starts.
std::unique_ptr<Feed> MakePgFeed(const std::string &conninfo, const std::string &query,
                                 bool measureText, double &connecting);

// The client-side baselines for the benchmark: the whole result at once
// (PQexec, as a plain query gives it: its time and PQresultMemorySize) and
// the first FETCH of a cursor.  One line each.
std::vector<std::string> ClientBaselines(const std::string &conninfo, const std::string &query);

} // namespace browse

#endif // BROWSE_PG_FEED_H
