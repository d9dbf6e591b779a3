# The sample database of the Windows build's cases, written on the build
# machine by make_sample_db built for it, with its own SQLite (Debian:
# libsqlite3-dev): the Windows host then reads a database file made on
# Linux.  Without a native compiler or SQLite's header, make_sample_db is
# built for Windows as on other builds (apps/demo/tests/CMakeLists.txt).
find_program(ROWCACHE_BUILD_MACHINE_CXX NAMES c++ g++ clang++)
find_file(ROWCACHE_BUILD_MACHINE_SQLITE_HEADER sqlite3.h NO_CMAKE_FIND_ROOT_PATH)
if(NOT ROWCACHE_BUILD_MACHINE_CXX OR NOT ROWCACHE_BUILD_MACHINE_SQLITE_HEADER)
    message(STATUS "No C++ compiler or SQLite (Debian: libsqlite3-dev) for this machine: "
        "the sample database is made under Wine")
    return()
endif()
set(make_sample_db ${CMAKE_CURRENT_BINARY_DIR}/make_sample_db_native)
add_custom_command(OUTPUT ${make_sample_db}
    COMMAND ${ROWCACHE_BUILD_MACHINE_CXX} -std=c++17 -O1 -Wall -Wextra
        ${CMAKE_CURRENT_SOURCE_DIR}/make_sample_db.cpp -lsqlite3 -o ${make_sample_db}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_sample_db.cpp
    COMMENT "Building make_sample_db for this machine")
add_custom_target(make_sample_db_native ALL DEPENDS ${make_sample_db})
add_test(NAME demo_sample_db COMMAND ${make_sample_db} ${sample_db})
set_tests_properties(demo_sample_db PROPERTIES FIXTURES_SETUP demo_sample_db)
