// host.h - the example host: one query's result cached in the row cache
// module and served as a scrollable cursor, phase by phase, every row read
// checked against the database's answer.
//
// The phases are functions that take the parts they work on: the query's
// runs and run 1's answer (runs.h), the served cache with its load and
// reader (served.h), the checks (check.h) and the timings (timing.h).  The
// load and its check are in load.h, the cursor's phases in scans.h, the
// table that sets the cache beside another way of holding the result in
// beside.h.
#ifndef DEMO_HOST_H
#define DEMO_HOST_H

#include <string>

#include "module_loader.h"
#include "options.h"
#include "result_source.h"
#include "timing.h"

namespace demo {

// Serves the query of `source` from a cache of `module`, runs every phase
// and prints the summary (the module shown as `moduleShown`); returns the
// exit status.  `timings` holds the phases timed before (making the
// source); the run's own are added after them.  Throws DatabaseError
// (NotRepeatable included), CacheFull and RunFailed; a cache still held is
// terminated on the way out, which the message then says.
int ServeQuery(const Options &options, const LoadedModule &module, const std::string &moduleShown,
               hostside::ResultSource &source, Timings &timings);

} // namespace demo

#endif // DEMO_HOST_H
