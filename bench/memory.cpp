// memory.cpp - what a fill obtains and holds (see memory.h).
#include "memory.h"

#include "harness.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rowcache_bench {
void ReturnFreedMemoryToTheSystem() {
#if defined(__GLIBC__)
    // Fixed thresholds stop glibc from keeping freed large blocks for reuse
    // (large ones are mapped and unmapped) and make it give back the top of
    // the heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void ReturnFreedHeap() {
    // A free block inside the heap is served without asking the system,
    // whatever the thresholds.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

Mapping MapFresh(size_t size) {
#if defined(_WIN32)
    void *address = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address == nullptr) {
        Fail("VirtualAlloc refused the limit's buffer");
    }
#else
    void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        Fail("mmap refused the limit's buffer");
    }
#endif
    return Mapping{static_cast<std::byte *>(address), size};
}

void Unmap(const Mapping &mapping) {
#if defined(_WIN32)
    VirtualFree(mapping.address, 0, MEM_RELEASE);
#else
    munmap(mapping.address, mapping.size);
#endif
}

void SetHostMemoryCounters(benchmark::State &state, const HostsvcCounts &before,
                           const HostsvcCounts &after, double dataBytes) {
    state.counters["obtained"] = static_cast<double>(after.bytesRequested) / dataBytes;
    state.counters["held"] = static_cast<double>(after.blockBytes - before.blockBytes +
                                                 after.recordBytes - before.recordBytes) /
                             dataBytes;
    state.counters["mapped"] =
        static_cast<double>(after.mappedBytes - before.mappedBytes) / dataBytes;
}

void SetFlatMemoryCounters(benchmark::State &state, size_t bytes, double dataBytes) {
    const size_t page = static_cast<size_t>(hostsvc_page_bytes());
    state.counters["obtained"] = static_cast<double>(bytes) / dataBytes;
    state.counters["held"] = state.counters["obtained"];
    state.counters["mapped"] = static_cast<double>((bytes + page - 1) / page * page) / dataBytes;
}

void SetHeapCounters(benchmark::State &state, size_t asked, size_t held, double dataBytes) {
    state.counters["obtained"] = static_cast<double>(asked) / dataBytes;
    state.counters["held"] = static_cast<double>(held) / dataBytes;
}

} // namespace rowcache_bench
