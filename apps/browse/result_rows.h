// result_rows.h - the browser's name for the loaded result read back
// (stored_rows.h): the search, the sort, the save and the screen read rows
// only through it.  Reads must not overlap stores: the event loop runs
// both on one thread.
#ifndef BROWSE_RESULT_ROWS_H
#define BROWSE_RESULT_ROWS_H

#include "stored_rows.h"

namespace browse {

using ResultRows = hostside::StoredRows;

} // namespace browse

#endif // BROWSE_RESULT_ROWS_H
