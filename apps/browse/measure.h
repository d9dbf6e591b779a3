// measure.h - the load timed without a terminal, for the benchmark: the
// time from the start (the query opened, its widths measured, the cache
// made) to the first screen drawn (the screen's own drawing, into an
// off-screen terminal) and to the last row stored; then, on the loaded
// result, jumps to random rows, the window drawn at both ends, a search
// that finds nothing and a sort, as the keys run them.
#ifndef BROWSE_MEASURE_H
#define BROWSE_MEASURE_H

#include "browse_options.h"
#include "module_loader.h"

namespace browse {

// Prints the figures and the final line; returns the exit status.
int RunMeasured(const hostside::LoadedModule &module, const BrowseOptions &options);

} // namespace browse

#endif // BROWSE_MEASURE_H
