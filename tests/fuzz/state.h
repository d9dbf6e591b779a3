// state.h - what the fuzz driver holds while it runs one input.
//
// The driver is in four parts around this state: decode.cpp turns input
// bytes into calls and arguments, operations.cpp makes each call on the
// module and on the model, checks.cpp compares the two after every call, and
// driver.cpp runs the calls of an input and the final teardown.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "model.h"
#include "rowcache.h"
#include "rowreader.h"
#include "standin_control.h"

namespace rowcache_fuzz {

namespace model = rowcache_model;

constexpr int kCaches = 4;
// Memory is bounded: a call that would hold more than kBlockBudget bytes of
// blocks, or need a larger source than kSourceBudget, is skipped.
constexpr uint64_t kBlockBudget = 8U << 20;
constexpr uint64_t kSourceBudget = 2U << 20;
constexpr uint32_t kTraceCapacity = 4096;

// One of the caches under test and its model; no cache while `cache` is NULL.
struct ModelledCache {
    RowCache *cache = nullptr;
    std::optional<model::Cache> model;
};

// A host-side reader kept for one cache across calls, with its cursor, so
// that an index or a cursor gone stale after any call is caught.
struct ReaderCheck {
    const RowCache *cache = nullptr; // the cache the reader was made on
    RowReader reader{};
    std::vector<void *> blocks; // the index's array, grown only when a read needs it
    RowCursor cursor{};
    // What the cursor knows without reading the cache: whether it stands on
    // a slot, and the last row of that slot's chunk that was stored when it
    // last read the row count.  Steps inside those bounds read nothing, so
    // after a Reset they still give the slots counted before it.
    bool placed = false;
    uint64_t limitRow = 0;
};

struct Driver {
    explicit Driver(const DriverOptions &options) : options(options), events(kTraceCapacity) {}

    DriverOptions options;
    ModelledCache caches[kCaches];
    ReaderCheck readers[kCaches];
    model::Plans plans;
    std::set<void *> records; // held, as the trace tells
    std::set<void *> blocks;
    std::vector<HostsvcEvent> events; // the trace of the call being made
    uint32_t eventCount = 0;
    HostsvcCounts before{}; // the host library's counts at the start
    uint64_t stamp = 0;     // seeds the bytes of fresh sources
    uint32_t op = 0;        // the call being made, from 0
    char what[160] = "";    // the call being made, as failures name it
    std::string failure;    // the first difference found

    // Keeps the first failure, named after the call being made; false.
    bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Names the call being made.
    void Describe(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // `id` when that cache is live, else nothing.
    std::optional<int> Usable(int id) const;
    uint64_t BlockBytesHeld() const;
    // True when storing `rows` more rows into this cache stays in budget.
    bool Affordable(const model::Cache &m, uint64_t rows) const;
};

} // namespace rowcache_fuzz
