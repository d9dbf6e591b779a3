# What a host ships, from `cmake --install` and CPack, for both builds:
#
#   Windows (zip)   bin/Quenlithrmc10.dll, bin/Quenlithutl10.dll, and the
#                   example host bin/rowcache_demo.exe when it is built;
#                   lib/: each DLL's export list (.def) and import libraries
#                   for MSVC (.lib) and mingw-w64 (lib*.dll.a), made by
#                   cmake/ImportLibraries.cmake
#   Linux (tar.gz)  lib/libQuenlithrmc10.so, lib/libQuenlithutl10.so, and a
#                   pkg-config file (quenlithrmc) that gives the host the run
#                   path of the library folder; the example host
#                   bin/rowcache_demo and the browser bin/rowcache_browse
#                   when they are built, which find the module in ../lib/
#   both            include/Quenlithrmc10/: every header of rowcache/,
#                   hostsvc.h and hostlib.h (what a host library of one's
#                   own must export); a CMake package config (find_package
#                   Quenlithrmc: targets Quenlithrmc::Quenlithrmc10,
#                   Quenlithrmc::Quenlithutl10 and Quenlithrmc::RowReader,
#                   the module with C99 for rowreader.h); share/doc/Quenlithrmc10/:
#                   the README (the user guide), LICENSE, CHANGELOG.md and
#                   docs/, which the README links to
#
# Both trees are relocatable: the package config and the pkg-config file
# find everything relative to themselves.  platform.h (the module's view of
# the system) and the stand-in's test controls (standin_control.h) are not
# shipped: a host needs neither, and brings its own host library.  The
# package test (tests/package) unpacks the package and builds hosts on it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/ImportLibraries.cmake)

set(ROWCACHE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/Quenlithrmc10)
set(ROWCACHE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenlithrmc)
set(ROWCACHE_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Every header a host includes: the module's (rowcache/*.h) and the host
# library's declarations that they include; and the whole contract of the
# host library, for hosts that bring their own.  Tests build against this
# list alone (tests/minimal_host).
file(GLOB ROWCACHE_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/rowcache/*.h)
set(ROWCACHE_SHIPPED_HEADERS ${ROWCACHE_PUBLIC_HEADERS} ${PROJECT_SOURCE_DIR}/hostsvc/hostsvc.h
    ${PROJECT_SOURCE_DIR}/hostsvc/hostlib.h)
install(FILES ${ROWCACHE_SHIPPED_HEADERS} DESTINATION ${ROWCACHE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/Quenlithrmc10)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/Quenlithrmc10/docs
    FILES_MATCHING PATTERN "*.md")

# A path from a folder of the tree to its root, such as "../../..".
function(rowcache_path_to_prefix var folder)
    file(RELATIVE_PATH path /${folder} /)
    string(REGEX REPLACE "/$" "" path "${path}")
    set(${var} ${path} PARENT_SCOPE)
endfunction()

if(WIN32)
    # The DLLs side by side, so that the module finds its host library; the
    # linker's own import libraries are left out for the ones made from the
    # export lists.
    install(TARGETS Quenlithrmc10 Quenlithutl10
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/rowcache/Quenlithrmc10.def ${ROWCACHE_HOST_DEF}
        ${ROWCACHE_IMPORT_LIBRARIES} DESTINATION ${CMAKE_INSTALL_LIBDIR})
    # IMPORTED targets by hand: which import library a host links depends
    # on its toolchain, which only the host's configure knows.
    rowcache_path_to_prefix(ROWCACHE_CMAKEDIR_TO_PREFIX ${ROWCACHE_INSTALL_CMAKEDIR})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/QuenlithrmcTargets-windows.cmake.in
        ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcTargets.cmake @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcTargets.cmake
        DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})
else()
    install(TARGETS Quenlithrmc10 Quenlithutl10 rowcache_reader EXPORT QuenlithrmcTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(EXPORT QuenlithrmcTargets NAMESPACE Quenlithrmc::
        DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})

    # pkg-config: the prefix is found from the file's own folder.
    rowcache_path_to_prefix(ROWCACHE_PC_TO_PREFIX ${ROWCACHE_INSTALL_PKGCONFIGDIR})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quenlithrmc.pc.in
        ${CMAKE_CURRENT_BINARY_DIR}/quenlithrmc.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenlithrmc.pc
        DESTINATION ${ROWCACHE_INSTALL_PKGCONFIGDIR})
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenlithrmcConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfig.cmake
    INSTALL_DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfigVersion.cmake
    DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})

set(CPACK_PACKAGE_NAME Quenlithrmc10)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
