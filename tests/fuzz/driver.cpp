// driver.cpp - runs decoded calls on the module and on the model side by side.
//
// Input layout: a sequence of operations, each an opcode byte followed by its
// argument bytes; reads past the end give 0, so every input is valid.
// Row sizes, hints, lengths and row numbers are mostly picked from tables of
// awkward values (chunk boundaries, one off, 0, 4,294,967,295) and sometimes
// taken raw.  Memory is bounded: a call that would hold more than
// kBlockBudget bytes of blocks, or need a larger source than kSourceBudget,
// is skipped.
#include "driver.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "model.h"
#include "rowcache.h"
#include "rowreader.h"
#include "standin_control.h"

namespace rowcache_fuzz {
namespace {

namespace model = rowcache_model;

constexpr int kCaches = 4;
constexpr uint64_t kBlockBudget = 8U << 20;
constexpr uint64_t kSourceBudget = 2U << 20;
constexpr uint32_t kTraceCapacity = 4096;

const uint32_t kRowSizes[] = {1,      2,      3,      7,      16,     64,         100,
                              101,    255,    1000,   4096,   4097,   65535,      65536,
                              65537,  100000, 200000, 300000, 600000, 0,          UINT32_MAX,
                              UINT32_MAX - 100,     4000000000U};
const uint32_t kHints[] = {0,      1,      64,      100,     4096,    65435,      65436,
                           65535,  65536,  65537,   100000,  131072,  524287,     524288,
                           524289, 600000, 1124287, 1124288, 4194304, 294967296U, UINT32_MAX};
const uint32_t kErrors[] = {0, 5, 8, 12, 28, 1455, UINT32_MAX};

uint64_t SplitMix(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void Fill(unsigned char *to, size_t size, uint64_t seed) {
    uint64_t state = seed;
    for (size_t at = 0; at < size; at += 8) {
        const uint64_t word = SplitMix(state);
        std::memcpy(to + at, &word, std::min<size_t>(8, size - at));
    }
}

bool IsZero(const unsigned char *bytes, size_t size) {
    static const unsigned char zeros[4096] = {};
    for (size_t at = 0; at < size; at += sizeof zeros) {
        if (std::memcmp(bytes + at, zeros, std::min(sizeof zeros, size - at)) != 0) {
            return false;
        }
    }
    return true;
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : at_(data), end_(data + size) {}
    bool Done() const {
        return at_ == end_;
    }
    uint8_t U8() {
        return at_ == end_ ? 0 : *at_++;
    }
    uint32_t U16() {
        const uint32_t low = U8();
        return low | uint32_t{U8()} << 8;
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | U16() << 16;
    }
    template <size_t N> uint32_t Pick(const uint32_t (&table)[N]) {
        const uint8_t b = U8();
        if (b < 192) {
            return table[b % N];
        }
        return b < 224 ? U16() : U32();
    }

private:
    const uint8_t *at_;
    const uint8_t *end_;
};

ErrorRecord Marked() {
    ErrorRecord record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

bool IsMarked(const ErrorRecord &record) {
    const ErrorRecord marker = Marked();
    return std::memcmp(&record, &marker, sizeof record) == 0;
}

// The bytes a call may read from, and what the model should see there.
struct Source {
    std::vector<unsigned char> buffer; // a fresh buffer, exactly as long as it may be read
    const void *address = nullptr;
    std::string bytes; // the source's bytes as they were before the call
};

struct Slot {
    RowCache *cache = nullptr;
    std::optional<model::Cache> model;
};

// A host-side reader kept for one cache across calls, with its cursor, so
// that an index or a cursor gone stale after any call is caught.
struct ReaderCheck {
    const RowCache *cache = nullptr; // the cache the reader was made on
    RowReader reader{};
    std::vector<void *> blocks; // the index's array, grown only when a read needs it
    RowCursor cursor{};
};

class Driver {
public:
    explicit Driver(const DriverOptions &options) : options_(options), events_(kTraceCapacity) {}

    std::string Run(const uint8_t *data, size_t size) {
        hostsvc_refuse_none();
        hostsvc_counts(&before_);
        Reader in(data, size);
        for (op_ = 0; op_ < options_.maxOperations && !in.Done(); ++op_) {
            if (!Step(in) || !CheckReaders()) {
                return failure_;
            }
        }
        if (options_.operationsRun != nullptr) {
            *options_.operationsRun += op_;
        }
        Finish();
        return failure_;
    }

private:
    bool Step(Reader &in) {
        switch (in.U8() % 12) {
        case 0:
        case 1:
            return DoInit(in);
        case 2:
            return DoInsert(in);
        case 3:
            return DoAppend(in);
        case 4:
            return DoGet(in);
        case 5:
            return DoUpdate(in);
        case 6:
            return DoReset(in);
        case 7:
            return DoLastRow(in);
        case 8:
            return DoNoOps();
        case 9:
        case 10:
            return DoRefuse(in);
        default:
            return DoTerminate(in.U8() % kCaches);
        }
    }

    bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        if (failure_.empty()) {
            char text[512];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            failure_ = "operation " + std::to_string(op_) + ", " + what_ + ": " + text;
        }
        return false;
    }

    // A live cache, or -1.
    int Usable(int slot) const {
        return slots_[slot].cache != nullptr ? slot : -1;
    }

    uint64_t BlockBytesHeld() const {
        uint64_t bytes = 0;
        for (const Slot &s : slots_) {
            if (s.cache != nullptr) {
                bytes += uint64_t{s.model->chunks} * s.model->chunkBytes;
            }
        }
        return bytes;
    }

    // True when storing `rows` more rows into this cache stays in budget.
    bool Affordable(const model::Cache &m, uint64_t rows) const {
        return BlockBytesHeld() + uint64_t{m.ChunksNeededFor(rows)} * m.chunkBytes <=
               kBlockBudget;
    }

    void BeginCall() {
        eventCount_ = 0;
        hostsvc_trace(events_.data(), kTraceCapacity, &eventCount_);
    }

    // Reads the trace of the call: tallies the requests and keeps the sets of
    // records and blocks held up to date.
    bool EndCall(const ErrorRecord *record, uint32_t blockBytes, model::Requests &got) {
        hostsvc_trace(nullptr, 0, nullptr);
        if (eventCount_ >= kTraceCapacity) {
            return Fail("trace overflowed");
        }
        void *lastRecord = nullptr; // a block goes into the data of the record before it
        for (uint32_t i = 0; i < eventCount_; ++i) {
            const HostsvcEvent &e = events_[i];
            switch (e.request) {
            case HOSTSVC_RECORD:
                if (e.granted == 0) {
                    got.recordsRefused++;
                } else if (got.recordsGranted++, !records_.insert(e.address).second) {
                    return Fail("record %p handed out twice", e.address);
                }
                lastRecord = e.address;
                break;
            case HOSTSVC_BLOCK:
                if (e.size != blockBytes) {
                    return Fail("asked for a block of %u bytes, chunks have %u", e.size,
                                blockBytes);
                }
                if (lastRecord == nullptr ||
                    e.slot != &static_cast<RowChunk *>(lastRecord)->data) {
                    return Fail("asked for a block into %p, not the data of descriptor %p",
                                static_cast<void *>(e.slot), lastRecord);
                }
                if (e.granted == 0) {
                    got.blocksRefused++;
                } else if (got.blocksGranted++, !blocks_.insert(e.address).second) {
                    return Fail("block %p handed out twice", e.address);
                }
                break;
            case HOSTSVC_BLOCK_RELEASE:
                if (e.size != blockBytes || blocks_.count(e.address) == 0) {
                    return Fail("released %p with %u bytes, not a block held (chunks have %u)",
                                e.address, e.size, blockBytes);
                }
                if (e.granted == 0) {
                    got.releasesRefused++;
                } else {
                    got.releasesGranted++;
                    blocks_.erase(e.address);
                }
                break;
            case HOSTSVC_RECORD_RELEASE:
                if (e.granted == 0 || records_.erase(e.address) == 0) {
                    return Fail("freed %p, not a record held", e.address);
                }
                got.recordReleases++;
                break;
            case HOSTSVC_REPORT:
                if (e.address != record) {
                    return Fail("reported into %p, not the caller's record", e.address);
                }
                got.reports++;
                break;
            }
        }
        return true;
    }

    bool CheckOutcome(const model::Outcome &want, int32_t result, const ErrorRecord &record,
                      const model::Requests &got) {
        if (result != want.result) {
            return Fail("returned %d, the model %d", result, want.result);
        }
        if (want.reported) {
            if (record.messageNumber != 1000 || record.trailing != 0 ||
                record.errorCode != want.errorCode || record.systemError != want.systemError ||
                std::strncmp(record.location, want.location, sizeof record.location) != 0) {
                return Fail("report: message %d, code %d, tag \"%.16s\", system error %u, "
                            "trailing %d; the model code %d, tag \"%s\", system error %u",
                            record.messageNumber, record.errorCode, record.location,
                            record.systemError, record.trailing, want.errorCode, want.location,
                            want.systemError);
            }
        } else if (!IsMarked(record)) {
            return Fail("a success wrote the error record");
        }
        const model::Requests &w = want.requests;
        if (got != w) {
            return Fail("host requests (granted/refused) records %u/%u blocks %u/%u releases "
                        "%u/%u, record releases %u, reports %u; the model %u/%u %u/%u %u/%u, "
                        "%u, %u",
                        got.recordsGranted, got.recordsRefused, got.blocksGranted,
                        got.blocksRefused, got.releasesGranted, got.releasesRefused,
                        got.recordReleases, got.reports, w.recordsGranted, w.recordsRefused,
                        w.blocksGranted, w.blocksRefused, w.releasesGranted, w.releasesRefused,
                        w.recordReleases, w.reports);
        }
        return true;
    }

    // The chain's invariants against the model, and every byte of the blocks
    // of chunks `from` to `to` (none by default): the rows written so far,
    // zeros elsewhere.  Leaves the chain in chain_.
    bool CheckChain(int slot, uint32_t from = 1, uint32_t to = 0) {
        const RowCache *c = slots_[slot].cache;
        const model::Cache &m = *slots_[slot].model;
        if (c->rowSize != m.rowSize || c->chunkBytes != m.chunkBytes ||
            c->rowsPerChunk != m.rowsPerChunk) {
            return Fail("cache %d has rowSize %u, chunkBytes %u, rowsPerChunk %u; the model "
                        "%u, %u, %u",
                        slot, c->rowSize, c->chunkBytes, c->rowsPerChunk, m.rowSize,
                        m.chunkBytes, m.rowsPerChunk);
        }
        if (c->rowCount != m.rowCount) {
            return Fail("cache %d counts %u rows, the model %u", slot, c->rowCount, m.rowCount);
        }
        chain_.clear();
        for (RowChunk *k = c->head; k != nullptr && chain_.size() <= m.chunks; k = k->next) {
            chain_.push_back(k);
        }
        if (chain_.size() != m.chunks) {
            return Fail("cache %d has %s%u chunks, the model %u", slot,
                        chain_.size() > m.chunks ? "more than " : "",
                        static_cast<unsigned>(std::min<size_t>(chain_.size(), m.chunks)),
                        m.chunks);
        }
        for (uint32_t k = 0; k < m.chunks; ++k) {
            const RowChunk *chunk = chain_[k];
            if (blocks_.count(chunk->data) == 0) {
                return Fail("cache %d chunk %u has no block held (%p)", slot, k, chunk->data);
            }
            if (chunk->firstRow != m.FirstRow(k) || chunk->maxRow != m.MaxRow(k)) {
                return Fail("cache %d chunk %u holds rows %u..%u, the model %llu..%llu", slot, k,
                            chunk->firstRow, chunk->maxRow,
                            static_cast<unsigned long long>(m.FirstRow(k)),
                            static_cast<unsigned long long>(m.MaxRow(k)));
            }
        }
        if (c->current != chain_[m.Current()]) {
            return Fail("cache %d: current is not chunk %u", slot, m.Current());
        }
        for (uint32_t k = from; k <= std::min(to, m.chunks - 1); ++k) {
            const auto *data = static_cast<const unsigned char *>(chain_[k]->data);
            const size_t used = static_cast<size_t>(m.WrittenIn(k)) * m.rowSize;
            const char *want = m.slots.data() + (m.FirstRow(k) - 1) * m.rowSize;
            if (std::memcmp(data, want, used) != 0) {
                size_t at = 0;
                while (data[at] == static_cast<unsigned char>(want[at])) {
                    ++at;
                }
                return Fail("cache %d row %llu differs from the model (byte %u)", slot,
                            static_cast<unsigned long long>(m.FirstRow(k) + at / m.rowSize),
                            static_cast<unsigned>(at % m.rowSize));
            }
            if (!IsZero(data + used, m.chunkBytes - used)) {
                return Fail("cache %d chunk %u has bytes written past its %u written rows",
                            slot, k, m.WrittenIn(k));
            }
        }
        return true;
    }

    bool CheckAll(int slot) {
        return CheckChain(slot, 0, UINT32_MAX);
    }

    // Checks the rows of the chunks a store may have written, from the one
    // current before it.
    bool CheckStored(int slot, uint32_t currentBefore) {
        return CheckChain(slot, currentBefore, slots_[slot].model->Current());
    }

    // Every record and block held is owned by exactly one cache: its handle
    // or a descriptor of its chain, a chunk's block.
    bool CheckOwnership() {
        std::set<void *> records;
        std::set<void *> blocks;
        for (const Slot &s : slots_) {
            if (s.cache == nullptr) {
                continue;
            }
            records.insert(s.cache);
            uint32_t left = s.model->chunks;
            for (RowChunk *k = s.cache->head; k != nullptr && left > 0; k = k->next, --left) {
                records.insert(k);
                blocks.insert(k->data);
            }
        }
        if (records != records_ || blocks != blocks_) {
            return Fail("the caches own %u records and %u blocks, %u and %u are held",
                        static_cast<unsigned>(records.size()),
                        static_cast<unsigned>(blocks.size()),
                        static_cast<unsigned>(records_.size()),
                        static_cast<unsigned>(blocks_.size()));
        }
        return true;
    }

    // A source for a call reading `length` bytes, of which `readable` exist:
    // a fresh buffer, or (when the call may read them all) bytes of rows
    // written into one chunk of a cache, at any byte offset, so that a row
    // copy may read from the very slot it writes or from one overlapping it.
    // With `storedOnly` (a block append that spans chunks, copied chunk by
    // chunk), bytes of cache `self` must be whole stored rows, which the
    // append cannot overwrite before it has read them.
    bool MakeSource(Reader &in, int self, uint64_t length, uint64_t readable, bool storedOnly,
                    Source &out) {
        const uint8_t choice = in.U8();
        const int from = Usable((choice >> 2) & 3);
        if ((choice & 3) == 3 && from >= 0 && length == readable && length != 0) {
            const model::Cache &m = *slots_[from].model;
            const uint32_t k = in.U16() % m.chunks;
            const uint32_t written = m.WrittenIn(k);
            const size_t bytes = size_t{written} * m.rowSize;
            const bool aligned = storedOnly && from == self;
            const size_t offset = written == 0 ? 0
                                  : aligned    ? (in.U16() % written) * size_t{m.rowSize}
                                               : in.U32() % bytes;
            const size_t start = (m.FirstRow(k) - 1) * m.rowSize + offset;
            const bool fits = offset + length <= bytes &&
                              (!storedOnly || from != self ||
                               start + length <= size_t{m.rowCount} * m.rowSize);
            if (fits) {
                if (!CheckChain(from)) {
                    return false;
                }
                const auto *at = static_cast<const unsigned char *>(chain_[k]->data) + offset;
                out.bytes = m.slots.substr(start, length);
                if (std::memcmp(at, out.bytes.data(), length) != 0) {
                    return Fail("cache %d chunk %u differs from the model", from, k);
                }
                out.address = at;
                return true;
            }
        }
        out.buffer.resize(readable);
        Fill(out.buffer.data(), readable, ++stamp_);
        out.address = out.buffer.data();
        out.bytes.assign(reinterpret_cast<const char *>(out.buffer.data()), readable);
        return true;
    }

    static uint32_t RowLength(Reader &in, uint32_t rowSize) {
        switch (in.U8() % 10) {
        case 6:
            return rowSize - 1;
        case 7:
            return rowSize + 1;
        case 8:
            return 0;
        case 9:
            return in.U32();
        default:
            return rowSize;
        }
    }

    static uint32_t RowNumber(Reader &in, const model::Cache &m) {
        const uint64_t r = m.rowsPerChunk;
        const uint64_t count = m.rowCount;
        uint64_t n = 0;
        switch (in.U8() % 9) {
        case 0:
            n = 0;
            break;
        case 1:
            n = 1;
            break;
        case 2:
            n = count;
            break;
        case 3:
            n = count + 1;
            break;
        case 4:
            n = count == 0 ? 0 : count - 1;
            break;
        case 5:
            n = UINT32_MAX;
            break;
        case 6:
            n = (in.U8() % (m.chunks + 1)) * r;
            break;
        case 7:
            n = (in.U8() % (m.chunks + 1)) * r + 1;
            break;
        default:
            n = in.U16() % (count + 2);
            break;
        }
        return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
    }

    void Describe(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(what_, sizeof what_, format, args);
        va_end(args);
    }

    bool DoInit(Reader &in) {
        const int slot = in.U8() % kCaches;
        const uint32_t rowSize = in.Pick(kRowSizes);
        const uint32_t hint = in.Pick(kHints);
        const model::Shape shape = model::ShapeFor(rowSize, hint);
        if (slots_[slot].cache != nullptr ||
            (shape.usable && (BlockBytesHeld() + shape.chunkBytes > kBlockBudget ||
                              rowSize > kSourceBudget))) {
            return true;
        }
        Describe("Init(cache %d, rowSize %u, hint %u)", slot, rowSize, hint);
        ErrorRecord record = Marked();
        int marker = 0;
        void *handle = &marker;
        BeginCall();
        const int32_t result = Init(&handle, &record, rowSize, hint);
        model::Requests got;
        if (!EndCall(&record, shape.chunkBytes, got)) {
            return false;
        }
        std::optional<model::Cache> made;
        const model::Outcome want = model::Init(plans_, rowSize, hint, made);
        if (!CheckOutcome(want, result, record, got)) {
            return false;
        }
        if (!made) {
            return handle == nullptr ? CheckOwnership() : Fail("the handle slot is not NULL");
        }
        if (handle == nullptr || handle == &marker) {
            return Fail("the handle slot holds no cache");
        }
        slots_[slot].cache = static_cast<RowCache *>(handle);
        slots_[slot].model = made;
        return CheckOwnership() && CheckAll(slot);
    }

    bool DoInsert(Reader &in) {
        const int slot = Usable(in.U8() % kCaches);
        if (slot < 0) {
            return true;
        }
        model::Cache &m = *slots_[slot].model;
        const uint32_t length = RowLength(in, m.rowSize);
        if (length == m.rowSize && !Affordable(m, 1)) {
            return true;
        }
        Source source;
        if (!MakeSource(in, slot, length, std::min<uint64_t>(length, m.rowSize + 64), false,
                        source)) {
            return false;
        }
        Describe("InsertRow(cache %d, length %u) after row %u", slot, length, m.rowCount);
        const uint32_t currentBefore = m.Current();
        ErrorRecord record = Marked();
        BeginCall();
        const int32_t result = InsertRow(slots_[slot].cache, &record, source.address, length);
        model::Requests got;
        return EndCall(&record, m.chunkBytes, got) &&
               CheckOutcome(model::InsertRow(m, plans_, source.bytes, length), result, record,
                            got) &&
               CheckOwnership() && CheckStored(slot, currentBefore);
    }

    bool DoAppend(Reader &in) {
        const int slot = Usable(in.U8() % kCaches);
        if (slot < 0) {
            return true;
        }
        model::Cache &m = *slots_[slot].model;
        const uint64_t s = m.rowSize;
        const uint64_t r = m.rowsPerChunk;
        const uint64_t room = m.rowCount == 0 ? r : m.MaxRow(m.Current()) - m.rowCount;
        uint64_t rows = 0;
        uint64_t length = 0;
        switch (in.U8() % 10) {
        case 0:
            rows = 0;
            break;
        case 1:
            rows = 1;
            break;
        case 2:
            rows = room;
            break;
        case 3:
            rows = room + 1;
            break;
        case 4:
            rows = r;
            break;
        case 5:
            rows = 2 * r + in.U8();
            break;
        case 6:
            rows = in.U16();
            break;
        case 7:
            rows = in.U8();
            break;
        case 8: // not a whole number of rows
            length = in.U8() * s + (s > 1 ? 1 + in.U16() % (s - 1) : in.U32());
            break;
        default:
            length = in.U32();
            break;
        }
        if (length == 0) {
            // Keep the block within the source budget and the chunks it
            // needs within the block budget.
            const uint64_t spare = (kBlockBudget - BlockBytesHeld()) / m.chunkBytes;
            rows = std::min({rows, kSourceBudget / s, (m.chunks + spare) * r - m.rowCount});
            length = rows * s;
        }
        length = std::min<uint64_t>(length, UINT32_MAX);
        const bool whole = length % s == 0;
        if (whole && (length > kSourceBudget || !Affordable(m, length / s))) {
            return true;
        }
        Source source;
        const uint64_t readable =
            whole ? length : std::min({length, length / s * s + 64, kSourceBudget});
        // Rows go into the current chunk, or into the next one when it is
        // full: one copy.
        const uint64_t firstRoom = room == 0 ? r : room;
        const bool spans = length / s > firstRoom;
        if (!MakeSource(in, slot, length, readable, spans, source)) {
            return false;
        }
        const auto len = static_cast<uint32_t>(length);
        Describe("AppendRow(cache %d, length %u) after row %u", slot, len, m.rowCount);
        const uint32_t currentBefore = m.Current();
        ErrorRecord record = Marked();
        BeginCall();
        const int32_t result = AppendRow(slots_[slot].cache, &record, source.address, len);
        model::Requests got;
        return EndCall(&record, m.chunkBytes, got) &&
               CheckOutcome(model::AppendRow(m, plans_, source.bytes, len), result, record,
                            got) &&
               CheckOwnership() && CheckStored(slot, currentBefore);
    }

    bool DoGet(Reader &in) {
        const int slot = Usable(in.U8() % kCaches);
        if (slot < 0) {
            return true;
        }
        const model::Cache &m = *slots_[slot].model;
        const uint32_t n = RowNumber(in, m);
        Describe("GetRow(cache %d, row %u) of %u", slot, n, m.rowCount);
        ErrorRecord record = Marked();
        int marker = 0;
        void *address = &marker;
        BeginCall();
        const int32_t result = GetRow(slots_[slot].cache, &record, &address, n);
        model::Requests got;
        const model::Outcome want = model::GetRow(m, n);
        if (!EndCall(&record, m.chunkBytes, got) || !CheckOutcome(want, result, record, got) ||
            !CheckChain(slot)) {
            return false;
        }
        if (want.result == 0) {
            return address == &marker ? true : Fail("a refused GetRow wrote the slot");
        }
        const unsigned char *slotAt =
            static_cast<unsigned char *>(chain_[m.ChunkOf(n)]->data) + m.OffsetOf(n);
        if (address != slotAt) {
            return Fail("row at %p, its slot is at %p", address, static_cast<const void *>(slotAt));
        }
        return std::memcmp(address, m.Row(n).data(), m.rowSize) == 0
                   ? true
                   : Fail("row %u differs from the model", n);
    }

    bool DoUpdate(Reader &in) {
        const int slot = Usable(in.U8() % kCaches);
        if (slot < 0) {
            return true;
        }
        model::Cache &m = *slots_[slot].model;
        const uint32_t n = RowNumber(in, m);
        const uint32_t length = RowLength(in, m.rowSize);
        Source source;
        if (!MakeSource(in, slot, length, std::min<uint64_t>(length, m.rowSize + 64), false,
                        source)) {
            return false;
        }
        Describe("UpdateRow(cache %d, row %u, length %u) of %u", slot, n, length, m.rowCount);
        ErrorRecord record = Marked();
        BeginCall();
        const int32_t result = UpdateRow(slots_[slot].cache, &record, n, source.address, length);
        model::Requests got;
        const uint32_t chunk = model::IsStored(m, n) ? m.ChunkOf(n) : 0;
        return EndCall(&record, m.chunkBytes, got) &&
               CheckOutcome(model::UpdateRow(m, n, source.bytes, length), result, record, got) &&
               CheckChain(slot, chunk, chunk);
    }

    // A call that must ask nothing of the host library and report nothing.
    bool Quiet(int32_t result, int32_t want) {
        model::Requests got;
        ErrorRecord record = Marked();
        if (!EndCall(&record, 0, got)) {
            return false;
        }
        model::Outcome quiet;
        quiet.result = want;
        return CheckOutcome(quiet, result, record, got);
    }

    bool DoReset(Reader &in) {
        const uint8_t choice = in.U8();
        if (choice % 8 == 7) {
            Describe("Reset(NULL)");
            BeginCall();
            return Quiet(Reset(nullptr), 1);
        }
        const int slot = Usable(choice % kCaches);
        if (slot < 0) {
            return true;
        }
        Describe("Reset(cache %d) of %u rows", slot, slots_[slot].model->rowCount);
        BeginCall();
        const int32_t result = Reset(slots_[slot].cache);
        model::Reset(*slots_[slot].model);
        return Quiet(result, 1) && CheckChain(slot);
    }

    bool DoLastRow(Reader &in) {
        const int slot = Usable(in.U8() % kCaches);
        if (slot < 0) {
            return true;
        }
        Describe("LastRow(cache %d)", slot);
        BeginCall();
        const uint32_t last = LastRow(slots_[slot].cache);
        if (!Quiet(1, 1)) {
            return false;
        }
        return last == slots_[slot].model->rowCount
                   ? true
                   : Fail("%u rows, the model %u", last, slots_[slot].model->rowCount);
    }

    bool DoNoOps() {
        Describe("Hint, DeleteRow");
        BeginCall();
        if (!Quiet(Hint(), 1)) {
            return false;
        }
        BeginCall();
        return Quiet(DeleteRow(), 0);
    }

    bool DoRefuse(Reader &in) {
        const auto kind = static_cast<model::Kind>(in.U8() % 3);
        const uint32_t nth = in.U8() % 5; // 0 cancels the plan
        const uint32_t error = in.Pick(kErrors);
        hostsvc_refuse(static_cast<HostsvcRequest>(kind), nth, error);
        plans_.Plan(kind, nth, error);
        return true;
    }

    bool DoTerminate(int slot) {
        Slot &s = slots_[slot];
        if (s.cache == nullptr) {
            return true;
        }
        model::Cache &m = *s.model;
        Describe("Terminate(cache %d) of %u chunks", slot, m.chunks);
        if (!CheckAll(slot)) {
            return false;
        }
        const std::vector<RowChunk *> before = chain_;
        ErrorRecord record = Marked();
        BeginCall();
        const int32_t result = Terminate(s.cache, &record);
        model::Outcome want;
        const bool gone = model::Terminate(m, plans_, want);
        model::Requests got;
        if (!EndCall(&record, m.chunkBytes, got) || !CheckOutcome(want, result, record, got)) {
            return false;
        }
        if (gone) {
            s = Slot{};
            return CheckOwnership();
        }
        // A refused release leaves an empty cache over the chunks from the
        // refused one on, in their order, numbered again from row 1.  Its
        // reader's index ends with the call: the next check builds a new one.
        readers_[slot] = ReaderCheck{};
        if (!CheckAll(slot)) {
            return false;
        }
        const size_t given = before.size() - m.chunks;
        if (!std::equal(chain_.begin(), chain_.end(), before.begin() + given)) {
            return Fail("after a refused release the chain is not chunks %u.. of before",
                        static_cast<unsigned>(given));
        }
        return CheckOwnership();
    }

    // Row n through the slot's reader; when its chunk lies past a full
    // array, the array grows as RowReaderSync asks and the read is retried.
    static const unsigned char *ReaderRow(ReaderCheck &r, uint32_t n, uint32_t chunk) {
        const unsigned char *at = RowReaderRow(&r.reader, n);
        if (at == nullptr && chunk >= r.reader.capacity) {
            uint32_t need = 0;
            while ((need = RowReaderSync(&r.reader)) > r.reader.capacity) {
                r.blocks.resize(need);
                RowReaderSetStorage(&r.reader, r.blocks.data(), need);
            }
            at = RowReaderRow(&r.reader, n);
        }
        return at;
    }

    bool ReaderAgrees(int slot, ReaderCheck &r, uint32_t n, const unsigned char *at) {
        void *want = nullptr;
        ErrorRecord record = Marked();
        const bool stored = GetRow(slots_[slot].cache, &record, &want, n) == 1;
        if (at != (stored ? want : nullptr)) {
            return Fail("cache %d's reader (%u of %u chunks indexed) gives row %u at %p, "
                        "GetRow at %p",
                        slot, r.reader.count, slots_[slot].model->chunks, n,
                        static_cast<const void *>(at), stored ? want : nullptr);
        }
        return true;
    }

    // Each live cache's reader, made at its Init and kept until its
    // Terminate, against GetRow: both ends of every chunk with the runs from
    // them, the rows around the stored ones, and one cursor step (eight one
    // way, then eight back).
    bool CheckReaders() {
        const std::string what = what_;
        Describe("%s; then the readers", what.c_str());
        for (int slot = 0; slot < kCaches; ++slot) {
            ReaderCheck &r = readers_[slot];
            const Slot &s = slots_[slot];
            if (s.cache == nullptr) {
                r = ReaderCheck{};
                continue;
            }
            if (r.cache != s.cache) {
                r = ReaderCheck{};
                r.cache = s.cache;
                r.blocks.resize(1);
                RowReaderInit(&r.reader, s.cache, r.blocks.data(), 1);
                RowCursorSeek(&r.cursor, &r.reader, s.cache->rowsPerChunk);
            }
            const model::Cache &m = *s.model;
            for (uint32_t k = 0; k < m.chunks && m.FirstRow(k) <= m.rowCount; ++k) {
                const auto first = static_cast<uint32_t>(m.FirstRow(k));
                const auto last = static_cast<uint32_t>(std::min<uint64_t>(m.MaxRow(k), m.rowCount));
                uint32_t run = 0;
                uint32_t back = 0;
                if (!ReaderAgrees(slot, r, first, ReaderRow(r, first, k)) ||
                    !ReaderAgrees(slot, r, last, ReaderRow(r, last, k)) ||
                    !ReaderAgrees(slot, r, first, RowReaderRun(&r.reader, first, &run)) ||
                    !ReaderAgrees(slot, r, last, RowReaderRunBack(&r.reader, last, &back))) {
                    return false;
                }
                if (run != last - first + 1 || back != run) {
                    return Fail("cache %d's reader: runs of %u and %u rows in chunk %u, which "
                                "holds rows %u..%u",
                                slot, run, back, k, first, last);
                }
            }
            for (const uint64_t n : {uint64_t{0}, uint64_t{m.rowCount} + 1, uint64_t{UINT32_MAX}}) {
                const auto row = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
                if (!ReaderAgrees(slot, r, row, RowReaderRow(&r.reader, row))) {
                    return false;
                }
            }
            const unsigned char *at =
                (op_ >> 3) & 1 ? RowCursorPrev(&r.cursor) : RowCursorNext(&r.cursor);
            if (!ReaderAgrees(slot, r, r.cursor.row, at)) {
                return false;
            }
        }
        Describe("%s", what.c_str());
        return true;
    }

    void Finish() {
        op_ = options_.maxOperations;
        hostsvc_refuse_none();
        plans_ = model::Plans{};
        for (int slot = 0; slot < kCaches; ++slot) {
            if (Usable(slot) >= 0 && !CheckAll(slot)) {
                return;
            }
        }
        for (int slot = 0; slot < kCaches; ++slot) {
            if (!DoTerminate(slot)) {
                return;
            }
        }
        Describe("after the last Terminate");
        if (!records_.empty() || !blocks_.empty()) {
            Fail("%u records and %u blocks still held", static_cast<unsigned>(records_.size()),
                 static_cast<unsigned>(blocks_.size()));
            return;
        }
        if (options_.checkHostTotals) {
            HostsvcCounts after{};
            hostsvc_counts(&after);
            if (after.records != before_.records || after.blocks != before_.blocks ||
                after.misuses != before_.misuses) {
                Fail("the host library counts %llu records, %llu blocks and %llu misuses, "
                     "%llu, %llu and %llu before",
                     static_cast<unsigned long long>(after.records),
                     static_cast<unsigned long long>(after.blocks),
                     static_cast<unsigned long long>(after.misuses),
                     static_cast<unsigned long long>(before_.records),
                     static_cast<unsigned long long>(before_.blocks),
                     static_cast<unsigned long long>(before_.misuses));
            }
        }
    }

    DriverOptions options_;
    Slot slots_[kCaches];
    ReaderCheck readers_[kCaches];
    model::Plans plans_;
    std::set<void *> records_; // held, as the trace tells
    std::set<void *> blocks_;
    std::vector<HostsvcEvent> events_;
    uint32_t eventCount_ = 0;
    std::vector<RowChunk *> chain_;
    HostsvcCounts before_{};
    uint64_t stamp_ = 0;
    uint32_t op_ = 0;
    char what_[160] = "";
    std::string failure_;
};

} // namespace

std::string RunOperations(const uint8_t *data, size_t size, const DriverOptions &options) {
    Driver driver(options);
    return driver.Run(data, size);
}

std::vector<uint8_t> RandomInput(uint64_t seed, size_t length) {
    std::vector<uint8_t> bytes(length);
    Fill(bytes.data(), length, seed);
    return bytes;
}

} // namespace rowcache_fuzz
