// operations.cpp - the calls of the fuzz driver (see operations.h).
//
// Each call decodes its arguments, names itself for failure messages, makes
// the call on the module between BeginCall and EndCall with a marked error
// record, makes it on the model, and checks what the model predicts.
#include "operations.h"

#include <algorithm>
#include <cstring>

#include "checks.h"
#include "predicates.h"

namespace rowcache_fuzz {
namespace {

using rowcache_checks::UntouchedRecord;

// The three calls that write rows: after the last row, or over row `row`.
enum class Store { Insert, Append, Update };

// Holds the source by reference, so the Source has to outlive the call; the Do functions below
// keep it in a local until MakeStore returns. Insert and append pass 0 as the row.
struct StoreCall {
    Store store;
    int id;
    uint32_t row; // UpdateRow's row number
    uint32_t length;
    const Source &source;
};

// The module gets the raw address and the claimed length, while StoreIntoModel hands the model the
// source's bytes. Update leaves the switch by break so that the function ends in a return, and
// with no default label a compiler can warn when a new Store value is not handled.
int32_t StoreIntoModule(const StoreCall &s, RowCache *cache, ErrorRecord *record) {
    switch (s.store) {
    case Store::Insert:
        return InsertRow(cache, record, s.source.address, s.length);
    case Store::Append:
        return AppendRow(cache, record, s.source.address, s.length);
    case Store::Update:
        break;
    }
    return UpdateRow(cache, record, s.row, s.source.address, s.length);
}

// Changes the model, so call it once per store and after the module's call. Insert and append also
// take the planned refusals; an update is modelled without them.
model::Outcome StoreIntoModel(const StoreCall &s, model::Cache &m, model::Plans &plans) {
    switch (s.store) {
    case Store::Insert:
        return model::InsertRow(m, plans, s.source.bytes, s.length);
    case Store::Append:
        return model::AppendRow(m, plans, s.source.bytes, s.length);
    case Store::Update:
        break;
    }
    return model::UpdateRow(m, s.row, s.source.bytes, s.length);
}

// Has to run before the model takes the store, because the row count it prints is the one before
// the call.
void DescribeStore(Driver &d, const StoreCall &s, const model::Cache &m) {
    switch (s.store) {
    case Store::Insert:
        d.Describe("InsertRow(cache %d, length %u) after row %u", s.id, s.length, m.rowCount);
        return;
    case Store::Append:
        d.Describe("AppendRow(cache %d, length %u) after row %u", s.id, s.length, m.rowCount);
        return;
    case Store::Update:
        d.Describe("UpdateRow(cache %d, row %u, length %u) of %u", s.id, s.row, s.length,
                   m.rowCount);
        return;
    }
}

// The sequence every store shares: describe, mark the record, begin, call,
// end, check.  Rows stored after the last land from the chunk current before
// the call to the one current after it, in chunks the call may have added;
// an update writes its row's chunk only.
bool MakeStore(Driver &d, const StoreCall &s) {
    ModelledCache &target = d.caches[s.id];
    model::Cache &m = *target.model;
    DescribeStore(d, s, m);
    const uint32_t currentBefore = m.Current();
    // ChunkOf is asked about stored rows only; for an update of a row that is not stored, chunk 0
    // is checked instead. Insert and append do not use this value.
    const uint32_t updated = model::IsStored(m, s.row) ? m.ChunkOf(s.row) : 0;
    ErrorRecord record = UntouchedRecord();
    BeginCall(d);
    const int32_t result = StoreIntoModule(s, target.cache, &record);
    model::Requests got;
    // The order matters: EndCall fills `got`, which CheckOutcome then compares, and the model
    // makes its own store only once EndCall has passed. From here on `m` describes the cache after
    // the call, which is why currentBefore was read earlier.
    if (!EndCall(d, &record, m.chunkBytes, got) ||
        !CheckOutcome(d, StoreIntoModel(s, m, d.plans), result, record, got)) {
        return false;
    }
    if (s.store == Store::Update) {
        return CheckChain(d, s.id, updated, updated);
    }
    return CheckOwnership(d) && CheckChain(d, s.id, currentBefore, m.Current());
}

// Returns true for a skipped call as well as for a good one; false means a difference was found.
bool DoInit(Driver &d, Input &in) {
    const InitArguments a = DecodeInit(in);
    const model::Shape shape = model::ShapeFor(a.rowSize, a.hint);
    // A slot that holds a live cache is left alone, since a new handle would overwrite the only
    // pointer to it. The budgets apply to usable shapes; an unusable one still goes to the module,
    // and the model says what must come back.
    if (d.caches[a.id].cache != nullptr ||
        (shape.usable &&
         (d.BlockBytesHeld() + shape.chunkBytes > kBlockBudget || a.rowSize > kSourceBudget))) {
        return true;
    }
    d.Describe("Init(cache %d, rowSize %u, hint %u)", a.id, a.rowSize, a.hint);
    ErrorRecord record = UntouchedRecord();
    // The handle starts at a local's address, which is neither NULL nor a cache, so the checks
    // below can tell a handle left untouched from one set to NULL and from one set to a cache.
    int marker = 0;
    void *handle = &marker;
    BeginCall(d);
    const int32_t result = Init(&handle, &record, a.rowSize, a.hint);
    model::Requests got;
    if (!EndCall(d, &record, shape.chunkBytes, got)) {
        return false;
    }
    std::optional<model::Cache> made;
    const model::Outcome want = model::Init(d.plans, a.rowSize, a.hint, made);
    if (!CheckOutcome(d, want, result, record, got)) {
        return false;
    }
    // When the model makes no cache the module must have stored NULL; a handle still at the marker
    // fails too.
    if (!made) {
        return handle == nullptr ? CheckOwnership(d) : d.Fail("the handle is not NULL");
    }
    if (handle == nullptr || handle == &marker) {
        return d.Fail("no cache stored into the handle");
    }
    // Cache and model are entered together, and before CheckAll, which finds them by id.
    d.caches[a.id].cache = static_cast<RowCache *>(handle);
    d.caches[a.id].model = made;
    return CheckOwnership(d) && CheckAll(d, a.id);
}

bool DoInsert(Driver &d, Input &in) {
    const std::optional<int> live = d.Usable(DecodeCacheId(in));
    if (!live) {
        return true;
    }
    const int id = *live;
    const model::Cache &m = *d.caches[id].model;
    const uint32_t length = DecodeRowLength(in, m.rowSize);
    // Only a length of exactly one row is held to the block budget. Other lengths go to the
    // module, and the model predicts the outcome.
    if (length == m.rowSize && !d.Affordable(m, 1)) {
        return true;
    }
    // The source stays small however large the length is: with rows of 100 bytes, a length of 5000
    // gets 164 readable bytes and a length of 40 gets 40. The `false` is the argument DoAppend
    // calls `spans`; a single row cannot cross chunks.
    Source source;
    if (!DecodeSource(d, in, id, length, std::min<uint64_t>(length, m.rowSize + 64), false,
                      source)) {
        return false;
    }
    return MakeStore(d, StoreCall{Store::Insert, id, 0, length, source});
}

bool DoAppend(Driver &d, Input &in) {
    const std::optional<int> live = d.Usable(DecodeCacheId(in));
    if (!live) {
        return true;
    }
    const int id = *live;
    const model::Cache &m = *d.caches[id].model;
    // 64-bit values, so that products such as rows * s do not wrap at 32 bits.
    const uint64_t s = m.rowSize;
    const uint64_t r = m.rowsPerChunk;
    // Rows still free in the current chunk; an empty cache has a whole chunk free. With 10 rows
    // per chunk and 25 stored, the third chunk ends at row 30 and the room is 5; with 30 stored it
    // is 0.
    const uint64_t room = m.rowCount == 0 ? r : m.MaxRow(m.Current()) - m.rowCount;
    AppendSize size = DecodeAppendSize(in, m, room);
    // A length of 0 means that the size was decoded as a number of rows; any other length is used
    // as it is, even when it is not a multiple of the row size.
    if (size.length == 0) {
        // Keep the block within the source budget and the chunks it needs
        // within the block budget.
        const uint64_t spare = (kBlockBudget - d.BlockBytesHeld()) / m.chunkBytes;
        // The last limit is the rows that fit in the chunks held and affordable, less those
        // stored: 3 chunks, 2 spare, 10 rows each and 25 stored leave 25. It can be 0, and the
        // length is then 0 too. The subtraction for `spare` is unsigned and relies on the bytes
        // held staying within the budget.
        size.rows = std::min({size.rows, kSourceBudget / s, (m.chunks + spare) * r - m.rowCount});
        size.length = size.rows * s;
    }
    // The module takes a 32-bit length; capping it here keeps the later cast from changing the
    // value.
    const uint64_t length = std::min<uint64_t>(size.length, UINT32_MAX);
    const bool whole = length % s == 0;
    if (whole && (length > kSourceBudget || !d.Affordable(m, length / s))) {
        return true;
    }
    Source source;
    // A whole number of rows is readable in full. Otherwise at most 64 bytes follow the last whole
    // row: with rows of 100 bytes, a length of 1090 gets 1064 readable bytes, and 1050 gets all
    // 1050.
    const uint64_t readable =
        whole ? length : std::min({length, length / s * s + 64, kSourceBudget});
    // Rows go into the current chunk, or into the next one when it is full:
    // one copy.
    const uint64_t firstRoom = room == 0 ? r : room;
    // With a room of 5, 5 rows stay in one chunk and 6 span two. With a room of 0 and 10 rows per
    // chunk, it takes 11 rows to span.
    const bool spans = length / s > firstRoom;
    if (!DecodeSource(d, in, id, length, readable, spans, source)) {
        return false;
    }
    return MakeStore(d, StoreCall{Store::Append, id, 0, static_cast<uint32_t>(length), source});
}

bool DoUpdate(Driver &d, Input &in) {
    const std::optional<int> live = d.Usable(DecodeCacheId(in));
    if (!live) {
        return true;
    }
    const int id = *live;
    const model::Cache &m = *d.caches[id].model;
    // The row may be one that is not stored; MakeStore allows for that. An update adds no rows, so
    // there is no budget check here.
    const uint32_t n = DecodeRowNumber(in, m);
    const uint32_t length = DecodeRowLength(in, m.rowSize);
    Source source;
    if (!DecodeSource(d, in, id, length, std::min<uint64_t>(length, m.rowSize + 64), false,
                      source)) {
        return false;
    }
    return MakeStore(d, StoreCall{Store::Update, id, n, length, source});
}

bool DoGet(Driver &d, Input &in) {
    const std::optional<int> live = d.Usable(DecodeCacheId(in));
    if (!live) {
        return true;
    }
    const int id = *live;
    const model::Cache &m = *d.caches[id].model;
    const uint32_t n = DecodeRowNumber(in, m);
    d.Describe("GetRow(cache %d, row %u) of %u", id, n, m.rowCount);
    ErrorRecord record = UntouchedRecord();
    int marker = 0;
    void *address = &marker;
    BeginCall(d);
    const int32_t result = GetRow(d.caches[id].cache, &record, &address, n);
    model::Requests got;
    const model::Outcome want = model::GetRow(m, n);
    if (!EndCall(d, &record, m.chunkBytes, got) || !CheckOutcome(d, want, result, record, got)) {
        return false;
    }
    // The chain gives the address of each chunk's data, from which the row's expected place is
    // worked out below.
    const std::optional<Chain> chain = LoadChain(d, id);
    if (!chain) {
        return false;
    }
    // CheckOutcome has passed, so the model's result stands for the module's too. A refused read
    // must leave the address at the marker, unlike a refused Init, which sets its handle to NULL.
    if (want.result == 0) {
        return address == &marker ? true : d.Fail("a refused GetRow wrote the address");
    }
    const unsigned char *slot =
        static_cast<unsigned char *>((*chain)[m.ChunkOf(n)]->data) + m.OffsetOf(n);
    // Compared before the bytes are, so that memcmp reads from the slot found through the chain
    // and not from some other address.
    if (address != slot) {
        return d.Fail("row at %p, its slot is at %p", address, static_cast<const void *>(slot));
    }
    return std::memcmp(address, m.Row(n).data(), m.rowSize) == 0
               ? true
               : d.Fail("row %u differs from the model", n);
}

bool DoReset(Driver &d, Input &in) {
    const int target = DecodeResetTarget(in);
    if (target < 0) {
        d.Describe("Reset(NULL)");
        BeginCall(d);
        // Calls that take no error record are closed by CheckQuiet instead of EndCall; its last
        // argument is the result expected.
        return CheckQuiet(d, Reset(nullptr), 1);
    }
    const std::optional<int> live = d.Usable(target);
    if (!live) {
        return true;
    }
    const int id = *live;
    d.Describe("Reset(cache %d) of %u rows", id, d.caches[id].model->rowCount);
    BeginCall(d);
    const int32_t result = Reset(d.caches[id].cache);
    model::Reset(*d.caches[id].model);
    return CheckQuiet(d, result, 1) && LoadChain(d, id);
}

bool DoLastRow(Driver &d, Input &in) {
    const std::optional<int> live = d.Usable(DecodeCacheId(in));
    if (!live) {
        return true;
    }
    const int id = *live;
    d.Describe("LastRow(cache %d)", id);
    BeginCall(d);
    const uint32_t last = LastRow(d.caches[id].cache);
    // LastRow returns a count and not a status, so two equal values are passed and the count is
    // compared separately below.
    if (!CheckQuiet(d, 1, 1)) {
        return false;
    }
    return last == d.caches[id].model->rowCount
               ? true
               : d.Fail("%u rows, the model %u", last, d.caches[id].model->rowCount);
}

bool DoNoOps(Driver &d) {
    d.Describe("Hint, DeleteRow");
    BeginCall(d);
    if (!CheckQuiet(d, Hint(), 1)) {
        return false;
    }
    // A second BeginCall, so that DeleteRow is checked as a call of its own; its expected result
    // is 0 where Hint's is 1.
    BeginCall(d);
    return CheckQuiet(d, DeleteRow(), 0);
}

bool DoRefuse(Driver &d, Input &in) {
    const Refusal refusal = DecodeRefusal(in);
    // The same refusal is set in the host library and in the model's plans. Keep the two in step:
    // if one side alone expected it, later calls would be reported as differences.
    hostsvc_refuse(model::RequestOf(refusal.kind), refusal.nth, refusal.lastError);
    d.plans.Plan(refusal.kind, refusal.nth, refusal.lastError);
    return true;
}

} // namespace

bool MakeCall(Driver &d, Input &in) {
    switch (DecodeCall(in)) {
    case Call::Init:
        return DoInit(d, in);
    case Call::Insert:
        return DoInsert(d, in);
    case Call::Append:
        return DoAppend(d, in);
    case Call::Get:
        return DoGet(d, in);
    case Call::Update:
        return DoUpdate(d, in);
    case Call::Reset:
        return DoReset(d, in);
    case Call::LastRow:
        return DoLastRow(d, in);
    case Call::NoOps:
        return DoNoOps(d);
    case Call::Refuse:
        return DoRefuse(d, in);
    case Call::Terminate:
        break;
    }
    return DoTerminate(d, DecodeCacheId(in));
}

// Takes an id and not the input, so that it can also be called without any input bytes left to
// decode.
bool DoTerminate(Driver &d, int id) {
    ModelledCache &target = d.caches[id];
    if (target.cache == nullptr) {
        return true;
    }
    model::Cache &m = *target.model;
    d.Describe("Terminate(cache %d) of %u chunks", id, m.chunks);
    // Checks the cache a last time and keeps its chain, which the refused case below compares with
    // what is left.
    const std::optional<Chain> before = CheckAll(d, id);
    if (!before) {
        return false;
    }
    ErrorRecord record = UntouchedRecord();
    BeginCall(d);
    const int32_t result = Terminate(target.cache, &record);
    model::Outcome want;
    const bool gone = model::Terminate(m, d.plans, want);
    model::Requests got;
    if (!EndCall(d, &record, m.chunkBytes, got) || !CheckOutcome(d, want, result, record, got)) {
        return false;
    }
    if (gone) {
        // This destroys the model that `m` refers to, so `m` must not be used after it.
        target = ModelledCache{};
        return CheckOwnership(d);
    }
    // A refused release leaves an empty cache over the chunks from the
    // refused one on, in their order, numbered again from row 1.  Its
    // reader's index ends with the call: the next check builds a new one.
    d.readers[id] = ReaderCheck{};
    const std::optional<Chain> after = CheckAll(d, id);
    if (!after) {
        return false;
    }
    // The model now counts the chunks left, so the difference is how many were released: 5 before
    // and 3 left gives 2, and the new chain must equal the old one from index 2. std::equal reads
    // as many old entries as `after` has, so `after` must not be longer than m.chunks.
    const size_t given = before->size() - m.chunks;
    if (!std::equal(after->begin(), after->end(), before->begin() + given)) {
        return d.Fail("after a refused release the chain is not chunks %u.. of before",
                      static_cast<unsigned>(given));
    }
    return CheckOwnership(d);
}

} // namespace rowcache_fuzz
