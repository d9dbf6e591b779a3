/*
 * standin.cpp - a stand-in for the host utility library Quenlithutl10.
 *
 * Records come from the runtime heap, storage blocks from the operating
 * system a page at a time (mmap here, backed at once from 64 KiB up;
 * VirtualAlloc on Windows), and a refused block or release leaves the
 * system's reason as the last-error code.  Every live record and block is
 * registered, so a free of an unknown address or a release with the wrong
 * size is refused and counted as a misuse instead of corrupting the
 * process: tests read that count.
 *
 * Beside the five host functions it offers the test controls of
 * standin_control.h: planned refusals, a trace of requests and counts.
 */
#include "hostsvc.h"
#include "platform.h"
#include "standin_control.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
constexpr uint32_t kInvalidArgument = ERROR_INVALID_PARAMETER;
#else
constexpr uint32_t kInvalidArgument = EINVAL;
#endif

// One refusal plan per request kind, per thread: countdown to the refused call.
struct RefusalPlan {
    uint32_t countdown = 0;
    uint32_t lastError = 0;
};

// The requests that can be refused, HOSTSVC_RECORD .. HOSTSVC_BLOCK_RELEASE,
// index the plans.
constexpr int kRefusable = HOSTSVC_BLOCK_RELEASE + 1;
static_assert(HOSTSVC_RECORD == 0 && HOSTSVC_BLOCK == 1 && HOSTSVC_BLOCK_RELEASE == 2,
              "the refusable requests number the plans from 0");

struct ThreadControl {
    RefusalPlan plans[kRefusable];
    HostsvcEvent *events = nullptr;
    uint32_t capacity = 0;
    uint32_t *count = nullptr;
};

thread_local ThreadControl control;

struct Registry {
    std::mutex lock;
    std::unordered_map<void *, uint32_t> records; // address -> size
    std::unordered_map<void *, uint32_t> blocks;  // address -> size asked
    HostsvcCounts counts{};
};

Registry &TheRegistry() {
    static Registry instance;
    return instance;
}

uint64_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

uint64_t MappedSize(uint32_t size) {
    static const uint64_t page = PageSize();
    return (size + page - 1) / page * page;
}

// True when the plan for this kind says to refuse this call; sets the
// last-error code the plan carries.
bool RefuseNow(HostsvcRequest request) {
    RefusalPlan &plan = control.plans[request];
    if (plan.countdown == 0 || --plan.countdown != 0) {
        return false;
    }
    SetLastError(plan.lastError);
    return true;
}

void Trace(HostsvcRequest request, bool granted, void *address, uint32_t size,
           void **slot = nullptr) {
    if (control.events == nullptr || *control.count >= control.capacity) {
        return;
    }
    control.events[(*control.count)++] =
        HostsvcEvent{request, granted ? 1 : 0, address, size, slot};
}

#if !defined(_WIN32)
// A block is there to be filled: a chunk's rows are written from its start
// right after it is obtained.  Left to demand paging, the first write to
// each page traps into the kernel once; backing the block when it is mapped
// does the work of all those traps in the one call.  Blocks below this size
// (none of the module's, whose chunks start at 64 KiB) are left to demand
// paging.
constexpr uint32_t kPopulateBytes = 64 * 1024;

int MapFlags(uint32_t size) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_POPULATE)
    if (size >= kPopulateBytes) {
        flags |= MAP_POPULATE; // backing that fails leaves demand paging, not an error
    }
#endif
    return flags;
}
#endif

void *MapBlock(uint32_t size) {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#else
    if (size == 0) {
        SetLastError(kInvalidArgument);
        return nullptr;
    }
    void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MapFlags(size), -1, 0);
    if (address == MAP_FAILED) {
        SetLastError(static_cast<uint32_t>(errno));
        return nullptr;
    }
    return address;
#endif
}

bool UnmapBlock(void *address, uint32_t size) {
#if defined(_WIN32)
    (void)size;
    return VirtualFree(address, 0, MEM_RELEASE) != 0;
#else
    if (munmap(address, size) != 0) {
        SetLastError(static_cast<uint32_t>(errno));
        return false;
    }
    return true;
#endif
}

// The host library's own texts, by the error codes its modules report (the
// row cache's 60, 1 and 2): a host library keeps its catalogue apart from
// the modules it serves, so this file includes none of their headers.
struct MessageText {
    int32_t errorCode;
    const char *text;
};
constexpr MessageText kMessageTexts[] = {
    {60, "argument does not fit the cache"},
    {1, "allocation failed"},
    {2, "release failed"},
};

const char *Describe(int32_t errorCode) {
    for (const MessageText &known : kMessageTexts) {
        if (known.errorCode == errorCode) {
            return known.text;
        }
    }
    return "unknown error";
}

} // namespace

extern "C" {

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_alloc(void **slot, uint32_t size) {
    Registry &registry = TheRegistry();
    // A refused request is still a request: it is counted and traced, which
    // needs the registry's lock (the counts are the whole process's), but it
    // asks the heap for nothing and registers nothing, so it returns from
    // under a lock of its own.  A granted one calls malloc before taking the
    // lock, so that threads do not wait on each other's heap calls.
    if (RefuseNow(HOSTSVC_RECORD)) {
        std::lock_guard<std::mutex> held(registry.lock);
        registry.counts.recordRequests++;
        Trace(HOSTSVC_RECORD, false, nullptr, size, slot);
        return 0;
    }
    void *address = std::malloc(size == 0 ? 1 : size);
    std::lock_guard<std::mutex> held(registry.lock);
    registry.counts.recordRequests++;
    registry.counts.bytesRequested += size;
    Trace(HOSTSVC_RECORD, address != nullptr, address, size, slot);
    if (address == nullptr) {
        return 0;
    }
    registry.records[address] = size;
    registry.counts.records++;
    registry.counts.recordBytes += size;
    *slot = address;
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_free(void *address) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    registry.counts.recordReleases++;
    const auto found = registry.records.find(address);
    Trace(HOSTSVC_RECORD_RELEASE, found != registry.records.end(), address, 0);
    if (found == registry.records.end()) {
        registry.counts.misuses++;
        return 0;
    }
    registry.counts.records--;
    registry.counts.recordBytes -= found->second;
    registry.records.erase(found);
    std::free(address);
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_valloc(void **slot, uint32_t size) {
    Registry &registry = TheRegistry();
    void *address = RefuseNow(HOSTSVC_BLOCK) ? nullptr : MapBlock(size);
    const uint32_t reason = GetLastError();
    {
        std::lock_guard<std::mutex> held(registry.lock);
        registry.counts.blockRequests++;
        registry.counts.bytesRequested += size;
        Trace(HOSTSVC_BLOCK, address != nullptr, address, size, slot);
        if (address != nullptr) {
            registry.blocks[address] = size;
            registry.counts.blocks++;
            registry.counts.blockBytes += size;
            registry.counts.mappedBytes += MappedSize(size);
        }
    }
    if (address == nullptr) {
        SetLastError(reason); // the system's reason survives the bookkeeping
        return 0;
    }
    *slot = address;
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL ssmem_vfree(void *address, uint32_t size) {
    Registry &registry = TheRegistry();
    // Held until the block is unmapped and unregistered: once unmapped, its
    // address may be mapped again for another thread, whose registration
    // must not be the one erased here.
    std::lock_guard<std::mutex> held(registry.lock);
    registry.counts.blockReleases++;
    const auto found = registry.blocks.find(address);
    const bool known = found != registry.blocks.end() && found->second == size;
    if (!known) {
        registry.counts.misuses++;
        Trace(HOSTSVC_BLOCK_RELEASE, false, address, size);
        SetLastError(kInvalidArgument);
        return 0;
    }
    if (RefuseNow(HOSTSVC_BLOCK_RELEASE) || !UnmapBlock(address, size)) {
        const uint32_t reason = GetLastError();
        Trace(HOSTSVC_BLOCK_RELEASE, false, address, size);
        SetLastError(reason);
        return 0;
    }
    Trace(HOSTSVC_BLOCK_RELEASE, true, address, size);
    registry.blocks.erase(found);
    registry.counts.blocks--;
    registry.counts.blockBytes -= size;
    registry.counts.mappedBytes -= MappedSize(size);
    return 1;
}

HOSTSVC_API int32_t HOSTSVC_CALL RowErrorMsgSet(ErrorRecord *record, int32_t messageNumber,
                                                uint32_t systemError, int32_t errorCode,
                                                int32_t trailing) {
    record->messageNumber = messageNumber;
    record->systemError = systemError;
    record->errorCode = errorCode;
    record->trailing = trailing;
    const int written =
        std::snprintf(record->message, sizeof record->message, "row cache error %d (%s)",
                      static_cast<int>(errorCode), Describe(errorCode));
    size_t used = written < 0 ? 0 : static_cast<size_t>(written);
    if (record->location[0] != '\0' && used < sizeof record->message) {
        used += static_cast<size_t>(std::snprintf(record->message + used,
                                                  sizeof record->message - used, " at %.*s",
                                                  HOSTSVC_LOCATION_BYTES, record->location));
    }
    if (systemError != 0 && used < sizeof record->message) {
        (void)std::snprintf(record->message + used, sizeof record->message - used,
                            ", system error %u", static_cast<unsigned>(systemError));
    }
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    registry.counts.reports++;
    Trace(HOSTSVC_REPORT, true, record, static_cast<uint32_t>(errorCode));
    return 1;
}

HOSTSVC_API void hostsvc_refuse(HostsvcRequest request, uint32_t nth, uint32_t lastError) {
    if (request >= HOSTSVC_RECORD && request <= HOSTSVC_BLOCK_RELEASE) {
        control.plans[request] = RefusalPlan{nth, lastError};
    }
}

HOSTSVC_API void hostsvc_refuse_none(void) {
    for (RefusalPlan &plan : control.plans) {
        plan = RefusalPlan{};
    }
}

HOSTSVC_API void hostsvc_counts(HostsvcCounts *counts) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    *counts = registry.counts;
}

HOSTSVC_API uint64_t hostsvc_page_bytes(void) {
    return PageSize();
}

HOSTSVC_API void hostsvc_clear_totals(void) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    HostsvcCounts &counts = registry.counts;
    counts.recordRequests = counts.blockRequests = counts.blockReleases = 0;
    counts.recordReleases = counts.bytesRequested = counts.reports = counts.misuses = 0;
}

HOSTSVC_API void hostsvc_trace(HostsvcEvent *events, uint32_t capacity, uint32_t *count) {
    control.events = events;
    control.capacity = events == nullptr ? 0 : capacity;
    control.count = count;
    if (count != nullptr) {
        *count = 0;
    }
}

} // extern "C"
