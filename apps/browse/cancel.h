// cancel.h - the user's request to give up the query (Ctrl-C while it
// opens or loads), seen wherever the query runs.
//
// The request is a flag that a signal handler may set (a lock-free atomic)
// and a source polls: SQLite checks it between steps of its virtual
// machine (ResultSource::StopWhen), so a long step ends within
// milliseconds.  A server's query is cancelled by the server: the source
// arms the request with its client library's cancel once it is connected,
// and Request runs it.  The query then fails with the server's "canceling
// statement" error, which ends the opening step or the load.
#ifndef BROWSE_CANCEL_H
#define BROWSE_CANCEL_H

#include <atomic>
#include <functional>
#include <mutex>

namespace browse {

class Cancel {
public:
    // Set from a signal handler, or by Request; never cleared.
    std::atomic<bool> &flag() {
        return flag_;
    }
    bool requested() const {
        return flag_.load();
    }

    // Gives the request a way to cancel the server's query; called on the
    // thread that connects.  Runs it at once when the request came first.
    void Arm(std::function<void()> serverCancel);
    // Sets the flag and cancels the server's query when one is armed.  On
    // any thread but a signal handler's (the server's cancel connects).
    void Request();

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_; // guards serverCancel_, armed and run on two threads
    std::function<void()> serverCancel_;
};

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

} // namespace browse

#endif // BROWSE_CANCEL_H
