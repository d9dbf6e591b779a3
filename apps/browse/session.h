// session.h - the browser over one loaded result: the view, the tasks
// the keys start, the columns' widths and the record view's lines, moved by
// keys and drawn a frame at a time.  The event loop (browse.cpp) feeds it
// the terminal's keys between slices of the load; a key script (script.h)
// feeds it the script's keys, so both run the same code from key to screen.
#ifndef BROWSE_SESSION_H
#define BROWSE_SESSION_H

#include <vector>

#include "columns.h"
#include "feed.h"
#include "loader.h"
#include "result_rows.h"
#include "screen.h"
#include "tasks.h"
#include "view.h"

namespace browse {

class Session {
public:
    // The loader and the feed must outlive the session.
    Session(Loader &loader, const Feed &feed);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // One key (keys.h's code: a code point or a FunctionKey) applied to the
    // view, and what it asks of the tasks started.
    void Key(int key);
    // The columns measured over the rows stored since the last frame, a
    // slice of the search or the save under way, and the window drawn; a
    // load that stopped short leaves its reason for m.
    // `showRate`: the status line gives the load's rows a second.
    void Frame(bool showRate = true);

    View &view() {
        return view_;
    }
    const View &view() const {
        return view_;
    }
    // Whether a search or a save is under way.
    bool busy() const {
        return tasks_.busy();
    }
    // Whether what is under way can go on before more rows are stored: a
    // search that reached the stored rows' end cannot.
    bool canStep() const {
        return tasks_.busy() && !tasks_.waitingForRows();
    }

private:
    std::vector<Input> InputsOf(int key) const;

    Loader &loader_;
    const Feed &feed_;
    View view_;
    ResultRows rows_;
    Tasks tasks_;
    ColumnWidths widths_;
    RecordState record_;
    bool stopTold_ = false; // the load's stop is kept for m
};

} // namespace browse

#endif // BROWSE_SESSION_H
