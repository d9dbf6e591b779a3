// options.h - the command line both programs share: the source and the
// cache.  The browser takes its own options out first and hands the rest
// here.
#ifndef HOSTSIDE_OPTIONS_H
#define HOSTSIDE_OPTIONS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors.h"

namespace hostside {

constexpr uint64_t kDefaultRows = 300000;
constexpr uint32_t kDefaultBatch = 1000;
// With SQLite, a run of InsertRow calls of 1/kInsertShare of a batch follows
// each batch.
constexpr uint32_t kInsertShare = 8;

struct Options {
    std::string db;      // a SQLite database file
    std::string pg;      // a libpq connection string or URI (may be empty)
    bool server = false; // --pg was given
    // Every --pg value's own bytes in argv, in order, which the program
    // overwrites once `pg` holds its copy of the last, so that its
    // arguments show no secret (an earlier --pg's included).
    std::vector<char *> pgArguments;
    std::string query; // empty: the generated table's query
    std::string module;
    uint64_t rows = kDefaultRows;
    uint32_t batch = kDefaultBatch;
    uint32_t chunkHint = 0;
    // For tests: the stand-in host library refuses its Nth block request
    // from the load on (the long values' chunks among them); 0 for none.
    uint32_t refuseBlock = 0;
    bool help = false;
};

// Throws UsageError for an unknown option, a bad value or options that do
// not go together.
Options ParseOptions(int argc, char **argv);

// Whether the option (as "--name", without "=value") takes a value: the
// list this parser reads values by, for a caller that sorts arguments
// before handing them over.
bool TakesValue(const std::string &option);

} // namespace hostside

#endif // HOSTSIDE_OPTIONS_H
