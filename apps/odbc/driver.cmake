# rowcache_odbc: the driver, librowcache_odbc.so, beside the module and its
# host library in the build's bin/, whence it loads them.  It links
# unixODBC's installer library (odbc.ini is read through it) and not the
# driver manager, which is the one that loads it.
add_library(rowcache_odbc SHARED
    api.cpp
    catalog_api.cpp
    catalog_result.cpp
    connect_keys.cpp
    cursor.cpp
    describe.cpp
    diagnostics.cpp
    driver.cpp
    handles.cpp
    pg_session.cpp
    sqlite_session.cpp
    stored_result.cpp
    text_args.cpp
    trace.cpp
    type_info.cpp)
# The static host-side library goes into a shared object.
set_property(TARGET rowcache_hostside PROPERTY POSITION_INDEPENDENT_CODE ON)
target_include_directories(rowcache_odbc PRIVATE ${ODBC_INCLUDE_DIRS})
target_link_libraries(rowcache_odbc PRIVATE rowcache_odbc_catalog rowcache_odbc_values
    rowcache_hostside ${ODBCINST_LIBRARY}
    rowcache_warnings)
# Only the entry points are exported, and the driver's calls among its own
# functions stay inside it.
set(odbc_exports ${CMAKE_CURRENT_SOURCE_DIR}/driver.map)
target_link_options(rowcache_odbc PRIVATE -Wl,--version-script=${odbc_exports}
    -Wl,-Bsymbolic -Wl,--no-undefined)
set_property(TARGET rowcache_odbc APPEND PROPERTY LINK_DEPENDS ${odbc_exports})
add_dependencies(rowcache_odbc Quenlithrmc10 Quenlithutl10)

# The package carries the driver beside the module and its host library in
# lib/, and the template of its odbcinst.ini entry (docs/odbc.md).
install(TARGETS rowcache_odbc LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/odbcinst.ini
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/Quenlithrmc10)

# The benchmark's probe (scripts/run-odbc-bench): one measured run of a
# query through any driver, by the driver manager.
add_executable(odbc_probe bench/odbc_probe.cpp)
target_link_libraries(odbc_probe PRIVATE ODBC::ODBC rowcache_warnings)

if(NOT BUILD_TESTING)
    return()
endif()
# The tests' own ODBC configuration, made by the build: odbcinst.ini
# registers the driver as Rowcache, odbc.ini holds a SQLite DSN.  The tests
# point ODBCSYSINI and ODBCINI at these, so the machine's files are never
# read.  Threading = 0: the driver manager takes no lock of its own, so
# connections on different threads run at once and SQLCancel reaches a
# statement that is running; the driver keeps its handles apart itself.
set(odbc_test_config ${CMAKE_CURRENT_BINARY_DIR}/test-config)
set(odbc_scratch ${CMAKE_CURRENT_BINARY_DIR}/test-scratch)
file(MAKE_DIRECTORY ${odbc_scratch})
file(GENERATE OUTPUT ${odbc_test_config}/odbcinst.ini CONTENT
"[Rowcache]
Description = the row cache ODBC driver, built here
Driver = $<TARGET_FILE:rowcache_odbc>
Threading = 0
")
file(GENERATE OUTPUT ${odbc_test_config}/odbc.ini CONTENT
"[rowcache_sqlite]
Driver = Rowcache
Source = sqlite
Database = ${odbc_scratch}/dsn.db
")
set(odbc_test_env ODBCSYSINI=${odbc_test_config} ODBCINI=${odbc_test_config}/odbc.ini
    ROWCACHE_ODBC_SCRATCH=${odbc_scratch})
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-cluster check
    RESULT_VARIABLE odbc_server_missing OUTPUT_QUIET ERROR_QUIET)

if(TARGET GTest::gtest_main)
    # Through the driver manager (libodbc), as applications use the driver.
    add_executable(odbc_driver_test
        tests/odbc_test_support.cpp
        tests/catalog_driver_test.cpp
        tests/fetch_model_test.cpp
        tests/driver_test.cpp
        tests/threads_test.cpp)
    target_include_directories(odbc_driver_test PRIVATE ${PROJECT_SOURCE_DIR}/hostsvc)
    target_link_libraries(odbc_driver_test PRIVATE ODBC::ODBC SQLite::SQLite3 GTest::gtest_main
        ${CMAKE_DL_LIBS} rowcache_warnings)
    # The stand-in host library the driver's module loads, for its counts
    # and refusals.
    target_compile_definitions(odbc_driver_test PRIVATE
        ROWCACHE_HOST_LIBRARY="$<TARGET_FILE:Quenlithutl10>")
    add_dependencies(odbc_driver_test rowcache_odbc)
    add_test(NAME odbc_driver COMMAND odbc_driver_test --gtest_filter=-*Pg*:*pg_*)
    set_tests_properties(odbc_driver PROPERTIES ENVIRONMENT "${odbc_test_env}")
    if(NOT odbc_server_missing)
        add_test(NAME odbc_driver_pg COMMAND odbc_driver_test --gtest_filter=*Pg*:*pg_*)
        set_tests_properties(odbc_driver_pg PROPERTIES FIXTURES_REQUIRED demo_pg
            ENVIRONMENT "${odbc_test_env};ROWCACHE_PG_STATE=${rowcache_pg_state}")
    endif()
endif()

# isql (ANSI) and iusql (wide) run a query through the driver on both
# sources.
find_program(ODBC_ISQL isql)
find_program(ODBC_IUSQL iusql)
find_package(Python3 COMPONENTS Interpreter)
# Not in a sanitizer's build: the tools are not built with its runtime,
# which must come first in a process, so they cannot load the driver.
string(FIND "${CMAKE_CXX_FLAGS}" "-fsanitize" odbc_sanitized)
if(ODBC_ISQL AND ODBC_IUSQL AND Python3_Interpreter_FOUND AND odbc_sanitized EQUAL -1)
    foreach(tool isql iusql)
        string(TOUPPER ${tool} tool_var)
        add_test(NAME odbc_${tool}_sqlite COMMAND ${Python3_EXECUTABLE}
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/isql_case.py ${ODBC_${tool_var}} sqlite)
        set_tests_properties(odbc_${tool}_sqlite PROPERTIES ENVIRONMENT "${odbc_test_env}")
        if(NOT odbc_server_missing)
            add_test(NAME odbc_${tool}_pg COMMAND ${Python3_EXECUTABLE}
                ${CMAKE_CURRENT_SOURCE_DIR}/tests/isql_case.py ${ODBC_${tool_var}} pg)
            set_tests_properties(odbc_${tool}_pg PROPERTIES FIXTURES_REQUIRED demo_pg
                ENVIRONMENT "${odbc_test_env};ROWCACHE_PG_STATE=${rowcache_pg_state}")
        endif()
    endforeach()
endif()

# pyodbc, which calls the wide entry points, on a SQLite file.  Debian's
# python3-pyodbc belongs to the system's Python, which may not be the one
# CMake found first.
foreach(python ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${python} -c "import pyodbc" RESULT_VARIABLE odbc_no_pyodbc
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT odbc_no_pyodbc AND odbc_sanitized EQUAL -1)
        add_test(NAME odbc_pyodbc_sqlite COMMAND ${python}
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/pyodbc_case.py)
        set_tests_properties(odbc_pyodbc_sqlite PROPERTIES ENVIRONMENT "${odbc_test_env}")
        # The driver from the package, registered with odbcinst in a
        # scratch prefix (tests/package/odbc_registration.sh), its own
        # ODBC files and not the tests'.
        add_test(NAME odbc_package COMMAND bash
            ${PROJECT_SOURCE_DIR}/tests/package/odbc_registration.sh ${CMAKE_BINARY_DIR} ${python})
        break()
    endif()
endforeach()
