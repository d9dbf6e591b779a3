// sqlite_feed.h - the browser's rows from SQLite: the user's file or the
// generated table, through the example host's SQLite source.
#ifndef BROWSE_SQLITE_FEED_H
#define BROWSE_SQLITE_FEED_H

#include <memory>

#include "feed.h"
#include "result_source.h"

namespace browse {

// The query's one run, its rows stepped as the load pulls them.
std::unique_ptr<Feed> MakeSqliteFeed(std::unique_ptr<hostside::ResultSource> source);

} // namespace browse

#endif // BROWSE_SQLITE_FEED_H
