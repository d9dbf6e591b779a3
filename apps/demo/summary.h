// summary.h - what the example host prints besides plain figures: phase
// timings, the progress bar, mismatches and the summary.
#ifndef DEMO_SUMMARY_H
#define DEMO_SUMMARY_H

#include <cstdint>
#include <string>
#include <vector>

#include "format.h"
#include "standin_control.h"

namespace demo {

// The example host is built on the host-side library.
using namespace hostside;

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

// What the caches held once the load was done: their chunks and records as
// the records show them, and the host library's counts then.
struct Held {
    ChunkShape shape{};      // the cache's chunks
    uint64_t longValues = 0; // values stored out of line, in the second cache
    ChunkShape longShape{};  // that cache's chunks; none without long values
    HostsvcCounts counts{};  // the host library's counts (when counted)

    // The bytes of both caches' chunks and records.
    uint64_t Bytes() const {
        return shape.chunks * shape.chunkBytes + shape.recordBytes +
               longShape.chunks * longShape.chunkBytes + longShape.recordBytes;
    }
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
    Held held{};           // the caches once loaded
    HostsvcCounts after{}; // the host library's counts after Terminate
    std::vector<Phase> phases;
    std::vector<std::string> badCall;
    std::vector<std::string> sideBySide; // the cache against the client library's result
    uint64_t mismatches = 0;
    uint64_t checked = 0;
};

void PrintSummary(const Summary &summary);

} // namespace demo

#endif // DEMO_SUMMARY_H
