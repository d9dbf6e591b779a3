# rowcache_cache_folder(VAR NAME) sets VAR to the folder outside the source
# tree where the scripts/fetch-*-source scripts keep NAME's source by
# default: ${XDG_CACHE_HOME:-~/.cache}/quenlithrmc/NAME.
function(rowcache_cache_folder var name)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(${var} "$ENV{XDG_CACHE_HOME}/quenlithrmc/${name}" PARENT_SCOPE)
    else()
        set(${var} "$ENV{HOME}/.cache/quenlithrmc/${name}" PARENT_SCOPE)
    endif()
endfunction()
