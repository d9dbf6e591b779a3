// view.cpp - what the requests do.
#include "view.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "display_width.h"
#include "format.h"

namespace browse {

namespace {

// Turns each request into changes of the View's fields. HandleKey clears the last notice, then
// gives the request to the open prompt or, with none open, to the handler of the current mode. In
// the table a typed count is taken first, then HandleCommon, HandleMove and HandleWork are tried
// in that order until one takes the request. Cursor moves end in Settle, which keeps the cursor on
// a loaded row and the row on screen. Searches, sorts and saves are only noted in view.action,
// with their arguments in other fields, for the event loop to carry out.
constexpr size_t kMostDigits = 10;  // row numbers and counts fit 32 bits
constexpr size_t kMostTyped = 1000; // a search text or a file name
constexpr size_t kShiftCells = 8;   // h and l move a column's values by this
constexpr int kWidenCells = 2;      // < and > change a column by this
// A count's effect on the shift and the width stops here, far past any
// screen, so that no product of a count overflows.
constexpr uint64_t kMostShift = uint64_t{1} << 24U;
constexpr int kMostWiden = 1 << 16;

// Puts row `wanted` at the top of the screen where it can, saying so when
// it is not loaded.
void GoToRow(View &view, uint64_t wanted, uint32_t rows, uint32_t page) {
    // Cleared before MoveTo, since Settle would otherwise put the cursor back on the last row.
    view.follow = false;
    if (wanted > rows) {
        Tell(view, "row " + hostside::Thousands(wanted) +
                       " is not loaded: " + hostside::Thousands(rows) +
                       (view.loading ? " rows so far" : " rows in all"));
    }
    // A row past the end still moves the cursor: MoveTo clamps it to the last loaded row, or to 1
    // when there are none.
    MoveTo(view, wanted, rows, page);
    // The row asked for goes to the top of the screen where it can.
    view.top = std::max(1U, std::min(view.cursor, rows >= page ? rows - page + 1 : 1U));
}

void GoToTyped(View &view, uint32_t rows, uint32_t page) {
    if (!view.typed.empty()) {
        // TypeIn lets only digits into a row prompt, at most kMostDigits of them, so stoull can
        // neither fail to parse nor overflow. Ten digits can exceed 32 bits, which is why GoToRow
        // takes 64.
        GoToRow(view, std::stoull(view.typed), rows, page);
    }
}

void Submit(View &view, const Extent &extent) {
    const Prompt prompt = view.prompt;
    // The prompt closes whatever was typed; an empty text then changes nothing else, so the
    // earlier needle or save name stays.
    view.prompt = Prompt::None;
    switch (prompt) {
    case Prompt::Row:
        GoToTyped(view, extent.rows, extent.page);
        break;
    case Prompt::Search:
    case Prompt::ColumnSearch:
        if (!view.typed.empty()) {
            view.needle = view.typed;
            view.searchColumn = prompt == Prompt::ColumnSearch ? view.column : kAllColumns;
            view.action = Action::Search;
        }
        break;
    case Prompt::SaveName:
        if (!view.typed.empty()) {
            // The name is kept in the view, not just passed on, because Confirm's notice and the
            // Overwrite action still need it after the prompt's text is cleared.
            view.saveName = ExpandHome(view.typed, std::getenv("HOME"));
            view.action = Action::Save;
        }
        break;
    case Prompt::Overwrite:
    case Prompt::None:
        break;
    }
    view.typed.clear();
}

// The yes or no of "overwrite NAME?": only y overwrites.
void Confirm(View &view, const Input &input) {
    view.prompt = Prompt::None;
    if (input.request == Request::Type && (input.typed == 'y' || input.typed == 'Y')) {
        view.action = Action::Overwrite;
        return;
    }
    Tell(view, "not saved: " + view.saveName + " is left as it was");
}

// The prompt's text is UTF-8: a typed character is its bytes, and kMostTyped
// counts bytes, so a text never ends in part of a character.
void TypeIn(View &view, char32_t typed) {
    if (view.prompt == Prompt::Row) {
        if (typed >= '0' && typed <= '9' && view.typed.size() < kMostDigits) {
            view.typed += static_cast<char>(typed);
        }
        return;
    }
    std::string bytes;
    AppendCharacter(bytes, typed);
    if (view.typed.size() + bytes.size() <= kMostTyped) {
        view.typed += bytes;
    }
}

// Erases the last character, all of its bytes.
void EraseLast(std::string &text) {
    // UTF-8 bytes after a character's first have the form 10xxxxxx. For é, stored as C3 A9, the
    // loop drops A9 and stops at C3, which the pop below then removes. An ASCII character skips
    // the loop.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0U) == 0x80U) {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();
    }
}

void HandlePrompt(View &view, const Input &input, const Extent &extent) {
    // Overwrite takes a single key rather than a line of text, so it is answered here and never
    // reaches TypeIn or Submit.
    if (view.prompt == Prompt::Overwrite) {
        Confirm(view, input);
        return;
    }
    switch (input.request) {
    case Request::Type:
        TypeIn(view, input.typed);
        break;
    case Request::Erase:
        EraseLast(view.typed);
        break;
    case Request::Submit:
        Submit(view, extent);
        break;
    case Request::Cancel:
        view.prompt = Prompt::None;
        view.typed.clear();
        break;
    default:
        break;
    }
}

void OpenPager(View &view, Mode mode) {
    // HandlePager opens no further pager, so the mode here is the table or a record, and Back has
    // one of these to return to.
    view.under = view.mode == Mode::Record ? Mode::Record : Mode::Table;
    view.mode = mode;
    view.pagerTop = 0;
}

void SayUnknown(View &view, char32_t typed) {
    std::string key;
    // A space would be invisible in the message, so it is named. A key with no character arrives
    // as 0 and is called "that key".
    if (typed == ' ') {
        key = "Space";
    } else if (typed != 0) {
        AppendCharacter(key, typed);
    }
    Tell(view,
         (key.empty() ? "that key" : "the key " + key) + " does nothing here: ? shows every key");
}

// The requests every mode but a pager shares.
bool HandleCommon(View &view, const Input &input) {
    switch (input.request) {
    case Request::Quit:
        view.quit = true;
        return true;
    case Request::Help:
        OpenPager(view, Mode::Help);
        return true;
    case Request::ShowMessage:
        if (view.lastMessage.empty()) {
            Tell(view, "no message yet");
        } else {
            OpenPager(view, Mode::Message);
        }
        return true;
    case Request::Unknown:
        SayUnknown(view, input.typed);
        return true;
    default:
        return false;
    }
}

void HandlePager(View &view, const Input &input, const Extent &extent) {
    const size_t page = extent.page;
    // The highest first line that still fills the screen: 50 lines on a page of 20 give 30. A text
    // that fits gives 0, so it cannot scroll.
    const size_t last = extent.pagerLines > page ? extent.pagerLines - page : 0;
    switch (input.request) {
    case Request::LineUp:
        view.pagerTop -= view.pagerTop > 0 ? 1 : 0;
        break;
    case Request::LineDown:
        // The limit also pulls pagerTop back when it lies past `last`, as it can after the page
        // has grown.
        view.pagerTop = static_cast<uint32_t>(std::min<size_t>(view.pagerTop + 1, last));
        break;
    case Request::PageUp:
        view.pagerTop = view.pagerTop > page ? static_cast<uint32_t>(view.pagerTop - page) : 0;
        break;
    case Request::PageDown:
        view.pagerTop = static_cast<uint32_t>(std::min<size_t>(view.pagerTop + page, last));
        break;
    case Request::FirstRow:
        view.pagerTop = 0;
        break;
    case Request::LastRow:
        view.pagerTop = static_cast<uint32_t>(last);
        break;
    case Request::Back:
        view.mode = view.under;
        break;
    case Request::Quit:
        view.quit = true;
        break;
    default:
        break;
    }
}

void HandleRecord(View &view, const Input &input, const Extent &extent) {
    if (HandleCommon(view, input)) {
        return;
    }
    switch (input.request) {
    case Request::LineUp:
    case Request::LineDown:
        // As in GoToRow, following must end first or Settle would undo the move.
        view.follow = false;
        MoveTo(view,
               input.request == Request::LineUp ? std::max<uint64_t>(view.cursor, 2) - 1
                                                : uint64_t{view.cursor} + 1,
               extent.rows, extent.page);
        // Another row is shown from its first line, not at the scroll position of the one before.
        view.recordHome = true;
        break;
    case Request::PageUp:
        // Added up rather than set, so several page keys before the next drawing all count. No
        // limit is applied here, as the record's length is not known to the view.
        view.recordScroll -= static_cast<long>(extent.page);
        break;
    case Request::PageDown:
        view.recordScroll += static_cast<long>(extent.page);
        break;
    case Request::FirstRow:
        // In a record, the first-row and last-row requests go to the ends of that record; the
        // cursor stays on its row.
        view.recordHome = true;
        break;
    case Request::LastRow:
        view.recordEnd = true;
        break;
    case Request::Back:
        view.mode = Mode::Table;
        break;
    default:
        break;
    }
}

// Requests that move the cursor by hand end following the end.
bool EndsFollowing(Request request) {
    switch (request) {
    case Request::LineUp:
    case Request::LineDown:
    case Request::PageUp:
    case Request::PageDown:
    case Request::FirstRow:
    case Request::OpenRowPrompt:
        return true;
    default:
        return false;
    }
}

void MoveColumn(View &view, const Extent &extent, bool right) {
    if (right && view.column + 1 < extent.columns) {
        ++view.column;
    } else if (!right && view.column > 0) {
        --view.column;
    } else {
        // At either edge nothing changes, so the current column keeps its shift.
        return;
    }
    // The current column is drawn right after the frozen one. Column 0 is the frozen one itself,
    // so the value never falls below 1.
    view.firstColumn = std::max<size_t>(1, view.column);
    view.shift = 0;
}

void Widen(View &view, const Extent &extent, int cells) {
    if (view.column >= extent.columns) {
        return;
    }
    // The vector starts empty and gets its zeros on first use; code reading `widen` must allow for
    // it being shorter than the column count.
    view.widen.resize(extent.columns, 0);
    view.widen[view.column] += cells;
}

void OpenPrompt(View &view, Prompt prompt) {
    view.prompt = prompt;
    view.typed.clear();
}

// Moves over the rows and columns, `times` over (a count typed before the
// key, 1 when none); End with a count goes to that row.
bool HandleMove(View &view, const Input &input, const Extent &extent, uint64_t times,
                bool counted) {
    const uint32_t rows = extent.rows;
    const uint32_t page = extent.page;
    const uint64_t at = view.cursor;
    // Computed in 64 bits: a page of 40 and the largest count, 4294967295, would overflow 32.
    const uint64_t pages = uint64_t{page} * times;
    switch (input.request) {
    case Request::LineUp:
        // The comparison guards the unsigned subtraction: row 5 with a count of 10 goes to row 1
        // instead of wrapping.
        MoveTo(view, at > times ? at - times : 1, rows, page);
        return true;
    case Request::LineDown:
        MoveTo(view, at + times, rows, page);
        return true;
    case Request::PageUp:
        view.top = view.top > pages ? static_cast<uint32_t>(view.top - pages) : 1;
        MoveTo(view, at > pages ? at - pages : 1, rows, page);
        return true;
    case Request::PageDown:
        // The top moves by the same amount as the cursor, and before it, so the cursor keeps its
        // line on screen. With 100 rows and a page of 20, top 1 and cursor 5 become 21 and 25.
        // Moving only the cursor would make Settle scroll just far enough to show it on the bottom
        // line.
        view.top = static_cast<uint32_t>(
            std::min<uint64_t>(view.top + pages, rows >= page ? rows - page + 1 : 1));
        MoveTo(view, at + pages, rows, page);
        return true;
    case Request::FirstRow:
        view.top = 1;
        MoveTo(view, 1, rows, page);
        return true;
    case Request::LastRow:
        if (counted) {
            GoToRow(view, times, rows, page);
        } else {
            view.follow = true;
            Settle(view, rows, page);
        }
        return true;
    case Request::ColumnLeft:
    case Request::ColumnRight:
        // More steps than there are columns cannot move any further, so a huge count does not keep
        // the loop running.
        for (uint64_t i = 0; i < std::min<uint64_t>(times, extent.columns); ++i) {
            MoveColumn(view, extent, input.request == Request::ColumnRight);
        }
        return true;
    case Request::ShiftLeft:
        // Subtracts at most the shift itself, so it stops at 0: a shift of 20 with a count of 3
        // would take 24 and takes 20.
        view.shift -= static_cast<size_t>(std::min<uint64_t>(view.shift, kShiftCells * times));
        return true;
    case Request::ShiftRight:
        view.shift = static_cast<size_t>(std::min(view.shift + kShiftCells * times, kMostShift));
        return true;
    case Request::Narrow:
    case Request::Widen: {
        // Limited before the cast, as the product may not fit an int: a count of 40000 asks for
        // 80000 cells and gets 65536.
        const int cells =
            static_cast<int>(std::min<uint64_t>(kWidenCells * times, uint64_t{kMostWiden}));
        Widen(view, extent, input.request == Request::Widen ? cells : -cells);
        return true;
    }
    default:
        return false;
    }
}

// The requests a count applies to: the moves, and w.
bool TakesCount(Request request) {
    switch (request) {
    case Request::LineUp:
    case Request::LineDown:
    case Request::PageUp:
    case Request::PageDown:
    case Request::LastRow:
    case Request::ColumnLeft:
    case Request::ColumnRight:
    case Request::ShiftLeft:
    case Request::ShiftRight:
    case Request::Narrow:
    case Request::Widen:
    case Request::Save:
        return true;
    default:
        return false;
    }
}

void AskFor(View &view, Action action) {
    view.action = action;
}

// The work over the rows, which the loop does.
void HandleWork(View &view, const Input &input, const Extent &extent, uint32_t saveCount) {
    switch (input.request) {
    case Request::OpenRowPrompt:
        OpenPrompt(view, Prompt::Row);
        break;
    case Request::OpenRecord:
        // A record shows the row under the cursor, and with no rows loaded the cursor's position 1
        // stands for none.
        if (extent.rows == 0) {
            Tell(view, "no rows yet");
        } else {
            view.mode = Mode::Record;
            view.recordHome = true;
        }
        break;
    case Request::OpenSearch:
        OpenPrompt(view, Prompt::Search);
        break;
    case Request::OpenColumnSearch:
        OpenPrompt(view, Prompt::ColumnSearch);
        break;
    case Request::NextMatch:
    case Request::PreviousMatch:
        if (view.needle.empty()) {
            Tell(view, "nothing searched for yet: / searches");
        } else {
            AskFor(view,
                   input.request == Request::NextMatch ? Action::NextMatch : Action::PreviousMatch);
        }
        break;
    case Request::SortAscending:
        AskFor(view, Action::SortAscending);
        break;
    case Request::SortDescending:
        AskFor(view, Action::SortDescending);
        break;
    case Request::StoredOrder:
        AskFor(view, Action::StoredOrder);
        break;
    case Request::Save:
        // Kept in the view because the count's digits are already used up when the name is
        // submitted, some keys later.
        view.saveCount = saveCount;
        OpenPrompt(view, Prompt::SaveName);
        break;
    case Request::Back:
        AskFor(view, Action::Stop);
        break;
    default:
        break;
    }
}

// The digits typed before this request, as a number (0 for none); they
// are used up by it.
uint32_t TakeCount(View &view) {
    const uint64_t count = view.count.empty() ? 0 : std::stoull(view.count);
    view.count.clear();
    // Ten digits can exceed 32 bits, so 9999999999 becomes 4294967295 instead of wrapping to some
    // smaller count.
    return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
}

void HandleTable(View &view, const Input &input, const Extent &extent) {
    if (input.request == Request::Count) {
        if (view.count.size() < kMostDigits) {
            view.count += static_cast<char>(input.typed);
        }
        return;
    }
    if (input.request == Request::None) {
        return; // a resize or another mouse event keeps the count
    }
    // Read before TakeCount empties the digits. It tells a typed 0 from no count at all, which the
    // number alone cannot.
    const bool counted = !view.count.empty();
    const uint32_t count = TakeCount(view);
    if (counted && !TakesCount(input.request) && input.request != Request::Back) {
        // Said rather than dropped silently; Esc is how a count is taken back.
        Tell(view, "a count applies to the moves and w only");
    }
    // LastRow is absent from EndsFollowing because HandleMove sets or clears `follow` itself,
    // depending on the count.
    if (EndsFollowing(input.request)) {
        view.follow = false;
    }
    if (!HandleCommon(view, input) &&
        !HandleMove(view, input, extent, std::max<uint64_t>(count, 1), count != 0)) {
        HandleWork(view, input, extent, count);
    }
}

} // namespace

std::string ExpandHome(const std::string &name, const char *home) {
    if (home == nullptr || *home == '\0' || name.empty() || name[0] != '~' ||
        (name.size() > 1 && name[1] != '/')) {
        return name;
    }
    std::string expanded(home);
    // A lone ~ keeps the slash, so that with HOME=/ it gives / and not an empty name.
    if (name.size() > 1 && !expanded.empty() && expanded.back() == '/') {
        expanded.pop_back(); // HOME=/ and ~/a make /a, not //a
    }
    return expanded + name.substr(1);
}

void Tell(View &view, std::string text) {
    // Copied before the move below empties `text`. The notice goes with the next key, while
    // lastMessage stays until the next Tell.
    view.lastMessage = text;
    view.notice = std::move(text);
}

void MoveTo(View &view, uint64_t position, uint32_t rows, uint32_t page) {
    // Clamped in 64 bits before narrowing; cast first, position 4294967297 would land on row 1
    // instead of the last row.
    view.cursor = static_cast<uint32_t>(std::clamp<uint64_t>(position, 1, std::max(rows, 1U)));
    Settle(view, rows, page);
}

void Settle(View &view, uint32_t rows, uint32_t page) {
    // A page of 0 would make the last test below always true and put the top one past the cursor.
    page = std::max(page, 1U);
    if (view.follow) {
        view.cursor = std::max(rows, 1U);
    }
    view.cursor = std::clamp(view.cursor, 1U, std::max(rows, 1U));
    // This must come before the next test: with top at or above the cursor, the unsigned
    // subtraction there cannot wrap.
    if (view.cursor < view.top) {
        view.top = view.cursor;
    }
    if (view.cursor - view.top >= page) {
        // Scrolls only as far as needed, leaving the cursor on the bottom line: cursor 50 and page
        // 20 give top 31, showing rows 31 to 50.
        view.top = view.cursor - page + 1;
    }
}

Keymap KeymapOf(const View &view) {
    // An open prompt comes before the mode, the same order HandleKey uses, so keys are read by the
    // bindings of the handler that will get them.
    if (view.prompt != Prompt::None) {
        return Keymap::Prompt;
    }
    switch (view.mode) {
    case Mode::Record:
        return Keymap::Record;
    case Mode::Help:
    case Mode::Message:
        return Keymap::Pager;
    case Mode::Table:
        break;
    }
    return Keymap::Rows;
}

void HandleKey(View &view, const Input &input, const Extent &extent) {
    // Cleared before the handlers run, so a notice they set survives until the next key.
    view.notice.clear();
    if (view.prompt != Prompt::None) {
        HandlePrompt(view, input, extent);
        return;
    }
    switch (view.mode) {
    case Mode::Help:
    case Mode::Message:
        HandlePager(view, input, extent);
        break;
    case Mode::Record:
        HandleRecord(view, input, extent);
        break;
    case Mode::Table:
        HandleTable(view, input, extent);
        break;
    }
}

} // namespace browse
