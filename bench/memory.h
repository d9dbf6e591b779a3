// memory.h - what a fill obtains and holds, and the memory it starts from.
//
// First fills report, per byte of row data: `obtained`, the bytes asked of
// the host library (module) or of operator new (containers) during the fill;
// `held`, what is still held at its end; `mapped`, the pages behind the
// stand-in's blocks or the limit's buffer.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "standin_control.h"

namespace rowcache_bench {

// What the program asked of operator new, and gave back through sized
// delete, which is how the standard containers give memory back.  The
// program replaces the global operator new and delete to count them
// (heap_count.cpp); a case reads both before and after a fill.  The
// benchmarks run on one thread.
std::size_t HeapAsked();
std::size_t HeapReturned();

// Makes freed memory go back to the system, so that a first fill starts from
// memory the process has not touched, for the containers as for the module,
// whose blocks the stand-in maps afresh.  Once, before any case runs.
void ReturnFreedMemoryToTheSystem();
// Gives every free page of the heap back to the system, so that a
// container's first fill touches fresh pages even where the heap could serve
// it from memory that earlier cases freed.
void ReturnFreedHeap();

// A buffer mapped fresh from the system, for the limit's first fill.
struct Mapping {
    std::byte *address = nullptr;
    size_t size = 0;
};
Mapping MapFresh(size_t size);
void Unmap(const Mapping &mapping);

// The counters of a first fill of the module: from the host library's counts
// before and after it.
void SetHostMemoryCounters(benchmark::State &state, const HostsvcCounts &before,
                           const HostsvcCounts &after, double dataBytes);
// The limit's: one buffer of `bytes`, all held, mapped in whole pages.
void SetFlatMemoryCounters(benchmark::State &state, size_t bytes, double dataBytes);
// A container's: what it asked of operator new, and what it still holds.
void SetHeapCounters(benchmark::State &state, size_t asked, size_t held, double dataBytes);

} // namespace rowcache_bench
