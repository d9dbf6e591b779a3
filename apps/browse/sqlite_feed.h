// sqlite_feed.h - the browser's rows from SQLite: the user's file or the
// generated table, through the example host's SQLite source.
#ifndef BROWSE_SQLITE_FEED_H
#define BROWSE_SQLITE_FEED_H

#include <memory>

#include "feed.h"
#include "result_source.h"

namespace browse {

// Runs the query once: its first batch of `batchRows` rows sizes the
// record's slots, then the rows are handed over.  Throws
// hostside::DatabaseError when the query fails before its first row.
std::unique_ptr<Feed> MakeSqliteFeed(std::unique_ptr<hostside::ResultSource> source,
                                     uint32_t batchRows);

} // namespace browse

#endif // BROWSE_SQLITE_FEED_H
