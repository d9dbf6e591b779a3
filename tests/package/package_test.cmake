# The package, unpacked and used as a host would use it (check_package.sh).
# It needs no GoogleTest; under Wine it waits for the prefix, as every test
# of tests/ does (windows_tests.cmake).  Not in sanitizer builds: their libraries need the
# sanitizer runtime loaded first, which a host program of its own does not do.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
endif()
# The package carries the programs the build makes (apps/ is read after
# the tests, so the targets are looked for at generation): the example
# host, and the browser where it builds (not on Windows).
set(programs "$<$<TARGET_EXISTS:rowcache_demo>:rowcache_demo${CMAKE_EXECUTABLE_SUFFIX}> $<$<TARGET_EXISTS:rowcache_browse>:rowcache_browse${CMAKE_EXECUTABLE_SUFFIX}>")
add_test(NAME package COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_package.sh
    ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CROSSCOMPILING_EMULATOR})
if(WIN32)
    # The MSVC-ABI host's tools: clang-cl may live only in LLVM's own folder
    # (rowcache_llvm_bindir, from cmake/ImportLibraries.cmake).
    find_program(ROWCACHE_CLANG_CL NAMES clang-cl HINTS ${rowcache_llvm_bindir})
    find_program(ROWCACHE_LLD_LINK NAMES lld-link HINTS ${rowcache_llvm_bindir})
    foreach(tool ROWCACHE_CLANG_CL ROWCACHE_LLD_LINK ROWCACHE_DLLTOOL)
        if(NOT ${tool})
            set(${tool} "")
        endif()
    endforeach()
    set_tests_properties(package PROPERTIES ENVIRONMENT
        "ROWCACHE_CC=${CMAKE_C_COMPILER};ROWCACHE_DLLTOOL=${ROWCACHE_DLLTOOL};ROWCACHE_CLANG_CL=${ROWCACHE_CLANG_CL};ROWCACHE_LLD_LINK=${ROWCACHE_LLD_LINK};ROWCACHE_PROGRAMS=${programs}")
else()
    find_program(ROWCACHE_PKG_CONFIG NAMES pkg-config pkgconf)
    # The hosts are built for the libraries' width (-m32 builds too).
    set(host_flags "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(host_flags -m32)
    endif()
    set_tests_properties(package PROPERTIES ENVIRONMENT
        "ROWCACHE_PKG_CONFIG=${ROWCACHE_PKG_CONFIG};ROWCACHE_HOST_CFLAGS=${host_flags};ROWCACHE_PROGRAMS=${programs};ROWCACHE_ODBC=$<TARGET_EXISTS:rowcache_odbc>")
endif()
