// view.cpp - what the requests do.
#include "view.h"

#include <algorithm>
#include <utility>

#include "format.h"

namespace browse {

namespace {

constexpr size_t kMostDigits = 10;  // row numbers and counts fit 32 bits
constexpr size_t kMostTyped = 1000; // a search text or a file name
constexpr size_t kShiftCells = 8;   // h and l move a column's values by this
constexpr int kWidenCells = 2;      // < and > change a column by this

void GoToTyped(View &view, uint32_t rows, uint32_t page) {
    if (view.typed.empty()) {
        return;
    }
    const uint64_t wanted = std::stoull(view.typed);
    if (wanted > rows) {
        Tell(view, "row " + hostside::Thousands(wanted) +
                       " is not loaded: " + hostside::Thousands(rows) +
                       (view.loading ? " rows so far" : " rows in all"));
    }
    MoveTo(view, wanted, rows, page);
    // The row asked for goes to the top of the screen where it can.
    view.top = std::max(1U, std::min(view.cursor, rows >= page ? rows - page + 1 : 1U));
}

void Submit(View &view, const Extent &extent) {
    const Prompt prompt = view.prompt;
    view.prompt = Prompt::None;
    switch (prompt) {
    case Prompt::Row:
        view.follow = false;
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
            view.saveName = view.typed;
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

void TypeIn(View &view, char typed) {
    if (view.prompt == Prompt::Row) {
        if (typed >= '0' && typed <= '9' && view.typed.size() < kMostDigits) {
            view.typed += typed;
        }
    } else if (view.typed.size() < kMostTyped) {
        view.typed += typed;
    }
}

void HandlePrompt(View &view, const Input &input, const Extent &extent) {
    if (view.prompt == Prompt::Overwrite) {
        Confirm(view, input);
        return;
    }
    switch (input.request) {
    case Request::Type:
        TypeIn(view, input.typed);
        break;
    case Request::Erase:
        if (!view.typed.empty()) {
            view.typed.pop_back();
        }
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
    view.under = view.mode == Mode::Record ? Mode::Record : Mode::Table;
    view.mode = mode;
    view.pagerTop = 0;
}

void SayUnknown(View &view, char typed) {
    const std::string key = typed == ' '    ? "Space"
                            : typed != '\0' ? std::string(1, typed)
                                            : std::string();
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
    const size_t last = extent.pagerLines > page ? extent.pagerLines - page : 0;
    switch (input.request) {
    case Request::LineUp:
        view.pagerTop -= view.pagerTop > 0 ? 1 : 0;
        break;
    case Request::LineDown:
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
        view.follow = false;
        MoveTo(view,
               input.request == Request::LineUp ? std::max<uint64_t>(view.cursor, 2) - 1
                                                : uint64_t{view.cursor} + 1,
               extent.rows, extent.page);
        view.recordHome = true;
        break;
    case Request::PageUp:
        view.recordScroll -= static_cast<long>(extent.page);
        break;
    case Request::PageDown:
        view.recordScroll += static_cast<long>(extent.page);
        break;
    case Request::FirstRow:
        view.recordHome = true;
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
        return;
    }
    view.firstColumn = std::max<size_t>(1, view.column);
    view.shift = 0;
}

void Widen(View &view, const Extent &extent, int cells) {
    if (view.column >= extent.columns) {
        return;
    }
    view.widen.resize(extent.columns, 0);
    view.widen[view.column] += cells;
}

void OpenPrompt(View &view, Prompt prompt) {
    view.prompt = prompt;
    view.typed.clear();
}

// Moves over the rows and columns.
bool HandleMove(View &view, const Input &input, const Extent &extent) {
    const uint32_t rows = extent.rows;
    const uint32_t page = extent.page;
    const uint64_t at = view.cursor;
    switch (input.request) {
    case Request::LineUp:
        MoveTo(view, at > 1 ? at - 1 : 1, rows, page);
        return true;
    case Request::LineDown:
        MoveTo(view, at + 1, rows, page);
        return true;
    case Request::PageUp:
        view.top = view.top > page ? view.top - page : 1;
        MoveTo(view, at > page ? at - page : 1, rows, page);
        return true;
    case Request::PageDown:
        view.top = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{view.top} + page, rows >= page ? rows - page + 1 : 1));
        MoveTo(view, at + page, rows, page);
        return true;
    case Request::FirstRow:
        view.top = 1;
        MoveTo(view, 1, rows, page);
        return true;
    case Request::LastRow:
        view.follow = true;
        Settle(view, rows, page);
        return true;
    case Request::ColumnLeft:
    case Request::ColumnRight:
        MoveColumn(view, extent, input.request == Request::ColumnRight);
        return true;
    case Request::ShiftLeft:
        view.shift -= std::min(view.shift, kShiftCells);
        return true;
    case Request::ShiftRight:
        view.shift += kShiftCells;
        return true;
    case Request::Narrow:
    case Request::Widen:
        Widen(view, extent, input.request == Request::Widen ? kWidenCells : -kWidenCells);
        return true;
    default:
        return false;
    }
}

void AskFor(View &view, Action action) {
    view.action = action;
}

// The work over the rows, which the loop does.
void HandleWork(View &view, const Input &input, const Extent &extent) {
    switch (input.request) {
    case Request::OpenRowPrompt:
        OpenPrompt(view, Prompt::Row);
        break;
    case Request::OpenRecord:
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
    case Request::Count:
        if (view.count.size() < kMostDigits) {
            view.count += input.typed;
        }
        break;
    case Request::Save:
        view.saveCount = view.count.empty() ? 0
                                            : static_cast<uint32_t>(std::min<uint64_t>(
                                                  std::stoull(view.count), uint64_t{UINT32_MAX}));
        OpenPrompt(view, Prompt::SaveName);
        break;
    case Request::Back:
        AskFor(view, Action::Stop);
        break;
    default:
        break;
    }
}

void HandleTable(View &view, const Input &input, const Extent &extent) {
    if (input.request != Request::Count && input.request != Request::Save) {
        const bool hadCount = !view.count.empty();
        view.count.clear();
        if (hadCount && input.request != Request::None) {
            // A count applies to w only; say so rather than drop it silently.
            if (input.request != Request::Back) {
                Tell(view, "a count applies to w only");
            }
        }
    }
    if (EndsFollowing(input.request)) {
        view.follow = false;
    }
    if (!HandleCommon(view, input) && !HandleMove(view, input, extent)) {
        HandleWork(view, input, extent);
    }
    if (input.request == Request::Save) {
        view.count.clear();
    }
}

} // namespace

void Tell(View &view, std::string text) {
    view.lastMessage = text;
    view.notice = std::move(text);
}

void MoveTo(View &view, uint64_t position, uint32_t rows, uint32_t page) {
    view.cursor = static_cast<uint32_t>(std::clamp<uint64_t>(position, 1, std::max(rows, 1U)));
    Settle(view, rows, page);
}

void Settle(View &view, uint32_t rows, uint32_t page) {
    page = std::max(page, 1U);
    if (view.follow) {
        view.cursor = std::max(rows, 1U);
    }
    view.cursor = std::clamp(view.cursor, 1U, std::max(rows, 1U));
    if (view.cursor < view.top) {
        view.top = view.cursor;
    }
    if (view.cursor - view.top >= page) {
        view.top = view.cursor - page + 1;
    }
}

Keymap KeymapOf(const View &view) {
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
