// timing.cpp - the example host's timings and the side-by-side table's lines.
#include "timing.h"

#include <utility>

namespace demo {

// Keeps timed phases in the order they are recorded and turns seconds into rows of a comparison
// table. Record reads the stopwatch at the call, so the phase ends there. TimeLines lays out its
// figures through SideLine and takes the share from Ratio.
void Timings::Record(const char *name, uint64_t rows, uint64_t bytes, const Stopwatch &watch,
                     std::string note) {
    phases_.push_back(Phase{name, rows, bytes, watch.Seconds(), std::move(note)});
}

std::string Ratio(double cache, double other) {
    // An `other` of zero or less, or not a number, gives the dash, so nothing is divided by zero;
    // 1.5 against 2 gives 0.75.
    return other > 0 ? Format("%.2f", cache / other) : std::string("-");
}

std::string SideLine(const std::string &what, const std::string &other, const std::string &cache,
                     const std::string &ratio) {
    return Printf("%-22s %14s %12s %11s", what.c_str(), other.c_str(), cache.c_str(),
                  ratio.c_str());
}

void TimeLines(std::vector<std::string> &lines, double other, double loadSeconds,
               double checkSeconds, const std::string &how) {
    lines.push_back(SideLine("time to have it all", Format("%.3f s", other),
                             Format("%.3f s", loadSeconds), Ratio(loadSeconds, other)));
    lines.push_back(SideLine("the host's checks", "-", Format("%.3f s", checkSeconds), "-"));
    lines.push_back("(to have it all: " + how + ";");
    lines.push_back(" the cache, its first batch, Init, the transfer, decoding, packing, storing;");
    lines.push_back(" the host's checks, digests of query run 1 and of the cache, are outside it)");
}

} // namespace demo
