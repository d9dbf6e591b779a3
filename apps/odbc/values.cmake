# rowcache_odbc_values: what a value becomes for an application and back,
# apart from the driver's handles so that it is tested on its own: the
# columns' ODBC types (types.h), conversions to the C types (convert.h),
# parameters to what a statement sends (params.h), and the driver's answers
# to SQLGetInfo, SQLGetFunctions and SQLGetTypeInfo (info.h).  Only
# unixODBC's headers are used: a driver does not link the driver manager.
add_library(rowcache_odbc_values STATIC types.cpp literals.cpp convert.cpp params.cpp info.cpp)
target_include_directories(rowcache_odbc_values PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(rowcache_odbc_values SYSTEM PUBLIC ${ODBC_INCLUDE_DIRS})
target_link_libraries(rowcache_odbc_values PUBLIC rowcache_hostside PRIVATE rowcache_strict)
set_target_properties(rowcache_odbc_values PROPERTIES POSITION_INDEPENDENT_CODE ON)

if(BUILD_TESTING AND TARGET GTest::gtest_main)
    # Tables of cases: column types per source, every conversion of a value
    # to a C type, parameters per C type, the info answers and functions.
    add_executable(odbc_values_test tests/types_test.cpp tests/convert_test.cpp
        tests/params_test.cpp tests/info_test.cpp)
    target_link_libraries(odbc_values_test PRIVATE rowcache_odbc_values GTest::gtest_main
        rowcache_warnings)
    add_test(NAME odbc_values COMMAND odbc_values_test)
endif()
