// view.h - where the browser's window is on the result, and what each
// request (keys.h) does to it.  Kept apart from the drawing and the
// terminal so the moves are plain arithmetic on positions.
//
// Positions count rows in the order shown: the stored order, or a sort's
// (order.h), which the event loop applies; row numbers on screen are
// always the stored ones.  Work the view cannot do itself (a search, a
// sort, a save: they need the rows) it asks of the loop as an Action,
// which the loop takes and clears.
#ifndef BROWSE_VIEW_H
#define BROWSE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keys.h"
#include "search.h"

namespace browse {

enum class Mode : uint8_t {
    Table,   // the rows, a line each
    Record,  // the row under the cursor, a column a line, values whole
    Help,    // the keys (keys.cpp's tables)
    Message, // the last message whole
};

enum class Prompt : uint8_t { None, Row, Search, ColumnSearch, SaveName, Overwrite };

enum class Action : uint8_t {
    None,
    Search,        // for `needle`, in `searchColumn` or every column, from the cursor
    NextMatch,     // the last search again, on from the cursor
    PreviousMatch, // and back from it
    SortAscending, // by `column`
    SortDescending,
    StoredOrder,
    Save,      // `saveCount` rows from the cursor (0: every loaded row) to `saveName`
    Overwrite, // the same, over the existing file, after a yes
    Stop,      // a search or save under way
};

// Invariants, whenever rows > 0: 1 <= top <= cursor <= rows and
// cursor < top + page.  With no rows, top = cursor = 1 and nothing shows.
// column < columns; firstColumn >= 1 is the first column drawn after the
// first, which stays in place (column 0 when the result has one column).
struct View {
    uint32_t top = 1;       // first position on screen
    uint32_t cursor = 1;    // position under the cursor
    size_t column = 0;      // the current column: sorts, | and h/l act on it
    size_t firstColumn = 1; // the first column drawn right of the frozen one
    size_t shift = 0;       // cells the current column's values are drawn from
    std::vector<int> widen; // cells each column is widened (<0 narrowed) by < and >
    bool follow = false;    // after End: the cursor stays on the last row while loading
    bool loading = true;    // the load is under way: rows is not the whole result yet
    Mode mode = Mode::Table;
    Mode under = Mode::Table; // what a pager goes back to
    Prompt prompt = Prompt::None;
    std::string typed;     // the prompt's text so far
    std::string count;     // digits typed before a key that takes a count (moves, w)
    uint32_t pagerTop = 0; // the first line a pager shows
    long recordScroll = 0; // lines the record view is to move (its renderer applies them)
    bool recordHome = false;
    bool recordEnd = false; // go to the record's last page (its renderer does)
    Action action = Action::None;
    std::string needle;      // the last search's text
    size_t searchColumn = 0; // its column, or every column (kEveryColumn)
    std::string saveName;    // the file of the save asked for
    uint32_t saveCount = 0;  // rows to save from the cursor; 0 for all
    std::string notice;      // a one-off message for the message line
    std::string lastMessage; // the last notice, for m
    bool quit = false;       // the user asked to quit
};

// What the view is moved over: `rows` loaded, `page` rows on screen,
// `columns` in the result, and the pager's lines when one is shown.
struct Extent {
    uint32_t rows = 0;
    uint32_t page = 1;
    size_t columns = 0;
    size_t pagerLines = 0;
};

// The bindings that apply to the view's next key.
Keymap KeymapOf(const View &view);

// Applies one request.
void HandleKey(View &view, const Input &input, const Extent &extent);

// A save's file name with a leading ~ (alone or before a /) replaced by
// `home`, as a shell would; ~user and names without ~ are left as typed,
// as is everything when home is null or empty.
std::string ExpandHome(const std::string &name, const char *home);

// Sets the message line's one-off text and keeps it for m.
void Tell(View &view, std::string text);

// Brings the view back within its invariants after the row count or the
// page changed; moves to the last row when following.
void Settle(View &view, uint32_t rows, uint32_t page);

// Puts the cursor on `position`, on screen.
void MoveTo(View &view, uint64_t position, uint32_t rows, uint32_t page);

} // namespace browse

#endif // BROWSE_VIEW_H
