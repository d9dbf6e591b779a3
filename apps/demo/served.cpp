// served.cpp - the sampled phases' rows.
#include "served.h"

#include <algorithm>

#include "split_mix.h"

namespace demo {

uint32_t Sampler::Next() {
    // The remainder is 0..rows-1, hence the 1 added; zero rows would divide by zero.
    return static_cast<uint32_t>(SplitMix(state_) % rows_) + 1;
}

std::vector<uint32_t> Sampler::Draw(uint32_t count) {
    std::vector<uint32_t> sample(count);
    for (uint32_t &n : sample) {
        n = Next();
    }
    return sample;
}

uint32_t Sampler::Size(uint32_t wanted, uint64_t read) const {
    const uint64_t spent = read * rowBytes_;
    // With rows of 1 MiB and 4 already read, 60 remain. Spending past the limit gives 0 instead of
    // wrapping.
    const uint64_t budget = spent < kSampleBytes ? (kSampleBytes - spent) / rowBytes_ : 0;
    return static_cast<uint32_t>(std::min<uint64_t>({wanted, rows_, budget}));
}

} // namespace demo
