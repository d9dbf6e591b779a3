// pg_feed.h - the browser's rows from a PostgreSQL server, loaded without
// blocking the event loop: the host-side library's reader (pg_source.h),
// its columns described and its first batch read before the cache is made
// (part of the time to the first screen), then the rest of its one COPY read with the connection in
// non-blocking mode: PQconsumeInput when the socket is readable,
// PQgetCopyData with async set, so a slice takes what has arrived and the
// loop goes back to the keys.
#ifndef BROWSE_PG_FEED_H
#define BROWSE_PG_FEED_H

#include <memory>
#include <string>
#include <vector>

#include "cancel.h"
#include "feed.h"

namespace browse {

// Connects, describes the query's columns and starts its COPY, fetched
// `batchRows` rows at a time.  Throws hostside::DatabaseError, with no password in
// the message, when the server or the query cannot be used (COPY refusing
// it included).  `connecting` is set to the seconds the connection took,
// which come before the query starts.  Once connected, it arms `cancel`
// with the server's cancel (cancel.h), which stays armed for the load, the
// first batch's reading included.
std::unique_ptr<Feed> MakePgFeed(const std::string &conninfo, const std::string &query,
                                 uint32_t batchRows, double &connecting, Cancel &cancel);

// The client-side baselines for the benchmark: the whole result at once
// (PQexec, as a plain query gives it: its time and PQresultMemorySize) and
// the first FETCH of a cursor.  One line each.
std::vector<std::string> ClientBaselines(const std::string &conninfo, const std::string &query);

} // namespace browse

#endif // BROWSE_PG_FEED_H
