// driver.h - turns bytes into calls on row caches and checks each call
// against the reference model (model.h).
//
// Used by the fuzz target, by the corpus replay and seeded random run under
// CTest, and by the unit suite's thread test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rowcache_fuzz {

struct DriverOptions {
    // At the end, also compare the host library's process-wide counts
    // (records and blocks outstanding, misuses).  Turn off while several
    // threads run drivers at once; each driver still checks everything it
    // obtained through its own thread's trace.
    bool checkHostTotals = true;
    // Calls decoded from one input at most.
    uint32_t maxOperations = 256;
    // When set, the number of calls decoded and run is added to it, so that
    // a long run can say how much it did.
    uint64_t *operationsRun = nullptr;
};

// Decodes data into calls on up to four caches and runs them.  After every
// call it compares the result, the error report, the host library requests
// and the cache's chain and rows with the model; at the end it terminates
// every cache and checks that nothing is left.  Returns "" when the module
// and the model agreed throughout, else a description of the first
// difference.
std::string RunOperations(const uint8_t *data, size_t size, const DriverOptions &options = {});

// `length` pseudo-random bytes drawn from `seed`: the inputs of a seeded run.
std::vector<uint8_t> RandomInput(uint64_t seed, size_t length);

} // namespace rowcache_fuzz
