// replay.cpp - runs the fuzz driver without a fuzzing toolchain: every saved
// input named on the command line (files, or folders of them), then a
// seeded run of random inputs: COUNT of them, or as many as fit in SECONDS
// (a soak, for builds that have no libFuzzer runtime), or whichever ends
// first when both are given.
//
//   rowcache_fuzz_replay [--random COUNT] [--seconds SECONDS] [--seed SEED] [PATH]...
//
// Stops at the first input on which the module and the model disagree,
// prints the difference, writes a random input that failed to
// fuzz-failure-SEED-INDEX in the current folder, and exits 1.  Otherwise
// prints how many inputs and calls it ran.
#include <algorithm>
#include <chrono>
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

const char kUsage[] =
    "usage: rowcache_fuzz_replay [--random COUNT] [--seconds SECONDS] [--seed SEED] [PATH]...\n"
    "Replays every saved input PATH names (a file, or a folder of them), then COUNT random\n"
    "inputs of SEED (default 1), or as many as fit in SECONDS, or whichever ends first.\n"
    "Exits 1 at the first input on which the module and the model disagree, writing a\n"
    "random one to fuzz-failure-SEED-INDEX here; 2 for bad arguments.\n";

// Calls decoded and run over all inputs so far.
struct Tally {
    uint64_t calls = 0;
};

bool Replay(const std::string &name, const std::vector<uint8_t> &input, Tally &tally) {
    rowcache_fuzz::DriverOptions options;
    options.operationsRun = &tally.calls;
    const std::string failure = rowcache_fuzz::RunOperations(input.data(), input.size(), options);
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

// Random input `index` of `seed`, from 1 to 2,048 bytes: short runs and long ones.
std::vector<uint8_t> SeededInput(unsigned long long seed, unsigned long long index) {
    const uint64_t inputSeed = seed * 1000003ULL + index;
    const std::vector<uint8_t> head = rowcache_fuzz::RandomInput(~inputSeed, 2);
    const size_t length = 1 + (head[0] | head[1] << 8) % 2048;
    return rowcache_fuzz::RandomInput(inputSeed, length);
}

// Runs random inputs 0, 1, ... of seed until `count` have run or, when
// `seconds` is positive, until that time is up.  Returns how many ran, or
// -1 after writing the first that failed to fuzz-failure-SEED-INDEX.
long long RunRandom(unsigned long long seed, unsigned long long count, double seconds,
                    Tally &tally) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    unsigned long long i = 0;
    for (; i < count && (seconds <= 0 || Clock::now() < end); ++i) {
        const std::vector<uint8_t> input = SeededInput(seed, i);
        if (!Replay("random input " + std::to_string(i) + " of seed " + std::to_string(seed), input,
                    tally)) {
            const std::string name =
                "fuzz-failure-" + std::to_string(seed) + "-" + std::to_string(i);
            std::ofstream(name, std::ios::binary)
                .write(reinterpret_cast<const char *>(input.data()),
                       static_cast<std::streamsize>(input.size()));
            std::fprintf(stderr, "input written to %s\n", name.c_str());
            return -1;
        }
    }
    return static_cast<long long>(i);
}

} // namespace

int main(int argc, char **argv) {
    unsigned long long randomCount = 0;
    bool countGiven = false;
    double seconds = 0;
    unsigned long long seed = 1;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--random") == 0 && i + 1 < argc) {
            randomCount = std::strtoull(argv[++i], nullptr, 10);
            countGiven = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strncmp(argv[i], "-", 1) == 0) {
            // An option, or one without its value: never a file's name.
            std::fprintf(stderr, "%s: unknown option or missing value\n%s", argv[i], kUsage);
            return 2;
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
    if (seconds > 0 && !countGiven) {
        randomCount = ~0ULL; // time alone ends the run
    }
    const auto started = std::chrono::steady_clock::now();
    Tally tally;
    std::sort(files.begin(), files.end());
    for (const fs::path &path : files) {
        if (!Replay(path.string(), ReadFile(path), tally)) {
            return 1;
        }
    }
    const long long randomRun = RunRandom(seed, randomCount, seconds, tally);
    if (randomRun < 0) {
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("%zu saved inputs and %lld random inputs (seed %llu), %llu calls in %.1f s, "
                "agree with the model\n",
                files.size(), randomRun, seed, static_cast<unsigned long long>(tally.calls),
                took.count());
    return 0;
}
