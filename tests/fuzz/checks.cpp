// checks.cpp - what the fuzz driver compares after every call (see checks.h).
#include "checks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "predicates.h"
#include "vector_index.h"

namespace rowcache_fuzz {
namespace {

// Compares `size` bytes with a static block of zeros, 4096 at a time, the last piece cut to what
// is left: 10000 bytes are compared as 4096, 4096 and 1808. A size of 0 gives true without reading
// `bytes`.
bool IsZero(const unsigned char *bytes, size_t size) {
    static const unsigned char zeros[4096] = {};
    for (size_t at = 0; at < size; at += sizeof zeros) {
        if (std::memcmp(bytes + at, zeros, std::min(sizeof zeros, size - at)) != 0) {
            return false;
        }
    }
    return true;
}

// The bytes of chunk k at `chunk`: the rows the model says were written into it, then
// zeros to the block's end.
bool CheckChunkBytes(Driver &d, int id, uint32_t k, const RowChunk *chunk) {
    const model::Cache &m = *d.caches[id].model;
    const auto *data = static_cast<const unsigned char *>(chunk->data);
    const size_t used = static_cast<size_t>(m.WrittenIn(k)) * m.rowSize;
    // The model keeps the slots of all chunks end to end, and rows count from 1: with 656 rows of
    // 100 bytes per chunk, chunk 1 starts at row 657, so at byte 65600 of `slots`.
    const char *want = m.slots.data() + (m.FirstRow(k) - 1) * m.rowSize;
    if (std::memcmp(data, want, used) != 0) {
        size_t at = 0;
        // Needs no bound, since memcmp has just found a difference within `used` bytes. The cast
        // makes both sides unsigned, as memcmp compares them.
        while (data[at] == static_cast<unsigned char>(want[at])) {
            ++at;
        }
        // `at` counts bytes from the chunk's first row: with rows of 100 bytes, byte 250 of chunk
        // 0 is reported as row 3, byte 50.
        return d.Fail("cache %d row %llu differs from the model (byte %u)", id,
                      static_cast<unsigned long long>(m.FirstRow(k) + at / m.rowSize),
                      static_cast<unsigned>(at % m.rowSize));
    }
    // The rest of the block covers slots not yet written and whatever is left after the last whole
    // slot, so a copy that runs too far shows up even where no row lies.
    if (!IsZero(data + used, m.chunkBytes - used)) {
        return d.Fail("cache %d chunk %u has bytes written past its %u written rows", id, k,
                      m.WrittenIn(k));
    }
    return true;
}

// Row n through the reader; when its chunk lies past a full array, the
// array grows to the whole chain's index and the read is retried.
const unsigned char *ReaderRow(Driver &d, ReaderCheck &r, uint32_t n, uint32_t chunk) {
    const unsigned char *at = RowReaderRow(&r.reader, n);
    // NULL also means a row that is not stored, so the array grows only when the chunk is past its
    // capacity. CheckReader passes stored rows only, so the NULL returned after a failed growth
    // cannot pass ReaderAgrees either.
    if (at == nullptr && chunk >= r.reader.capacity) {
        if (!hostside::IndexWhole(r.reader, r.blocks)) {
            d.Fail("the reader's array could not grow");
            return nullptr;
        }
        at = RowReaderRow(&r.reader, n);
    }
    return at;
}

// The reader's answer `at` for row n is GetRow's (NULL for a row not stored).
bool ReaderAgrees(Driver &d, int id, ReaderCheck &r, uint32_t n, const unsigned char *at) {
    void *want = nullptr;
    ErrorRecord record = rowcache_checks::UntouchedRecord();
    const bool stored = GetRow(d.caches[id].cache, &record, &want, n) == 1;
    // Compares addresses, not bytes: the reader must point into the very slot GetRow gives. When
    // GetRow does not return 1, `want` is ignored and the reader must have given NULL.
    if (at != (stored ? want : nullptr)) {
        return d.Fail("cache %d's reader (%u of %u chunks indexed) gives row %u at %p, "
                      "GetRow at %p",
                      id, r.reader.count, d.caches[id].model->chunks, n,
                      static_cast<const void *>(at), stored ? want : nullptr);
    }
    return true;
}

// Row n's slot, found by walking the chain's descriptors: the slot of a
// row counted before a Reset as well as of a stored one.
const unsigned char *SlotOf(const RowCache *cache, uint64_t n) {
    // Row n is slot (n - 1) % rowsPerChunk of chunk k: with 656 per chunk, row 657 is slot 0 of
    // chunk 1. n must be at least 1 and its chunk must exist, as the walk does not test for the
    // chain's end.
    const uint64_t k = (n - 1) / cache->rowsPerChunk;
    const RowChunk *chunk = cache->head;
    for (uint64_t i = 0; i < k; ++i) {
        chunk = chunk->next;
    }
    return static_cast<const unsigned char *>(chunk->data) +
           static_cast<size_t>(n - 1 - k * cache->rowsPerChunk) * cache->rowSize;
}

// True when row n is stored and its chunk fits in the reader's array: what
// a cursor's step that reads the cache moves onto.
bool Readable(const model::Cache &m, const ReaderCheck &r, uint64_t n) {
    // n is 64 bits wide so that a step off either end stays out of range: one past row
    // 4,294,967,295 exceeds any rowCount, and one before row 0 wraps to a huge number. Testing n
    // >= 1 first keeps n - 1 from wrapping in the division.
    return n >= 1 && n <= m.rowCount && (n - 1) / m.rowsPerChunk < r.reader.capacity;
}

// The cursor's bounds after it read the cache on arriving at row n.
void ArrivedThroughTheCache(const model::Cache &m, ReaderCheck &r, uint64_t n) {
    r.placed = true;
    // The limit is the chunk's last row or the last stored row, whichever comes first: with 656
    // rows per chunk and 2010 stored, arriving at row 1313 gives 1968, at row 1969 gives 2010. It
    // then stays as it is through later appends and Resets, until the cursor reads the cache
    // again.
    r.limitRow =
        std::min<uint64_t>(m.MaxRow(static_cast<uint32_t>((n - 1) / m.rowsPerChunk)), m.rowCount);
}

// Places the real cursor and works out from the model the bounds it should now have. The clamp
// matters for LastRow + 1 when 4,294,967,295 rows are stored. On a row that is not readable
// `placed` stays false, so the next step is expected to consult the cache.
void SeekCursor(const model::Cache &m, ReaderCheck &r, uint64_t n) {
    const auto start = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
    RowCursorSeek(&r.cursor, &r.reader, start);
    r.placed = false;
    if (Readable(m, r, start)) {
        ArrivedThroughTheCache(m, r, start);
    }
}

// A reader made on this cache, afresh when the cache is new: a one-entry
// array, and a cursor at the end of the first chunk.
void KeepReaderOn(const model::Cache &m, ReaderCheck &r, const RowCache *cache) {
    // The same address means the same cache, because CheckReaders clears the entry when it finds
    // no cache there. The reader thus lives across calls, and its index and cursor are tested
    // while the cache changes under them.
    if (r.cache == cache) {
        return;
    }
    r = ReaderCheck{};
    r.cache = cache;
    // The array must have its entry before RowReaderInit is handed its address. With one entry,
    // the second chunk already lies past the capacity.
    r.blocks.resize(1);
    RowReaderInit(&r.reader, cache, r.blocks.data(), 1);
    SeekCursor(m, r, cache->rowsPerChunk);
}

// One cursor step, eight calls one way and then eight back, from where the
// cursor stood or, every fourth call, from a Seek onto an edge: row 0, 1, a
// chunk's last and first rows, LastRow, LastRow + 1.  Inside the cursor's
// bounds it must step onto the neighbour's slot, stored or not; at a bound
// it must give the neighbour when that is stored and its chunk fits in the
// array (which grows only after this step, so new chunks past it are met),
// else NULL without moving.
bool CheckCursorStep(Driver &d, int id) {
    ReaderCheck &r = d.readers[id];
    const model::Cache &m = *d.caches[id].model;
    // As d.op counts up, calls 0 to 15 of each 64 seek first and the other 48 go on from where the
    // cursor stood. Bit 3 gives the direction, and the edge changes every 64 calls, coming round
    // again after 384.
    if ((d.op >> 4) % 4 == 0) {
        const uint64_t edges[] = {0,
                                  1,
                                  m.rowsPerChunk,
                                  uint64_t{m.rowsPerChunk} + 1,
                                  m.rowCount,
                                  uint64_t{m.rowCount} + 1};
        SeekCursor(m, r, edges[(d.op >> 6) % std::size(edges)]);
    }
    const bool forward = ((d.op >> 3) & 1) == 0;
    const RowCursor before = r.cursor;
    // Worked out in 64 bits, so that Next from row 4,294,967,295 and Prev from row 0 give numbers
    // no stored row can have, instead of wrapping onto a real one.
    const uint64_t to = forward ? uint64_t{before.row} + 1 : uint64_t{before.row} - 1;
    // Going back, the bound is the first row of the cursor's chunk; going forward, it is the limit
    // noted on arrival, not the present rowCount. `placed` is tested first, so no chunk is looked
    // up for a cursor standing on row 0.
    const bool inBounds = r.placed && (forward ? before.row < r.limitRow
                                               : before.row > m.FirstRow(m.ChunkOf(before.row)));
    // Inside the bounds a step must succeed whatever rowCount is now: if the cursor arrived with
    // limit 40 and a Reset followed, Next from row 10 must still give row 11.
    const bool readable = inBounds || Readable(m, r, to);
    const unsigned char *at = forward ? RowCursorNext(&r.cursor) : RowCursorPrev(&r.cursor);
    if (readable != (at != nullptr)) {
        return d.Fail("cache %d's cursor: %s from row %u gave %p; row %llu is %sreadable", id,
                      forward ? "Next" : "Prev", before.row, static_cast<const void *>(at),
                      static_cast<unsigned long long>(to), readable ? "" : "not ");
    }
    if (at == nullptr) {
        if (r.cursor.row != before.row || r.cursor.at != before.at) {
            return d.Fail("cache %d's cursor moved from row %u to %u on a step that found nothing",
                          id, before.row, r.cursor.row);
        }
        return true;
    }
    if (r.cursor.row != to) {
        return d.Fail("cache %d's cursor stepped from row %u to %u", id, before.row, r.cursor.row);
    }
    // A step over a bound went through the cache, so the expected bounds are renewed here. A step
    // within them leaves limitRow alone, even if rows have been appended since.
    if (!inBounds) {
        ArrivedThroughTheCache(m, r, to);
    } else if (to > m.rowCount) {
        // GetRow refuses a row beyond rowCount, so it cannot confirm this address; the slot is
        // found from the chain instead.
        return at == SlotOf(d.caches[id].cache, to) ||
               d.Fail("cache %d's cursor gave %p for row %llu, counted before a Reset", id,
                      static_cast<const void *>(at), static_cast<unsigned long long>(to));
    }
    return ReaderAgrees(d, id, r, r.cursor.row, at);
}

// One cursor step, both ends of every chunk with the runs from them, and the
// rows around the stored ones.
bool CheckReader(Driver &d, int id) {
    ReaderCheck &r = d.readers[id];
    const model::Cache &m = *d.caches[id].model;
    if (!CheckCursorStep(d, id)) {
        return false;
    }
    // Chunks can outlast their rows after a Reset, so the loop ends at the first chunk whose first
    // row is not stored, not at the end of the chain.
    for (uint32_t k = 0; k < m.chunks && m.FirstRow(k) <= m.rowCount; ++k) {
        const auto first = static_cast<uint32_t>(m.FirstRow(k));
        const auto last = static_cast<uint32_t>(std::min<uint64_t>(m.MaxRow(k), m.rowCount));
        uint32_t run = 0;
        uint32_t back = 0;
        // The order matters: ReaderRow may grow the array, while RowReaderRun and RowReaderRunBack
        // are called without a retry and need the chunk to fit by then.
        if (!ReaderAgrees(d, id, r, first, ReaderRow(d, r, first, k)) ||
            !ReaderAgrees(d, id, r, last, ReaderRow(d, r, last, k)) ||
            !ReaderAgrees(d, id, r, first, RowReaderRun(&r.reader, first, &run)) ||
            !ReaderAgrees(d, id, r, last, RowReaderRunBack(&r.reader, last, &back))) {
            return false;
        }
        // Forward from the first row and back from the last, both runs must span the chunk's
        // stored rows: rows 1969 to 2010 give 42 each way.
        if (run != last - first + 1 || back != run) {
            return d.Fail("cache %d's reader: runs of %u and %u rows in chunk %u, which "
                          "holds rows %u..%u",
                          id, run, back, k, first, last);
        }
    }
    for (const uint64_t n : {uint64_t{0}, uint64_t{m.rowCount} + 1, uint64_t{UINT32_MAX}}) {
        const auto row = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
        if (!ReaderAgrees(d, id, r, row, RowReaderRow(&r.reader, row))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The count is cleared before the host library gets its address, as it adds to the driver's event
// buffer from there. The call under test comes next, then EndCall or CheckQuiet, which stop the
// trace.
void BeginCall(Driver &d) {
    d.eventCount = 0;
    hostsvc_trace(d.events.data(), kTraceCapacity, &d.eventCount);
}

// Replays the events in order against the sets of held addresses. The trace is stopped first, so
// that requests caused by the checks themselves, such as GetRow's reports, are not tallied.
bool EndCall(Driver &d, const ErrorRecord *record, uint32_t blockBytes, model::Requests &got) {
    hostsvc_trace(nullptr, 0, nullptr);
    // An exactly full trace is refused too, since it may have lost events.
    if (d.eventCount >= kTraceCapacity) {
        return d.Fail("trace overflowed");
    }
    void *lastRecord = nullptr; // a block goes into the data of the record before it
    for (uint32_t i = 0; i < d.eventCount; ++i) {
        const HostsvcEvent &e = d.events[i];
        switch (e.request) {
        case HOSTSVC_RECORD:
            if (e.granted == 0) {
                got.recordsRefused++;
            } else if (got.recordsGranted++, !d.records.insert(e.address).second) {
                return d.Fail("record %p handed out twice", e.address);
            }
            lastRecord = e.address;
            break;
        case HOSTSVC_BLOCK:
            if (e.size != blockBytes) {
                return d.Fail("asked for a block of %u bytes, chunks have %u", e.size, blockBytes);
            }
            if (lastRecord == nullptr || e.slot != &static_cast<RowChunk *>(lastRecord)->data) {
                return d.Fail("asked for a block into %p, not the data of descriptor %p",
                              static_cast<void *>(e.slot), lastRecord);
            }
            if (e.granted == 0) {
                got.blocksRefused++;
            } else if (got.blocksGranted++, !d.blocks.insert(e.address).second) {
                return d.Fail("block %p handed out twice", e.address);
            }
            break;
        case HOSTSVC_BLOCK_RELEASE:
            // Only looks the block up: a refused release leaves it held, so it is erased below
            // once the release is granted.
            if (e.size != blockBytes || d.blocks.count(e.address) == 0) {
                return d.Fail("released %p with %u bytes, not a block held (chunks have %u)",
                              e.address, e.size, blockBytes);
            }
            if (e.granted == 0) {
                got.releasesRefused++;
            } else {
                got.releasesGranted++;
                d.blocks.erase(e.address);
            }
            break;
        case HOSTSVC_RECORD_RELEASE:
            // Unlike a block's, a refused record release is a failure at once. The erase both
            // tests that the record was held and drops it.
            if (e.granted == 0 || d.records.erase(e.address) == 0) {
                return d.Fail("freed %p, not a record held", e.address);
            }
            got.recordReleases++;
            break;
        case HOSTSVC_REPORT:
            if (e.address != record) {
                return d.Fail("reported into %p, not the caller's record", e.address);
            }
            got.reports++;
            break;
        }
    }
    return true;
}

// `record` must have been filled by UntouchedRecord before the call, or a call that reports
// nothing could not be told from one that wrote to it. Refused requests are compared as well as
// granted ones, so a needless retry shows up.
bool CheckOutcome(Driver &d, const model::Outcome &want, int32_t result, const ErrorRecord &record,
                  const model::Requests &got) {
    if (result != want.result) {
        return d.Fail("returned %d, the model %d", result, want.result);
    }
    if (want.reported) {
        const rowcache_checks::Report report{want.errorCode, want.location, want.systemError};
        if (!rowcache_checks::HasReport(record, report)) {
            return d.Fail("report: %s; the model %s",
                          rowcache_checks::DescribeRecord(record).c_str(),
                          rowcache_checks::DescribeReport(report).c_str());
        }
    } else if (!rowcache_checks::IsUntouched(record)) {
        return d.Fail("a success wrote the error record");
    }
    const model::Requests &w = want.requests;
    if (got != w) {
        return d.Fail("host requests (granted/refused) records %u/%u blocks %u/%u releases "
                      "%u/%u, record releases %u, reports %u; the model %u/%u %u/%u %u/%u, "
                      "%u, %u",
                      got.recordsGranted, got.recordsRefused, got.blocksGranted, got.blocksRefused,
                      got.releasesGranted, got.releasesRefused, got.recordReleases, got.reports,
                      w.recordsGranted, w.recordsRefused, w.blocksGranted, w.blocksRefused,
                      w.releasesGranted, w.releasesRefused, w.recordReleases, w.reports);
    }
    return true;
}

// Any report fails in EndCall, as no call was given this local record. Other requests either fail
// there, against a block size of 0, or are tallied and then differ from the empty outcome.
bool CheckQuiet(Driver &d, int32_t result, int32_t want) {
    model::Requests got;
    ErrorRecord record = rowcache_checks::UntouchedRecord();
    if (!EndCall(d, &record, 0, got)) {
        return false;
    }
    model::Outcome quiet;
    quiet.result = want;
    return CheckOutcome(d, quiet, result, record, got);
}

// Goes from the fields to the chain to the blocks, each step relying on the one before, so that
// callers may index the chain by the model's chunk numbers and read the blocks.
std::optional<Chain> LoadChain(Driver &d, int id) {
    const RowCache *c = d.caches[id].cache;
    const model::Cache &m = *d.caches[id].model;
    if (c->rowSize != m.rowSize || c->chunkBytes != m.chunkBytes ||
        c->rowsPerChunk != m.rowsPerChunk) {
        d.Fail("cache %d has rowSize %u, chunkBytes %u, rowsPerChunk %u; the model %u, %u, %u", id,
               c->rowSize, c->chunkBytes, c->rowsPerChunk, m.rowSize, m.chunkBytes, m.rowsPerChunk);
        return std::nullopt;
    }
    if (c->rowCount != m.rowCount) {
        d.Fail("cache %d counts %u rows, the model %u", id, c->rowCount, m.rowCount);
        return std::nullopt;
    }
    // Walking one chunk further than the model has is enough to notice a chain that is too long,
    // and ends the walk if it loops. With 4 chunks in the model, 5 found are reported as "more
    // than 4".
    Chain chain = rowcache_checks::ChainOf(c, size_t{m.chunks} + 1);
    if (chain.size() != m.chunks) {
        d.Fail("cache %d has %s%u chunks, the model %u", id,
               chain.size() > m.chunks ? "more than " : "",
               static_cast<unsigned>(std::min<size_t>(chain.size(), m.chunks)), m.chunks);
        return std::nullopt;
    }
    const std::string fault = rowcache_checks::ChainFault(c, chain);
    if (!fault.empty()) {
        d.Fail("cache %d: %s", id, fault.c_str());
        return std::nullopt;
    }
    for (uint32_t k = 0; k < m.chunks; ++k) {
        // Tested before anyone compares bytes, so that a block already released is reported here
        // and not read.
        if (d.blocks.count(chain[k]->data) == 0) {
            d.Fail("cache %d chunk %u has no block held (%p)", id, k, chain[k]->data);
            return std::nullopt;
        }
    }
    return chain;
}

// `last` may lie beyond the chain, even at 4,294,967,295, as the chunk count also ends the loop.
// If `first` does, only LoadChain's checks are made.
bool CheckChain(Driver &d, int id, uint32_t first, uint32_t last) {
    const std::optional<Chain> chain = LoadChain(d, id);
    if (!chain) {
        return false;
    }
    const uint32_t chunks = d.caches[id].model->chunks;
    for (uint32_t k = first; k < chunks && k <= last; ++k) {
        if (!CheckChunkBytes(d, id, k, (*chain)[k])) {
            return false;
        }
    }
    return true;
}

// After a failed LoadChain the loop is skipped and the empty result passed on.
std::optional<Chain> CheckAll(Driver &d, int id) {
    std::optional<Chain> chain = LoadChain(d, id);
    for (uint32_t k = 0; chain && k < chain->size(); ++k) {
        if (!CheckChunkBytes(d, id, k, (*chain)[k])) {
            return std::nullopt;
        }
    }
    return chain;
}

// Collects what the live caches reach and compares it with what the trace says is held, both ways:
// a leaked block is held but not reached, a wrongly freed one reached but not held. The message
// gives only the sizes, which can be equal while the addresses differ.
bool CheckOwnership(Driver &d) {
    std::set<void *> records;
    std::set<void *> blocks;
    for (const ModelledCache &s : d.caches) {
        if (s.cache == nullptr) {
            continue;
        }
        records.insert(s.cache);
        uint32_t left = s.model->chunks;
        // The model's chunk count bounds the walk, so a looping chain ends; a surplus descriptor
        // is left out and shows as held but not owned.
        for (RowChunk *k = s.cache->head; k != nullptr && left > 0; k = k->next, --left) {
            records.insert(k);
            blocks.insert(k->data);
        }
    }
    if (records != d.records || blocks != d.blocks) {
        return d.Fail("the caches own %u records and %u blocks, %u and %u are held",
                      static_cast<unsigned>(records.size()), static_cast<unsigned>(blocks.size()),
                      static_cast<unsigned>(d.records.size()),
                      static_cast<unsigned>(d.blocks.size()));
    }
    return true;
}

bool CheckReaders(Driver &d) {
    // A copy, because Describe replaces d.what while formatting from this text. The old
    // description is put back only on success, so a failure keeps the mention of the readers.
    const std::string what = d.what;
    d.Describe("%s; then the readers", what.c_str());
    for (int id = 0; id < kCaches; ++id) {
        const RowCache *cache = d.caches[id].cache;
        if (cache == nullptr) {
            d.readers[id] = ReaderCheck{};
            continue;
        }
        KeepReaderOn(*d.caches[id].model, d.readers[id], cache);
        if (!CheckReader(d, id)) {
            return false;
        }
    }
    d.Describe("%s", what.c_str());
    return true;
}

// Compares with the counts in d.before and not with zero, as they span the whole process. Records
// and blocks match only once the caches made since then have been terminated.
bool CheckHostTotals(Driver &d) {
    HostsvcCounts after{};
    hostsvc_counts(&after);
    const HostsvcCounts &before = d.before;
    if (after.records != before.records || after.blocks != before.blocks ||
        after.misuses != before.misuses) {
        return d.Fail("the host library counts %llu records, %llu blocks and %llu misuses, "
                      "%llu, %llu and %llu before",
                      static_cast<unsigned long long>(after.records),
                      static_cast<unsigned long long>(after.blocks),
                      static_cast<unsigned long long>(after.misuses),
                      static_cast<unsigned long long>(before.records),
                      static_cast<unsigned long long>(before.blocks),
                      static_cast<unsigned long long>(before.misuses));
    }
    return true;
}

} // namespace rowcache_fuzz
