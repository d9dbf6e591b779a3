// cursor_probe.cpp - forward and backward scans through a RowCursor against a
// loop over RowReaderRun runs and a std::deque's iteration, outside the
// benchmark harness.
//
//   rowcache_cursor_probe [ROWS [REPETITIONS]]   (default 10,000,000 and 5)
//
// 100-byte rows, one 8-byte load a row, the median of REPETITIONS passes of
// each, at chunk hints 0 and 524,288, two ways:
//   - lambda: every scan written inline in its own timing lambda;
//   - host: the plain loops a host writes,
//       for (p = RowCursorSeek(&c, &r, 1); p; p = RowCursorNext(&c)) sum += load(p);
//     inside one large function that also formats, checks and keeps its
//     figures (HostScans), the deque's loop beside them.
// The cursor's cost shows in how its step compiles into the loop around it,
// which differs from one function to the next, so both are kept.  Speed is
// machine-dependent: the program prints figures and checks only that every
// way read the same rows.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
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

// The host's figures: its deque, cursor forward and cursor backward.
struct HostFigures {
    double deque, forward, backward;
    bool same;
};

// Scans as a host writes them, in a function that does more than scan: it
// makes its reader, times and checks each loop, and writes a line of text
// for each, so that the compiler weighs the cursor's steps against a large
// body, as in a host, not against a lambda of one loop.
HostFigures HostScans(RowCache *cache, const std::deque<Row> &rows, int repetitions,
                      uint64_t expected, std::string *log) {
    HostFigures figures{};
    RowReader reader;
    RowReaderInit(&reader, cache, nullptr, 0);
    if (RowReaderGrow(&reader, GrowIndex, nullptr) != 1) {
        std::free(reader.blocks);
        return figures;
    }
    const uint32_t last = LastRow(cache);
    std::vector<double> times[3];
    uint64_t sums[3] = {};
    char line[160];
    for (int pass = 0; pass < repetitions; ++pass) {
        for (int way = 0; way < 3; ++way) {
            const auto start = std::chrono::steady_clock::now();
            uint64_t sum = 0;
            const unsigned char *p;
            RowCursor c;
            if (way == 0) {
                for (const Row &row : rows) {
                    sum += Load64(row.data());
                }
            } else if (way == 1) {
                for (p = RowCursorSeek(&c, &reader, 1); p; p = RowCursorNext(&c)) {
                    sum += Load64(p);
                }
            } else {
                for (p = RowCursorSeek(&c, &reader, last); p; p = RowCursorPrev(&c)) {
                    sum += Load64(p);
                }
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            g_sink = sum;
            times[way].push_back(seconds);
            sums[way] = sum;
            std::snprintf(line, sizeof line, "pass %d way %d: %.6f s, sum %016llx\n", pass, way,
                          seconds, static_cast<unsigned long long>(sum));
            log->append(line);
        }
    }
    for (std::vector<double> &t : times) {
        std::sort(t.begin(), t.end());
    }
    figures.deque = times[0][times[0].size() / 2];
    figures.forward = times[1][times[1].size() / 2];
    figures.backward = times[2][times[2].size() / 2];
    figures.same = sums[0] == expected && sums[1] == expected && sums[2] == expected;
    std::free(reader.blocks);
    return figures;
}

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

    std::deque<Row> rowsOfDeque;
    for (uint32_t n = 0; n < rows; ++n) {
        Row row;
        std::memcpy(row.data(), batch.data() + size_t{n % kBatchRows} * kRowSize, kRowSize);
        rowsOfDeque.push_back(row);
    }
    uint64_t expected = 0;
    const double deque = MedianSeconds(
        repetitions,
        [&] {
            uint64_t sum = 0;
            for (const Row &row : rowsOfDeque) {
                sum += Load64(row.data());
            }
            return sum;
        },
        &expected);
    std::printf("%u rows of %u bytes, medians of %d\n", rows, kRowSize, repetitions);
    std::printf("lambda: deque %.4f s\n", deque);
    std::string log;
    for (const uint32_t hint : {0U, 524288U}) {
        RowCache *cache = FilledCache(rows, hint, batch);
        if (cache == nullptr) {
            std::fprintf(stderr, "cursor_probe: the cache refused %u rows\n", rows);
            return 1;
        }
        const Figures f = ScanCache(cache, rows, repetitions, expected);
        const HostFigures h = HostScans(cache, rowsOfDeque, repetitions, expected, &log);
        std::printf("lambda: hint %6u  runs %.4f s (%.2fx)  cursor next %.4f s (%.2fx)  cursor "
                    "prev %.4f s (%.2fx)\n",
                    hint, f.runs, f.runs / deque, f.forward, f.forward / deque, f.backward,
                    f.backward / deque);
        // The host's ratios are to the faster of the two deque loops: the
        // deque's loop, too, compiles differently in the large function.
        const double floor = std::min(deque, h.deque);
        std::printf("host:   hint %6u  deque %.4f s  cursor next %.4f s (%.2fx)  cursor prev "
                    "%.4f s (%.2fx)\n",
                    hint, h.deque, h.forward, h.forward / floor, h.backward, h.backward / floor);
        ErrorRecord record{};
        Terminate(cache, &record);
        if (!f.same || !h.same) {
            std::fprintf(stderr, "cursor_probe: a scan read other rows than the deque's\n");
            return 1;
        }
    }
    if (std::getenv("CURSOR_PROBE_LOG") != nullptr) {
        std::fputs(log.c_str(), stderr);
    }
    return 0;
}
