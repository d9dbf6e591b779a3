# Checks of the Windows build, included by tests/CMakeLists.txt.

# The system's own refusals, through VirtualAlloc and VirtualFree.
target_sources(rowcache_unit_tests PRIVATE windows_system_test.cpp)

# A Windows host's view: load the module by file name with LoadLibraryEx,
# find the exports with GetProcAddress, and let the module bind to the host
# library beside itself.
add_executable(rowcache_loadlibrary_test loadlibrary_test.cpp)
target_link_libraries(rowcache_loadlibrary_test PRIVATE rowcache_warnings)
target_include_directories(rowcache_loadlibrary_test PRIVATE
    ${PROJECT_SOURCE_DIR}/rowcache ${PROJECT_SOURCE_DIR}/hostsvc)
add_dependencies(rowcache_loadlibrary_test Quenlithrmc10 Quenlithutl10)
add_test(NAME loadlibrary COMMAND rowcache_loadlibrary_test
    $<TARGET_FILE:Quenlithrmc10> $<TARGET_FILE:Quenlithutl10>)

# What the built DLLs export and import, read from their headers on the
# build machine.
if(CMAKE_OBJDUMP)
    add_test(NAME dll_headers COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_pe.sh
        ${CMAKE_OBJDUMP} $<TARGET_FILE:Quenlithrmc10> $<TARGET_FILE:Quenlithutl10>)
endif()

# Under Wine, the first start creates the prefix; do it once before the
# test programs start, so that programs run in parallel do not race to it.
# Every test of this folder waits for it, those registered after this file
# too (the call is deferred to the end of the folder).
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
    add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
    function(rowcache_require_wine_prefix)
        get_property(tests DIRECTORY PROPERTY TESTS)
        list(REMOVE_ITEM tests wine_prefix)
        set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
    endfunction()
    cmake_language(DEFER CALL rowcache_require_wine_prefix)
endif()
