// A host's view of the module: copy the module and its host library into a
// fresh folder, load the module there by file name, find the exports by name
// and use them through function pointers of the host's own.  The module must
// find the host library beside itself.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rowcache.h"
#include "standin_control.h"

namespace {

int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

bool CopyFile(const std::string &from, const std::string &to) {
    FILE *in = std::fopen(from.c_str(), "rb");
    FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    char buffer[65536];
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = std::fwrite(buffer, 1, n, out) == n;
    }
    if (in != nullptr) {
        std::fclose(in);
    }
    if (out != nullptr) {
        ok = std::fclose(out) == 0 && ok;
    }
    return ok;
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The exports as a host declares them for itself.  DeleteRow and Hint are
// called with arguments, as hosts do; they read none.
struct Exports {
    int32_t (*init)(void **, ErrorRecord *, uint32_t, uint32_t);
    int32_t (*terminate)(void *, ErrorRecord *);
    int32_t (*reset)(void *);
    uint32_t (*lastRow)(void *);
    int32_t (*insertRow)(void *, ErrorRecord *, const void *, uint32_t);
    int32_t (*appendRow)(void *, ErrorRecord *, const void *, uint32_t);
    int32_t (*getRow)(void *, ErrorRecord *, void **, uint32_t);
    int32_t (*updateRow)(void *, ErrorRecord *, uint32_t, const void *, uint32_t);
    int32_t (*deleteRow)(void *, ErrorRecord *, uint32_t);
    int32_t (*hint)(void *, ErrorRecord *, uint32_t, uint32_t);
};

template <typename F> bool Find(void *module, const char *name, F &slot) {
    void *symbol = dlsym(module, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "export %s not found: %s\n", name, dlerror());
        return false;
    }
    std::memcpy(&slot, &symbol, sizeof slot);
    return true;
}

void UseTheCache(const Exports &x) {
    void *cache = nullptr;
    ErrorRecord record{};
    CHECK(x.init(&cache, &record, 100, 0) == 1);
    std::vector<unsigned char> row(100);
    for (uint32_t n = 1; n <= 700; ++n) {
        std::memset(row.data(), static_cast<int>(n % 251), row.size());
        CHECK(x.insertRow(cache, &record, row.data(), 100) == 1);
    }
    std::vector<unsigned char> block(100 * 1000, 0x5A);
    CHECK(x.appendRow(cache, &record, block.data(), static_cast<uint32_t>(block.size())) == 1);
    CHECK(x.lastRow(cache) == 1700);

    void *address = nullptr;
    CHECK(x.getRow(cache, &record, &address, 657) == 1);
    CHECK(address != nullptr && static_cast<unsigned char *>(address)[99] == 657 % 251);
    std::memset(row.data(), 0xEE, row.size());
    CHECK(x.updateRow(cache, &record, 1700, row.data(), 100) == 1);
    CHECK(x.getRow(cache, &record, &address, 1700) == 1);
    CHECK(static_cast<unsigned char *>(address)[0] == 0xEE);

    CHECK(x.getRow(cache, &record, &address, 1701) == 0);
    CHECK(record.errorCode == 60 && std::strcmp(record.location, "mgetrow,1") == 0);
    CHECK(std::strcmp(record.message,
                      "row cache error 60 (argument does not fit the cache) at mgetrow,1") == 0);

    CHECK(x.deleteRow(cache, &record, 3) == 0);
    CHECK(x.hint(cache, &record, 1, 2) == 1);
    CHECK(x.reset(cache) == 1);
    CHECK(x.lastRow(cache) == 0);
    CHECK(x.terminate(cache, &record) == 1);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE HOST-LIBRARY\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/rowcache-host-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string module = std::string(folder) + "/" + BaseName(argv[1]);
    const std::string host = std::string(folder) + "/" + BaseName(argv[2]);
    if (!CopyFile(argv[1], module) || !CopyFile(argv[2], host)) {
        std::fprintf(stderr, "cannot copy the libraries into %s\n", folder);
        return 2;
    }

    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    Exports x{};
    const bool found = Find(handle, "Init", x.init) && Find(handle, "Terminate", x.terminate) &&
                       Find(handle, "Reset", x.reset) && Find(handle, "LastRow", x.lastRow) &&
                       Find(handle, "InsertRow", x.insertRow) &&
                       Find(handle, "AppendRow", x.appendRow) && Find(handle, "GetRow", x.getRow) &&
                       Find(handle, "UpdateRow", x.updateRow) &&
                       Find(handle, "DeleteRow", x.deleteRow) && Find(handle, "Hint", x.hint);
    CHECK(found);

    // The host library came from the module's own folder.
    void (*counts)(HostsvcCounts *) = nullptr;
    CHECK(Find(handle, "hostsvc_counts", counts));
    Dl_info info{};
    CHECK(counts != nullptr && dladdr(reinterpret_cast<void *>(counts), &info) != 0 &&
          std::string(info.dli_fname) == host);

    if (found && counts != nullptr) {
        UseTheCache(x);
        HostsvcCounts left{};
        counts(&left);
        CHECK(left.records == 0 && left.blocks == 0 && left.misuses == 0);
    }
    dlclose(handle);
    unlink(module.c_str());
    unlink(host.c_str());
    rmdir(folder);
    if (failures != 0) {
        std::fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    std::puts("loaded by file name, found every export, host library beside the module: ok");
    return 0;
}
