// rowcache_demo - a data-access host that caches a query's result set in the
// row cache module and serves it as a scrollable cursor.
//
// It loads the module by file name from its own folder, runs one query on
// SQLite or on a PostgreSQL server, packs every result row into a
// fixed-size record sized from the result's column types (record_format.h;
// long values out of line in a second cache), stores the records in one
// pass over the result, and then reads them
// back the way a cursor does (host.h).  The summary goes to standard output
// (summary.h); mismatches and failures go to standard error, every line
// rendered for a terminal (terminal_text.h): names, values and messages come
// from the database and may hold anything.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "help_text.h"
#include "host.h"
#include "module_loader.h"
#include "options.h"
#include "sqlite_source.h"
#include "terminal_text.h"
#if defined(HOSTSIDE_WITH_PG)
#include "pg_conninfo.h"
#include "pg_source.h"
#endif

namespace demo {
namespace {

// Which module the summary says was loaded.
std::string ModuleShown(const Options &options, const std::string &path) {
    return options.module.empty() ? std::string(kModuleFile) + " from " + ModuleFolderShown(path)
                                  : options.module;
}

int RunHost(Options options) {
    const std::string path = ModulePath(options.module);
    const std::string shown = ModuleShown(options, path);
    const LoadedModule module(path);
    Timings timings;
    if (options.server) {
#if defined(HOSTSIDE_WITH_PG)
        std::unique_ptr<ResultSource> source = OpenServer(options.pg, options.query);
        return ServeQuery(options, module, shown, *source, timings);
#else
        throw DatabaseError("this build has no PostgreSQL client (Debian: libpq-dev)");
#endif
    }
    if (!options.db.empty()) {
        std::unique_ptr<ResultSource> source = OpenSqliteFile(options.db, options.query);
        return ServeQuery(options, module, shown, *source, timings);
    }
    if (options.query.empty()) {
        options.query = kDefaultQuery;
    }
    Stopwatch watch;
    std::unique_ptr<ResultSource> source = OpenSqliteGenerated(options.rows, options.query);
    timings.Record("generate", options.rows, 0, watch, "SQLite fills the table");
    return ServeQuery(options, module, shown, *source, timings);
}

// Says why the run stopped.  Short of memory, the message is printed
// without the terminal rendering's copies.
void ReportStop(const std::exception &error) {
    if (dynamic_cast<const UsageError *>(&error) != nullptr) {
        PrintLine(stderr, std::string("rowcache_demo: ") + error.what() + " (see --help)");
    } else if (dynamic_cast<const OutOfMemory *>(&error) != nullptr) {
        (void)std::fprintf(stderr, "rowcache_demo: %s\n", error.what());
    } else if (dynamic_cast<const std::bad_alloc *>(&error) != nullptr) {
        (void)std::fprintf(stderr, "rowcache_demo: %s\nrowcache_demo: nothing was cached\n",
                           OutOfMemory("before the cache was made").what());
    } else {
        PrintLine(stderr, std::string("rowcache_demo: ") + error.what());
    }
}

int Main(int argc, char **argv) {
    try {
        Options options = ParseOptions(argc, argv);
#if defined(HOSTSIDE_WITH_PG)
        for (char *argument : options.pgArguments) {
            HideSecrets(argument);
        }
#endif
        if (options.help) {
            (void)std::fputs(HelpText().c_str(), stdout);
            return kExitOk;
        }
        return RunHost(options);
    } catch (const std::exception &e) {
        ReportStop(e);
        return ExitStatusOf(e);
    }
}

} // namespace
} // namespace demo

int main(int argc, char **argv) {
    return demo::Main(argc, argv);
}
