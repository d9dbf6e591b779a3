// measure.h - the load timed without a terminal, for the benchmark: the
// time from the start (the query opened, its widths measured, the cache
// made) to the first screen's rows read back and rendered, and to the last
// row stored.
#ifndef BROWSE_MEASURE_H
#define BROWSE_MEASURE_H

#include "browse_options.h"
#include "module_loader.h"

namespace browse {

// Prints the figures and the final line; returns the exit status.
int RunMeasured(const hostside::LoadedModule &module, const BrowseOptions &options);

} // namespace browse

#endif // BROWSE_MEASURE_H
