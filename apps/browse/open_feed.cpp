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

std::unique_ptr<Feed> OpenFeed(const BrowseOptions &browse, double &generating) {
    const hostside::Options &options = browse.shared;
    generating = 0.0;
    if (options.server) {
#if defined(HOSTSIDE_WITH_PG)
        return MakePgFeed(options.pg, options.query, options.batch, generating);
#else
        throw hostside::DatabaseError("this build has no PostgreSQL client (Debian: libpq-dev)");
#endif
    }
    if (!options.db.empty()) {
        return MakeSqliteFeed(hostside::OpenSqliteFile(options.db, options.query), options.batch);
    }
    const hostside::Stopwatch watch;
    std::unique_ptr<hostside::ResultSource> source =
        hostside::OpenSqliteGenerated(options.rows, options.query);
    generating = watch.Seconds();
    return MakeSqliteFeed(std::move(source), options.batch);
}

} // namespace browse
