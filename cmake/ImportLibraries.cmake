# Import libraries of both DLLs for a Windows host's two toolchains, made
# from the export lists (the .def files) rather than taken from our own
# link, so that what a host links against is exactly the list it can read:
#
#   Quenlithrmc10.lib, Quenlithutl10.lib              MSVC (link, lld-link)
#   libQuenlithrmc10.dll.a, libQuenlithutl10.dll.a    mingw-w64 (gcc, clang)
#
# The module's list is rowcache/Quenlithrmc10.def.  The host library's is
# written by its own link (--output-def), because its exports are marked in
# its sources.  llvm-dlltool makes MSVC's short import format, which mingw's
# linker reads too; mingw's own dlltool, which makes the long one, stands in
# when llvm-dlltool is missing.  Both take the same arguments.
#
# Sets ROWCACHE_IMPORT_LIBRARIES (the four files) and ROWCACHE_HOST_DEF (the
# host library's .def, made from the linker's by cmake/ShippedDef.cmake);
# both are empty when no dlltool is found.

set(ROWCACHE_IMPORT_LIBRARIES "")
set(ROWCACHE_HOST_DEF "")
if(NOT WIN32)
    return()
endif()

execute_process(COMMAND llvm-config --bindir
    OUTPUT_VARIABLE rowcache_llvm_bindir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_program(ROWCACHE_DLLTOOL NAMES llvm-dlltool HINTS ${rowcache_llvm_bindir})
if(NOT ROWCACHE_DLLTOOL AND CMAKE_DLLTOOL)
    set(ROWCACHE_DLLTOOL ${CMAKE_DLLTOOL})
endif()
if(NOT ROWCACHE_DLLTOOL)
    message(WARNING "Neither llvm-dlltool nor dlltool found: the package carries no import libraries")
    return()
endif()

set(rowcache_implib_dir ${CMAKE_BINARY_DIR}/import-libraries)
file(MAKE_DIRECTORY ${rowcache_implib_dir})

# The host library's list, from every link of it.
set(ROWCACHE_HOST_DEF ${rowcache_implib_dir}/Quenlithutl10.def)
set(rowcache_linker_def ${rowcache_implib_dir}/Quenlithutl10.link.def)
target_link_options(Quenlithutl10 PRIVATE "LINKER:--output-def,${rowcache_linker_def}")
add_custom_command(OUTPUT ${ROWCACHE_HOST_DEF}
    COMMAND ${CMAKE_COMMAND} -DIN=${rowcache_linker_def} -DOUT=${ROWCACHE_HOST_DEF}
        -DNAME=Quenlithutl10.dll -P ${CMAKE_CURRENT_LIST_DIR}/ShippedDef.cmake
    DEPENDS Quenlithutl10 ${CMAKE_CURRENT_LIST_DIR}/ShippedDef.cmake
    VERBATIM)

function(rowcache_import_library name def)
    set(msvc ${rowcache_implib_dir}/${name}.lib)
    set(mingw ${rowcache_implib_dir}/lib${name}.dll.a)
    add_custom_command(OUTPUT ${msvc} ${mingw}
        COMMAND ${ROWCACHE_DLLTOOL} -m i386 -d ${def} -D ${name}.dll -l ${msvc}
        COMMAND ${ROWCACHE_DLLTOOL} -m i386 -d ${def} -D ${name}.dll -l ${mingw}
        DEPENDS ${def}
        COMMENT "Import libraries of ${name}.dll"
        VERBATIM)
    set(ROWCACHE_IMPORT_LIBRARIES ${ROWCACHE_IMPORT_LIBRARIES} ${msvc} ${mingw} PARENT_SCOPE)
endfunction()
rowcache_import_library(Quenlithrmc10 ${PROJECT_SOURCE_DIR}/rowcache/Quenlithrmc10.def)
rowcache_import_library(Quenlithutl10 ${ROWCACHE_HOST_DEF})
add_custom_target(rowcache_import_libraries ALL DEPENDS ${ROWCACHE_IMPORT_LIBRARIES})
