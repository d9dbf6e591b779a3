# rowcache_odbc: the driver, librowcache_odbc.so, beside the module and its
# host library in the build's bin/, whence it loads them.  It links
# unixODBC's installer library (odbc.ini is read through it) and not the
# driver manager, which is the one that loads it.
add_library(rowcache_odbc SHARED
    api.cpp
    connect_keys.cpp
    cursor.cpp
    describe.cpp
    diagnostics.cpp
    driver.cpp
    handles.cpp
    local_values.cpp
    pg_session.cpp
    sqlite_session.cpp
    stored_result.cpp
    text_args.cpp)
# The static host-side library goes into a shared object.
set_property(TARGET rowcache_hostside PROPERTY POSITION_INDEPENDENT_CODE ON)
target_include_directories(rowcache_odbc PRIVATE ${ODBC_INCLUDE_DIRS})
target_link_libraries(rowcache_odbc PRIVATE rowcache_hostside ${ODBCINST_LIBRARY}
    rowcache_warnings)
# Only the entry points are exported, and the driver's calls among its own
# functions stay inside it.
set(odbc_exports ${CMAKE_CURRENT_SOURCE_DIR}/driver.map)
target_link_options(rowcache_odbc PRIVATE -Wl,--version-script=${odbc_exports}
    -Wl,-Bsymbolic -Wl,--no-undefined)
set_property(TARGET rowcache_odbc APPEND PROPERTY LINK_DEPENDS ${odbc_exports})
add_dependencies(rowcache_odbc Quenlithrmc10 Quenlithutl10)
