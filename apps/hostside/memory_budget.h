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
//   - Windows: GlobalMemoryStatusEx, physical total and available, and the
//     virtual total (about 2 GB for a 32-bit process); the address space
//     left, from VirtualQuery's map of it (ReservableBytes), as
//     ullAvailVirtual counts fragments no block fits in, and under Wine
//     does not fall as blocks are taken.
// The parsers are pure functions over the files' text, and the address
// space left over a map of regions, so any input can be checked without
// the system.
//
// What a block costs.  The module asks one block per chunk, and a limit
// counts a block in whole units of its own: a page of memory, or on Windows
// a reservation of address space in whole allocation granules (64 KiB),
// so a chunk of 65,540 bytes takes 128 KiB of a 32-bit process's 2 GB.
// A budget knows the unit of the limit that bounds it (BlockBytes), and a
// load counts each cache's chunks at that cost as its rows reach them
// (ChunkClaims), not only the rows' bytes.
#ifndef HOSTSIDE_MEMORY_BUDGET_H
#define HOSTSIDE_MEMORY_BUDGET_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostside {

// One limit: its bytes, its name for messages ("RLIMIT_AS"), and the unit a
// block takes from it: whole pages of memory, or whole granules of address
// space (1 where nothing rounds).
struct MemoryLimit {
    uint64_t bytes = UINT64_MAX;
    std::string name;
    uint64_t unit = 1;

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

// One region of a process's address space, as VirtualQuery describes it.
struct AddressRegion {
    enum State { Free, Reserved, Committed };
    uint64_t base = 0;
    uint64_t size = 0;
    State state = Free;
    // Reserved, but a block can still be reserved in it: Wine keeps the
    // address space it leaves to Windows programs in reservations of its
    // own and carves each VirtualAlloc's block out of them, so under Wine
    // they are most of what is left.  Windows has no such regions.
    bool pool = false;
};

// The bytes of address space that blocks can still be reserved in: each
// free region, and each pool, from its first granule boundary to its last,
// in whole granules.
uint64_t ReservableBytes(const std::vector<AddressRegion> &regions, uint64_t granularity);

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
    // A budget of `bytes`, bounded by the limit named `bound`, which takes
    // a block in whole units of `unit` bytes.
    MemoryBudget(uint64_t bytes, std::string bound, uint64_t unit = 1);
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
    // What a block of `asked` bytes takes from the bounding limit: `asked`
    // rounded up to its unit.
    uint64_t BlockBytes(uint64_t asked) const {
        return (asked + unit_ - 1) / unit_ * unit_;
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
    uint64_t unit_; // >= 1
};

// The chunks of one cache that a budget holds claims for.  The module asks
// a chunk's whole block when the chunk's first row is stored, so a load
// claims the block then, at what it takes from the budget's limit, and the
// rows inside it claim nothing more.  Unset (the default), it counts no
// chunks: the rows are claimed by their bytes alone.
class ChunkClaims {
public:
    ChunkClaims() = default;
    // Chunks of `rowsPerChunk` (>= 1) rows, each taking `blockBytes`.
    ChunkClaims(uint32_t rowsPerChunk, uint64_t blockBytes)
        : rowsPerChunk_(rowsPerChunk), blockBytes_(blockBytes) {}

    bool set() const {
        return rowsPerChunk_ != 0;
    }
    // The bytes of the blocks that `more` rows after those counted need.
    uint64_t More(uint64_t more) const {
        return (Chunks(rows_ + more) - Chunks(rows_)) * blockBytes_;
    }
    // The claim of More(more) was granted: counts the rows.
    void Add(uint64_t more) {
        rows_ += more;
    }
    // The rows that fit after those counted in the chunks claimed.
    uint64_t Free() const {
        return set() ? Chunks(rows_) * rowsPerChunk_ - rows_ : 0;
    }
    // The cache was Reset: its chunks are claimed again as rows reuse them.
    void Drop() {
        rows_ = 0;
    }

private:
    uint64_t Chunks(uint64_t rows) const {
        return set() ? (rows + rowsPerChunk_ - 1) / rowsPerChunk_ : 0;
    }

    uint32_t rowsPerChunk_ = 0;
    uint64_t blockBytes_ = 0;
    uint64_t rows_ = 0; // claims cover the chunks these rows take, from the head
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
