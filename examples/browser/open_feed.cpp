// open_feed.cpp - choosing the feed.
#include "open_feed.h"

#include <utility>

#include "report.h"

#include "sqlite_feed.h"
#include "sqlite_source.h"
#if defined(ROWCACHE_DEMO_PG)
#include "pg_feed.h"
#endif

namespace browse {

// Picks where the rows come from: the server when asked for, even if a file is named too, else a
// named database file, else rows generated on the spot. `generating` starts at 0 and stays 0 for a
// file; for generated rows it covers making the source, not wrapping it.
std::unique_ptr<Feed> OpenFeed(const BrowseOptions &browse, double &generating) {
    const demo::Options &options = browse.shared;
    generating = 0.0;
    if (options.server) {
#if defined(ROWCACHE_DEMO_PG)
        return MakePgFeed(options.pg, options.query, browse.measureText, generating);
#else
        throw demo::DatabaseError("this build has no PostgreSQL client (Debian: libpq-dev)");
#endif
    }
    if (!options.db.empty()) {
        return MakeSqliteFeed(demo::OpenSqliteFile(options.db, options.query));
    }
    const demo::Stopwatch watch;
    std::unique_ptr<demo::ResultSource> source =
        demo::OpenSqliteGenerated(options.rows, options.query);
    generating = watch.Seconds();
    return MakeSqliteFeed(std::move(source));
}

} // namespace browse
