// fuzz_target.cpp - the libFuzzer entry point: each input is one run of the
// driver; a difference from the model aborts, so that libFuzzer keeps the
// input as a finding.
#include <cstdio>
#include <cstdlib>

#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string failure = rowcache_fuzz::RunOperations(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "module and model disagree: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
