// screen.h - drawing the browser's window with ncurses: the table (the
// column names, the rows on screen), the record view, the help and message
// pagers, and under each a status line and a message line.
#ifndef BROWSE_SCREEN_H
#define BROWSE_SCREEN_H

#include <cstdint>
#include <memory>
#include <string>

#include "columns.h"
#include "feed.h"
#include "kept_values.h"
#include "loader.h"
#include "order.h"
#include "record_text.h"
#include "result_rows.h"
#include "search.h"
#include "view.h"

namespace browse {

// The record view's lines, kept from frame to frame while the same row is
// shown at the same width, so a long value's line starts are found once.
// The row's lent values are copied into `kept`, claimed from `budget`.
struct RecordState {
    explicit RecordState(hostside::MemoryBudget *budget = nullptr) : budget(budget) {}

    hostside::MemoryBudget *budget;
    uint32_t row = 0;
    size_t width = 0;
    std::unique_ptr<KeptValues> kept; // the bytes of text's lent values
    std::unique_ptr<RecordText> text;
    RecordSpot spot;
};

// What the screen draws besides the view: the rows and the order they are
// shown in, the columns' widths, the last search's needle to mark (or
// null), and what the loop is doing (a search, a save, the sort; empty
// when nothing).
struct Scene {
    Loader &loader;
    const Feed &feed;
    ResultRows &rows;
    const RowOrder &order;
    const ColumnWidths &widths;
    const Needle *highlight;
    StatusPart activity;
    RecordState &record;
    bool showRate = true; // off for a key script's screens, which must not depend on the clock
};

// The next key waiting, as keys.h codes it (a code point or a
// FunctionKey); false when none waits.
bool ReadKey(int &key);

// Rows the window shows: all its lines but the names, status and message.
uint32_t PageRows();
// Lines of the pager the view shows (the help, the last message).
size_t PagerLines(const View &view);

// Draws the whole window; every value shown is read from the cache through
// the reader.  The record view takes the view's pending scroll.
void Draw(View &view, Scene &scene);

} // namespace browse

#endif // BROWSE_SCREEN_H
