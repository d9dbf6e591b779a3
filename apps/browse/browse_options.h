// browse_options.h - the browser's command line: the example host's
// options for the source and the cache, and the browser's own.
#ifndef BROWSE_BROWSE_OPTIONS_H
#define BROWSE_BROWSE_OPTIONS_H

#include <cstdint>
#include <string>

#include "options.h"

namespace browse {

// Large results are what a browser is for: docs/abi.md's advice for them.
constexpr uint32_t kBrowseChunkHint = 524288;

struct BrowseOptions {
    hostside::Options shared; // --db, --pg, --query, --rows, --batch, --chunk, --module
    bool chunkGiven = false;
    uint32_t pauseMs = 0;     // a pause after each slice of the load
    uint32_t refuseBlock = 0; // the stand-in host library refuses this block request (testing)
    bool measure = false;     // time the load without a terminal
    std::string script;       // a key script to run without a terminal (script.h)
    bool help = false;

    uint32_t chunkHint() const {
        return chunkGiven ? shared.chunkHint : kBrowseChunkHint;
    }
};

// Throws hostside::UsageError.
BrowseOptions ParseBrowseOptions(int argc, char **argv);

// The --help text.
std::string BrowseHelp();

} // namespace browse

#endif // BROWSE_BROWSE_OPTIONS_H
