// script.h - the browser without a terminal, pressed by a key script: the
// whole result is loaded first, then each key goes through the event
// loop's own path (session.h) into a terminal that draws nowhere
// (offscreen.h), and `screen` prints what it shows.  A script's screens
// depend on nothing but the result and the keys (no clock, no terminal),
// so tests compare them with saved ones and run side by side.
//
// A script is lines of:
//   KEY ...               keys by the names help gives them (PgDn, Ctrl-F,
//                         Esc, Space, Enter) or as one character each
//   type TEXT             each character of TEXT (UTF-8) pressed in turn
//   size COLUMNS LINES    the terminal resized
//   screen [LABEL]        the screen printed, under a line `--- LABEL`
// with blank lines and lines starting with # left out.  After each key the
// search or save it started runs to its end before the next.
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
