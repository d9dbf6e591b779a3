// cells.h - a value as the screen shows it.
//
// As terminal_text.h renders every value both programs show: integers in
// decimal, reals in the fewest digits that read back as the same double,
// texts as their bytes (control characters and bytes that are not UTF-8
// escaped, \n, \x01, \u009b or \xff, so that a row stays on its line and
// the terminal takes nothing for a command), blobs as x'0a0b', NULL as NULL
// (drawn dimmed, so that it stands apart from a text 'NULL').  A value wider than
// its cell is cut for display only, and the cut is marked with a final ~;
// the cache always holds the whole value.
#ifndef BROWSE_CELLS_H
#define BROWSE_CELLS_H

#include <cstddef>
#include <string>

#include "value.h"

namespace browse {

constexpr char kCutMark = '~';

std::string Shown(const hostside::Value &value);

// Terminal cells the text takes: UTF-8 continuation bytes take none.
size_t CellsOf(const std::string &text);
// The text in at most `cells` cells: whole when it fits, else cut to
// cells - 1 and marked.
std::string Fit(const std::string &text, size_t cells);

} // namespace browse

#endif // BROWSE_CELLS_H
