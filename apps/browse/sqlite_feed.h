// sqlite_feed.h - the browser's rows from SQLite: the user's file or the
// generated table, through the example host's SQLite source.
#ifndef BROWSE_SQLITE_FEED_H
#define BROWSE_SQLITE_FEED_H

#include <memory>

#include "feed.h"
#include "result_source.h"

namespace browse {

// Measures the query's widths with one pass over it (hostside::LayOut),
// then hands the rows over from a second.  Throws hostside::DatabaseError when the query fails in
// the measuring pass, or its rows do not fit a record.
std::unique_ptr<Feed> MakeSqliteFeed(std::unique_ptr<hostside::ResultSource> source);

} // namespace browse

#endif // BROWSE_SQLITE_FEED_H
