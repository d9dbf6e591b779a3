// Counts the block copies the module makes, through a host-side probe: this
// program defines memmove and memcpy itself and exports them, so the
// module's calls bind here, as any symbol of the executable comes first (the
// module copies with memmove, since a source may overlap the slot it fills).
// Built only without sanitizers, whose runtimes own both.
//
// Checks that AppendRow moves a block with exactly one copy per chunk it
// touches (and none for an empty block), and InsertRow a row with one copy.
#include <cstdio>
#include <cstring>
#include <vector>

#include "rowcache.h"

namespace {

struct Copy {
    void *to;
    const void *from;
    size_t bytes;
};

bool probing = false;
std::vector<Copy> *copies = nullptr;
int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

std::vector<Copy> Probe(RowCache *cache, const void *source, uint32_t length, bool append,
                        int32_t *result) {
    std::vector<Copy> seen;
    seen.reserve(64);
    ErrorRecord record{};
    copies = &seen;
    probing = true;
    *result = append ? AppendRow(cache, &record, source, length)
                     : InsertRow(cache, &record, source, length);
    probing = false;
    copies = nullptr;
    return seen;
}

unsigned char *Slot(RowChunk *chunk, uint32_t row, uint32_t rowSize) {
    return static_cast<unsigned char *>(chunk->data) +
           static_cast<size_t>(row - chunk->firstRow) * rowSize;
}

} // namespace

// Records the copy, then makes it byte by byte through volatile pointers, so
// that the compiler cannot turn the loop back into a call to memmove.
static void *Record(void *to, const void *from, size_t bytes) {
    if (probing && copies->size() < copies->capacity()) {
        copies->push_back(Copy{to, from, bytes});
    }
    volatile unsigned char *d = static_cast<unsigned char *>(to);
    const volatile unsigned char *s = static_cast<const unsigned char *>(from);
    if (d < s) {
        for (size_t i = 0; i < bytes; ++i) {
            d[i] = s[i];
        }
    } else {
        for (size_t i = bytes; i-- > 0;) {
            d[i] = s[i];
        }
    }
    return to;
}

extern "C" __attribute__((visibility("default"))) void *memmove(void *to, const void *from,
                                                                size_t bytes) {
    return Record(to, from, bytes);
}

extern "C" __attribute__((visibility("default"))) void *memcpy(void *to, const void *from,
                                                               size_t bytes) {
    return Record(to, from, bytes);
}

int main() {
    constexpr uint32_t kRow = 100; // 656 slots per chunk with hint 0
    void *handle = nullptr;
    ErrorRecord record{};
    if (Init(&handle, &record, kRow, 0) != 1) {
        std::fprintf(stderr, "Init failed: %s\n", record.message);
        return 1;
    }
    auto *cache = static_cast<RowCache *>(handle);
    std::vector<unsigned char> rows(2000 * kRow, 0x3C);
    int32_t result = 0;

    for (uint32_t n = 1; n <= 10; ++n) {
        const auto seen = Probe(cache, rows.data(), kRow, false, &result);
        CHECK(result == 1 && seen.size() == 1 && seen[0].bytes == kRow);
    }

    // Rows 11..2010: the rest of the head, two whole chunks, 42 rows of a fourth.
    const auto seen = Probe(cache, rows.data(), 2000 * kRow, true, &result);
    CHECK(result == 1);
    CHECK(seen.size() == 4);
    RowChunk *chunk = cache->head;
    const uint32_t firstRows[4] = {11, 657, 1313, 1969};
    const uint32_t counts[4] = {646, 656, 656, 42};
    size_t offset = 0;
    for (size_t k = 0; k < 4 && k < seen.size() && chunk != nullptr; ++k, chunk = chunk->next) {
        CHECK(seen[k].to == Slot(chunk, firstRows[k], kRow));
        CHECK(seen[k].from == rows.data() + offset);
        CHECK(seen[k].bytes == static_cast<size_t>(counts[k]) * kRow);
        offset += seen[k].bytes;
    }
    CHECK(LastRow(cache) == 2010);

    const auto none = Probe(cache, nullptr, 0, true, &result);
    CHECK(result == 1 && none.empty());

    if (Terminate(cache, &record) != 1) {
        std::fprintf(stderr, "Terminate failed: %s\n", record.message);
        return 1;
    }
    if (failures != 0) {
        std::fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    std::puts("one copy per row inserted, one copy per chunk touched by a block: ok");
    return 0;
}
