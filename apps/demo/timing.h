// timing.h - the example host's timings: each phase's time, rows and bytes,
// the host's own checks timed apart from the load, and the lines of the
// table that sets the cache beside another way of holding the result.
#ifndef DEMO_TIMING_H
#define DEMO_TIMING_H

#include <cstdint>
#include <string>
#include <vector>

#include "format.h"
#include "summary.h"

namespace demo {

class Timings {
public:
    // A phase that took from `watch`'s start until now.
    void Record(const char *name, uint64_t rows, uint64_t bytes, const Stopwatch &watch,
                std::string note = std::string());
    // A phase timed by its own clock (the read samples).
    void Add(Phase phase) {
        phases_.push_back(std::move(phase));
    }
    // The phase recorded last; there is one.
    Phase &last() {
        return phases_.back();
    }
    const std::vector<Phase> &phases() const {
        return phases_;
    }
    // The host's checks of the load, timed apart from it.
    void AddCheck(const Stopwatch &watch) {
        checkSeconds_ += watch.Seconds();
    }
    double checkSeconds() const {
        return checkSeconds_;
    }

private:
    std::vector<Phase> phases_;
    double checkSeconds_ = 0.0;
};

// The cache's figure as a share of the other way's; "-" without the other.
std::string Ratio(double cache, double other);
// A row of the table that sets the cache beside the other way (a client
// library's result, or the source's bare run).
std::string SideLine(const std::string &what, const std::string &other, const std::string &cache,
                     const std::string &ratio);
// The table's lines of the time to have it all, `other` seconds for the way
// the cache is set beside (`how`, what that way does), and of the host's
// checks, timed apart.
void TimeLines(std::vector<std::string> &lines, double other, double loadSeconds,
               double checkSeconds, const std::string &how);

} // namespace demo

#endif // DEMO_TIMING_H
