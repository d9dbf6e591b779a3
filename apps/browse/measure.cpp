// measure.cpp - the timed load.
#include "measure.h"

#include <curses.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cells.h"
#include "columns.h"
#include "csv_writer.h"
#include "loader.h"
#include "offscreen.h"
#include "open_feed.h"
#include "order.h"
#include "result_rows.h"
#include "screen.h"
#include "search.h"
#include "split_mix.h"
#include "terminal_text.h"
#if defined(HOSTSIDE_WITH_PG)
#include "pg_feed.h"
#endif

namespace browse {

namespace {

constexpr uint32_t kScreenRows = 50; // a tall terminal's page
constexpr int kScreenColumns = 160;  // a wide terminal's line
constexpr uint64_t kJumpSeed = 4242; // the same jumps on every run
constexpr int kRepeats = 5;          // the features' figures are medians of this many
constexpr uint32_t kMostSorted = 1000000;
// Letters no generated table holds (md5 text is hex): a search that reads
// every row and finds nothing.
constexpr const char *kAbsentNeedle = "zqxj";

// The median of `work`'s seconds over kRepeats runs.
template <typename Work> double MedianSeconds(Work work) {
    std::vector<double> seconds;
    for (int i = 0; i < kRepeats; ++i) {
        const hostside::Stopwatch watch;
        work();
        seconds.push_back(watch.Seconds());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Reads and renders the kScreenRows rows from `top` as a screen would,
// each value as far as its column shows it; returns the characters
// rendered, so the work cannot be skipped.
size_t RenderScreen(Loader &loader, const Feed &feed, uint32_t top) {
    ResultRows rows(loader.cache(), loader.layout(), loader.longs());
    std::vector<unsigned char> scratch;
    size_t characters = 0;
    if (top > rows.count()) {
        return 0;
    }
    const uint32_t last = std::min(rows.count(), top + kScreenRows - 1);
    rows.Forward(top, last, [&](const ResultRows::Row &row) {
        for (size_t c = 0; c < row.columns(); ++c) {
            characters += ShownHead(row, c, feed.ColumnShow(c), kMostCells, scratch).size();
        }
        return true;
    });
    return characters;
}

// A jump to any loaded row: the screen from a random row read back and
// rendered, kJumps times or for kJumpSeconds, whichever ends first (a page
// of 10 MB values takes long to render); prints the median and the slowest.
void TimeJumps(Loader &loader, const Feed &feed) {
    constexpr int kJumps = 1000;
    constexpr double kJumpSeconds = 2.0;
    if (loader.rows() == 0) {
        return;
    }
    std::vector<double> seconds;
    uint64_t state = kJumpSeed;
    size_t characters = 0;
    const hostside::Stopwatch all;
    while (seconds.size() < kJumps && all.Seconds() < kJumpSeconds) {
        const auto top = static_cast<uint32_t>(SplitMix(state) % loader.rows()) + 1;
        const hostside::Stopwatch watch;
        characters += RenderScreen(loader, feed, top);
        seconds.push_back(watch.Seconds());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("jump to a row %.1f us median, %.1f us slowest of %zu screens (%zu characters)\n",
                seconds[seconds.size() / 2] * 1e6, seconds.back() * 1e6, seconds.size(),
                characters);
}

// The whole window as a key redraws it, with `top` the first row shown and
// the cursor on `cursor`: every line drawn again, not only what changed
// since the last draw.
// The scene is the event loop's: the widths already measured as the rows
// loaded, the rows in stored order.
void DrawAt(Scene &scene, uint32_t top, uint32_t cursor) {
    View view;
    view.top = top;
    view.cursor = cursor;
    Settle(view, scene.loader.rows(), PageRows());
    clearok(stdscr, TRUE);
    Draw(view, scene);
}

// The window at the last row, as End leaves it.
void DrawLast(Scene &scene) {
    const uint32_t rows = scene.loader.rows();
    const uint32_t page = PageRows();
    DrawAt(scene, rows > page ? rows - page + 1 : 1, std::max<uint32_t>(rows, 1));
}

// The first page and the last (End) drawn, each a median of kRepeats.
void TimeDraws(const OffscreenTerminal &terminal, Loader &loader, const Feed &feed) {
    if (!terminal.ok()) {
        std::printf("window drawn  n/a (the terminal type xterm is not known here)\n");
        return;
    }
    ResultRows rows(loader.cache(), loader.layout(), loader.longs());
    const RowOrder stored;
    ColumnWidths widths(ColumnKinds(feed));
    widths.Grow(rows);
    RecordState record;
    Scene scene{loader, feed, rows, stored, widths, nullptr, StatusPart{}, record};
    const double first = MedianSeconds([&] { DrawAt(scene, 1, 1); });
    const double last = MedianSeconds([&] { DrawLast(scene); });
    std::printf("window drawn  %.2f ms at row 1, %.2f ms at the last row (median of %d, "
                "%u rows of %d columns)\n",
                first * 1e3, last * 1e3, kRepeats, PageRows(), kScreenColumns);
}

// A search that finds nothing: every loaded row and column looked at, as
// `/` does in one step.
void TimeSearch(Loader &loader, const Feed &feed) {
    ResultRows rows(loader.cache(), loader.layout(), loader.longs());
    uint32_t found = 0;
    const double seconds = MedianSeconds([&] {
        Search search(Needle(kAbsentNeedle), kAllColumns, Direction::Forward, 0,
                      Rendering(ColumnKinds(feed)));
        found = 0;
        SearchStatus status = SearchStatus::NotYet;
        while (status != SearchStatus::Exhausted) {
            status = search.Step(rows, std::max<uint32_t>(1, rows.count()), false);
            found += status == SearchStatus::Found ? 1 : 0;
        }
    });
    std::printf("search        %.1f ms for '%s' over %s rows, every column (median of %d, "
                "%u rows found)\n",
                seconds * 1e3, kAbsentNeedle, hostside::Thousands(rows.count()).c_str(), kRepeats,
                found);
}

// A save of every loaded row to CSV, as `w` writes it, once (a file the
// size of the result), into the temporary folder (TMPDIR, else the
// system's); the file is removed after.
void TimeSave(Loader &loader, const Feed &feed) {
    ResultRows rows(loader.cache(), loader.layout(), loader.longs());
    const char *folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : P_tmpdir) +
                             "/rowcache_browse_measure." + std::to_string(getpid()) + ".csv";
    std::vector<std::string> names;
    for (size_t c = 0; c < feed.columns(); ++c) {
        names.push_back(feed.ColumnName(c));
    }
    const RowOrder stored;
    CsvWriter writer(rows, names, stored, 1, rows.count(), Rendering(ColumnKinds(feed)));
    const hostside::Stopwatch watch;
    if (writer.Open(path, true) != CsvOpen::Opened) {
        std::printf("save          not timed: %s\n", writer.error().c_str());
        return;
    }
    while (!writer.done() && !writer.failed()) {
        writer.Step(rows.count());
    }
    const double seconds = watch.Seconds();
    struct stat saved {};
    const bool sized = stat(path.c_str(), &saved) == 0;
    (void)std::remove(path.c_str()); // the timed save's scratch file: best effort
    if (writer.failed()) {
        std::printf("save          not timed: %s\n", writer.error().c_str());
        return;
    }
    std::printf("save          %.3f s for %s rows, %s bytes of CSV (once)\n", seconds,
                hostside::Thousands(writer.written()).c_str(),
                hostside::Thousands(sized ? static_cast<uint64_t>(saved.st_size) : 0).c_str());
}

// The sort `s` makes: the second column (the first when there is one),
// over the first kMostSorted rows at most.
void TimeSort(Loader &loader) {
    ResultRows rows(loader.cache(), loader.layout(), loader.longs());
    const size_t column = rows.columns() > 1 ? 1 : 0;
    const uint32_t count = std::min(rows.count(), kMostSorted);
    if (rows.columns() == 0) {
        return;
    }
    const double seconds = MedianSeconds([&] {
        const RowOrder order = SortRows(rows, column, SortDirection::Ascending, count);
        if (order.covered() != count) {
            throw hostside::RunFailed("the sort covered " + std::to_string(order.covered()) +
                                      " of " + std::to_string(count) + " rows");
        }
    });
    std::printf("sort          %.1f ms by column %zu over %s rows (median of %d)\n", seconds * 1e3,
                column + 1, hostside::Thousands(count).c_str(), kRepeats);
}

void WaitForFeed(const Loader &loader, const Feed &feed) {
    if (loader.waiting() && feed.WaitDescriptor() >= 0) {
        pollfd fd{feed.WaitDescriptor(), POLLIN, 0};
        poll(&fd, 1, -1);
    }
}

void PrintBaselines(const hostside::Options &options) {
#if defined(HOSTSIDE_WITH_PG)
    if (options.server) {
        for (const std::string &line : ClientBaselines(options.pg, options.query)) {
            hostside::PrintLine(stdout, line);
        }
    }
#else
    (void)options;
#endif
}

} // namespace

int RunMeasured(const hostside::LoadedModule &module, const BrowseOptions &options) {
    const OffscreenTerminal terminal(static_cast<int>(kScreenRows) + 3, kScreenColumns);
    const hostside::Stopwatch start;
    double generating = 0.0;
    Cancel never; // no terminal to press Ctrl-C in: the signal ends the run
    std::unique_ptr<Feed> feed = OpenFeed(options, generating, never);
    Loader loader(module, LoadOf(module, *feed, options.shared.batch), options.chunkHint());
    double firstScreen = -1.0;
    size_t rendered = 0;
    // The event loop's scene: its widths grow with each slice, as there.
    ResultRows rows(loader.cache(), loader.layout(), loader.longs());
    const RowOrder stored;
    ColumnWidths widths(ColumnKinds(*feed));
    RecordState record;
    Scene scene{loader, *feed, rows, stored, widths, nullptr, StatusPart{}, record};
    while (loader.loading()) {
        loader.Slice(firstScreen < 0 ? kFirstSliceSeconds : kSliceSeconds); // as the loop does
        widths.Grow(rows);
        if (firstScreen < 0 && (loader.rows() >= kScreenRows || !loader.loading())) {
            if (terminal.ok()) {
                DrawAt(scene, 1, 1);
            } else {
                rendered = RenderScreen(loader, *feed, 1);
            }
            firstScreen = start.Seconds() - generating;
        }
        WaitForFeed(loader, *feed);
    }
    const double lastRow = start.Seconds() - generating;
    std::printf("before query  %.4f s (generating the table or connecting)\n", generating);
    if (terminal.ok()) {
        std::printf("first screen  %.4f s (a page of %u rows drawn)\n", firstScreen, PageRows());
    } else {
        std::printf("first screen  %.4f s (%u rows, %zu characters rendered)\n", firstScreen,
                    kScreenRows, rendered);
    }
    std::printf("last row      %.4f s (%s rows of %s bytes)\n", lastRow,
                hostside::Thousands(loader.rows()).c_str(),
                hostside::Thousands(loader.layout().recordSize()).c_str());
    // A load that stopped short (the memory budget reached, a lost
    // server) leaves too little to time the features on: what they would
    // allocate might not be there.
    if (!loader.cut()) {
        TimeJumps(loader, *feed);
        TimeDraws(terminal, loader, *feed);
        TimeSearch(loader, *feed);
        TimeSort(loader);
        TimeSave(loader, *feed);
    } else {
        std::printf("features      not timed: the load stopped short\n");
    }
    std::printf("cache bytes   %s\n", hostside::Thousands(loader.CacheBytes()).c_str());
    if (feed->ClientBytes() != 0) {
        std::printf("libpq bytes   %s (its whole result of the same rows, estimated)\n",
                    hostside::Thousands(feed->ClientBytes()).c_str());
    }
    if (loader.cut()) {
        hostside::PrintLine(stdout, "load stopped  " + loader.message());
    }
    if (!loader.cut()) {
        PrintBaselines(options.shared);
    }
    bool clean = false;
    hostside::PrintLine(stdout, loader.Terminate(clean));
    return !clean ? hostside::kExitFault : loader.exitStatus();
}

} // namespace browse
