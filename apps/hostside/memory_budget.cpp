// memory_budget.cpp - the limits read from the system, and the budget.
#include "memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <utility>

#include "errors.h"
#include "format.h"
#include "win32.h"
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace hostside {

namespace {

// Reads the limits the system sets on this process's memory and keeps a budget under them.
// ReadMemoryLimits gathers them, from Windows calls or from /proc, control group files and
// resource limits, and Available picks the one that leaves least. MemoryBudget::From takes seven
// eighths of that; Claim and Keep count against it and throw CacheFull when MayStore refuses, and
// HeldBytes gives its kept share back through Give. A limit that is absent or unreadable is
// carried as kUnset, the largest 64-bit value, so it loses each comparison for the tightest.
constexpr uint64_t kUnset = UINT64_MAX;
// cgroup v1 writes "no limit" as the largest page-aligned count of bytes
// (9223372036854771712 with 4 KiB pages); no real limit comes near.
constexpr uint64_t kNoGroupLimit = uint64_t{1} << 62;

// The comparison is strict, so of equal limits the first listed wins and gives its name to the
// messages.
MemoryLimit Tightest(std::initializer_list<MemoryLimit> limits) {
    MemoryLimit tightest;
    for (const MemoryLimit &limit : limits) {
        if (limit.bytes < tightest.bytes) {
            tightest = limit;
        }
    }
    return tightest;
}

// What a limit leaves once `used` is taken; an unset limit stays unset.
uint64_t Left(uint64_t limit, uint64_t used) {
    if (limit == kUnset) {
        return kUnset;
    }
    // Use can stand above a limit that was lowered later; the difference then stops at 0 instead
    // of wrapping to a huge amount.
    return used >= limit ? 0 : limit - used;
}

// The leading decimal number of `text` from `at`, saturating at kUnset;
// false when there is no digit there.
bool ParseNumber(const std::string &text, size_t at, uint64_t &value) {
    value = 0;
    size_t end = at;
    for (; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0; ++end) {
        const auto digit = static_cast<uint64_t>(text[end] - '0');
        // The test comes before the multiplication, so the value cannot wrap. Once at kUnset it
        // stays there, while the remaining digits are still passed over.
        value = value > (kUnset - digit) / 10 ? kUnset : value * 10 + digit;
    }
    return end > at;
}

size_t SkipBlanks(const std::string &text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    return at;
}

std::string Mebibytes(uint64_t bytes) {
    // The shift rounds down, so 1,572,864 bytes print as 1 MiB; smaller amounts are given in
    // bytes, as they would otherwise read 0 MiB.
    return bytes < (uint64_t{1} << 20) ? Count(bytes, "byte", "bytes")
                                       : Thousands(bytes >> 20) + " MiB";
}

#if !defined(_WIN32)

// A small file's whole text; empty when it cannot be read.
std::string ReadText(const std::string &path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The tightest of a hierarchy's limits along `path`, each level's limit with
// what its use leaves under it.
void ReadGroupLevels(MemoryLimits &limits, const std::string &root, const std::string &path,
                     const char *limitFile, const char *usageFile) {
    for (const std::string &level : GroupAncestors(path)) {
        const std::string folder = root + (level == "/" ? "" : level) + "/";
        const uint64_t limit = ParseGroupBytes(ReadText(folder + limitFile));
        // A level whose file is missing or says "max" sets no limit, so its usage is not read; its
        // ancestors may still set one.
        if (limit == kUnset) {
            continue;
        }
        if (limit < limits.group.bytes) {
            limits.group = {limit, std::string("the control group's ") + limitFile};
        }
        const uint64_t used = ParseGroupBytes(ReadText(folder + usageFile));
        // The room left is tracked apart from the lowest limit, as they can come from different
        // levels: a parent of 8 GiB with 7 in use leaves 1, a child of 4 GiB with 1 in use leaves
        // 3. Usage that cannot be read counts as 0.
        limits.groupLeft = std::min(limits.groupLeft, Left(limit, used == kUnset ? 0 : used));
    }
}

void ReadGroups(MemoryLimits &limits) {
    std::string unified;
    std::string memory;
    ParseGroupPaths(ReadText("/proc/self/cgroup"), unified, memory);
    if (!unified.empty()) {
        // cgroup v2 alone, or beside v1 ("hybrid"), where its files lie in
        // a folder of their own.
        for (const char *root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            // Both roots are tried without asking which is mounted: files that do not exist read
            // as empty text and change nothing.
            ReadGroupLevels(limits, root, unified, "memory.max", "memory.current");
        }
    }
    if (!memory.empty()) {
        ReadGroupLevels(limits, "/sys/fs/cgroup/memory", memory, "memory.limit_in_bytes",
                        "memory.usage_in_bytes");
    }
}

// A resource limit's soft value; kUnset when there is none.
uint64_t SoftLimit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnset;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

// sysconf answers -1 for what it cannot tell; cast to unsigned that would be a huge count, so it
// becomes unset here.
uint64_t Pages(long count, long pageSize) {
    return count > 0 && pageSize > 0
               ? static_cast<uint64_t>(count) * static_cast<uint64_t>(pageSize)
               : kUnset;
}

// Unknown use counts as none, so Left then yields the whole limit. Passing kUnset on as use would
// leave 0 of it.
uint64_t ZeroIfUnset(uint64_t bytes) {
    return bytes == kUnset ? 0 : bytes;
}

#endif

} // namespace

// Matches the field at the start of a line only, with its colon, so a longer name that begins the
// same does not match. "MemAvailable: 2048 kB" gives 2,097,152 bytes; the unit in the text is not
// read.
uint64_t ParseKilobytes(const std::string &text, const std::string &field) {
    const std::string key = field + ":";
    for (size_t line = 0; line < text.size();) {
        // A last line without a newline ends at the text's end, so the step past `end` stops the
        // loop.
        const size_t end = std::min(text.find('\n', line), text.size());
        if (text.compare(line, key.size(), key) == 0) {
            uint64_t kilobytes = 0;
            if (ParseNumber(text, SkipBlanks(text, line + key.size()), kilobytes)) {
                return kilobytes > kUnset / 1024 ? kUnset : kilobytes * 1024;
            }
        }
        line = end + 1;
    }
    return kUnset;
}

uint64_t ParseGroupBytes(const std::string &text) {
    const size_t at = text.find_first_not_of(" \t\n");
    uint64_t bytes = 0;
    if (at == std::string::npos || !ParseNumber(text, at, bytes)) {
        return kUnset; // "max", or nothing
    }
    return bytes >= kNoGroupLimit ? kUnset : bytes;
}

// Only the first two colons split a line, so a path may hold colons itself. "0::/a" sets `unified`
// to "/a", and "9:cpu,memory:/b" sets `memory` to "/b"; a path not found is left empty.
void ParseGroupPaths(const std::string &procCgroup, std::string &unified, std::string &memory) {
    unified.clear();
    memory.clear();
    std::istringstream lines(procCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // hierarchy-ID:controller-list:path
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty() && line.compare(0, first, "0") == 0) {
            unified = path;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            if (name == "memory") {
                memory = path;
            }
        }
    }
}

std::vector<std::string> GroupAncestors(const std::string &path) {
    std::vector<std::string> levels;
    // The loop below ends only at "/", which cutting at slashes reaches just when the path starts
    // with one.
    if (path.empty() || path[0] != '/') {
        return levels;
    }
    std::string level = path;
    while (level.size() > 1 && level.back() == '/') {
        level.pop_back();
    }
    for (;;) {
        levels.push_back(level);
        if (level == "/") {
            return levels;
        }
        const size_t cut = level.rfind('/');
        // "/a/b" is cut to "/a", and then a cut at 0 keeps the slash itself, giving "/" as the
        // last level.
        level.resize(cut == 0 ? 1 : cut);
    }
}

MemoryLimit MemoryLimits::Ceiling() const {
    return Tightest({physical, addressSpace, data, group});
}

// Use is taken off before the limits are compared, so a higher limit can win here though Ceiling
// picks a lower one. Each entry keeps its name and unit for the budget.
MemoryLimit MemoryLimits::Available() const {
    return Tightest({available,
                     addressFree,
                     {Left(addressSpace.bytes, addressUsed), addressSpace.name, addressSpace.unit},
                     {Left(data.bytes, dataUsed), data.name, data.unit},
                     {groupLeft, group.name, group.unit}});
}

uint64_t ReservableBytes(const std::vector<AddressRegion> &regions, uint64_t granularity) {
    uint64_t bytes = 0;
    for (const AddressRegion &region : regions) {
        // The start is rounded up and the end down to whole granules. With 64 KiB granules, a
        // region of 128 KiB starting at 68 KiB runs from 128 to 192 KiB and counts 64 KiB.
        const uint64_t first = (region.base + granularity - 1) / granularity * granularity;
        const uint64_t end = (region.base + region.size) / granularity * granularity;
        const bool usable = region.state == AddressRegion::Free ||
                            (region.state == AddressRegion::Reserved && region.pool);
        // A region smaller than a granule can round to an end at or before its start; subtracting
        // would then wrap.
        if (usable && end > first) {
            bytes += end - first;
        }
    }
    return bytes;
}

#if defined(_WIN32)
namespace {

// Whether a block can be reserved in a reserved region: a granule at its
// first boundary is asked for, and given back at once.  Windows refuses
// every reservation inside another (ERROR_INVALID_ADDRESS); Wine grants one
// inside its own pools.  The granule is held for one call's time.
bool IsPool(const MEMORY_BASIC_INFORMATION &info, uint64_t granule) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.BaseAddress);
    const uintptr_t first = (base + granule - 1) / granule * granule;
    // Only the region that begins a reservation is probed, and only if a whole granule fits inside
    // it after rounding.
    if (info.State != MEM_RESERVE || info.AllocationBase != info.BaseAddress ||
        first + granule > base + info.RegionSize) {
        return false;
    }
    void *probe = VirtualAlloc(reinterpret_cast<void *>(first), static_cast<SIZE_T>(granule),
                               MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) {
        return false;
    }
    // MEM_RELEASE takes a size of 0 and frees the whole reservation made by the probe.
    VirtualFree(probe, 0, MEM_RELEASE);
    return true;
}

// The process's address space, region by region, from its lowest address
// to its highest.
std::vector<AddressRegion> AddressMap(const SYSTEM_INFO &system) {
    std::vector<AddressRegion> regions;
    const auto *at = static_cast<const char *>(system.lpMinimumApplicationAddress);
    const auto *end = static_cast<const char *>(system.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION info;
    // A failed query ends the walk with the regions found so far, and a size of 0 must end it too,
    // or `at` would never advance.
    while (at < end && VirtualQuery(at, &info, sizeof info) == sizeof info && info.RegionSize > 0) {
        AddressRegion region;
        region.base = reinterpret_cast<uintptr_t>(info.BaseAddress);
        region.size = info.RegionSize;
        region.state = info.State == MEM_FREE      ? AddressRegion::Free
                       : info.State == MEM_RESERVE ? AddressRegion::Reserved
                                                   : AddressRegion::Committed;
        region.pool = IsPool(info, system.dwAllocationGranularity);
        regions.push_back(region);
        at = static_cast<const char *>(info.BaseAddress) + info.RegionSize;
    }
    return regions;
}

void ReadWindowsLimits(MemoryLimits &limits) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uint64_t page = system.dwPageSize;
    const uint64_t granule = system.dwAllocationGranularity;
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx fails unless the structure's length is set beforehand.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) != 0) {
        limits.physical = {status.ullTotalPhys, "the machine's memory", page};
        limits.available = {status.ullAvailPhys, "the machine's available memory", page};
        // About 2 GB for a 32-bit process, whatever the machine has.
        limits.addressSpace = {status.ullTotalVirtual, "the process's address space", granule};
    }
    limits.addressFree = {ReservableBytes(AddressMap(system), granule),
                          "the process's free address space", granule};
}

} // namespace
#endif

MemoryLimits ReadMemoryLimits() {
    MemoryLimits limits;
#if defined(_WIN32)
    ReadWindowsLimits(limits);
#else
    // Every block is mapped in whole pages, and counted so by each limit.
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const uint64_t page = pageSize > 0 ? static_cast<uint64_t>(pageSize) : 1;
    limits.physical = {Pages(sysconf(_SC_PHYS_PAGES), pageSize), "the machine's memory", page};
    limits.available = {ParseKilobytes(ReadText("/proc/meminfo"), "MemAvailable"),
                        "the machine's available memory (MemAvailable)", page};
#if defined(_SC_AVPHYS_PAGES)
    if (!limits.available.set()) { // no /proc: the free pages, which is less
        limits.available = {Pages(sysconf(_SC_AVPHYS_PAGES), pageSize), "the machine's free memory",
                            page};
    }
#endif
    // Only a process with pointers under 64 bits gets a limit from its pointer size; RLIMIT_AS
    // replaces it below when it is lower.
    if (sizeof(void *) < sizeof(uint64_t)) {
        limits.addressSpace = {static_cast<uint64_t>(SIZE_MAX), "the process's address space",
                               page};
    }
    const uint64_t addressLimit = SoftLimit(RLIMIT_AS);
    if (addressLimit < limits.addressSpace.bytes) {
        limits.addressSpace = {addressLimit, "RLIMIT_AS", page};
    }
    limits.data = {SoftLimit(RLIMIT_DATA), "RLIMIT_DATA", page};
    const std::string status = ReadText("/proc/self/status");
    limits.addressUsed = ZeroIfUnset(ParseKilobytes(status, "VmSize"));
    limits.dataUsed = ZeroIfUnset(ParseKilobytes(status, "VmData"));
    ReadGroups(limits);
    // Set after ReadGroups, which assigns the whole group limit when it finds one and would
    // overwrite a unit set earlier.
    limits.group.unit = page;
#endif
    return limits;
}

MemoryBudget::MemoryBudget(uint64_t bytes, std::string bound, uint64_t unit)
    : bytes_(bytes), bound_(std::move(bound)), unit_(std::max<uint64_t>(unit, 1)) {}

MemoryBudget MemoryBudget::From(const MemoryLimits &limits) {
    const MemoryLimit available = limits.Available();
    if (!available.set()) {
        return {kUnset, "no limit seen"};
    }
    // Dividing before subtracting keeps the sum within 64 bits, which multiplying by seven might
    // not; 800 MiB available gives a budget of 700 MiB.
    return {available.bytes - available.bytes / 8, "seven eighths of " + available.name,
            available.unit};
}

MemoryBudget MemoryBudget::ForThisProcess() {
    return From(ReadMemoryLimits());
}

// A refused claim throws before anything is counted, so the budget stays as it was. `rows` and
// `stored` serve the message only.
void MemoryBudget::Claim(uint64_t more, uint64_t rows, uint64_t stored) {
    if (!MayStore(more)) {
        throw CacheFull("the result does not fit the memory this process may use: " +
                        Count(stored, "row", "rows") + " stored in " + Mebibytes(claimed_) +
                        "; the next " + Count(rows, "row needs ", "rows need ") + Mebibytes(more) +
                        " more, past the budget of " + Mebibytes(bytes_) + " (" + bound_ + ")");
    }
    claimed_ += more;
}

void MemoryBudget::Keep(uint64_t more, const std::string &what) {
    if (!MayStore(more)) {
        throw CacheFull("not enough memory for " + what + ": " + Mebibytes(more) +
                        " more, past the budget of " + Mebibytes(bytes_) + " (" + bound_ + "), " +
                        Mebibytes(claimed_ - kept_) + " of it the rows' and " + Mebibytes(kept_) +
                        " kept beside them");
    }
    // Kept bytes count in both totals, so claimed_ less kept_ is the share of the rows, as the
    // message above reports it.
    claimed_ += more;
    kept_ += more;
}

void MemoryBudget::Give(uint64_t bytes) noexcept {
    // Capped at what is kept, so giving back cannot eat into the rows' claims or take either total
    // below zero.
    bytes = std::min(bytes, kept_);
    claimed_ -= bytes;
    kept_ -= bytes;
}

HeldBytes &HeldBytes::operator=(HeldBytes &&other) noexcept {
    if (this != &other) {
        // The bytes held so far go back to their own budget before the pointer is replaced.
        // Zeroing the other's count afterwards keeps the same bytes from being given back twice.
        Release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.bytes_ = 0;
    }
    return *this;
}

void HeldBytes::Release() noexcept {
    if (budget_ != nullptr) {
        budget_->Give(bytes_);
    }
    // The budget pointer stays, so the object can hold again, and a second Release gives back 0
    // bytes.
    bytes_ = 0;
}

// `bytes` is the new total, not an addition: going from 100 to 160 keeps 60 more, and from 100 to
// 40 gives 60 back. If Keep throws, bytes_ still has the old total, which matches the budget.
// Without a budget the number is only noted.
void HeldBytes::Hold(uint64_t bytes, const std::string &what) {
    if (budget_ != nullptr) {
        if (bytes > bytes_) {
            budget_->Keep(bytes - bytes_, what);
        } else {
            budget_->Give(bytes_ - bytes);
        }
    }
    bytes_ = bytes;
}

} // namespace hostside
