// heap_count.cpp - the counting operator new and delete (see memory.h).
// Kept in a file of its own so that no caller sees the malloc and free behind
// the operators.
#include "memory.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t asked = 0;
std::size_t returned = 0;
} // namespace

namespace rowcache_bench {

std::size_t HeapAsked() {
    return asked;
}

std::size_t HeapReturned() {
    return returned;
}

} // namespace rowcache_bench

void *operator new(std::size_t size) {
    void *address = std::malloc(size == 0 ? 1 : size);
    if (address == nullptr) {
        throw std::bad_alloc();
    }
    asked += size;
    return address;
}

void operator delete(void *address) noexcept {
    std::free(address);
}

void operator delete(void *address, std::size_t size) noexcept {
    returned += size;
    std::free(address);
}
