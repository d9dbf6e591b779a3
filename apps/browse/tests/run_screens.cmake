# Runs the browser on a key script and compares what it printed (its
# screens, each file the run left in its folder, its exit status) with the
# saved screens:
#
#   cmake -DPROGRAM=<rowcache_browse> -DCASE=<folder>/<name> -DWORK=<folder>
#         -P run_screens.cmake
#
# <name>.args holds the browser's arguments, one a line; <name>.keys the
# key script (script.h); <name>.screens what the run must print.  The
# browser runs in an empty WORK/run with HOME set to it, so a save to ~/
# lands there too.  On a difference the run's output is left in
# WORK/<name>.screens, to read, or to copy over the saved one when the
# change is meant.
get_filename_component(name "${CASE}" NAME)
file(REMOVE_RECURSE "${WORK}/run")
file(MAKE_DIRECTORY "${WORK}/run")
file(STRINGS "${CASE}.args" arguments ENCODING UTF-8)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "HOME=${WORK}/run" --
        "${PROGRAM}" ${arguments} --script "${CASE}.keys"
    WORKING_DIRECTORY "${WORK}/run"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
set(actual "${output}")
if(NOT errors STREQUAL "")
    string(APPEND actual "--- standard error\n${errors}")
endif()
file(GLOB files RELATIVE "${WORK}/run" "${WORK}/run/*")
list(SORT files)
foreach(saved IN LISTS files)
    file(READ "${WORK}/run/${saved}" content)
    string(APPEND actual "--- file ${saved}\n${content}")
endforeach()
string(APPEND actual "--- exit ${status}\n")
# The run's folder is named as the home folder it stands for, so that the
# saved screens hold no path of the machine that made them.
string(REPLACE "${WORK}/run" "~" actual "${actual}")
file(WRITE "${WORK}/${name}.screens" "${actual}")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${CASE}.screens" "${WORK}/${name}.screens"
    RESULT_VARIABLE different)
if(different)
    find_program(DIFF diff)
    if(DIFF)
        execute_process(COMMAND ${DIFF} -u "${CASE}.screens" "${WORK}/${name}.screens")
    endif()
    message(FATAL_ERROR "${name}: the screens differ from the saved ones; this run's are in "
        "${WORK}/${name}.screens")
endif()
