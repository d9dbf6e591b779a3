// decode.cpp - input bytes into calls and their arguments (see decode.h).
#include "decode.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "checks.h"
#include "split_mix.h"

namespace rowcache_fuzz {
namespace {

// clang-format off
const uint32_t kRowSizes[] = {1,      2,      3,      7,      16,     64,         100,
                              101,    255,    1000,   4096,   4097,   65535,      65536,
                              65537,  100000, 200000, 300000, 600000, 0,          UINT32_MAX,
                              UINT32_MAX - 100,     4000000000U};
// The values crowd around 65,536 and 524,288, where ShapeFor changes its rule. With rows of 100
// bytes, hint 65,535 becomes a block of 65,635 bytes, while 65,536 is kept as it is.
const uint32_t kHints[] = {0,      1,      64,      100,     4096,    65435,      65436,
                           65535,  65536,  65537,   100000,  131072,  524287,     524288,
                           524289, 600000, 1124287, 1124288, 4194304, 294967296U, UINT32_MAX};
const uint32_t kErrors[] = {0, 5, 8, 12, 28, 1455, UINT32_MAX};
// clang-format on

} // namespace

void Fill(unsigned char *to, size_t size, uint64_t seed) {
    uint64_t state = seed;
    for (size_t at = 0; at < size; at += 8) {
        const uint64_t word = SplitMix(state);
        // The last word is cut to what is left, so size 13 copies 8 bytes and then 5.
        std::memcpy(to + at, &word, std::min<size_t>(8, size - at));
    }
}

// Twelve opcodes: Init and Refuse have two each, the other calls one.
constexpr Call kCallOfOpcode[] = {Call::Init,  Call::Init,   Call::Insert, Call::Append,
                                  Call::Get,   Call::Update, Call::Reset,  Call::LastRow,
                                  Call::NoOps, Call::Refuse, Call::Refuse, Call::Terminate};

Call DecodeCall(Input &in) {
    // The modulo gives every byte a call. Reordering the table changes what saved inputs do.
    return kCallOfOpcode[in.U8() % std::size(kCallOfOpcode)];
}

int DecodeCacheId(Input &in) {
    return in.U8() % kCaches;
}

int DecodeResetTarget(Input &in) {
    const uint8_t choice = in.U8();
    return choice % 8 == 7 ? -1 : choice % kCaches;
}

// Each read is a statement of its own, which fixes the order in which the fields take their bytes.
InitArguments DecodeInit(Input &in) {
    InitArguments arguments{};
    arguments.id = DecodeCacheId(in);
    arguments.rowSize = in.Pick(kRowSizes);
    arguments.hint = in.Pick(kHints);
    return arguments;
}

Refusal DecodeRefusal(Input &in) {
    Refusal refusal{};
    refusal.kind = static_cast<model::Kind>(in.U8() % model::kKinds);
    // 1 refuses the next request of that kind and 4 the fourth; the countdown carries on across
    // calls.
    refusal.nth = in.U8() % 5;
    refusal.lastError = in.Pick(kErrors);
    return refusal;
}

uint32_t DecodeRowLength(Input &in, uint32_t rowSize) {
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

// Worked out in 64 bits, so that count + 1 and the chunk multiples cannot wrap before the final
// clamp.
uint32_t DecodeRowNumber(Input &in, const model::Cache &m) {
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
        // The last row of a chunk, or 0: with 10 rows per chunk and 3 chunks, one of 0, 10, 20 and
        // 30.
        n = (in.U8() % (m.chunks + 1)) * r;
        break;
    case 7:
        // The first row of a chunk, or the first row past the chain: 1, 11, 21 or 31 in the same
        // cache.
        n = (in.U8() % (m.chunks + 1)) * r + 1;
        break;
    default:
        n = in.U16() % (count + 2);
        break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

AppendSize DecodeAppendSize(Input &in, const model::Cache &m, uint64_t room) {
    const uint64_t s = m.rowSize;
    const uint64_t r = m.rowsPerChunk;
    AppendSize size;
    switch (in.U8() % 10) {
    case 0:
        size.rows = 0;
        break;
    case 1:
        size.rows = 1;
        break;
    case 2:
        size.rows = room;
        break;
    case 3:
        // One row more than fits, so the append has to go on into a following chunk.
        size.rows = room + 1;
        break;
    case 4:
        size.rows = r;
        break;
    case 5:
        size.rows = 2 * r + in.U8();
        break;
    case 6:
        size.rows = in.U16();
        break;
    case 7:
        size.rows = in.U8();
        break;
    case 8: // not a whole number of rows
        // The added part is 1 to s - 1, never a whole row: for s = 100, draws of 2 and 150 give
        // 200 + 52 = 252. With one-byte rows every length is whole, so a raw number is added
        // instead.
        size.length = in.U8() * s + (s > 1 ? 1 + in.U16() % (s - 1) : in.U32());
        break;
    default:
        size.length = in.U32();
        break;
    }
    return size;
}

bool DecodeSource(Driver &d, Input &in, int self, uint64_t length, uint64_t readable,
                  bool storedOnly, Source &out) {
    const uint8_t choice = in.U8();
    // Usable does not check its index, so the two-bit mask relies on there being at least four
    // caches.
    const std::optional<int> live = d.Usable((choice >> 2) & 3);
    if ((choice & 3) == 3 && live && length == readable && length != 0) {
        const int from = *live;
        const model::Cache &m = *d.caches[from].model;
        // A live model has at least one chunk, even after a refused Terminate, so the modulo is
        // sound.
        const uint32_t k = in.U16() % m.chunks;
        const uint32_t written = m.WrittenIn(k);
        const size_t bytes = size_t{written} * m.rowSize;
        const bool aligned = storedOnly && from == self;
        // With nothing written, `bytes` is 0 and must not reach the modulo; offset 0 then fails
        // the fit below.
        const size_t offset = written == 0 ? 0
                              : aligned    ? (in.U16() % written) * size_t{m.rowSize}
                                           : in.U32() % bytes;
        const size_t start = (m.FirstRow(k) - 1) * m.rowSize + offset;
        // Chunks are separate blocks, so the source must end within the written part of this one.
        // In a block append from the cache itself it must also end by rowCount, because slots left
        // by Reset beyond it are about to be overwritten.
        const bool fits =
            offset + length <= bytes &&
            (!storedOnly || from != self || start + length <= size_t{m.rowCount} * m.rowSize);
        if (fits) {
            const std::optional<Chain> chain = LoadChain(d, from);
            if (!chain) {
                return false;
            }
            const auto *at = static_cast<const unsigned char *>((*chain)[k]->data) + offset;
            // Copied now, since the call may overwrite the very slots it reads.
            out.bytes = m.slots.substr(start, length);
            if (std::memcmp(at, out.bytes.data(), length) != 0) {
                return d.Fail("cache %d chunk %u differs from the model", from, k);
            }
            out.address = at;
            return true;
        }
    }
    out.buffer.resize(readable);
    // A new stamp seeds each buffer differently. `address` points into out.buffer, which must stay
    // unresized until the call is done.
    Fill(out.buffer.data(), readable, ++d.stamp);
    out.address = out.buffer.data();
    out.bytes.assign(reinterpret_cast<const char *>(out.buffer.data()), readable);
    return true;
}

} // namespace rowcache_fuzz
