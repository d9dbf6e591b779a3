// tasks.cpp - the search, the sort and the save, in the loop's slices.
#include "tasks.h"

#include <algorithm>
#include <new>
#include <utility>

#include "errors.h"
#include "format.h"
#include "terminal_text.h"

namespace browse {

namespace {

// Rows a search looks at, and a save writes, between looks at the clock.
constexpr uint32_t kSearchRows = 4096;
constexpr uint32_t kSaveRows = 2048;

// The found row on screen, a few rows below the top where it can be.
void Show(View &view, uint32_t position, uint32_t rows, uint32_t page) {
    view.follow = false;
    MoveTo(view, position, rows, page);
    // The row goes a quarter page below the top. With 100 rows and a page of 20, above is 5 and
    // lastTop 81: cursor 50 gives top 45, cursor 95 gives 90 clamped to 81, and cursor 3 gives 1,
    // the comparison keeping the unsigned subtraction from wrapping.
    const uint32_t above = page / 4;
    const uint32_t lastTop = rows >= page ? rows - page + 1 : 1;
    view.top = std::clamp(view.cursor > above ? view.cursor - above : 1U, 1U, lastTop);
    Settle(view, rows, page);
}

} // namespace

Tasks::Tasks(ResultRows &rows, std::vector<std::string> names, Rendering rendering,
             hostside::MemoryBudget *budget)
    : rows_(rows), names_(std::move(names)), rendering_(std::move(rendering)), budget_(budget),
      orderHeld_(budget) {}

void Tasks::Take(View &view, uint32_t page) {
    const Action action = view.action;
    // Cleared before the work runs, so that a refused action is not tried again at the next key.
    view.action = Action::None;
    const bool sort = action == Action::SortAscending || action == Action::SortDescending;
    const bool save = action == Action::Save || action == Action::Overwrite;
    Guarded(view,
            sort   ? Work::Sort
            : save ? Work::Save
                   : Work::Search,
            [&] { Do(view, action, page); });
}

// Only a full budget and a failed allocation are turned into a message here; any other exception
// passes through to the caller.
template <typename Run> void Tasks::Guarded(View &view, Work work, Run run) {
    try {
        run();
    } catch (const hostside::CacheFull &e) {
        Refused(view, work, e.what());
    } catch (const std::bad_alloc &) {
        Refused(view, work, "out of memory");
    }
}

// A task that did not fit: it goes, and what it would have replaced stays.
void Tasks::Refused(View &view, Work work, const std::string &why) {
    switch (work) {
    case Work::Sort:
        // Nothing to undo: Sort builds its order aside and replaces order_ only once nothing more
        // can be refused.
        Tell(view, "not sorted: " + why);
        return;
    case Work::Search:
        search_.reset();
        Tell(view, "search dropped: " + why);
        return;
    case Work::Save:
        // There is no writer yet when making the first one is what ran out of memory.
        if (save_ != nullptr) {
            save_->Cancel();
            save_.reset();
        }
        saving_ = false;
        Tell(view, "not saved: " + why);
        return;
    }
}

void Tasks::Do(View &view, Action action, uint32_t page) {
    switch (action) {
    case Action::Search:
    case Action::NextMatch:
        StartSearch(view, Direction::Forward, action == Action::Search);
        break;
    case Action::PreviousMatch:
        StartSearch(view, Direction::Backward, false);
        break;
    case Action::SortAscending:
    case Action::SortDescending:
        Sort(view, page,
             action == Action::SortAscending ? SortDirection::Ascending
                                             : SortDirection::Descending);
        break;
    case Action::StoredOrder:
        Unsort(view, page);
        break;
    case Action::Save:
    case Action::Overwrite:
        StartSave(view, action == Action::Overwrite);
        break;
    case Action::Stop:
        Stop(view);
        break;
    case Action::None:
        break;
    }
}

// A new search (/, |) looks at the cursor's own row first, as the screen
// shows it there; n and N go on past it.
void Tasks::StartSearch(View &view, Direction direction, bool fromCursor) {
    if (view.needle.empty()) {
        return;
    }
    // The cursor is a position on screen, while a search runs over stored row numbers; under a
    // sort the two differ, and matches come in stored order.
    const uint32_t row = order_.RowAt(view.cursor);
    // A needle of its own, since search_ is dropped at the match while the marks stay on screen.
    highlight_ = std::make_unique<Needle>(view.needle);
    // Search begins one row past the one it is given. From row 7, a new search passes 6 and looks
    // at 7 first, n passes 7 and goes on at 8, and N goes back to 6. Row 0 is passed as it is,
    // since subtracting would wrap.
    search_ = std::make_unique<Search>(Needle(view.needle), view.searchColumn, direction,
                                       fromCursor && row > 0 ? row - 1 : row, rendering_);
}

// Needs a search under way. It takes at least one step however short the slice, so a search moves
// on at every frame.
void Tasks::StepSearch(View &view, uint32_t page, bool loading, double seconds) {
    const hostside::Stopwatch watch;
    do {
        const SearchStatus status = search_->Step(rows_, kSearchRows, loading);
        if (status == SearchStatus::Found) {
            // Copied, because hit() refers into the search that the next line destroys.
            const SearchHit hit = search_->hit();
            search_.reset();
            Show(view, order_.PositionOf(hit.row), rows_.count(), page);
            Tell(view, "found in " + hostside::TerminalText(names_[hit.column]) + " of row " +
                           hostside::Thousands(hit.row));
            return;
        }
        if (status == SearchStatus::Exhausted) {
            Tell(view, "not found: " + search_->needle().text());
            search_.reset();
            return;
        }
        // With 1,000 rows stored and the next row 1,001, further steps would only spin until the
        // slice ends. The search is kept and goes on in a later frame; a step that merely spent
        // its budget loops instead.
        if (search_->next() > rows_.count()) {
            return; // at the loaded rows' end: more are coming
        }
    } while (watch.Seconds() < seconds);
}

void Tasks::Sort(View &view, uint32_t page, SortDirection direction) {
    if (saving_) {
        Tell(view, "a save is under way: the order stays until it ends (Esc stops it)");
        return;
    }
    if (rows_.count() == 0 || view.column >= rows_.columns()) {
        Tell(view, "no rows to sort yet");
        return;
    }
    // The new order is built and its memory claimed in locals first. If either throws, order_ and
    // orderHeld_ are untouched and the old order stays on screen. The old hold lasts until it is
    // replaced, so sorting again needs room for both orders.
    RowOrder order = SortRows(rows_, view.column, direction, rows_.count(), budget_);
    hostside::HeldBytes held(budget_);
    // Counted by capacity, what the vector really occupies: a million rows take at least 4,000,000
    // bytes.
    held.Hold(order.rows.capacity() * sizeof(uint32_t), "the sort's order");
    order_ = std::move(order);
    orderHeld_ = std::move(held);
    sorted_ = true;
    view.top = 1;
    Show(view, 1, rows_.count(), page); // the sort's first rows, as a sorted query shows them
}

void Tasks::Unsort(View &view, uint32_t page) {
    if (saving_) {
        Tell(view, "a save is under way: the order stays until it ends (Esc stops it)");
        return;
    }
    // Read before the order goes, while the cursor still means a sorted position. In stored order
    // a row's position is its number, so row 40 shown third under the sort puts the cursor at 40.
    const uint32_t keep = order_.RowAt(view.cursor);
    order_ = RowOrder{};
    orderHeld_ = hostside::HeldBytes(budget_);
    sorted_ = false;
    Show(view, keep, rows_.count(), page);
    Tell(view, "the stored order");
}

// A save may take two calls. The first makes the writer and tries to open the file; if the file
// exists, the writer and its name are kept while the prompt is up, with saving_ still false. The
// second, with overwrite set, opens that same writer again, so the rows chosen at first are the
// ones saved.
void Tasks::StartSave(View &view, bool overwrite) {
    if (!overwrite) {
        if (saving_) {
            Tell(view, "a save is under way (Esc stops it)");
            return;
        }
        const uint32_t rows = rows_.count();
        // A count of 0 means every stored row from the first; otherwise the save begins at the
        // cursor and is cut at the last row. With 100 rows, the cursor at 95 and 10 asked for,
        // first is 95 and count 6.
        const uint32_t first = view.saveCount == 0 ? 1 : std::min(view.cursor, std::max(rows, 1U));
        const uint32_t count =
            view.saveCount == 0 ? rows : std::min(view.saveCount, rows - first + 1);
        save_ =
            std::make_unique<CsvWriter>(rows_, names_, order_, first, count, rendering_, budget_);
        saveName_ = view.saveName;
    } else if (save_ == nullptr) {
        return;
    }
    switch (save_->Open(saveName_, overwrite)) {
    case CsvOpen::Opened:
        saving_ = true;
        break;
    case CsvOpen::Exists:
        view.prompt = Prompt::Overwrite;
        break;
    case CsvOpen::Failed:
        Tell(view, "not saved: " + save_->error());
        save_.reset();
        break;
    }
}

// saving_ is set only while save_ holds an opened writer, so no null check is needed. At least one
// batch is written per call.
void Tasks::StepSave(View &view, double seconds) {
    const hostside::Stopwatch watch;
    do {
        save_->Step(kSaveRows);
    } while (!save_->done() && !save_->failed() && watch.Seconds() < seconds);
    // Failure is looked at before completion, so a writer reporting both is never announced as
    // saved.
    if (save_->failed()) {
        Tell(view, "not saved: " + save_->error());
    } else if (save_->done()) {
        Tell(view, "saved " + hostside::Thousands(save_->written()) + " rows to " + saveName_);
    } else {
        // Out of time only: the writer and saving_ stay for the next frame.
        return;
    }
    save_.reset();
    saving_ = false;
}

// A search and a save can be under way together, and one stop ends both; the save's message is
// then told last. A writer still waiting for the overwrite answer is left alone, as saving_ is
// false.
void Tasks::Stop(View &view) {
    if (search_ != nullptr) {
        Tell(view, "search stopped before row " + hostside::Thousands(search_->next()));
        search_.reset();
    }
    if (saving_) {
        save_->Cancel();
        Tell(view, "save stopped: " + saveName_ + " was not written");
        save_.reset();
        saving_ = false;
    }
}

// Each task is guarded by itself, so a search that is refused memory does not end the save. Each
// also gets the whole of `seconds`, so a frame with both may take about twice that.
void Tasks::Step(View &view, uint32_t page, bool loading, double seconds) {
    if (search_ != nullptr) {
        Guarded(view, Work::Search, [&] { StepSearch(view, page, loading, seconds); });
    }
    if (saving_) {
        Guarded(view, Work::Save, [&] { StepSave(view, seconds); });
    }
}

std::string Tasks::SortText(bool brief) const {
    if (!sorted_) {
        return std::string();
    }
    const std::string arrow = order_.direction == SortDirection::Ascending ? "\u2191" : "\u2193";
    const std::string by =
        brief ? "sorted " + arrow
              : "sorted by " + hostside::TerminalText(names_[order_.column]) + " " + arrow;
    // Rows stored after the sort are not in its order. With 500 of 800 covered, the full text ends
    // "500 of 800 rows loaded" and the brief one "500 of 800".
    if (order_.covered() < rows_.count()) {
        return by + ", " + hostside::Thousands(order_.covered()) + " of " +
               hostside::Thousands(rows_.count()) + (brief ? "" : " rows loaded");
    }
    return by;
}

StatusPart Tasks::Activity(bool loading) const {
    StatusPart part;
    part.priority = 9;
    if (search_ != nullptr) {
        // A search waiting for rows has its next row one past the last stored, so the number shown
        // is capped at the count.
        part.full =
            "searching\u2026 row " + hostside::Thousands(std::min(search_->next(), rows_.count()));
        part.brief = part.full;
    } else if (saving_) {
        const std::string progress = hostside::Thousands(save_->written()) + " of " +
                                     hostside::Thousands(save_->total()) + " rows";
        part.full = "saving " + hostside::TerminalText(saveName_) + ": " + progress;
        part.brief = "saving " + progress;
    }
    const auto join = [](const std::string &a, const std::string &b) {
        return a.empty() ? b : b.empty() ? a : a + ", " + b;
    };
    std::string sort = SortText(false);
    // Said only while the order still covers every stored row; once more arrive, SortText gives
    // the two counts instead. The brief text leaves this out.
    if (loading && sorted_ && order_.covered() == rows_.count()) {
        sort += ", rows loading after it follow unsorted";
    }
    part.full = join(part.full, sort);
    part.brief = join(part.brief, SortText(true));
    return part;
}

} // namespace browse
