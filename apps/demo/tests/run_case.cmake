# Runs the example host once and checks how it ended:
#
#   cmake -DEXIT=<status> -DEXPECT=<regex;...> [-DREJECT=<regex;...>]
#         [-DNO_RAW_CONTROLS=ON] [-DALONE_IN=<folder>] [-DPG_STATE=<file>] [-DEMULATOR=<command>]
#         -P run_case.cmake -- <program> <argument>...
#
# The run passes when the program exits with EXIT and its output (standard
# output and standard error together) matches every regular expression in
# EXPECT and none in REJECT; with NO_RAW_CONTROLS, when it also holds no
# control byte but newlines: none below 0x20, no DEL, no C1 control (UTF-8
# C2 80..C2 9F), bytes a regular expression cannot name.  With ALONE_IN the program is copied into that
# fresh folder and run from there, away from the module it looks for beside
# itself.  With PG_STATE, the state file of scripts/pg-test-cluster, the
# program finds the reader's password in the cluster's password file
# (PGPASSFILE), and each argument has %CLUSTER% replaced by the cluster's
# socket folder and %SECRET% by a made-up secret of this run, one no server
# takes, for the cases that show how a secret given in the connection string
# is masked.  The run fails when the program's arguments hold the password,
# or its output the password, the made-up secret or any 4 bytes of it.  With EMULATOR (a list,
# such as Wine with its settings) the program is started through it.
set(cluster "")
set(password "")
set(secret "")
if(DEFINED PG_STATE)
    file(STRINGS "${PG_STATE}" state)
    foreach(line IN LISTS state)
        if(line MATCHES "^folder=(.*)$")
            set(cluster "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^passfile=(.*)$")
            set(passfile "${CMAKE_MATCH_1}")
            file(STRINGS "${passfile}" entry LIMIT_COUNT 1)
            string(REGEX REPLACE "^.*:" "" password "${entry}")
        endif()
    endforeach()
    if(cluster STREQUAL "" OR password STREQUAL "")
        message(FATAL_ERROR "run_case.cmake: no cluster in ${PG_STATE}")
    endif()
    set(ENV{PGPASSFILE} "${passfile}")
    # Letters that plain output rarely runs four of, so that a piece of
    # the secret found in it was the secret's.
    string(RANDOM LENGTH 24 ALPHABET "QXZJKVWqxzjkvw" secret)
endif()

# The emulator first, if any; then the program, moved first when ALONE_IN
# says so; then its arguments.  The list is only appended to, as list
# operations that rebuild it would split the escaped semicolons below.
set(command ${EMULATOR})
set(program "")
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
    if(seen_separator)
        # Keep a semicolon inside an argument (SQL has them) from splitting it.
        string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")
        if(program STREQUAL "")
            set(program "${argument}")
            if(DEFINED ALONE_IN)
                file(REMOVE_RECURSE "${ALONE_IN}")
                file(MAKE_DIRECTORY "${ALONE_IN}")
                file(COPY "${program}" DESTINATION "${ALONE_IN}")
                get_filename_component(name "${program}" NAME)
                set(argument "${ALONE_IN}/${name}")
            endif()
        elseif(DEFINED PG_STATE)
            string(REPLACE "%CLUSTER%" "${cluster}" argument "${argument}")
            string(REPLACE "%SECRET%" "${secret}" argument "${argument}")
        endif()
        list(APPEND command "${argument}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(seen_separator TRUE)
    endif()
endforeach()
if(program STREQUAL "")
    message(FATAL_ERROR "run_case.cmake: no program after --")
endif()

set(failed FALSE)
if(NOT "${password}" STREQUAL "")
    string(FIND "${command}" "${password}" at)
    if(NOT at EQUAL -1)
        message("run_case: the program's arguments hold the password")
        set(failed TRUE)
        set(command "")
    endif()
endif()

if(command)
    execute_process(COMMAND ${command}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
endif()
set(output "${out}${err}")
set(shown "${output}")
foreach(hidden IN ITEMS "${password}" "${secret}")
    if(NOT "${hidden}" STREQUAL "")
        string(REPLACE "${hidden}" "********" shown "${shown}")
    endif()
endforeach()
message("${shown}")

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
foreach(pattern IN LISTS REJECT)
    if(output MATCHES "${pattern}")
        message("run_case: output matches what it must not: ${pattern}")
        set(failed TRUE)
    endif()
endforeach()
if(NO_RAW_CONTROLS)
    # Each byte as two hex digits between blanks, so a match is whole bytes.
    string(HEX "${output}" hex)
    string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
    string(REGEX MATCH " (0[0-9b-f]|1[0-9a-f]|7f|c2 [89][0-9a-f]) " raw " ${bytes}")
    if(raw)
        message("run_case: the output holds a raw control byte:${raw}")
        set(failed TRUE)
    endif()
endif()
foreach(hidden IN ITEMS "${password}" "${secret}")
    if(NOT "${hidden}" STREQUAL "")
        string(FIND "${output}" "${hidden}" at)
        if(NOT at EQUAL -1)
            message("run_case: the output shows a secret")
            set(failed TRUE)
        endif()
    endif()
endforeach()
# Nor a piece of the made-up secret: a message may carry it cut short.
if(NOT "${secret}" STREQUAL "")
    foreach(from RANGE 0 20)
        string(SUBSTRING "${secret}" ${from} 4 piece)
        string(FIND "${output}" "${piece}" at)
        if(NOT at EQUAL -1)
            message("run_case: the output shows a piece of the secret: ${piece}")
            set(failed TRUE)
        endif()
    endforeach()
endif()
if(failed)
    message(FATAL_ERROR "run_case: failed")
endif()
