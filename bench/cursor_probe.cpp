// cursor_probe.cpp - forward and backward scans through a RowCursor against a
// loop over RowReaderRun runs and a std::deque's iteration, outside the
// benchmark harness.
//
//   rowcache_cursor_probe [ROWS [REPETITIONS]]   (default 10,000,000 and 5)
//
// 100-byte rows, one 8-byte load a row, the median of REPETITIONS passes of
// each, at chunk hints 0 and 524,288.  Every scan is written inline in its
// timing loop, as a host writes its own loop.  The cursor's cost shows in
// how its step compiles into the loop around it, which differs from one
// program to the next: the benchmark program (scans.cpp) measured the old
// step at 1.04 times the deque where this program measured 1.3 to 1.6, so
// the two are kept side by side.  Speed is machine-dependent: the program
// prints figures and checks only that every way read the same rows.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "rowreader.h"

namespace {

constexpr uint32_t kRowSize = 100;
constexpr uint32_t kBatchRows = 1000;
using Row = std::array<unsigned char, kRowSize>;

uint64_t Load64(const unsigned char *at) {
    uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// What a scan read, kept where the compiler must produce it.
volatile uint64_t g_sink = 0;

// The median time in seconds of `repetitions` calls of scan, and the sum the
// last call returned.
template <class Scan> double MedianSeconds(int repetitions, Scan scan, uint64_t *sum) {
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        *sum = scan();
        g_sink = *sum;
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// kBatchRows rows of varied bytes, back to back.
std::vector<unsigned char> Batch() {
    std::vector<unsigned char> batch(size_t{kRowSize} * kBatchRows);
    for (size_t i = 0; i < batch.size(); ++i) {
        batch[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    return batch;
}

void *GrowIndex(void * /*context*/, void *blocks, size_t bytes) {
    return std::realloc(blocks, bytes);
}

// A cache of `rows` rows (a multiple of kBatchRows) at the hint, or NULL.
RowCache *FilledCache(uint32_t rows, uint32_t hint, const std::vector<unsigned char> &batch) {
    void *handle = nullptr;
    ErrorRecord record{};
    if (Init(&handle, &record, kRowSize, hint) != 1) {
        return nullptr;
    }
    auto *cache = static_cast<RowCache *>(handle);
    for (uint32_t stored = 0; stored < rows; stored += kBatchRows) {
        if (AppendRow(cache, &record, batch.data(), static_cast<uint32_t>(batch.size())) != 1) {
            Terminate(cache, &record);
            return nullptr;
        }
    }
    return cache;
}

struct Figures {
    double runs, forward, backward;
    bool same;
};

Figures ScanCache(RowCache *cache, uint32_t rows, int repetitions, uint64_t expected) {
    RowReader reader;
    RowReaderInit(&reader, cache, nullptr, 0);
    Figures figures{};
    if (RowReaderGrow(&reader, GrowIndex, nullptr) != 1) {
        std::free(reader.blocks);
        return figures;
    }
    uint64_t runs = 0, forward = 0, backward = 0;
    figures.runs = MedianSeconds(
        repetitions,
        [&] {
            uint64_t sum = 0;
            uint32_t run = 0;
            for (uint32_t n = 1; n <= rows; n += run) {
                const unsigned char *at = RowReaderRun(&reader, n, &run);
                for (const unsigned char *end = at + size_t{run} * kRowSize; at != end;
                     at += kRowSize) {
                    sum += Load64(at);
                }
            }
            return sum;
        },
        &runs);
    figures.forward = MedianSeconds(
        repetitions,
        [&] {
            uint64_t sum = 0;
            RowCursor cursor;
            for (const unsigned char *at = RowCursorSeek(&cursor, &reader, 1); at != nullptr;
                 at = RowCursorNext(&cursor)) {
                sum += Load64(at);
            }
            return sum;
        },
        &forward);
    figures.backward = MedianSeconds(
        repetitions,
        [&] {
            uint64_t sum = 0;
            RowCursor cursor;
            for (const unsigned char *at = RowCursorSeek(&cursor, &reader, rows); at != nullptr;
                 at = RowCursorPrev(&cursor)) {
                sum += Load64(at);
            }
            return sum;
        },
        &backward);
    figures.same = runs == expected && forward == expected && backward == expected;
    std::free(reader.blocks);
    return figures;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t rows =
        (argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 10000000U) /
        kBatchRows * kBatchRows;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<unsigned char> batch = Batch();

    uint64_t expected = 0;
    double deque = 0;
    {
        std::deque<Row> rowsOfDeque;
        for (uint32_t n = 0; n < rows; ++n) {
            Row row;
            std::memcpy(row.data(), batch.data() + size_t{n % kBatchRows} * kRowSize, kRowSize);
            rowsOfDeque.push_back(row);
        }
        deque = MedianSeconds(
            repetitions,
            [&] {
                uint64_t sum = 0;
                for (const Row &row : rowsOfDeque) {
                    sum += Load64(row.data());
                }
                return sum;
            },
            &expected);
    }
    std::printf("%u rows of %u bytes, medians of %d\n", rows, kRowSize, repetitions);
    std::printf("deque        %.4f s\n", deque);
    for (const uint32_t hint : {0U, 524288U}) {
        RowCache *cache = FilledCache(rows, hint, batch);
        if (cache == nullptr) {
            std::fprintf(stderr, "cursor_probe: the cache refused %u rows\n", rows);
            return 1;
        }
        const Figures f = ScanCache(cache, rows, repetitions, expected);
        std::printf("hint %6u  runs %.4f s (%.2fx)  cursor next %.4f s (%.2fx)  cursor prev "
                    "%.4f s (%.2fx)\n",
                    hint, f.runs, f.runs / deque, f.forward, f.forward / deque, f.backward,
                    f.backward / deque);
        ErrorRecord record{};
        Terminate(cache, &record);
        if (!f.same) {
            std::fprintf(stderr, "cursor_probe: a scan read other rows than the deque's\n");
            return 1;
        }
    }
    return 0;
}
