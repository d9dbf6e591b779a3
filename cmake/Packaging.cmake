# What a host ships, from `cmake --install` and CPack, for both builds:
#
#   Windows (zip)   bin/Quenlithrmc10.dll, bin/Quenlithutl10.dll,
#                   include/Quenlithrmc10/{rowcache.h,rowreader.h,hostsvc.h,platform.h},
#                   lib/Quenlithrmc10.def (the export list, from which a
#                   host's toolchain makes an import library)
#   Linux (tar.gz)  lib/libQuenlithrmc10.so, lib/libQuenlithutl10.so, the
#                   same headers, a CMake package config (find_package
#                   Quenlithrmc: targets Quenlithrmc::Quenlithrmc10 and
#                   Quenlithrmc::Quenlithutl10) and a pkg-config file
#                   (quenlithrmc)
#
# Both trees are relocatable: the package config and the pkg-config file
# find everything relative to themselves.  The stand-in's test controls
# (standin_control.h) are not shipped: hosts bring their own host library.
include(GNUInstallDirs)

set(ROWCACHE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/Quenlithrmc10)
set(ROWCACHE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenlithrmc)
set(ROWCACHE_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES rowcache/rowcache.h rowcache/rowreader.h hostsvc/hostsvc.h hostsvc/platform.h
    DESTINATION ${ROWCACHE_INSTALL_INCLUDEDIR})

if(WIN32)
    # The DLLs side by side, so that the module finds its host library; no
    # import libraries of the mingw toolchain, the .def serves every one.
    install(TARGETS Quenlithrmc10 Quenlithutl10
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
    install(FILES rowcache/Quenlithrmc10.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
    install(TARGETS Quenlithrmc10 Quenlithutl10 EXPORT QuenlithrmcTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(EXPORT QuenlithrmcTargets NAMESPACE Quenlithrmc::
        DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})

    include(CMakePackageConfigHelpers)
    configure_package_config_file(cmake/QuenlithrmcConfig.cmake.in
        ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfig.cmake
        INSTALL_DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})
    write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfigVersion.cmake
        COMPATIBILITY SameMajorVersion)
    install(FILES
        ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfig.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/QuenlithrmcConfigVersion.cmake
        DESTINATION ${ROWCACHE_INSTALL_CMAKEDIR})

    # pkg-config: the prefix is found from the file's own folder.
    file(RELATIVE_PATH ROWCACHE_PC_TO_PREFIX /${ROWCACHE_INSTALL_PKGCONFIGDIR} /)
    string(REGEX REPLACE "/$" "" ROWCACHE_PC_TO_PREFIX "${ROWCACHE_PC_TO_PREFIX}")
    configure_file(cmake/quenlithrmc.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quenlithrmc.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenlithrmc.pc
        DESTINATION ${ROWCACHE_INSTALL_PKGCONFIGDIR})
endif()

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

# The package, unpacked and used as a host would use it.  Not in sanitizer
# builds: their libraries need the sanitizer runtime loaded first, which a
# host program of its own does not do.  Registered once the whole project is
# read, so that testing is enabled and the Wine prefix fixture is known.
function(rowcache_add_package_test)
    if(NOT ROWCACHE_BUILD_TESTS OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        return()
    endif()
    add_test(NAME package COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_package.sh
        ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tests/package ${CMAKE_CROSSCOMPILING_EMULATOR})
    if(WIN32)
        set_tests_properties(package PROPERTIES ENVIRONMENT
            "ROWCACHE_CXX=${CMAKE_CXX_COMPILER};ROWCACHE_DLLTOOL=${CMAKE_DLLTOOL}")
    else()
        find_program(ROWCACHE_PKG_CONFIG NAMES pkg-config pkgconf)
        set_tests_properties(package PROPERTIES ENVIRONMENT "ROWCACHE_PKG_CONFIG=${ROWCACHE_PKG_CONFIG}")
    endif()
    if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine") # see tests/windows_tests.cmake
        set_tests_properties(package PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
endfunction()
cmake_language(DEFER CALL rowcache_add_package_test)
