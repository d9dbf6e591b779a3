// tasks.h - the work keys start over the loaded rows, done by the event
// loop in slices between the load and the screen: a search, a sort, a
// save.  The view asks for them as Actions (view.h); Take starts or ends
// what it asked, Step goes on with what runs, and what they find is told
// on the view (its cursor, its message line).
//
// A search looks at stored rows in their stored order and goes on over
// rows still loading; a sort is a permutation of the rows loaded when it
// was asked for (order.h), shown from its first row, and the view's
// positions walk it; going back to the stored order keeps the cursor's
// row; a save writes
// the rows in the order shown.  Only one search and one save run at a
// time, and the order does not change under a save (CsvWriter reads it).
//
// What they keep (the order's rows, a sort's keys while it sorts, the
// values read whole) is claimed from the load's memory budget.  A task
// the budget or the allocator refuses is dropped with a message, and the
// rows and the order it would have replaced stay as they were.
#ifndef BROWSE_TASKS_H
#define BROWSE_TASKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cells.h"
#include "columns.h"
#include "csv_writer.h"
#include "memory_budget.h"
#include "order.h"
#include "result_rows.h"
#include "search.h"
#include "view.h"

namespace browse {

class Tasks {
public:
    // `names` are the result's column names as the database gave them;
    // `rendering` is how the screen shows each column, which the search
    // matches and the save writes.  `budget` (null: nothing claimed) must
    // outlive this.
    Tasks(ResultRows &rows, std::vector<std::string> names, Rendering rendering,
          hostside::MemoryBudget *budget = nullptr);

    // Does what the view asks (view.action) and clears it.  `page` is the
    // screen's rows, for where a found row goes.
    void Take(View &view, uint32_t page);
    // Goes on for about `seconds` with the search and the save under way.
    void Step(View &view, uint32_t page, bool loading, double seconds);

    // Whether a search or a save is under way (the loop then does not wait).
    bool busy() const {
        return search_ != nullptr || (save_ != nullptr && saving_);
    }
    // Whether the search under way has looked at every stored row and
    // waits for rows still loading.
    bool waitingForRows() const {
        return search_ != nullptr && search_->next() > rows_.count();
    }
    const RowOrder &order() const {
        return order_;
    }
    // The last search's needle, to mark on screen; null before one.
    const Needle *highlight() const {
        return highlight_.get();
    }
    // What runs, for the status line: "searching… row N", "saving F: N of M
    // rows", the sort, with a brief form; an empty part when nothing runs.
    StatusPart Activity(bool loading) const;

private:
    enum class Work { Search, Sort, Save };
    // Runs `run`, a task of `work`'s; a refusal of memory drops that task.
    template <typename Run> void Guarded(View &view, Work work, Run run);
    void Refused(View &view, Work work, const std::string &why);
    void Do(View &view, Action action, uint32_t page);
    void StartSearch(View &view, Direction direction, bool fromCursor);
    void Sort(View &view, uint32_t page, SortDirection direction);
    void Unsort(View &view, uint32_t page);
    void StartSave(View &view, bool overwrite);
    void Stop(View &view);
    void StepSearch(View &view, uint32_t page, bool loading, double seconds);
    void StepSave(View &view, double seconds);
    std::string SortText(bool brief) const;

    ResultRows &rows_;
    std::vector<std::string> names_;
    Rendering rendering_;
    hostside::MemoryBudget *budget_;
    RowOrder order_;
    hostside::HeldBytes orderHeld_; // order_'s rows
    bool sorted_ = false;
    std::unique_ptr<Search> search_;
    std::unique_ptr<Needle> highlight_;
    std::unique_ptr<CsvWriter> save_;
    bool saving_ = false; // the save's file is open and rows are being written
    std::string saveName_;
};

} // namespace browse

#endif // BROWSE_TASKS_H
