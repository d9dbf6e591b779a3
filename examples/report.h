// report.h - what the example host prints: numbers with thousands
// separators, phase timings, the progress bar, mismatches and the summary.
#ifndef EXAMPLES_REPORT_H
#define EXAMPLES_REPORT_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "standin_control.h"

namespace demo {

std::string Thousands(uint64_t n);
// "1 row", "2 rows": a count with its noun, singular for one.
std::string Count(uint64_t n, const char *singular, const char *plural);
// A figure with one decimal and thousands separators: "1,368.8".
std::string Decimal(double value);
// printf of one double, for the summary's figures.
std::string Format(const char *format, double value);
// The items after `label`, comma separated and wrapped at 78 columns.
std::string Wrap(const std::string &label, const std::vector<std::string> &items);
// The query on one line (runs of blanks folded), shortened when long.
std::string OneLine(const std::string &text, size_t most);

class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct Phase {
    std::string name;
    uint64_t rows;
    uint64_t bytes; // bytes moved into or out of the cache; 0 for none
    double seconds;
    std::string note;
};

// A bar on standard error, only when that is a terminal (a console on
// Windows): tests and pipes see nothing of it.
class ProgressBar {
public:
    ProgressBar(const char *label, uint64_t total);
    ~ProgressBar() {
        Done();
    }
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void Update(uint64_t done);
    void Done();

private:
    const char *label_;
    uint64_t total_;
    bool shown_;
    int percent_ = -1;
};

// Counts what did not match; shows the first few on standard error.
class Checker {
public:
    void Mismatch(const std::string &what);
    void Checked(uint64_t rows = 1) {
        checked_ += rows;
    }
    uint64_t mismatches() const {
        return count_;
    }
    uint64_t checked() const {
        return checked_;
    }

private:
    uint64_t count_ = 0;
    uint64_t checked_ = 0;
};

// The cache's chunks as its records show them, once loaded: no host
// library's counters needed.
struct ChunkShape {
    uint64_t chunks = 0;       // chunks in the chain
    uint32_t chunkBytes = 0;   // bytes in each chunk's block
    uint32_t rowsPerChunk = 0; // row slots in each
    uint64_t records = 0;      // the cache record and one record a chunk
    uint64_t recordBytes = 0;  // their bytes
};

// Everything the summary shows, gathered by the host's phases.
struct Summary {
    std::string title;       // what kind of result set was served
    std::string module;      // which module file was loaded
    std::string hostLibrary; // the host library's file name
    bool counted = false;    // the host library's test controls were found
    std::string source;      // the database, as the user may see it
    std::string query;
    std::vector<std::string> columns; // "name (what it held, width)"
    uint32_t rows = 0;
    uint32_t rowSize = 0;
    ChunkShape shape{};    // the cache's chunks once loaded
    HostsvcCounts held{};  // the host library's counts then (when counted)
    HostsvcCounts after{}; // after Terminate
    std::vector<Phase> phases;
    std::vector<std::string> badCall;
    std::vector<std::string> sideBySide; // the cache against the client library's result
    uint64_t mismatches = 0;
    uint64_t checked = 0;
};

void PrintSummary(const Summary &summary);

} // namespace demo

#endif // EXAMPLES_REPORT_H
