// measure.h - the load timed without a terminal, for the benchmark: the
// time from the start (the query opened, its widths measured, the cache
// made) to the first screen's rows read back and rendered, and to the last
// row stored.
#ifndef EXAMPLES_BROWSER_MEASURE_H
#define EXAMPLES_BROWSER_MEASURE_H

#include "browse_options.h"
#include "module_loader.h"

namespace browse {

// Prints the figures and the final line; returns the exit status.
int RunMeasured(const demo::LoadedModule &module, const BrowseOptions &options);

} // namespace browse

#endif // EXAMPLES_BROWSER_MEASURE_H
