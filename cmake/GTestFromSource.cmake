# A cross build (32-bit Windows, or 32-bit x86 Linux on a 64-bit machine)
# cannot use the build machine's GoogleTest libraries, and
# find_package(GTest) finds none for the target: build GoogleTest from its
# source tree (Debian's googletest package installs it) with the project's
# own compilers, and offer the same target names as find_package does.
set(ROWCACHE_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest source tree, built from source when cross-compiling")
if(NOT EXISTS ${ROWCACHE_GTEST_SOURCE}/CMakeLists.txt)
    message(STATUS "No GoogleTest source tree at ${ROWCACHE_GTEST_SOURCE} "
        "(Debian: install googletest, or set ROWCACHE_GTEST_SOURCE)")
    return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: the suite's warning flags are not applied to GoogleTest's headers.
add_subdirectory(${ROWCACHE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(name gtest gtest_main)
    if(NOT TARGET GTest::${name})
        add_library(GTest::${name} ALIAS ${name})
    endif()
endforeach()
