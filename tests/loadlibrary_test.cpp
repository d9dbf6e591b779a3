// The Windows host's view of the module: copy Quenlithrmc10.dll and its
// host library into a fresh folder, load the module there by file name with
// LoadLibraryEx, find the exports with GetProcAddress and use them through
// function pointers of the host's own.  LOAD_WITH_ALTERED_SEARCH_PATH makes
// the loader look for the module's dependencies in the module's folder
// first, so the module must bind to the host library copied beside it, not
// to the one beside this program.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host_view.h"

namespace {

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

// Both names as the loader resolves them, for a comparison that ignores
// case and the separator style.
bool SameFile(const std::string &a, const std::string &b) {
    char fullA[MAX_PATH];
    char fullB[MAX_PATH];
    return GetFullPathNameA(a.c_str(), MAX_PATH, fullA, nullptr) != 0 &&
           GetFullPathNameA(b.c_str(), MAX_PATH, fullB, nullptr) != 0 &&
           lstrcmpiA(fullA, fullB) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE HOST-LIBRARY\n", argv[0]);
        return 2;
    }
    char temp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0) {
        std::fprintf(stderr, "no temporary folder: error %lu\n", GetLastError());
        return 2;
    }
    const std::string folder =
        std::string(temp) + "rowcache-host-" + std::to_string(GetCurrentProcessId());
    const std::string module = folder + "\\" + BaseName(argv[1]);
    const std::string host = folder + "\\" + BaseName(argv[2]);
    if (CreateDirectoryA(folder.c_str(), nullptr) == 0 ||
        CopyFileA(argv[1], module.c_str(), FALSE) == 0 ||
        CopyFileA(argv[2], host.c_str(), FALSE) == 0) {
        std::fprintf(stderr, "cannot copy the libraries into %s: error %lu\n", folder.c_str(),
                     GetLastError());
        return 2;
    }

    HMODULE handle = LoadLibraryExA(module.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: error %lu\n", module.c_str(), GetLastError());
        return 1;
    }
    const auto lookupIn = [](HMODULE in) {
        return [in](const char *name) {
            void *address = nullptr;
            const FARPROC found = GetProcAddress(in, name);
            static_assert(sizeof found == sizeof address, "code and data addresses differ");
            std::memcpy(&address, &found, sizeof address);
            return address;
        };
    };
    host_view::Exports x{};
    const bool found = host_view::FindExports(lookupIn(handle), x);
    HOST_CHECK(found);
    HOST_CHECK(SameFile(ModulePath(handle), module));

    // The host library the loader bound the module to: the copy beside it.
    HMODULE hostModule = GetModuleHandleA(BaseName(argv[2]).c_str());
    HOST_CHECK(hostModule != nullptr && SameFile(ModulePath(hostModule), host));
    host_view::CountsFunction counts = nullptr;
    HOST_CHECK(hostModule != nullptr &&
               host_view::Find(lookupIn(hostModule), "hostsvc_counts", counts));

    if (found && counts != nullptr) {
        host_view::UseAndCount(x, counts);
    }
    FreeLibrary(handle);
    HOST_CHECK(GetModuleHandleA(BaseName(argv[1]).c_str()) == nullptr);
    DeleteFileA(module.c_str());
    DeleteFileA(host.c_str());
    RemoveDirectoryA(folder.c_str());
    return host_view::Verdict(
        "loaded by file name, found every export, host library beside the module: ok");
}
