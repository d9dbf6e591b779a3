# rowcache_strict: the warning set for the module and the host library.
# rowcache_warnings: the set for tests, the programs and benchmarks, whose
# third-party headers do not survive the stricter conversion checks.
add_library(rowcache_warnings INTERFACE)
add_library(rowcache_strict INTERFACE)

if(MSVC)
    target_compile_options(rowcache_warnings INTERFACE /W4)
    target_compile_options(rowcache_strict INTERFACE /W4)
    if(ROWCACHE_WERROR)
        target_compile_options(rowcache_warnings INTERFACE /WX)
    endif()
else()
    target_compile_options(rowcache_warnings INTERFACE -Wall -Wextra -Wpedantic)
    target_compile_options(rowcache_strict INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
        -Wold-style-cast -Wcast-align -Wnull-dereference -Wdouble-promotion)
    if(ROWCACHE_WERROR)
        target_compile_options(rowcache_warnings INTERFACE -Werror)
    endif()
endif()
target_link_libraries(rowcache_strict INTERFACE rowcache_warnings)
