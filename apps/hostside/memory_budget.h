// memory_budget.h - how much memory this process may use, from every limit
// it can see, and a budget that a host asks before it stores each batch.
//
// A process that stores more than it may use is not told so by an
// allocation that fails: on Linux the kernel's out-of-memory killer ends it,
// or its control group's, with no message.  So a host sets a budget from the
// limits and refuses a batch that would pass it, with a message that names
// the rows stored, before it allocates anything for the batch.
//
// The limits seen:
//   - the machine's memory: physical (sysconf), and available now
//     (/proc/meminfo MemAvailable: what can be had without swapping);
//   - resource limits: RLIMIT_AS (address space), RLIMIT_DATA (data), with
//     what the process maps already (/proc/self/status VmSize, VmData);
//   - Linux control groups: the tightest memory.max from the process's own
//     group up to the root (v2), or memory.limit_in_bytes (v1), and the
//     group's current use (memory.current, memory.usage_in_bytes) at each
//     level; the group's path comes from /proc/self/cgroup;
//   - Windows: GlobalMemoryStatusEx, physical and virtual, total and
//     available; a 32-bit process's address space (about 2 GB) is its
//     virtual total.
// The parsers are pure functions over the files' text, so any text can be
// checked without the file.
#ifndef HOSTSIDE_MEMORY_BUDGET_H
#define HOSTSIDE_MEMORY_BUDGET_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostside {

// One limit: its bytes, and its name for messages ("RLIMIT_AS").
struct MemoryLimit {
    uint64_t bytes = UINT64_MAX;
    std::string name;

    bool set() const {
        return bytes != UINT64_MAX;
    }
};

// Every limit read; one not found or not set stays at UINT64_MAX.
struct MemoryLimits {
    MemoryLimit physical;            // the machine's memory
    MemoryLimit available;           // of it, what can be had now
    MemoryLimit addressSpace;        // the process's address space, or RLIMIT_AS
    MemoryLimit addressFree;         // of it, what is free now (Windows)
    MemoryLimit data;                // RLIMIT_DATA
    MemoryLimit group;               // the control group's limit
    uint64_t addressUsed = 0;        // the address space mapped now (Linux)
    uint64_t dataUsed = 0;           // the data mapped now (Linux)
    uint64_t groupLeft = UINT64_MAX; // left under the group limits now, at the tightest level

    // What the process may ever use: the tightest of the totals (physical,
    // address space, RLIMIT_DATA, the group's limit).
    MemoryLimit Ceiling() const;
    // What the process may still get now: the tightest of what is
    // available, free, and left of the limits under the group's use.
    MemoryLimit Available() const;
};

// The limits of this process, read now.
MemoryLimits ReadMemoryLimits();

// A field of kilobytes as /proc/meminfo and /proc/self/status write them
// ("MemAvailable:  123 kB" for `field` "MemAvailable"), in bytes; UINT64_MAX
// when the text has no such field.
uint64_t ParseKilobytes(const std::string &text, const std::string &field);
// A cgroup v2 memory.max or v1 memory.limit_in_bytes (also memory.current,
// memory.usage_in_bytes): the number it holds; UINT64_MAX for "max", for
// v1's "no limit" (a number at or past 2^62, as the kernel writes a page
// count's maximum), or for text that is not a number.
uint64_t ParseGroupBytes(const std::string &text);
// The process's group paths from /proc/self/cgroup: the v2 line
// ("0::/path") into `unified`, the v1 memory controller's line
// ("4:memory:/path", the controller among others "4:cpu,memory:/path") into
// `memory`; each left empty when the text has no such line.
void ParseGroupPaths(const std::string &procCgroup, std::string &unified, std::string &memory);
// A group path and its ancestors, the path itself first: "/a/b" gives "/a/b",
// "/a", "/".  A group's limit holds for every group below it, so the
// tightest of these is the process's.
std::vector<std::string> GroupAncestors(const std::string &path);

// A budget of bytes to store.  The host claims each batch's bytes before it
// stores the batch; a claim past the budget is refused with CacheFull
// (errors.h), which the host reports and exits 2 on, nothing stored for it.
class MemoryBudget {
public:
    // A budget of `bytes`, bounded by the limit named `bound`.
    MemoryBudget(uint64_t bytes, std::string bound);
    // This process's budget: what it may still get, less an eighth kept for
    // what is not claimed (the database's buffers, readers' indexes, the
    // allocator's slack, the program itself).
    static MemoryBudget ForThisProcess();
    static MemoryBudget From(const MemoryLimits &limits);

    // Whether `more` bytes fit besides what is claimed.
    bool MayStore(uint64_t more) const {
        return more <= left();
    }
    // Claims `more` bytes for the next `rows` rows, `stored` rows being held
    // already; throws CacheFull, claiming nothing, when they do not fit.
    void Claim(uint64_t more, uint64_t rows, uint64_t stored);
    // Claims `more` bytes that a reader keeps beside the rows (a copy of a
    // value, a sort's order) for `what`; throws CacheFull, claiming
    // nothing, when they do not fit.  Give hands them back.
    void Keep(uint64_t more, const std::string &what);
    void Give(uint64_t bytes) noexcept;
    // Gives back every claim of rows (their cache was Reset); what readers
    // keep stays claimed.
    void DropRows() {
        claimed_ = kept_;
    }

    uint64_t bytes() const {
        return bytes_;
    }
    uint64_t claimed() const {
        return claimed_;
    }
    uint64_t left() const {
        return bytes_ - claimed_;
    }
    const std::string &bound() const {
        return bound_;
    }
    // Of what is claimed, what readers keep beside the rows (Keep).
    uint64_t kept() const {
        return kept_;
    }

private:
    uint64_t bytes_;
    uint64_t claimed_ = 0;
    uint64_t kept_ = 0; // invariant: kept_ <= claimed_
    std::string bound_;
};

// The bytes one holder keeps under a budget (MemoryBudget::Keep), claimed
// as they grow and given back as they shrink or when the holder goes.  With
// no budget it only counts.  The budget must outlive it.
class HeldBytes {
public:
    explicit HeldBytes(MemoryBudget *budget = nullptr) : budget_(budget) {}
    ~HeldBytes() {
        Release();
    }
    HeldBytes(HeldBytes &&other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
        other.bytes_ = 0;
    }
    HeldBytes &operator=(HeldBytes &&other) noexcept;
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;

    // Holds `bytes` in all: claims the growth for `what` (throws CacheFull,
    // holding what it held, when it does not fit) or gives back the rest.
    void Hold(uint64_t bytes, const std::string &what);
    void Grow(uint64_t more, const std::string &what) {
        Hold(bytes_ + more, what);
    }
    uint64_t bytes() const {
        return bytes_;
    }

private:
    void Release() noexcept;

    MemoryBudget *budget_;
    uint64_t bytes_ = 0;
};

} // namespace hostside

#endif // HOSTSIDE_MEMORY_BUDGET_H
