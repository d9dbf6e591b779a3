// browse_core_bench - the browser's search and sort over loaded rows, on a
// chain built by hand (tests/built_cache.h) as the cache lays it out.
//
// Rows: id integer, a short name, a real, an integer that is NULL on every
// third row, and a city: about 60 bytes a record.  Run as docs/browser.md
// shows; nothing here asserts a speed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "built_cache.h"
#include "cells.h"
#include "order.h"
#include "search.h"

namespace {

using namespace browse_test;
using browse::Direction;
using browse::ResultRows;

const std::array<std::string, 8> kCities = {"Lisbon", "Oslo",    "Quito", "Accra",
                                            "Hanoi",  "Tbilisi", "Lima",  "Perth"};

// The loaded result of `rows` rows, built once per size.
BuiltCache &Loaded(uint32_t rows) {
    static std::unique_ptr<BuiltCache> built;
    static uint32_t made = 0;
    if (made != rows) {
        built.reset();
        std::string name;
        built = std::make_unique<BuiltCache>(
            5, 8192, rows, [&name](uint32_t n, std::vector<Value> &row) {
                name = "user" + std::to_string(n * 2654435761U % 1000000U);
                row = {Int(n), Text(name), Real(n * 0.37 - 1000.0),
                       n % 3 == 0 ? Null() : Int(n % 1000), Text(kCities[n % kCities.size()])};
            });
        built->StoreAll();
        made = rows;
    }
    return *built;
}

// A search that finds nothing, over every column, in steps of every row
// (each ends after about kSearchStepBytes of values, as in the browser).
void SearchNotFound(benchmark::State &state, const char *needle) {
    const auto count = static_cast<uint32_t>(state.range(0));
    BuiltCache &built = Loaded(count);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    for (auto _ : state) {
        browse::Search search(browse::Needle(needle), browse::kAllColumns, Direction::Forward, 0,
                              browse::Rendering());
        browse::SearchStatus status = browse::SearchStatus::NotYet;
        while (status == browse::SearchStatus::NotYet) {
            status = search.Step(rows, count, false);
        }
        if (status != browse::SearchStatus::Exhausted) {
            state.SkipWithError("the needle was found");
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void SortBy(benchmark::State &state, size_t column) {
    const auto count = static_cast<uint32_t>(state.range(0));
    BuiltCache &built = Loaded(count);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    for (auto _ : state) {
        const browse::RowOrder order =
            browse::SortRows(rows, column, browse::SortDirection::Ascending, count);
        benchmark::DoNotOptimize(order.rows.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

// A screen of 40 rows whose one column holds a 10 MB text, drawn as the
// screen draws it: each value in a column of kMostCells cells.  `whole`
// renders each value whole before cutting it (the cost a screen had when
// every value was rendered to be measured), `prefix` renders only what the
// cells show (ShownIn, as the screen does).
void PageOfLongValues(benchmark::State &state, bool whole) {
    constexpr int kPageRows = 40;
    static const std::string long10mb(10 * 1000 * 1000, 'w');
    Value value = Text(long10mb);
    size_t drawn = 0;
    for (auto _ : state) {
        for (int row = 0; row < kPageRows; ++row) {
            const std::string cell =
                whole ? browse::Fit(browse::Shown(value), browse::kMostCells)
                      : browse::ShownIn(value, browse::ShowKind::Plain, browse::kMostCells);
            drawn += cell.size();
        }
    }
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPageRows);
}

} // namespace

// A word: no number or blob can hold it, so only the texts are read.
BENCHMARK_CAPTURE(SearchNotFound, word, "zebra")->Arg(10000000)->Unit(benchmark::kMillisecond);
// Letters of the cities' first bytes: every text has candidates.
BENCHMARK_CAPTURE(SearchNotFound, common_letters, "lx")
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);
// Digits: every number is rendered as shown.
BENCHMARK_CAPTURE(SearchNotFound, digits, "-0-0")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortBy, name_text, size_t{1})->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortBy, real, size_t{2})->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortBy, nullable_integer, size_t{3})->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(PageOfLongValues, whole, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PageOfLongValues, prefix, false)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
