// measure.cpp - the timed load.
#include "measure.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cells.h"
#include "loader.h"
#include "open_feed.h"
#include "split_mix.h"
#include "terminal_text.h"
#if defined(HOSTSIDE_WITH_PG)
#include "pg_feed.h"
#endif

namespace browse {

namespace {

constexpr uint32_t kScreenRows = 50; // a tall terminal's page
constexpr uint64_t kJumpSeed = 4242; // the same jumps on every run

// Reads and renders the kScreenRows rows from `top` as a screen would;
// returns the characters rendered, so the work cannot be skipped.
size_t RenderScreen(Loader &loader, uint32_t top) {
    std::vector<hostside::Value> values;
    size_t characters = 0;
    loader.ForRows(top, kScreenRows, [&](uint32_t, const unsigned char *row) {
        if (loader.Unpack(row, values)) {
            for (const hostside::Value &value : values) {
                characters += Shown(value).size();
            }
        }
    });
    return characters;
}

// A jump to any loaded row: the screen from a random row read back and
// rendered, timed kJumps times; prints the median and the slowest.
void TimeJumps(Loader &loader) {
    constexpr int kJumps = 1000;
    if (loader.rows() == 0) {
        return;
    }
    std::vector<double> seconds;
    uint64_t state = kJumpSeed;
    size_t characters = 0;
    for (int i = 0; i < kJumps; ++i) {
        const auto top = static_cast<uint32_t>(SplitMix(state) % loader.rows()) + 1;
        const hostside::Stopwatch watch;
        characters += RenderScreen(loader, top);
        seconds.push_back(watch.Seconds());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("jump to a row %.1f us median, %.1f us slowest of %d screens (%zu characters)\n",
                seconds[seconds.size() / 2] * 1e6, seconds.back() * 1e6, kJumps, characters);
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
    const hostside::Stopwatch start;
    double generating = 0.0;
    std::unique_ptr<Feed> feed = OpenFeed(options, generating);
    Loader loader(module, *feed, options.chunkHint(), options.shared.batch);
    double firstScreen = -1.0;
    size_t rendered = 0;
    while (loader.loading()) {
        loader.Slice(kSliceSeconds);
        if (firstScreen < 0 && (loader.rows() >= kScreenRows || !loader.loading())) {
            rendered = RenderScreen(loader, 1);
            firstScreen = start.Seconds() - generating;
        }
        WaitForFeed(loader, *feed);
    }
    const double lastRow = start.Seconds() - generating;
    std::printf("before query  %.4f s (generating the table or connecting)\n", generating);
    std::printf("first screen  %.4f s (%u rows, %zu characters)\n", firstScreen, kScreenRows,
                rendered);
    std::printf("last row      %.4f s (%s rows of %s bytes)\n", lastRow,
                hostside::Thousands(loader.rows()).c_str(),
                hostside::Thousands(feed->layout().recordSize()).c_str());
    TimeJumps(loader);
    std::printf("cache bytes   %s\n", hostside::Thousands(loader.CacheBytes()).c_str());
    if (feed->ClientBytes() != 0) {
        std::printf("libpq bytes   %s (its whole result of the same rows, estimated)\n",
                    hostside::Thousands(feed->ClientBytes()).c_str());
    }
    if (!loader.error().empty()) {
        hostside::PrintLine(stdout, "load stopped  " + loader.error());
    }
    if (loader.error().empty()) {
        PrintBaselines(options.shared);
    }
    bool clean = false;
    hostside::PrintLine(stdout, loader.Terminate(clean));
    return !clean                   ? hostside::kExitFault
           : loader.error().empty() ? hostside::kExitOk
                                    : hostside::kExitSetup;
}

} // namespace browse
