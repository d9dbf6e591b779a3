// replay.cpp - runs the fuzz driver without a fuzzing toolchain: every saved
// input named on the command line (files, or folders of them), then a
// seeded run of random inputs.
//
//   rowcache_fuzz_replay [--random COUNT] [--seed SEED] [PATH]...
//
// Stops at the first input on which the module and the model disagree,
// prints the difference, writes a random input that failed to
// fuzz-failure-SEED-INDEX in the current folder, and exits 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"

namespace {

namespace fs = std::filesystem;

bool Replay(const std::string &name, const std::vector<uint8_t> &input) {
    const std::string failure = rowcache_fuzz::RunOperations(input.data(), input.size());
    if (failure.empty()) {
        return true;
    }
    std::fprintf(stderr, "%s: module and model disagree: %s\n", name.c_str(), failure.c_str());
    return false;
}

std::vector<uint8_t> ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    unsigned long long randomCount = 0;
    unsigned long long seed = 1;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--random") == 0 && i + 1 < argc) {
            randomCount = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (fs::is_directory(argv[i])) {
            for (const auto &entry : fs::directory_iterator(argv[i])) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else if (fs::is_regular_file(argv[i])) {
            files.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &path : files) {
        if (!Replay(path.string(), ReadFile(path))) {
            return 1;
        }
    }
    for (unsigned long long i = 0; i < randomCount; ++i) {
        // Lengths from 1 to 2,048 bytes: short runs and long ones.
        const uint64_t inputSeed = seed * 1000003ULL + i;
        const std::vector<uint8_t> head = rowcache_fuzz::RandomInput(~inputSeed, 2);
        const size_t length = 1 + (head[0] | head[1] << 8) % 2048;
        const std::vector<uint8_t> input = rowcache_fuzz::RandomInput(inputSeed, length);
        const std::string name =
            "fuzz-failure-" + std::to_string(seed) + "-" + std::to_string(i);
        if (!Replay("random input " + std::to_string(i) + " of seed " + std::to_string(seed),
                    input)) {
            std::ofstream(name, std::ios::binary)
                .write(reinterpret_cast<const char *>(input.data()),
                       static_cast<std::streamsize>(input.size()));
            std::fprintf(stderr, "input written to %s\n", name.c_str());
            return 1;
        }
    }
    std::printf("%zu saved inputs and %llu random inputs (seed %llu) agree with the model\n",
                files.size(), randomCount, seed);
    return 0;
}
