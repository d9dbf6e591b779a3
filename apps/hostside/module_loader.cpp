// module_loader.cpp - dlopen/dlsym here, LoadLibrary/GetProcAddress on Windows.
#include "module_loader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "win32.h"

namespace hostside {

#if defined(_WIN32)
const char *const kModuleFile = "Quenlithrmc10.dll";
const char *const kHostLibraryFile = "Quenlithutl10.dll";
#else
const char *const kModuleFile = "libQuenlithrmc10.so";
const char *const kHostLibraryFile = "libQuenlithutl10.so";
#endif

namespace {

// The Linux package keeps the programs in bin/ and the libraries in lib/.
const char *const kPackagedLibFolder = "../lib/";

bool FileExists(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    (void)std::fclose(file); // opened to read: nothing to lose on close
    return true;
}

// The folder part of a path, separator included; empty when there is none.
std::string FolderOf(const std::string &path) {
#if defined(_WIN32)
    const size_t cut = path.find_last_of("\\/");
#else
    const size_t cut = path.rfind('/');
#endif
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

#if defined(_WIN32)

std::string SystemMessage(DWORD code) {
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message =
        length == 0 ? "system error " + std::to_string(code) : std::string(text, length);
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

void *OpenLibrary(const std::string &path, std::string &why) {
    // The altered search path makes the module's own folder the first place
    // its host library is looked for, as for a module installed beside it.
    // It needs a full path with backslashes: with a relative one, or one with
    // forward slashes, the loader may take a host library of the same name
    // from the program's folder instead.
    std::string full(MAX_PATH, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, &full[0], nullptr);
    full.resize(length > 0 && length < MAX_PATH ? length : 0);
    HMODULE module = LoadLibraryExA(full.empty() ? path.c_str() : full.c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        why = SystemMessage(GetLastError());
    }
    return reinterpret_cast<void *>(module);
}

void *FindLoaded(const std::string &path) {
    return reinterpret_cast<void *>(GetModuleHandleA(path.c_str()));
}

void *FindSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

#else

void *OpenLibrary(const std::string &path, std::string &why) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *text = dlerror();
        why = text != nullptr ? text : "unknown reason";
    }
    return library;
}

// The library if it is already loaded, without loading it.
void *FindLoaded(const std::string &path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void *FindSymbol(void *library, const char *name) {
    return dlsym(library, name);
}

void CloseLibrary(void *library) {
    dlclose(library);
}

#endif

// Casts a found symbol to the function pointer type of its slot.
template <typename F> bool Bind(void *library, const char *name, F &slot) {
    void *symbol = FindSymbol(library, name);
    if (symbol == nullptr) {
        return false;
    }
    static_assert(sizeof slot == sizeof symbol, "function and data pointers differ in size");
    std::memcpy(&slot, &symbol, sizeof slot);
    return true;
}

// Closes a library on every way out of the constructor but success.
struct CloseUnlessKept {
    void *library;
    ~CloseUnlessKept() {
        if (library != nullptr) {
            CloseLibrary(library);
        }
    }
};

} // namespace

LoadedModule::LoadedModule(const std::string &path) {
    std::string why;
    void *library = OpenLibrary(path, why);
    if (library == nullptr) {
        throw LoadError("cannot load the row cache module " + path + ": " + why);
    }
    CloseUnlessKept guard{library};

    struct Entry {
        const char *name;
        bool bound;
    };
    RowCacheExports &x = exports_;
    const Entry entries[] = {
        {"Init", Bind(library, "Init", x.init)},
        {"Terminate", Bind(library, "Terminate", x.terminate)},
        {"Reset", Bind(library, "Reset", x.reset)},
        {"LastRow", Bind(library, "LastRow", x.lastRow)},
        {"InsertRow", Bind(library, "InsertRow", x.insertRow)},
        {"AppendRow", Bind(library, "AppendRow", x.appendRow)},
        {"GetRow", Bind(library, "GetRow", x.getRow)},
        {"UpdateRow", Bind(library, "UpdateRow", x.updateRow)},
        {"DeleteRow", Bind(library, "DeleteRow", x.deleteRow)},
        {"Hint", Bind(library, "Hint", x.hint)},
    };
    std::string missing;
    for (const Entry &entry : entries) {
        if (!entry.bound) {
            missing += missing.empty() ? "" : ", ";
            missing += entry.name;
        }
    }
    if (!missing.empty()) {
        throw LoadError(path + " is not the row cache module: it does not export " + missing);
    }

    // The host library the module loaded from its own folder.  Looking it up
    // only among loaded libraries keeps a second copy from being loaded.
    void *host = FindLoaded(FolderOf(path) + kHostLibraryFile);
    if (host != nullptr) {
        Bind(host, "hostsvc_counts", controls_.counts);
        Bind(host, "hostsvc_clear_totals", controls_.clearTotals);
        Bind(host, "hostsvc_refuse", controls_.refuse);
#if !defined(_WIN32)
        dlclose(host); // drops the reference the look-up took; the module keeps its own
#endif
    }
    handle_ = library;
    guard.library = nullptr;
}

LoadedModule::~LoadedModule() {
    CloseLibrary(handle_);
}

HostsvcCounts CountsOf(const HostControls &controls) {
    HostsvcCounts counts{};
    if (controls.present()) {
        controls.counts(&counts);
    }
    return counts;
}

std::string ProgramFolder() {
#if defined(_WIN32)
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::string();
        }
        if (length < buffer.size()) {
            return FolderOf(std::string(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            return FolderOf(std::string(buffer.data(), static_cast<size_t>(length)));
        }
        buffer.resize(buffer.size() * 2);
    }
#endif
}

std::string ModulePath(const std::string &given) {
    if (!given.empty()) {
        return given;
    }
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        throw LoadError("cannot tell which folder this program runs from; "
                        "name the module with --module FILE");
    }
    std::string beside = folder + kModuleFile;
    std::string packaged = folder + kPackagedLibFolder + kModuleFile;
    if (!FileExists(beside) && FileExists(packaged)) {
        return packaged;
    }
    return beside; // also when neither exists: the load's error names it
}

std::string ModuleFolderShown(const std::string &path) {
    const std::string packaged = std::string(kPackagedLibFolder) + kModuleFile;
    const bool inLib = path.size() >= packaged.size() &&
                       path.compare(path.size() - packaged.size(), packaged.size(), packaged) == 0;
    return inLib ? "../lib/ from the program's folder" : "the program's folder";
}

} // namespace hostside
