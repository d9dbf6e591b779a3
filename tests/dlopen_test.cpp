// A host's view of the module: copy the module and its host library into a
// fresh folder, load the module there by file name, find the exports by name
// and use them through function pointers of the host's own.  The module must
// find the host library beside itself.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_view.h"

namespace {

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

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE HOST-LIBRARY\n", argv[0]);
        return 2;
    }
    // A fresh folder in the system's temporary directory.
    std::string pattern = std::filesystem::temp_directory_path() / "rowcache-host-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string module = std::string(folder.data()) + "/" + BaseName(argv[1]);
    const std::string host = std::string(folder.data()) + "/" + BaseName(argv[2]);
    if (!CopyFile(argv[1], module) || !CopyFile(argv[2], host)) {
        std::fprintf(stderr, "cannot copy the libraries into %s\n", folder.data());
        return 2;
    }

    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    const auto lookup = [handle](const char *name) { return dlsym(handle, name); };
    host_view::Exports x{};
    const bool found = host_view::FindExports(lookup, x);
    HOST_CHECK(found);

    // The host library came from the module's own folder.
    host_view::CountsFunction counts = nullptr;
    HOST_CHECK(host_view::Find(lookup, "hostsvc_counts", counts));
    Dl_info info{};
    HOST_CHECK(counts != nullptr && dladdr(reinterpret_cast<void *>(counts), &info) != 0 &&
               std::string(info.dli_fname) == host);

    if (found && counts != nullptr) {
        host_view::UseAndCount(x, counts);
    }
    dlclose(handle);
    unlink(module.c_str());
    unlink(host.c_str());
    rmdir(folder.data());
    return host_view::Verdict(
        "loaded by file name, found every export, host library beside the module: ok");
}
