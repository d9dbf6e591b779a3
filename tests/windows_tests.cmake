# Checks of the Windows build, included by tests/CMakeLists.txt.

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
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
    add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
    set_tests_properties(unit loadlibrary PROPERTIES FIXTURES_REQUIRED wine_prefix)
endif()
