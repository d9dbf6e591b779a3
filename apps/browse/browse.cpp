// rowcache_browse - a terminal browser over a query's result, held in the
// row cache module.
//
// It loads the module by file name from its own folder (module_loader.h),
// as the example host does, sizes the records from the query's column types
// and its first batch, makes the cache and shows the first screen as soon
// as its rows are stored.  The rest of
// the result loads in slices between key presses, on the one thread of an
// event loop that polls the terminal (and, for PostgreSQL, the server's
// socket), so no read ever overlaps a store.  Every value on screen is read
// from the cache through the host-side reader.
//
// The opening step (connecting, describing the query, reading its first
// batch) runs on a thread of its own, with the terminal already up: the
// loop redraws its screen on a resize and takes Ctrl-C.  While the query
// opens or loads, the first Ctrl-C cancels it (cancel.h): what is loaded
// stays browsable, and the next Ctrl-C quits.  Once the load is complete
// there is nothing to cancel, and Ctrl-C quits at once.
//
// The terminal library is ncurses (its wide-character build, so UTF-8 texts
// draw as characters): Debian ships it, it handles the keys' escape
// sequences, window resizes (KEY_RESIZE) and redrawing only what changed,
// and it leaves the loop to us, so poll() can wait on the terminal and the
// socket at once.
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browse_options.h"
#include "cancel.h"
#include "cells.h"
#include "keys.h"
#include "loader.h"
#include "measure.h"
#include "module_loader.h"
#include "notice.h"
#include "open_feed.h"
#if defined(HOSTSIDE_WITH_PG)
#include "pg_conninfo.h"
#endif
#include "result_rows.h"
#include "screen.h"
#include "script.h"
#include "session.h"
#include "standin_control.h"
#include "tasks.h"
#include "terminal_text.h"
#include "view.h"

namespace browse {
namespace {

constexpr int kWaitMs = 100; // the rate and the status refresh while waiting
constexpr int kIdleMs = 1000;

// The signal that asks the loop to stop, 0 until one comes.  The handler
// only sets it; the loop sees it when poll() returns, interrupted.
volatile std::sig_atomic_t stopSignal = 0;

// The request to cancel the query, and whether the next SIGINT is one:
// true from the opening step until the load ends or a first Ctrl-C took it.
Cancel cancelRequest;
std::atomic<bool> cancellable{false};

extern "C" void OnStopSignal(int signal) {
    if (signal == SIGINT && cancellable.exchange(false)) {
        cancelRequest.flag().store(true); // SQLite sees it between steps, even mid-step
        return;
    }
    stopSignal = signal;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll() returns at once
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// ncurses from the constructor to the destructor: the terminal is restored
// on every way out, exceptions included.  The stop signals are caught
// before initscr(), so ncurses leaves them to us.
class Terminal {
public:
    Terminal() {
        (void)std::setlocale(LC_ALL, ""); // the C locale stays if the user's is not there
        set_escdelay(25);
        initscr();
        cbreak(); // Ctrl-C stays a signal
        noecho();
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        curs_set(0);
        // The wheel only: other buttons are left to the terminal.
        mousemask(BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    }
    ~Terminal() {
        endwin();
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
};

// The opening step on a thread of its own.  Its state is shared with the
// thread, so that a program stopped while the step still waits (on a
// server that does not answer) can leave it behind.  The thread blocks the
// signals: they come to the loop's thread, whose poll() they interrupt.
class Opening {
public:
    Opening(const hostside::LoadedModule &module, const BrowseOptions &options, Cancel &cancel)
        : state_(std::make_shared<State>()) {
        sigset_t blocked;
        sigset_t before;
        sigemptyset(&blocked);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
            sigaddset(&blocked, signal);
        }
        pthread_sigmask(SIG_BLOCK, &blocked, &before);
        thread_ = std::thread([state = state_, &module, &options, &cancel] {
            try {
                state->feed = OpenFeed(options, state->generating, cancel);
                state->load = LoadOf(module, *state->feed, options.shared.batch);
            } catch (const std::exception &e) {
                state->failure = e.what();
                state->failureStatus = hostside::ExitStatusOf(e);
            }
            state->done.store(true);
            state->Wake();
        });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Opening() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Opening(const Opening &) = delete;
    Opening &operator=(const Opening &) = delete;

    bool done() const {
        return state_->done.load();
    }
    // Readable once the step has ended, so the loop's poll() wakes at once
    // rather than at its next timeout.
    int doneDescriptor() const {
        return state_->wake[0];
    }
    // Leaves the thread running: only for a program about to exit.
    void Abandon() {
        thread_.detach();
    }
    // After done(): the feed and its load with the first batch read, or
    // why there are none.
    std::unique_ptr<Feed> TakeFeed(std::string &failure, int &status, double &generating,
                                   std::unique_ptr<hostside::RecordLoad> &load) {
        thread_.join();
        failure = std::move(state_->failure);
        status = state_->failureStatus;
        generating = state_->generating;
        load = std::move(state_->load);
        return std::move(state_->feed);
    }

private:
    // The pipe lives with the state, so a thread left behind still has the
    // descriptor it writes to; with no pipe (-1) the loop's timeout ends
    // its wait instead.
    struct State {
        State() {
            if (pipe(wake) != 0) {
                wake[0] = wake[1] = -1;
            }
        }
        ~State() {
            for (int fd : wake) {
                if (fd >= 0) {
                    close(fd);
                }
            }
        }
        State(const State &) = delete;
        State &operator=(const State &) = delete;
        void Wake() const {
            const char byte = 1;
            if (wake[1] >= 0 && write(wake[1], &byte, 1) != 1) {
                // the loop still sees done at its next timeout
            }
        }
        std::atomic<bool> done{false};
        std::unique_ptr<Feed> feed;
        std::unique_ptr<hostside::RecordLoad> load; // reads the feed: goes first
        std::string failure;
        int failureStatus = hostside::kExitSetup;
        double generating = 0.0;
        int wake[2] = {-1, -1};
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Waits for the opening step, its screen redrawn on every turn (so after a
// resize) and Ctrl-C passed on to the server's cancel; the step's end wakes
// the wait through its pipe.  Keys typed meanwhile are dropped.  False
// when a signal stops the program first.
bool AwaitOpening(const Opening &opening, const hostside::Stopwatch &start) {
    bool cancelling = false;
    while (!opening.done()) {
        if (stopSignal != 0) {
            return false;
        }
        if (cancelRequest.requested() && !cancelling) {
            cancelling = true;
            cancelRequest.Request();
        }
        for (int key; ReadKey(key);) {
            // a resize comes as KEY_RESIZE, ncurses having resized the screen
        }
        const std::string waited = hostside::Format("%.0f s", start.Seconds());
        if (cancelling) {
            DrawNotice({"cancelling the query, " + waited, "Ctrl-C again quits"});
        } else {
            DrawNotice({"running the query, " + waited,
                        "reading the first batch, which sizes the records  (Ctrl-C cancels)"});
        }
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}, {opening.doneDescriptor(), POLLIN, 0}};
        poll(fds.data(), fds.size(), kWaitMs);
    }
    return true;
}

// Has the stand-in host library beside the module refuse its nth block
// request from now on this thread: the browser's one thread makes them all.
void ArmRefusal(const hostside::LoadedModule &module, uint32_t nth) {
    const auto refuse = module.controls().refuse;
    if (refuse == nullptr) {
        throw hostside::LoadError(
            "--refuse-block needs the stand-in host library beside the module");
    }
    constexpr uint32_t kOutOfMemory = 12; // ENOMEM, as the last-error code
    refuse(HOSTSVC_BLOCK, nth, kOutOfMemory);
}

// Waits for a key, the feed's descriptor, or `timeout` ms; a signal ends
// the wait at once.
void Wait(const Loader &loader, const Feed &feed, int timeout) {
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    if (loader.waiting() && feed.WaitDescriptor() >= 0) {
        fds.push_back({feed.WaitDescriptor(), POLLIN, 0});
    }
    poll(fds.data(), fds.size(), timeout);
}

int Timeout(const Loader &loader, const BrowseOptions &options) {
    if (!loader.loading()) {
        return kIdleMs;
    }
    return loader.waiting() ? kWaitMs : static_cast<int>(options.pauseMs);
}

// A Ctrl-C the handler took for a cancel: the server's query is cancelled
// and the load stops, what is stored staying browsable.  One that came as
// the load completed, with nothing left to cancel, quits as it would have.
void TakeCancel(Loader &loader, bool &taken) {
    if (taken || !cancelRequest.requested()) {
        return;
    }
    taken = true;
    if (loader.outcome() == LoadOutcome::Complete) {
        stopSignal = SIGINT;
        return;
    }
    cancelRequest.Request();
    loader.Cancel();
}

// What the loop leaves for the final lines.
struct Outcome {
    bool quit = false;
    double firstScreen = -1.0; // seconds from the start to the first full screen
};

// The event loop: keys, a slice of the load, a slice of the search or the
// save, the screen, a wait.  Out of memory where no task caught it (the
// screen, a key) is said on the message line, and the loop goes on with
// the rows.
Outcome Browse(Session &session, Loader &loader, const Feed &feed, const BrowseOptions &options,
               const hostside::Stopwatch &start) {
    Outcome outcome;
    View &view = session.view();
    bool cancelTaken = false;
    while (stopSignal == 0) {
        try {
            for (int key; ReadKey(key);) {
                session.Key(key);
                if (view.quit) {
                    outcome.quit = true;
                    return outcome;
                }
            }
        } catch (const std::bad_alloc &) {
            Tell(view, "out of memory: the key was dropped");
        }
        if (loader.loading()) {
            loader.Slice(outcome.firstScreen < 0 ? kFirstSliceSeconds : kSliceSeconds);
        }
        if (!loader.loading()) {
            cancellable.store(false); // from here Ctrl-C quits
        }
        TakeCancel(loader, cancelTaken);
        if (stopSignal != 0) {
            break;
        }
        try {
            session.Frame();
        } catch (const std::bad_alloc &) {
            Tell(view, "out of memory: the screen could not be drawn whole");
        }
        if (outcome.firstScreen < 0 && (loader.rows() >= PageRows() || !loader.loading())) {
            outcome.firstScreen = start.Seconds();
        }
        Wait(loader, feed, session.busy() ? 0 : Timeout(loader, options));
    }
    return outcome;
}

const char *SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void PrintEnd(Loader &loader, const Feed &feed, const Outcome &outcome) {
    std::string timing;
    if (!loader.loading()) {
        timing += ", loaded in " + hostside::Format("%.3f s", loader.LoadSeconds());
    }
    if (outcome.firstScreen >= 0) {
        timing += ", first screen after " + hostside::Format("%.3f s", outcome.firstScreen);
    }
    SayLoadEnd(loader, feed, timing);
    if (stopSignal != 0) {
        Say(stdout, std::string("stopped by ") + SignalName(stopSignal));
    }
}

int ExitStatus(bool clean, const Loader &loader) {
    if (!clean) {
        return hostside::kExitFault;
    }
    if (stopSignal != 0) {
        return 128 + stopSignal;
    }
    // A load the user cancelled ends as one the user left early with q: a
    // choice, not a failure (the loader's status says so).
    return loader.exitStatus();
}

// A query or cache that cannot be used, or a query cancelled before its
// first row, is shown on the screen until q or Ctrl-C.
int ShowFailure(const std::string &what, bool cancelled, int exitStatus) {
    cancellable.store(false);
    const Notice notice = FailureNotice(what, cancelled);
    DrawNotice(notice);
    while (stopSignal == 0) {
        int key = 0;
        const bool read = ReadKey(key);
        if (read && QuitsNotice(key)) {
            break;
        }
        if (read && key == FunctionKey(KEY_RESIZE)) {
            DrawNotice(notice);
        }
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        poll(fds.data(), fds.size(), kIdleMs);
    }
    if (stopSignal != 0) {
        return 128 + stopSignal;
    }
    // Cancelled before the first row, q ends what the user chose to stop.
    return cancelled ? hostside::kExitOk : exitStatus;
}

int RunInteractive(const hostside::LoadedModule &module, const BrowseOptions &options) {
    const hostside::Stopwatch start;
    std::unique_ptr<Feed> feed;
    std::unique_ptr<hostside::RecordLoad> load; // until the loader takes it
    std::unique_ptr<Loader> loader;
    // Freed after the terminal is given back and the final lines printed,
    // so that q restores the terminal at once whatever the session holds.
    std::unique_ptr<Session> session;
    Outcome outcome;
    double generating = 0.0;
    std::string failure;
    int failureStatus = hostside::kExitSetup;
    bool abandoned = false;
    {
        // Ends (endwin) before anything is printed below.
        Terminal terminal;
        DrawNotice({"opening the query", "reading the first rows before the cache is made"});
        cancellable.store(true);
        Opening opening(module, options, cancelRequest);
        if (!AwaitOpening(opening, start)) {
            opening.Abandon();
            abandoned = true;
        } else {
            feed = opening.TakeFeed(failure, failureStatus, generating, load);
            if (failure.empty() && cancelRequest.requested()) {
                load.reset();
                feed.reset(); // it opened before the cancel reached it
                failure = "the query was cancelled";
            }
        }
        try {
            if (failure.empty() && !abandoned) {
                loader = std::make_unique<Loader>(module, std::move(load), options.chunkHint());
            }
        } catch (const std::exception &e) {
            failure = e.what();
            failureStatus = hostside::ExitStatusOf(e);
        }
        if (!abandoned && !failure.empty()) {
            failureStatus = ShowFailure(failure, cancelRequest.requested(), failureStatus);
        } else if (!abandoned) {
            session = std::make_unique<Session>(*loader, *feed);
            outcome = Browse(*session, *loader, *feed, options, start);
            outcome.firstScreen -= outcome.firstScreen >= 0 ? generating : 0.0;
        }
    }
    if (abandoned) {
        Say(stdout,
            std::string("stopped by ") + SignalName(stopSignal) + " while the query opened");
        hostside::PrintLine(stdout, "nothing was cached: no cache outstanding");
        std::_Exit(128 + stopSignal); // the opening step's thread may still wait on the server
    }
    if (!failure.empty()) {
        SayNothingCached(failure);
        return failureStatus;
    }
    PrintEnd(*loader, *feed, outcome);
    bool clean = false;
    hostside::PrintLine(stdout, loader->Terminate(clean));
    return ExitStatus(clean, *loader);
}

int Main(int argc, char **argv) {
    try {
        const BrowseOptions options = ParseBrowseOptions(argc, argv);
#if defined(HOSTSIDE_WITH_PG)
        for (char *argument : options.shared.pgArguments) {
            hostside::HideSecrets(argument);
        }
#endif
        if (options.help) {
            (void)std::fputs(BrowseHelp().c_str(), stdout);
            return hostside::kExitOk;
        }
        const std::string modulePath = hostside::ModulePath(options.shared.module);
        const hostside::LoadedModule module(modulePath);
        if (options.refuseBlock != 0) {
            ArmRefusal(module, options.refuseBlock);
        }
        if (options.measure) {
            return RunMeasured(module, options);
        }
        if (!options.script.empty()) {
            return RunScripted(module, options);
        }
        if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
            Say(stderr, "needs a terminal (--measure runs without)");
            return hostside::kExitSetup;
        }
        CatchStopSignals();
        return RunInteractive(module, options);
    } catch (const std::exception &e) {
        const bool usage = dynamic_cast<const hostside::UsageError *>(&e) != nullptr;
        Say(stderr, std::string(e.what()) + (usage ? " (see --help)" : ""));
        return hostside::ExitStatusOf(e);
    }
}

} // namespace
} // namespace browse

int main(int argc, char **argv) {
    return browse::Main(argc, argv);
}
