# Cross build for 32-bit Windows with the mingw-w64 i686 toolchain, in its
# posix-threads flavour (GoogleTest and the host library stand-in use
# std::mutex and thread_local, which the win32 flavour lacks).
#
#   cmake --preset windows     (or: cmake -B build/win --toolchain cmake/mingw-w64-i686.cmake)
#
# The host library stand-in and the programs carry their own copy of the GCC
# runtime, the C++ runtime and winpthread, so a Windows host (or Wine) needs
# no mingw DLLs: they import only system DLLs and each other.  The module
# itself links no runtime at all (rowcache/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ROWCACHE_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Target triplet of the mingw-w64 tools")
set(CMAKE_C_COMPILER ${ROWCACHE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROWCACHE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ROWCACHE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ROWCACHE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take the static winpthread too; system DLLs
# (kernel32, msvcrt) are still imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, with a prefix of their own inside the build
# folder (created by the first start) and Wine's chatter silenced.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(ROWCACHE_WINE wine)
    if(ROWCACHE_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR
            ${CMAKE_COMMAND} -E env
            WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
            WINEDEBUG=-all
            "WINEDLLOVERRIDES=mscoree,mshtml="
            ${ROWCACHE_WINE})
    endif()
endif()
