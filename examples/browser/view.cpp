// view.cpp - the keys.
#include "view.h"

#include <curses.h>

#include <algorithm>

#include "report.h"

namespace browse {

namespace {

// Turns key presses into changes to a View: the cursor row, the top row of the screen, the first
// column shown and the row-number prompt. HandleKey sends keys to the prompt while one is open,
// otherwise it acts on them itself. Vertical moves end in Settle, which brings cursor and top back
// in step with the rows loaded and the page height.
constexpr int kEscape = 27;
constexpr size_t kMostDigits = 10; // row numbers fit 32 bits

void MoveTo(View &view, uint64_t row, uint32_t rows, uint32_t page) {
    // Rows count from 1, so an empty result still leaves the cursor at 1.
    view.cursor = static_cast<uint32_t>(std::clamp<uint64_t>(row, 1, std::max(rows, 1U)));
    Settle(view, rows, page);
}

void GoToTyped(View &view, uint32_t rows, uint32_t page) {
    view.prompting = false;
    if (view.typed.empty()) {
        return;
    }
    // Prompt lets in digits only, ten at most, so stoull can neither throw nor overflow here.
    const uint64_t wanted = std::stoull(view.typed);
    view.typed.clear();
    if (wanted > rows) {
        view.notice = "row " + demo::Thousands(wanted) +
                      " is not loaded: " + demo::Thousands(rows) +
                      (view.loading ? " rows so far" : " rows in all");
    }
    // The clamp puts too large a number on the last loaded row, under the notice. Then, with 100
    // rows and a page of 20, row 50 gets top 50, but row 95 gets top 81, which keeps the screen
    // full.
    MoveTo(view, wanted, rows, page);
    // The row asked for goes to the top of the screen where it can.
    view.top = std::max(1U, std::min(view.cursor, rows >= page ? rows - page + 1 : 1U));
}

void Prompt(View &view, int key, uint32_t rows, uint32_t page) {
    if (key >= '0' && key <= '9' && view.typed.size() < kMostDigits) {
        view.typed += static_cast<char>(key);
    } else if ((key == KEY_BACKSPACE || key == 127 || key == 8) && !view.typed.empty()) {
        view.typed.pop_back();
    } else if (key == '\n' || key == '\r' || key == KEY_ENTER) {
        GoToTyped(view, rows, page);
    } else if (key == kEscape) {
        view.prompting = false;
        view.typed.clear();
    }
}

} // namespace

void Settle(View &view, uint32_t rows, uint32_t page) {
    // A page of 0 would push top one past the cursor below.
    page = std::max(page, 1U);
    if (view.follow) {
        view.cursor = std::max(rows, 1U);
    }
    view.cursor = std::clamp(view.cursor, 1U, std::max(rows, 1U));
    if (view.cursor < view.top) {
        view.top = view.cursor;
    }
    // The test above has made top no greater than the cursor, so this unsigned subtraction cannot
    // wrap. With a page of 20 and top 1, cursor 25 gives top 6: the least scroll that shows it.
    if (view.cursor - view.top >= page) {
        view.top = view.cursor - page + 1;
    }
}

Action HandleKey(View &view, int key, uint32_t rows, uint32_t page, size_t columns) {
    view.notice.clear();
    if (view.prompting) {
        Prompt(view, key, rows, page);
        return Action::None;
    }
    // Held in 64 bits so that adding a page cannot wrap before MoveTo clamps it.
    const uint64_t at = view.cursor;
    const bool moves = key == KEY_UP || key == KEY_DOWN || key == KEY_PPAGE || key == KEY_NPAGE ||
                       key == KEY_HOME || key == 'g' || key == ':';
    // Must come before the move: with follow still set, Settle would pull the cursor back to the
    // last row.
    if (moves) {
        view.follow = false;
    }
    switch (key) {
    case 'q':
    case 'Q':
        return Action::Quit;
    case KEY_UP:
        MoveTo(view, at > 1 ? at - 1 : 1, rows, page);
        break;
    case KEY_DOWN:
        MoveTo(view, at + 1, rows, page);
        break;
    case KEY_PPAGE:
        view.top = view.top > page ? view.top - page : 1;
        MoveTo(view, at > page ? at - page : 1, rows, page);
        break;
    case KEY_NPAGE:
        // Top moves by a page along with the cursor, but stops where the last row fills the bottom
        // line: 100 rows and a page of 20 stop it at 81.
        view.top = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{view.top} + page, rows >= page ? rows - page + 1 : 1));
        MoveTo(view, at + page, rows, page);
        break;
    case KEY_HOME:
        view.top = 1;
        MoveTo(view, 1, rows, page);
        break;
    case KEY_END:
        // Follow stays set, so each later Settle moves the cursor on to the newest last row as
        // loading goes on.
        view.follow = true;
        Settle(view, rows, page);
        break;
    case KEY_LEFT:
        view.firstColumn -= view.firstColumn > 0 ? 1 : 0;
        break;
    case KEY_RIGHT:
        view.firstColumn += view.firstColumn + 1 < columns ? 1 : 0;
        break;
    case 'g':
    case ':':
        view.prompting = true;
        view.typed.clear();
        break;
    default:
        break;
    }
    return Action::None;
}

} // namespace browse
