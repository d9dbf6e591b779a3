# Build for 32-bit x86 Linux on a 64-bit x86 Linux machine, with Debian's
# multilib GCC (g++-multilib; lib32asan8 and lib32ubsan1 for the sanitizers).
#
#   cmake --preset m32     (or: cmake -B build/i686 --toolchain cmake/linux-i686.cmake)
#
# CMake counts this as a cross build: the build machine's libraries are
# 64-bit, so GoogleTest is built from its source tree (GTestFromSource.cmake)
# and the example hosts and benchmarks, which need SQLite and Google
# Benchmark, are left out.  The programs still run here as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

# -m32 is part of the compiler command, so flags given for a build (the
# sanitizers of the m32 preset) add to it rather than replace it.
set(CMAKE_C_COMPILER gcc -m32)
set(CMAKE_CXX_COMPILER g++ -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
