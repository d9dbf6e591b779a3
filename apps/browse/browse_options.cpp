// browse_options.cpp - the browser's own options are taken out first; the
// rest are the example host's and go to its parser.
#include "browse_options.h"

#include <string>
#include <vector>

#include "format.h"
#include "keys.h"

namespace browse {

namespace {

// The help text, %ROWS%, %BATCH% and %CHUNK% standing for the defaults and
// %KEYS% for the keys, written from the binding tables (keys.h).
const char *const kHelpText = R"(usage: rowcache_browse [options]

A terminal browser over a query's result, held in the row cache module
(libQuenlithrmc10.so, loaded by file name from the program's folder, or
from ../lib/ beside it as the package lays it out).  It
shows the first screen as soon as its rows are stored and loads the rest
between key presses.

Keys (? shows them in the browser too):

%KEYS%

Options:
  --db FILE       a SQLite database, opened read-only (needs --query)
  --pg CONNINFO   a PostgreSQL server: a libpq connection string or URI
                  (needs --query); the password is best kept out of it
                  (PGPASSWORD or PGPASSFILE)
  --query SQL     the query, one statement that returns rows; without --db
                  or --pg it runs on the generated table `items`
  --rows N        rows in the generated table (default %ROWS%)
  --batch N       rows per AppendRow call (default %BATCH%)
  --chunk BYTES   the chunk size hint passed to Init (default %CHUNK%)
  --module FILE   load this module file instead of the one beside the program
  --pause MS      pause MS milliseconds after each slice of the load, to
                  watch a load that would end too soon to see
  --refuse-block N  have the stand-in host library refuse its Nth block
                  request from now (the cache's head chunk is the first,
                  the long values' cache's chunks count among them), to see
                  a refused AppendRow or long value; for testing
  --measure       no terminal: time the first screen and the last row and
                  print the figures
  --script FILE   no terminal: press the keys FILE names (a line of key
                  names as above, `type TEXT`, `size COLUMNS LINES`,
                  `await rows N` or `await complete`: load that far,
                  `screen`: print the screen), for tests
  -h, --help      show this text

Values as their database writes them: SQLite's reals as CAST(x AS TEXT)
(100.0, 1.0e+15), PostgreSQL's in the fewest digits that read back at the
column's precision (real 0.1 is 0.1; NaN, Infinity), its booleans as t and
f; texts with control characters, bidirectional controls and bytes that are
not UTF-8 escaped (as in names and messages), blobs as x'...', NULL dimmed,
numbers right-aligned.  Widths are display cells (a CJK character takes
two, a combining mark none).  A value wider than its column is cut on
screen and marked with a final ~; the cache holds it whole, and the record
view (Enter) shows it whole.  Row numbers are the stored rows' numbers,
also when the rows are sorted.

Ctrl-C while the query opens or loads cancels it (on the server, for
PostgreSQL): what is loaded stays browsable and the status says cancelled.
A second Ctrl-C, or one after the load is complete, quits.

Records: one pass over the result.  Each column's slot is sized from its
type (numbers 8 bytes) and the first batch's lengths (the width that keeps
its rows in the fewest bytes, at most 1,020); a longer value keeps its length and a
prefix in the record and its rest in a second cache, through the same
module, read back whole when shown.  A result past the memory this process
may use stops the load, with what loaded browsable.

Exit status: 0 after q (also after a Ctrl-C cancel), 1 when a cache call failed or memory was left
outstanding, 2 for bad arguments, a module or query that cannot be used, or
a load that stopped before the result's end; 128 + the signal's number after
SIGINT, SIGTERM or SIGHUP.  The final line tells what the cache left
outstanding after Terminate.
)";

// Reads a count of at most five decimal digits and refuses anything above `most`, which is
// included in the range. A sign, a space, an empty text or a sixth character fails the digit test,
// so "00050" reads as 50 while "000050" is refused. No `most` above 99999 could be reached without
// raising the length limit too.
uint32_t ParseNumber(const std::string &option, const std::string &text, uint32_t most) {
    const bool digits = !text.empty() && text.size() <= 5 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    // The digit test must come first: std::stoul throws its own exceptions on text with no number
    // or one too large, and it would accept "12x" as 12. Short-circuiting keeps such text from it,
    // so each refusal is a UsageError that quotes the text.
    if (!digits || std::stoul(text) > most) {
        throw hostside::UsageError(option + " wants a number from 0 to " + std::to_string(most) +
                                   ", not '" + text + "'");
    }
    return static_cast<uint32_t>(std::stoul(text));
}

// The value of an option given as --name VALUE or --name=VALUE.
std::string ValueOf(const std::string &name, int argc, char **argv, int &i) {
    const std::string option = argv[i];
    // The caller has already matched `name` alone or `name=`, so a longer argument has its value
    // after the equals sign. For "--pause=50" the name is 7 characters long and substr(8) gives
    // "50".
    if (option.size() > name.size()) {
        return option.substr(name.size() + 1);
    }
    if (i + 1 >= argc) {
        throw hostside::UsageError(name + " needs a value");
    }
    // Moves the caller's index onto the value, so the loop's own increment then steps past it.
    // Whatever stands there is taken, even text that begins with dashes.
    return argv[++i];
}

} // namespace

std::string BrowseHelp() {
    using hostside::Thousands;
    std::string keys;
    for (const std::string &line : AllKeyHelp()) {
        // The break goes before each line but the first, because the template has its own line end
        // after %KEYS%.
        keys += (keys.empty() ? "" : "\n") + line;
    }
    return hostside::Filled(kHelpText, {{"%ROWS%", Thousands(hostside::kDefaultRows)},
                                        {"%BATCH%", Thousands(hostside::kDefaultBatch)},
                                        {"%CHUNK%", Thousands(kBrowseChunkHint)},
                                        {"%KEYS%", keys}});
}

// Splits the command line in one pass: options handled here are consumed, and the others are
// collected in order for hostside::ParseOptions. When one handled here is repeated, the last value
// wins. A UsageError from either parser leaves through the caller.
BrowseOptions ParseBrowseOptions(int argc, char **argv) {
    BrowseOptions options;
    // Starts with the program name, so the shared parser gets the usual argv layout. The entries
    // point at the process's own argument strings and are not copies.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            // Parsing goes on after this, so a bad number later on the line still throws instead
            // of showing the help.
            options.help = true;
        } else if (option == "--measure") {
            options.measure = true;
        } else if (option == "--script" || option.rfind("--script=", 0) == 0) {
            options.script = ValueOf("--script", argc, argv, i);
        } else if (option == "--pause" || option.rfind("--pause=", 0) == 0) {
            options.pauseMs = ParseNumber("--pause", ValueOf("--pause", argc, argv, i), 10000);
        } else if (option == "--refuse-block" || option.rfind("--refuse-block=", 0) == 0) {
            // Zero is accepted and arms nothing, since Main calls ArmRefusal only for a nonzero
            // count.
            options.refuseBlock =
                ParseNumber("--refuse-block", ValueOf("--refuse-block", argc, argv, i), 99999);
        } else {
            // Notes that a chunk size was given while still passing the option on. The prefix test
            // covers both "--chunk N" and "--chunk=N", and the flag stays set once it is true.
            options.chunkGiven = options.chunkGiven || option.rfind("--chunk", 0) == 0;
            rest.push_back(argv[i]);
            // The value is passed along here so that the loop doesn't read it as an option: in
            // `--query --measure`, the second word stays the query's text. An option that ends the
            // line is forwarded without a value.
            if (hostside::TakesValue(option) && i + 1 < argc) {
                rest.push_back(argv[++i]); // a value, even one that looks like an option
            }
        }
    }
    options.shared = hostside::ParseOptions(static_cast<int>(rest.size()), rest.data());
    return options;
}

} // namespace browse
