// Several threads at once, each driving caches of its own: different caches
// share nothing, and the host library's refusal plans and last-error codes
// belong to the calling thread.  Each thread runs the fuzz driver on its own
// seeded inputs, so every call is checked against that thread's model,
// refusals and chosen last-error codes included.
#include <thread>

#include "driver.h"
#include "support.h"

namespace rowcache_test {
namespace {

TEST_F(CacheTest, ThreadsDrivingTheirOwnCachesAgreeWithTheModel) {
    constexpr int kThreads = 6;
    constexpr int kInputs = 25;
    rowcache_fuzz::DriverOptions options;
    options.checkHostTotals = false; // the counts are the whole process's
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures, &options, t] {
            for (int i = 0; i < kInputs && failures[t].empty(); ++i) {
                const auto input = rowcache_fuzz::RandomInput(uint64_t(t) * 7919 + i, 1024);
                failures[t] = rowcache_fuzz::RunOperations(input.data(), input.size(), options);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

} // namespace
} // namespace rowcache_test
