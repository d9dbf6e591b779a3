// host_view.h - what a host does with the module once it has loaded it by
// file name: find the ten exports by name, declare them itself and drive a
// cache through them.  Shared by the run-time loading tests (dlopen on
// Linux, LoadLibrary on Windows), which differ only in how they load.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "rowcache.h"
#include "standin_control.h"

namespace host_view {

inline int failures = 0;

#define HOST_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            ++host_view::failures;                                                                 \
        }                                                                                          \
    } while (0)

// The exports as a host declares them for itself, with the C calling
// convention.  DeleteRow and Hint are called with arguments, as hosts do;
// they read none, and the caller removes them.
struct Exports {
    int32_t(ROWCACHE_CALL *init)(void **, ErrorRecord *, uint32_t, uint32_t);
    int32_t(ROWCACHE_CALL *terminate)(void *, ErrorRecord *);
    int32_t(ROWCACHE_CALL *reset)(void *);
    uint32_t(ROWCACHE_CALL *lastRow)(void *);
    int32_t(ROWCACHE_CALL *insertRow)(void *, ErrorRecord *, const void *, uint32_t);
    int32_t(ROWCACHE_CALL *appendRow)(void *, ErrorRecord *, const void *, uint32_t);
    int32_t(ROWCACHE_CALL *getRow)(void *, ErrorRecord *, void **, uint32_t);
    int32_t(ROWCACHE_CALL *updateRow)(void *, ErrorRecord *, uint32_t, const void *, uint32_t);
    int32_t(ROWCACHE_CALL *deleteRow)(void *, ErrorRecord *, uint32_t);
    int32_t(ROWCACHE_CALL *hint)(void *, ErrorRecord *, uint32_t, uint32_t);
};

// Finds one function through lookup(name), which returns its address or null.
template <typename Lookup, typename F> bool Find(Lookup lookup, const char *name, F &function) {
    void *symbol = lookup(name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "export %s not found\n", name);
        return false;
    }
    std::memcpy(&function, &symbol, sizeof function);
    return true;
}

template <typename Lookup> bool FindExports(Lookup lookup, Exports &x) {
    return Find(lookup, "Init", x.init) && Find(lookup, "Terminate", x.terminate) &&
           Find(lookup, "Reset", x.reset) && Find(lookup, "LastRow", x.lastRow) &&
           Find(lookup, "InsertRow", x.insertRow) && Find(lookup, "AppendRow", x.appendRow) &&
           Find(lookup, "GetRow", x.getRow) && Find(lookup, "UpdateRow", x.updateRow) &&
           Find(lookup, "DeleteRow", x.deleteRow) && Find(lookup, "Hint", x.hint);
}

// Rows one by one across a chunk boundary, a block after them, reads,
// an update, a refused read with the host library's message, the two
// exports that do no work, Reset and Terminate.
inline void UseTheCache(const Exports &x) {
    void *cache = nullptr;
    ErrorRecord record{};
    HOST_CHECK(x.init(&cache, &record, 100, 0) == 1);
    std::vector<unsigned char> row(100);
    for (uint32_t n = 1; n <= 700; ++n) {
        std::memset(row.data(), static_cast<int>(n % 251), row.size());
        HOST_CHECK(x.insertRow(cache, &record, row.data(), 100) == 1);
    }
    std::vector<unsigned char> block(100 * 1000, 0x5A);
    HOST_CHECK(x.appendRow(cache, &record, block.data(), static_cast<uint32_t>(block.size())) == 1);
    HOST_CHECK(x.lastRow(cache) == 1700);

    void *address = nullptr;
    HOST_CHECK(x.getRow(cache, &record, &address, 657) == 1);
    HOST_CHECK(address != nullptr && static_cast<unsigned char *>(address)[99] == 657 % 251);
    std::memset(row.data(), 0xEE, row.size());
    HOST_CHECK(x.updateRow(cache, &record, 1700, row.data(), 100) == 1);
    HOST_CHECK(x.getRow(cache, &record, &address, 1700) == 1);
    HOST_CHECK(static_cast<unsigned char *>(address)[0] == 0xEE);

    HOST_CHECK(x.getRow(cache, &record, &address, 1701) == 0);
    HOST_CHECK(record.errorCode == ROWCACHE_ERROR_BAD_ARGUMENT &&
               std::strcmp(record.location, "mgetrow,1") == 0);
    HOST_CHECK(std::strcmp(record.message,
                           "row cache error 60 (argument does not fit the cache) at mgetrow,1") ==
               0);

    HOST_CHECK(x.deleteRow(cache, &record, 3) == 0);
    HOST_CHECK(x.hint(cache, &record, 1, 2) == 1);
    HOST_CHECK(x.reset(cache) == 1);
    HOST_CHECK(x.lastRow(cache) == 0);
    HOST_CHECK(x.terminate(cache, &record) == 1);
}

using CountsFunction = void(HOSTSVC_CALL *)(HostsvcCounts *);

// Runs the cache through the exports, then checks through the host
// library's own counts that it got back every record and block.
inline void UseAndCount(const Exports &x, CountsFunction counts) {
    UseTheCache(x);
    HostsvcCounts left{};
    counts(&left);
    HOST_CHECK(left.records == 0 && left.blocks == 0 && left.misuses == 0);
}

inline int Verdict(const char *success) {
    if (failures != 0) {
        std::fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    std::puts(success);
    return 0;
}

} // namespace host_view
