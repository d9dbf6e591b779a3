// split_mix.h - SplitMix64, the small generator behind the example host's
// sampled rows, the browser's measured rows and the fuzz driver's row bytes: each call moves the
// state on by one step, so one state drawn from across phases never repeats its numbers.
#ifndef SUPPORT_SPLIT_MIX_H
#define SUPPORT_SPLIT_MIX_H

#include <cstdint>

// The next number of the sequence that `state` stands at.
inline uint64_t SplitMix(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

#endif // SUPPORT_SPLIT_MIX_H
