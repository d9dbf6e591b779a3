// decode.h - input bytes into calls and their arguments.
//
// An input is a sequence of calls, each an opcode byte followed by its
// argument bytes; reads past the end give 0, so every input is valid.  Row
// sizes, hints, lengths and row numbers are mostly picked from tables of
// awkward values (chunk boundaries, one off, 0, 4,294,967,295) and sometimes
// taken raw.  Arguments that depend on a cache (row numbers, lengths, a
// source inside a cache) are decoded against its model, so that the bytes
// reach the interesting values whatever the cache holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state.h"

namespace rowcache_fuzz {

// The bytes of one input, read front to back.
class Input {
public:
    Input(const uint8_t *data, size_t size) : at_(data), end_(data + size) {}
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
    // Mostly a value of the table, sometimes a raw 16- or 32-bit one.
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

enum class Call { Init, Insert, Append, Get, Update, Reset, LastRow, NoOps, Refuse, Terminate };

Call DecodeCall(Input &in);
// Which of the kCaches caches a call is made on.
int DecodeCacheId(Input &in);
// Reset's cache, or -1 for Reset(NULL).
int DecodeResetTarget(Input &in);

struct InitArguments {
    int id;
    uint32_t rowSize;
    uint32_t hint;
};
InitArguments DecodeInit(Input &in);

// A refusal plan for the stand-in and the model; nth 0 cancels the plan.
struct Refusal {
    model::Kind kind;
    uint32_t nth;
    uint32_t lastError;
};
Refusal DecodeRefusal(Input &in);

// A length for a one-row call: mostly the row size, sometimes one off, 0 or raw.
uint32_t DecodeRowLength(Input &in, uint32_t rowSize);
// A row number around the stored rows and the chunk boundaries of m.
uint32_t DecodeRowNumber(Input &in, const model::Cache &m);

// The size of a block for AppendRow: a number of rows (`length` 0), or a
// length in bytes, whole rows or not.
struct AppendSize {
    uint64_t rows = 0;
    uint64_t length = 0;
};
// `room`: the rows that still fit into the current chunk.
AppendSize DecodeAppendSize(Input &in, const model::Cache &m, uint64_t room);

// The bytes a call may read from, and what the model should see there.
struct Source {
    std::vector<unsigned char> buffer; // a fresh buffer, exactly as long as it may be read
    const void *address = nullptr;
    std::string bytes; // the source's bytes as they were before the call
};

// A source for a call on cache `self` reading `length` bytes, of which
// `readable` exist: a fresh buffer, or (when the call may read them all)
// bytes of rows written into one chunk of a cache, at any byte offset, so
// that a row copy may read from the very slot it writes or from one
// overlapping it.  With `storedOnly` (a block append that spans chunks,
// copied chunk by chunk), bytes of cache `self` must be whole stored rows,
// which the append cannot overwrite before it has read them.  False after a
// failure (the source cache differs from its model).
bool DecodeSource(Driver &d, Input &in, int self, uint64_t length, uint64_t readable,
                  bool storedOnly, Source &out);

// `size` pseudo-random bytes drawn from `seed`.
void Fill(unsigned char *to, size_t size, uint64_t seed);

} // namespace rowcache_fuzz
