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
// The terminal library is ncurses (its wide-character build, so UTF-8 texts
// draw as characters): Debian ships it, it handles the keys' escape
// sequences, window resizes (KEY_RESIZE) and redrawing only what changed,
// and it leaves the loop to us, so poll() can wait on the terminal and the
// socket at once.
#include <curses.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "browse_options.h"
#include "cells.h"
#include "keys.h"
#include "loader.h"
#include "measure.h"
#include "module_loader.h"
#include "open_feed.h"
#if defined(HOSTSIDE_WITH_PG)
#include "pg_conninfo.h"
#endif
#include "screen.h"
#include "standin_control.h"
#include "terminal_text.h"
#include "view.h"

namespace browse {
namespace {

constexpr int kWaitMs = 100; // the rate and the status refresh while waiting
constexpr int kIdleMs = 1000;

// The signal that asks the loop to stop, 0 until one comes.  The handler
// only sets it; the loop sees it when poll() returns, interrupted.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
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
        std::setlocale(LC_ALL, "");
        set_escdelay(25);
        initscr();
        cbreak(); // Ctrl-C stays a signal
        noecho();
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        curs_set(0);
    }
    ~Terminal() {
        endwin();
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
};

// The message (a database's error may quote anything) rendered for the
// terminal like every line the browser draws.
void DrawNotice(const std::string &status, const std::string &message) {
    erase();
    attron(A_REVERSE);
    mvaddstr(LINES - 2, 0, Fit(hostside::TerminalText(status), static_cast<size_t>(COLS)).c_str());
    attroff(A_REVERSE);
    mvaddstr(LINES - 1, 0,
             Fit(hostside::TerminalText(message), static_cast<size_t>(COLS - 1)).c_str());
    refresh();
}

// A line of the final report or an error, rendered for the terminal.
void Say(std::FILE *stream, const std::string &text) {
    hostside::PrintLine(stream, "rowcache_browse: " + text);
}

// Has the stand-in host library beside the module refuse its nth block
// request from now on this thread: the browser's one thread makes them all.
void ArmRefusal(const std::string &modulePath, uint32_t nth) {
    const size_t slash = modulePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : modulePath.substr(0, slash + 1);
    void *host = dlopen((folder + hostside::kHostLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    void *refuse = host != nullptr ? dlsym(host, "hostsvc_refuse") : nullptr;
    if (refuse == nullptr) {
        if (host != nullptr) {
            dlclose(host); // a host library without the control: drop the look-up's reference
        }
        throw hostside::LoadError(
            "--refuse-block needs the stand-in host library beside the module");
    }
    constexpr uint32_t kOutOfMemory = 12; // ENOMEM, as the last-error code
    reinterpret_cast<decltype(&hostsvc_refuse)>(refuse)(HOSTSVC_BLOCK, nth, kOutOfMemory);
    dlclose(host);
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

// What the loop leaves for the final lines.
struct Outcome {
    bool quit = false;
    double firstScreen = -1.0; // seconds from the start to the first full screen
};

// The event loop: keys, a slice of the load, the screen, a wait.
Outcome Browse(Loader &loader, const Feed &feed, const BrowseOptions &options,
               const hostside::Stopwatch &start) {
    Outcome outcome;
    View view;
    while (stopSignal == 0) {
        for (int key; (key = getch()) != ERR;) {
            HandleKey(view, InputOf(key, KeymapOf(view)),
                      {loader.rows(), PageRows(), feed.layout().columns()});
            if (view.quit) {
                outcome.quit = true;
                return outcome;
            }
        }
        if (loader.loading()) {
            loader.Slice(kSliceSeconds);
        }
        Settle(view, loader.rows(), PageRows());
        Draw(view, loader, feed);
        if (outcome.firstScreen < 0 && (loader.rows() >= PageRows() || !loader.loading())) {
            outcome.firstScreen = start.Seconds();
        }
        Wait(loader, feed, Timeout(loader, options));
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
    std::string line = hostside::Thousands(loader.rows()) + " rows of " + feed.Describe() + ", ";
    if (loader.loading()) {
        line += "still loading when it ended";
    } else {
        line += loader.error().empty() ? "complete" : "incomplete";
        line += ", loaded in " + hostside::Format("%.3f s", loader.LoadSeconds());
    }
    if (outcome.firstScreen >= 0) {
        line += ", first screen after " + hostside::Format("%.3f s", outcome.firstScreen);
    }
    Say(stdout, line);
    if (!loader.error().empty()) {
        Say(stdout, "the load stopped: " + loader.error());
    }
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
    return loader.error().empty() ? hostside::kExitOk : hostside::kExitSetup;
}

// A query or cache that cannot be used is shown on the screen until q.
int ShowFailure(const std::string &what) {
    DrawNotice("no rows: nothing was loaded", what + "  (q quits)");
    while (stopSignal == 0) {
        const int key = getch();
        if (InputOf(key, Keymap::Rows).request == Request::Quit) {
            break;
        }
        if (key == KEY_RESIZE) {
            DrawNotice("no rows: nothing was loaded", what + "  (q quits)");
        }
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        poll(fds.data(), fds.size(), kIdleMs);
    }
    return stopSignal != 0 ? 128 + stopSignal : hostside::kExitSetup;
}

int RunInteractive(const hostside::LoadedModule &module, const BrowseOptions &options) {
    const hostside::Stopwatch start;
    std::unique_ptr<Feed> feed;
    std::unique_ptr<Loader> loader;
    Outcome outcome;
    double generating = 0.0;
    std::string failure;
    int failureStatus = hostside::kExitSetup;
    {
        // Ends (endwin) before anything is printed below.
        Terminal terminal;
        DrawNotice("opening the query", "reading the first rows before the cache is made");
        try {
            feed = OpenFeed(options, generating);
            loader =
                std::make_unique<Loader>(module, *feed, options.chunkHint(), options.shared.batch);
        } catch (const std::exception &e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            failureStatus = ShowFailure(failure);
        } else {
            outcome = Browse(*loader, *feed, options, start);
            outcome.firstScreen -= outcome.firstScreen >= 0 ? generating : 0.0;
        }
    }
    if (!failure.empty()) {
        Say(stdout, failure);
        hostside::PrintLine(stdout, "nothing was cached: no cache outstanding");
        return failureStatus;
    }
    PrintEnd(*loader, *feed, outcome);
    bool clean = false;
    hostside::PrintLine(stdout, loader->Terminate(clean));
    return ExitStatus(clean, *loader);
}

int Main(int argc, char **argv) {
    BrowseOptions options;
    try {
        options = ParseBrowseOptions(argc, argv);
    } catch (const hostside::UsageError &e) {
        Say(stderr, std::string(e.what()) + " (see --help)");
        return hostside::kExitSetup;
    }
#if defined(HOSTSIDE_WITH_PG)
    if (options.shared.pgArgument != nullptr) {
        hostside::HideSecrets(options.shared.pgArgument);
    }
#endif
    if (options.help) {
        std::fputs(BrowseHelp().c_str(), stdout);
        return hostside::kExitOk;
    }
    try {
        const std::string modulePath = hostside::ModulePath(options.shared.module);
        const hostside::LoadedModule module(modulePath);
        if (options.refuseBlock != 0) {
            ArmRefusal(modulePath, options.refuseBlock);
        }
        if (options.measure) {
            return RunMeasured(module, options);
        }
        if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
            Say(stderr, "needs a terminal (--measure runs without)");
            return hostside::kExitSetup;
        }
        CatchStopSignals();
        return RunInteractive(module, options);
    } catch (const std::exception &e) {
        Say(stderr, e.what());
        return hostside::kExitSetup;
    }
}

} // namespace
} // namespace browse

int main(int argc, char **argv) {
    return browse::Main(argc, argv);
}
