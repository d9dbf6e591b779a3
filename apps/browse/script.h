// script.h - the browser without a terminal, pressed by a key script: each
// key goes through the event loop's own path (session.h) into a terminal
// that draws nowhere (offscreen.h), and `screen` prints what it shows.  The
// load goes on only where the script awaits it, a batch at a time by row
// counts, never by the clock, so a script's screens depend on nothing but
// the result and the steps (no clock, no terminal): tests compare them with
// saved ones and run side by side.  A query that cannot be used shows its
// notice, as the event loop does, and the script's keys act on that.
//
// A script is lines of:
//   KEY ...               keys by the names help gives them (PgDn, Ctrl-F,
//                         Esc, Space, Enter) or as one character each
//   type TEXT             each character of TEXT (UTF-8) pressed in turn
//   size COLUMNS LINES    the terminal resized
//   await rows N          the load goes on until N rows are stored or it
//                         ends; nothing when N are stored already
//   await complete        the load goes on to its end (or its stop)
//   screen [LABEL]        the screen printed, under a line `--- LABEL`
// with blank lines and lines starting with # left out; every line is
// checked before the first runs.  Until the first await no row is stored.
// After each key, and each await, the search or save under way runs as far
// as the stored rows let it before the next step.
#ifndef BROWSE_SCRIPT_H
#define BROWSE_SCRIPT_H

#include "browse_options.h"
#include "module_loader.h"

namespace browse {

// Prints the screens and the final line; returns the exit status.  Throws
// hostside::UsageError for a script that cannot be read.
int RunScripted(const hostside::LoadedModule &module, const BrowseOptions &options);

} // namespace browse

#endif // BROWSE_SCRIPT_H
