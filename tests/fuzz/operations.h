// operations.h - the calls of the fuzz driver, made on the module and on
// the model side by side, each followed by its checks.
#pragma once

#include "decode.h"
#include "state.h"

namespace rowcache_fuzz {

// Decodes one call and its arguments and makes it.  A call that the budgets
// or the caches' state rule out is skipped.  False after a failure.
bool MakeCall(Driver &d, Input &in);

// Terminate of cache `id`, when it is live; after a refused release what is
// left must be an empty cache over the chunks still held.  False after a
// failure.
bool DoTerminate(Driver &d, int id);

} // namespace rowcache_fuzz
