// view.cpp - what the requests do.
#include "view.h"

#include <algorithm>

#include "format.h"

namespace browse {

namespace {

constexpr size_t kMostDigits = 10; // row numbers fit 32 bits

void MoveTo(View &view, uint64_t row, uint32_t rows, uint32_t page) {
    view.cursor = static_cast<uint32_t>(std::clamp<uint64_t>(row, 1, std::max(rows, 1U)));
    Settle(view, rows, page);
}

void GoToTyped(View &view, uint32_t rows, uint32_t page) {
    view.prompting = false;
    if (view.typed.empty()) {
        return;
    }
    const uint64_t wanted = std::stoull(view.typed);
    view.typed.clear();
    if (wanted > rows) {
        view.notice = "row " + hostside::Thousands(wanted) +
                      " is not loaded: " + hostside::Thousands(rows) +
                      (view.loading ? " rows so far" : " rows in all");
    }
    MoveTo(view, wanted, rows, page);
    // The row asked for goes to the top of the screen where it can.
    view.top = std::max(1U, std::min(view.cursor, rows >= page ? rows - page + 1 : 1U));
}

void Prompt(View &view, const Input &input, uint32_t rows, uint32_t page) {
    switch (input.request) {
    case Request::Type:
        if (input.typed >= '0' && input.typed <= '9' && view.typed.size() < kMostDigits) {
            view.typed += input.typed;
        }
        break;
    case Request::Erase:
        if (!view.typed.empty()) {
            view.typed.pop_back();
        }
        break;
    case Request::Submit:
        GoToTyped(view, rows, page);
        break;
    case Request::Cancel:
        view.prompting = false;
        view.typed.clear();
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

} // namespace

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
    return view.prompting ? Keymap::Prompt : Keymap::Rows;
}

void HandleKey(View &view, const Input &input, const Extent &extent) {
    const uint32_t rows = extent.rows;
    const uint32_t page = extent.page;
    view.notice.clear();
    if (view.prompting) {
        Prompt(view, input, rows, page);
        return;
    }
    const uint64_t at = view.cursor;
    if (EndsFollowing(input.request)) {
        view.follow = false;
    }
    switch (input.request) {
    case Request::Quit:
        view.quit = true;
        break;
    case Request::LineUp:
        MoveTo(view, at > 1 ? at - 1 : 1, rows, page);
        break;
    case Request::LineDown:
        MoveTo(view, at + 1, rows, page);
        break;
    case Request::PageUp:
        view.top = view.top > page ? view.top - page : 1;
        MoveTo(view, at > page ? at - page : 1, rows, page);
        break;
    case Request::PageDown:
        view.top = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{view.top} + page, rows >= page ? rows - page + 1 : 1));
        MoveTo(view, at + page, rows, page);
        break;
    case Request::FirstRow:
        view.top = 1;
        MoveTo(view, 1, rows, page);
        break;
    case Request::LastRow:
        view.follow = true;
        Settle(view, rows, page);
        break;
    case Request::ColumnLeft:
        view.firstColumn -= view.firstColumn > 0 ? 1 : 0;
        break;
    case Request::ColumnRight:
        view.firstColumn += view.firstColumn + 1 < extent.columns ? 1 : 0;
        break;
    case Request::OpenRowPrompt:
        view.prompting = true;
        view.typed.clear();
        break;
    default:
        break;
    }
}

} // namespace browse
