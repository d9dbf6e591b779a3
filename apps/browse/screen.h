// screen.h - drawing the browser's window with ncurses: the column names,
// the rows on screen, a status line and a message line.
#ifndef BROWSE_SCREEN_H
#define BROWSE_SCREEN_H

#include <cstdint>
#include <string>

#include "feed.h"
#include "loader.h"
#include "view.h"

namespace browse {

// Rows the window shows: all its lines but the names, status and message.
uint32_t PageRows();

// Draws the whole window; every value shown is read from the cache through
// the reader and unpacked by the feed's layout.
void Draw(const View &view, Loader &loader, const Feed &feed);

} // namespace browse

#endif // BROWSE_SCREEN_H
