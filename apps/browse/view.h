// view.h - where the browser's window is on the result, and what each
// request (keys.h) does to it.  Kept apart from the drawing and the
// terminal so the moves are plain arithmetic on row numbers.
#ifndef BROWSE_VIEW_H
#define BROWSE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "keys.h"

namespace browse {

// Invariants, whenever rows > 0: 1 <= top <= cursor <= rows and
// cursor < top + page.  With no rows, top = cursor = 1 and nothing shows.
struct View {
    uint32_t top = 1;       // first row on screen
    uint32_t cursor = 1;    // row under the cursor
    size_t firstColumn = 0; // first column shown, moved by left and right
    bool follow = false;    // after End: the cursor stays on the last row while loading
    bool loading = true;    // the load is under way: rows is not the whole result yet
    bool prompting = false; // typing a row number after g or :
    std::string typed;      // the digits typed so far
    std::string notice;     // a one-off message for the message line
    bool quit = false;      // the user asked to quit
};

// What the view is moved over: `rows` loaded, `page` rows on screen and
// `columns` in the result.
struct Extent {
    uint32_t rows = 0;
    uint32_t page = 1;
    size_t columns = 0;
};

// The bindings that apply to the view's next key.
Keymap KeymapOf(const View &view);

// Applies one request.
void HandleKey(View &view, const Input &input, const Extent &extent);

// Brings the view back within its invariants after the row count or the
// page changed; moves to the last row when following.
void Settle(View &view, uint32_t rows, uint32_t page);

} // namespace browse

#endif // BROWSE_VIEW_H
