# Runs the example host once and checks how it ended:
#
#   cmake -DEXIT=<status> -DEXPECT=<regex;...> [-DALONE_IN=<folder>]
#         -P run_case.cmake -- <program> <argument>...
#
# The run passes when the program exits with EXIT and its output (standard
# output and standard error together) matches every regular expression in
# EXPECT.  With ALONE_IN the program is copied into that fresh folder and run
# from there, away from the module it looks for beside itself.
set(command)
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
    if(seen_separator)
        # Keep a semicolon inside an argument (SQL has them) from splitting it.
        string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")
        list(APPEND command "${argument}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(seen_separator TRUE)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "run_case.cmake: no program after --")
endif()

if(DEFINED ALONE_IN)
    list(GET command 0 program)
    file(REMOVE_RECURSE "${ALONE_IN}")
    file(MAKE_DIRECTORY "${ALONE_IN}")
    file(COPY "${program}" DESTINATION "${ALONE_IN}")
    get_filename_component(name "${program}" NAME)
    list(REMOVE_AT command 0)
    list(INSERT command 0 "${ALONE_IN}/${name}")
endif()

execute_process(COMMAND ${command}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(output "${out}${err}")
message("${output}")

set(failed FALSE)
if(NOT status STREQUAL "${EXIT}")
    message("run_case: exit status ${status}, expected ${EXIT}")
    set(failed TRUE)
endif()
foreach(pattern IN LISTS EXPECT)
    if(NOT output MATCHES "${pattern}")
        message("run_case: output does not match: ${pattern}")
        set(failed TRUE)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "run_case: failed")
endif()
