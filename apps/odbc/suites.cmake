# pyodbc's own test suites through the driver: tests3/pgtests.py on the
# example host's throwaway cluster (fixture demo_pg) and
# tests3/sqlitetests.py on a scratch file, each a CTest case run by
# scripts/run-pyodbc-suites, labelled pyodbc (run-tests' odbc stage runs
# them; the other stages leave them out).  A case is skipped, saying why,
# when the driver is not built, when pyodbc's source has not been fetched
# (scripts/fetch-pyodbc-source) or when python3-pyodbc is missing.
#
# rowcache_odbc_driver_file is the driver's library as the driver manager
# loads it: the target rowcache_odbc's file unless set before this file.
if(NOT BUILD_TESTING)
    return()
endif()
# The suites run in Debian's python, which cannot load a library built with
# the sanitizers' runtimes.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
endif()
if(NOT DEFINED rowcache_odbc_driver_file)
    set(rowcache_odbc_driver_file "")
    if(TARGET rowcache_odbc)
        set(rowcache_odbc_driver_file $<TARGET_FILE:rowcache_odbc>)
    endif()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/CacheFolder.cmake)
rowcache_cache_folder(rowcache_pyodbc_default pyodbc)
set(ROWCACHE_PYODBC_SOURCE "${rowcache_pyodbc_default}" CACHE PATH
    "Folder holding pyodbc's source package (scripts/fetch-pyodbc-source), whose tests3/ suites run through the driver")

set(suites_script ${PROJECT_SOURCE_DIR}/scripts/run-pyodbc-suites)
set(suites_work ${CMAKE_CURRENT_BINARY_DIR}/pyodbc-suites)
# Our driver's known failures, each with its reason in docs/odbc.md.
set(suites_known ${CMAKE_CURRENT_LIST_DIR}/tests/pyodbc_known_failures)
add_test(NAME pyodbc_sqlitetests COMMAND ${suites_script} --drivers rowcache
    --suites sqlitetests --driver "${rowcache_odbc_driver_file}" --work ${suites_work}/sqlitetests
    --known ${suites_known})
set(suite_tests pyodbc_sqlitetests)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-cluster check
    RESULT_VARIABLE server_missing OUTPUT_QUIET ERROR_QUIET)
if(PostgreSQL_FOUND AND NOT server_missing)
    add_test(NAME pyodbc_pgtests COMMAND ${suites_script} --drivers rowcache --suites pgtests
        --driver "${rowcache_odbc_driver_file}" --work ${suites_work}/pgtests
        --pg-state ${rowcache_pg_state} --known ${suites_known})
    set_tests_properties(pyodbc_pgtests PROPERTIES FIXTURES_REQUIRED demo_pg)
    list(APPEND suite_tests pyodbc_pgtests)
else()
    message(STATUS "PostgreSQL server or libpq not found: pyodbc's pgtests are skipped")
endif()
set_tests_properties(${suite_tests} PROPERTIES LABELS pyodbc SKIP_RETURN_CODE 77 TIMEOUT 600
    ENVIRONMENT PYODBC_SOURCE=${ROWCACHE_PYODBC_SOURCE})
