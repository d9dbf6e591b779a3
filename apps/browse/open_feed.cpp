// open_feed.cpp - choosing the feed.
#include "open_feed.h"

#include <utility>

#include "format.h"

#include "sqlite_feed.h"
#include "sqlite_source.h"
#if defined(HOSTSIDE_WITH_PG)
#include "pg_feed.h"
#endif

namespace browse {

std::unique_ptr<Feed> OpenFeed(const BrowseOptions &browse, double &generating, Cancel &cancel) {
    const hostside::Options &options = browse.shared;
    generating = 0.0;
    // The server is tested first, so it wins when a SQLite path is given too.
    if (options.server) {
#if defined(HOSTSIDE_WITH_PG)
        return MakePgFeed(options.pg, options.query, options.batch, generating, cancel);
#else
        throw hostside::DatabaseError("this build has no PostgreSQL client (Debian: libpq-dev)");
#endif
    }
    std::unique_ptr<hostside::ResultSource> source;
    if (!options.db.empty()) {
        source = hostside::OpenSqliteFile(options.db, options.query);
    } else {
        const hostside::Stopwatch watch;
        source = hostside::OpenSqliteGenerated(options.rows, options.query);
        // Set on this path alone; an opened file leaves the 0.0 from above.
        generating = watch.Seconds();
    }
    // Done before the move below, which empties `source`. The flag is passed by address, so
    // `cancel` must live as long as the source may read it.
    source->StopWhen(&cancel.flag());
    return MakeSqliteFeed(std::move(source));
}

} // namespace browse
