// open_feed.h - the feed the options name: a PostgreSQL server, the user's
// SQLite file or the generated table.
#ifndef BROWSE_OPEN_FEED_H
#define BROWSE_OPEN_FEED_H

#include <memory>

#include "browse_options.h"
#include "cancel.h"
#include "feed.h"

namespace browse {

// Throws hostside::DatabaseError when the database or the query cannot be used.
// `generating` is set to the seconds spent before the query starts, no
// part of its time: filling the generated table, or connecting to the
// server.
// The query gives up, with DatabaseError, once `cancel` is requested: it
// may run on a thread of its own while the event loop waits.
std::unique_ptr<Feed> OpenFeed(const BrowseOptions &options, double &generating, Cancel &cancel);

} // namespace browse

#endif // BROWSE_OPEN_FEED_H
