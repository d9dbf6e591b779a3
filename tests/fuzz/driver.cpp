// driver.cpp - runs the calls of one input on the module and on the model
// side by side, then terminates every cache and checks that nothing is left.
#include "driver.h"

#include <cstdarg>
#include <cstdio>

#include "checks.h"
#include "decode.h"
#include "operations.h"
#include "state.h"

namespace rowcache_fuzz {

bool Driver::Fail(const char *format, ...) {
    if (failure.empty()) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        failure = "operation " + std::to_string(op) + ", " + what + ": " + text;
    }
    return false;
}

void Driver::Describe(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
}

std::optional<int> Driver::Usable(int id) const {
    return caches[id].cache != nullptr ? std::optional<int>(id) : std::nullopt;
}

uint64_t Driver::BlockBytesHeld() const {
    uint64_t bytes = 0;
    for (const ModelledCache &c : caches) {
        if (c.cache != nullptr) {
            bytes += uint64_t{c.model->chunks} * c.model->chunkBytes;
        }
    }
    return bytes;
}

bool Driver::Affordable(const model::Cache &m, uint64_t rows) const {
    return BlockBytesHeld() + uint64_t{m.ChunksNeededFor(rows)} * m.chunkBytes <= kBlockBudget;
}

namespace {

// With no refusal planned: every live cache checked whole, then terminated;
// nothing may be left held, in the trace or (when asked) in the host
// library's counts.
void Finish(Driver &d) {
    d.op = d.options.maxOperations;
    hostsvc_refuse_none();
    d.plans = model::Plans{};
    for (int id = 0; id < kCaches; ++id) {
        if (d.Usable(id) && !CheckAll(d, id)) {
            return;
        }
    }
    for (int id = 0; id < kCaches; ++id) {
        if (!DoTerminate(d, id)) {
            return;
        }
    }
    d.Describe("after the last Terminate");
    if (!d.records.empty() || !d.blocks.empty()) {
        d.Fail("%u records and %u blocks still held", static_cast<unsigned>(d.records.size()),
               static_cast<unsigned>(d.blocks.size()));
        return;
    }
    if (d.options.checkHostTotals) {
        CheckHostTotals(d);
    }
}

} // namespace

std::string RunOperations(const uint8_t *data, size_t size, const DriverOptions &options) {
    Driver d(options);
    hostsvc_refuse_none();
    hostsvc_counts(&d.before);
    Input in(data, size);
    for (d.op = 0; d.op < options.maxOperations && !in.Done(); ++d.op) {
        if (!MakeCall(d, in) || !CheckReaders(d)) {
            return d.failure;
        }
    }
    if (options.operationsRun != nullptr) {
        *options.operationsRun += d.op;
    }
    Finish(d);
    return d.failure;
}

std::vector<uint8_t> RandomInput(uint64_t seed, size_t length) {
    std::vector<uint8_t> bytes(length);
    Fill(bytes.data(), length, seed);
    return bytes;
}

} // namespace rowcache_fuzz
