// heap_count.h - what the benchmark program asked of operator new.
//
// The program replaces the global operator new and delete to count bytes:
// asked through operator new, and given back through sized delete, which is
// how the standard containers give memory back.  A case reads both before
// and after a fill to tell what a container obtained and what it still
// holds.  The benchmarks run on one thread.
#pragma once

#include <cstddef>

std::size_t HeapAsked();
std::size_t HeapReturned();
