# SQLite for the Windows build of the example host, compiled from its
# amalgamation (sqlite3.c, sqlite3.h), as Debian ships no mingw-w64 build of
# it.  scripts/fetch-sqlite-source, which scripts/ci-install runs, makes the
# amalgamation from Debian's source package `sqlite3` in a cache folder
# outside the source tree; ROWCACHE_SQLITE_SOURCE names that folder.
#
# Defines SQLite::SQLite3 when the folder holds the amalgamation; otherwise
# says in one status line why the example host is not built.
include(${PROJECT_SOURCE_DIR}/cmake/CacheFolder.cmake)
rowcache_cache_folder(rowcache_sqlite_default sqlite3)
set(ROWCACHE_SQLITE_SOURCE "${rowcache_sqlite_default}" CACHE PATH
    "Folder holding SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows example host")

if(NOT EXISTS "${ROWCACHE_SQLITE_SOURCE}/sqlite3.c" OR NOT EXISTS "${ROWCACHE_SQLITE_SOURCE}/sqlite3.h")
    message(STATUS "SQLite's source not found in ROWCACHE_SQLITE_SOURCE (${ROWCACHE_SQLITE_SOURCE}): "
        "the Windows example host is not built; run scripts/fetch-sqlite-source (scripts/ci-install runs it)")
    return()
endif()

enable_language(C)
add_library(rowcache_sqlite3 STATIC "${ROWCACHE_SQLITE_SOURCE}/sqlite3.c")
# SQLite's own code, with SQLite's own defaults; -O2 rather than the
# Release -O3, which takes longer on this one large file for nothing the
# example needs.
target_compile_options(rowcache_sqlite3 PRIVATE -O2)
target_include_directories(rowcache_sqlite3 SYSTEM PUBLIC "${ROWCACHE_SQLITE_SOURCE}")
add_library(SQLite::SQLite3 ALIAS rowcache_sqlite3)
