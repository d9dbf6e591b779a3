# rowcache_odbc_catalog: the catalog functions' result sets (catalog.h):
# their columns, and the query that makes their rows on PostgreSQL (from
# the system catalogs) and on SQLite (from its pragmas), for the driver to
# run as any query with parameters.  Needs unixODBC's headers and types.h.
add_library(rowcache_odbc_catalog STATIC ${CMAKE_CURRENT_SOURCE_DIR}/catalog.cpp)
target_include_directories(rowcache_odbc_catalog PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    ${ODBC_INCLUDE_DIRS})
# types.h, whose ColumnType describes a column's type, reads hostside's value.h.
target_link_libraries(rowcache_odbc_catalog PUBLIC rowcache_hostside_headers
    PRIVATE rowcache_warnings)
set_target_properties(rowcache_odbc_catalog PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Its table tests run the queries directly, on an in-memory SQLite database
# and on the example host's throwaway cluster (fixture demo_pg), over one
# fixture schema: quoted and mixed-case names, a name holding % and _, a
# foreign key over two columns.
if(BUILD_TESTING AND TARGET GTest::gtest_main)
    add_executable(odbc_catalog_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/catalog_test.cpp)
    target_link_libraries(odbc_catalog_test PRIVATE rowcache_odbc_catalog SQLite::SQLite3
        GTest::gtest_main rowcache_warnings)
    add_test(NAME odbc_catalog_sqlite COMMAND odbc_catalog_test --gtest_filter=Sqlite*:Plain*)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-cluster check
        RESULT_VARIABLE server_missing OUTPUT_QUIET ERROR_QUIET)
    if(PostgreSQL_FOUND)
        target_link_libraries(odbc_catalog_test PRIVATE PostgreSQL::PostgreSQL)
        target_compile_definitions(odbc_catalog_test PRIVATE CATALOG_TEST_WITH_PG)
        if(NOT server_missing)
            add_test(NAME odbc_catalog_pg COMMAND odbc_catalog_test --gtest_filter=Pg*)
            set_tests_properties(odbc_catalog_pg PROPERTIES FIXTURES_REQUIRED demo_pg
                ENVIRONMENT ROWCACHE_PG_STATE=${rowcache_pg_state})
        endif()
    endif()
endif()
