# demo_tests.cmake - the example host's tests, included by examples/CMakeLists.txt
# when testing is on.
# The tests run the program and check its exit status and what it printed;
# run_case.cmake says how.  The generated table is kept small so that the
# Debug and sanitizer builds stay quick.  Under Wine (the Windows build) the
# program runs in the build's own prefix, which tests/ makes first.
# (The emulator is a list: escaped, it stays one -D argument.)
string(REPLACE ";" "\\;" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
set(run_case "-DEMULATOR=${emulator}" -P ${CMAKE_CURRENT_SOURCE_DIR}/run_case.cmake)
if(COMMAND rowcache_require_wine_prefix)
    cmake_language(DEFER CALL rowcache_require_wine_prefix)
endif()

set(sample_db ${CMAKE_CURRENT_BINARY_DIR}/sample.db)
if(WIN32)
    include(sample_db_on_build_machine.cmake)
endif()
if(NOT TARGET make_sample_db_native)
    add_executable(make_sample_db make_sample_db.cpp)
    target_link_libraries(make_sample_db PRIVATE SQLite::SQLite3 rowcache_warnings)
    add_test(NAME demo_sample_db COMMAND make_sample_db ${sample_db})
    set_tests_properties(demo_sample_db PROPERTIES FIXTURES_SETUP demo_sample_db)
endif()

# demo_case(NAME name EXIT status EXPECT regex... [REJECT regex...]
#           [ALONE_IN folder] [FIXTURES fixture...] [ARGS arg...])
# registers the test demo_<name>: rowcache_demo run with ARGS must exit with
# EXIT, its output matching every EXPECT and no REJECT (run_case.cmake says
# how ALONE_IN changes the run).  Each argument is kept whole,
# semicolons included: one regular expression an EXPECT or REJECT argument.
function(demo_case)
    cmake_parse_arguments(PARSE_ARGV 0 case "" "NAME;EXIT;ALONE_IN"
        "EXPECT;REJECT;FIXTURES;ARGS")
    demo_register()
endfunction()

# Adds the test that the caller's case_* variables describe (the keywords
# of demo_case, case_PG_STATE for a run on the cluster).
function(demo_register)
    if(case_UNPARSED_ARGUMENTS OR NOT DEFINED case_NAME OR NOT DEFINED case_EXIT)
        message(FATAL_ERROR "demo_case: NAME and EXIT, then the keywords, in ${ARGV}")
    endif()
    # Each -D is one argument: its list's semicolons escaped.  Every
    # semicolon of EXPECT and REJECT separates two expressions.
    set(defines "")
    foreach(key IN ITEMS EXPECT REJECT ALONE_IN PG_STATE)
        if(DEFINED case_${key})
            string(REPLACE "\\;" ";" value "${case_${key}}")
            string(REPLACE ";" "\\;" value "${value}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    add_test(NAME demo_${case_NAME} COMMAND ${CMAKE_COMMAND} -DEXIT=${case_EXIT} ${defines}
        ${run_case} -- $<TARGET_FILE:rowcache_demo> ${case_ARGS})
    if(DEFINED case_FIXTURES)
        set_tests_properties(demo_${case_NAME} PROPERTIES FIXTURES_REQUIRED "${case_FIXTURES}")
    endif()
endfunction()


set(all_good
    "rows +[0-9,]+\n"
    "errorCode 60, location \"mgetrow,1\", systemError 0"
    "message \"row cache error 60 [^\"]*mgetrow,1\""
    "refill .* no new memory"
    "outstanding 0 records, 0 blocks, 0 misuses after Terminate. 1 error report"
    "result +every row matched")

# The generated table: 115-byte rows (9 + 42 + 16 + 9 + 9 + 21 + 9 for
# 5-digit ids), 20,000 of them over several chunks.
# No progress bar goes into a pipe: the output holds no carriage return.
demo_case(NAME default EXIT 0
    EXPECT ${all_good} "rows +20,000\n" "row size +115 bytes" "chunks +[1-9][0-9]* of"
        "load .* appended in [0-9,]+ calls, [1-9][0-9,]* inserted"
    REJECT "\r"
    ARGS --rows 20000)

# An empty result: nothing to scan, and every row number is past the end.
demo_case(NAME empty_result EXIT 0
    EXPECT ${all_good} "rows +0\n" "GetRow\\(row 1 of 0\\) returned 0"
    ARGS --rows 0)

# The sample file: every storage class, NULL-only and mixed columns.
set(sample_query "SELECT * FROM t ORDER BY k")
demo_case(NAME file EXIT 0
    EXPECT ${all_good} "rows +3,000\n" "row size +69 bytes" "database +.*sample.db, read-only"
    FIXTURES demo_sample_db
    ARGS --db ${sample_db} --query "${sample_query}")
# Odd batches and InsertRow runs that straddle chunk edges.
demo_case(NAME file_small_batches EXIT 0
    EXPECT ${all_good} "chunks +3 of 70,000 bytes, 1,014 rows each"
    FIXTURES demo_sample_db
    ARGS --db ${sample_db} --query "${sample_query}" --batch 7 --chunk 70000)
# The user's database is opened read-only: a writing query is refused, and
# so is one on the generated table.
demo_case(NAME file_write_refused EXIT 2 EXPECT "writes are refused"
    FIXTURES demo_sample_db
    ARGS --db ${sample_db} --query "DELETE FROM t RETURNING k")
demo_case(NAME write_refused EXIT 2 EXPECT "writes are refused"
    ARGS --rows 10 --query "INSERT INTO items(id) VALUES (99)")
# A folder is not a database file.
demo_case(NAME db_is_folder EXIT 2 EXPECT "cannot open the database [^:]*: it is a folder"
    ARGS --db ${CMAKE_CURRENT_BINARY_DIR} --query "SELECT 1")

# A query whose answer changes between runs must be caught while storing,
# not blamed on the cache; the cache is given back all the same.
set(given_back "cache terminated: 0 records, 0 blocks, 0 misuses outstanding")
demo_case(NAME unrepeatable_query EXIT 2
    EXPECT "the query is not repeatable: row [0-9,]+ of its run [0-9]+ differs" "${given_back}"
    ARGS --rows 2000 --query "SELECT id, random() AS r FROM items")
# The same rows in another order each run: the order is not fixed.
set(not_ordered "the query's order is not fixed: its run [0-9]+ gave the same rows as its first run in another order. add ORDER BY a unique key")
demo_case(NAME unrepeatable_order EXIT 2 EXPECT "${not_ordered}" "${given_back}"
    ARGS --rows 2000 --query "SELECT id FROM items ORDER BY random()")

# A table larger than this process may hold is refused before it is made.
demo_case(NAME rows_too_many EXIT 2
    EXPECT "--rows 4,294,967,295 needs about [0-9,]+ MiB .*, more than the [0-9,]+ MiB this process may use"
    ARGS --rows 4294967295)

# Wide rows: the sampled phases read no more rows than the result has, and
# their full-row reads stay within a byte budget (64 MiB: 15 rows of 4 MiB),
# while every chunk edge is still read (one row a chunk: 2 * 19 of 20 rows).
set(wide_row "SELECT id, zeroblob(4194304) AS wide FROM items")
demo_case(NAME wide_row EXIT 0
    EXPECT ${all_good} "of 1 generated row\n" "wide \\(blob, 4,194,309 B\\)"
        "chunks +1 of 4,194,318 bytes, 1 row each" "jumps +1 " "getrow sample +1 "
        "reader sample +1 "
    ARGS --rows 1 --query "${wide_row}")
demo_case(NAME wide_rows EXIT 0
    EXPECT ${all_good} "jumps +38 " "getrow sample +15 " "reader sample +15 "
    ARGS --rows 20 --query "${wide_row}")

# A host library that is not the stand-in (tests/minimal_host): the chunk
# shape comes from the cache's records, the edges are read, and what only
# the stand-in's counters know is said to be unknown.
if(TARGET rowcache_minimal_hostlib)
    demo_case(NAME minimal_host_library EXIT 0
        EXPECT "no test controls: memory not counted" "chunks +36 of 65,550 bytes, 570 rows each"
            "bytes held +2,359,800 in chunks, [0-9,]+ in 37 records" "jumps +10,070 "
            "message \"minimal host library: error 60 at mgetrow,1\"" "outstanding not available"
            "result +every row matched"
        ARGS --rows 20000
            --module ${CMAKE_BINARY_DIR}/minimal-host/$<TARGET_FILE_NAME:Quenlithrmc10>)
endif()

# A 32-bit process has about 2 GB of address space: 34 rows of 60 MB cannot
# all be held.  The module's refusal stops the host with its message and
# exit 2, the cache given back whole.  (SQLite makes each blob as it reads
# the row, so it holds little of it.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND WIN32)
    demo_case(NAME address_space_full EXIT 2
        EXPECT "AppendRow failed: row cache error 1 .* the result does not fit this process's memory \\([1-9][0-9]* rows stored\\)\nrowcache_demo: ${given_back}"
        ARGS --rows 34 --batch 1 --query "SELECT id, zeroblob(60000000) AS b FROM items ORDER BY id")
endif()

# 500 columns and a query of several thousand characters: the summary lists
# a few columns and shortens the query, so no line runs on.
set(wide_query "SELECT id")
foreach(i RANGE 2 500)
    string(APPEND wide_query ", id + ${i} AS column_${i}")
endforeach()
string(REPEAT "[^\n]" 140 long_line) # CMake's expressions have no {140}
demo_case(NAME wide_result EXIT 0
    EXPECT "result +every row matched" "and 484 more\n"
        "query +SELECT id, id \\+ 2 .*\\.\\.\\. \\([0-9,]+ characters\\)"
    REJECT "${long_line}"
    ARGS --rows 100 --query "${wide_query} FROM items ORDER BY id")

demo_case(NAME bad_query EXIT 2 EXPECT "cannot run the query: near \"SELEC\": syntax error"
    ARGS --rows 10 --query "SELEC id FROM items")
demo_case(NAME two_statements EXIT 2 EXPECT "the query holds more than one statement"
    ARGS --rows 10 --query "SELECT 1; SELECT 2")
demo_case(NAME missing_db EXIT 2
    EXPECT "cannot open the database [^:]*no-such.db: unable to open database file"
    ARGS --db ${CMAKE_CURRENT_BINARY_DIR}/no-such.db --query "SELECT 1")
demo_case(NAME usage EXIT 2 EXPECT "--db needs --query" ARGS --db ${sample_db})
demo_case(NAME empty_query EXIT 2 EXPECT "--query is empty" ARGS --db ${sample_db} "--query= ")
# The help says when --pg is not in the build.
set(pg_help "")
if(NOT PostgreSQL_FOUND)
    set(pg_help "Not in this build: it has no PostgreSQL client")
endif()
demo_case(NAME help EXIT 0
    EXPECT "usage: rowcache_demo" "--db FILE" "--pg CONNINFO" "--query SQL" "--rows N"
        "Records\\." "Exit status" ${pg_help}
    ARGS --help)

# No module beside the program, and a library that is not the module.
demo_case(NAME missing_module EXIT 2
    EXPECT "cannot load the row cache module [^ ]*$<TARGET_FILE_NAME:Quenlithrmc10>: "
    ALONE_IN ${CMAKE_CURRENT_BINARY_DIR}/alone
    ARGS --rows 10)
demo_case(NAME not_the_module EXIT 2
    EXPECT "is not the row cache module: it does not export Init, Terminate, Reset, LastRow, InsertRow, AppendRow, GetRow, UpdateRow, DeleteRow, Hint\n"
    ARGS --module $<TARGET_FILE:Quenlithutl10>)

# The server path, against a throwaway cluster that scripts/pg-test-cluster
# starts before the first case and removes after the last, failed or not.
if(NOT PostgreSQL_FOUND)
    return()
endif()
set(cluster_script ${PROJECT_SOURCE_DIR}/scripts/pg-test-cluster)
execute_process(COMMAND ${cluster_script} check RESULT_VARIABLE server_missing
    OUTPUT_QUIET ERROR_QUIET)
if(server_missing)
    message(STATUS "PostgreSQL server not found (Debian: postgresql): the --pg cases are skipped")
    return()
endif()
set(pg_state ${CMAKE_CURRENT_BINARY_DIR}/pg-cluster.state)
add_test(NAME demo_pg_start COMMAND ${cluster_script} start ${pg_state})
add_test(NAME demo_pg_stop COMMAND ${cluster_script} stop ${pg_state})
set_tests_properties(demo_pg_start PROPERTIES FIXTURES_SETUP demo_pg)
set_tests_properties(demo_pg_stop PROPERTIES FIXTURES_CLEANUP demo_pg)

# pg_case(NAME name EXIT status EXPECT regex... CONNINFO string QUERY sql
#         [ARGS arg...]) registers demo_pg_<name>: as demo_case, run with
# --pg CONNINFO --query QUERY on the cluster, %CLUSTER% and %SECRET% filled in
# by run_case.cmake; the password comes from the cluster's password file,
# never from the arguments, and no secret may be shown.
function(pg_case)
    cmake_parse_arguments(PARSE_ARGV 0 case "" "NAME;EXIT;CONNINFO;QUERY" "EXPECT;ARGS")
    if(case_UNPARSED_ARGUMENTS OR NOT DEFINED case_QUERY)
        message(FATAL_ERROR "pg_case: NAME, EXIT, EXPECT, CONNINFO and QUERY, in ${ARGV}")
    endif()
    string(PREPEND case_NAME pg_)
    set(case_PG_STATE ${pg_state})
    set(case_FIXTURES demo_pg)
    string(REPLACE "\\;" ";" query "${case_QUERY}")
    string(REPLACE ";" "\\;" query "${query}")
    set(case_ARGS --pg "${case_CONNINFO}" --query "${query}" ${case_ARGS})
    demo_register()
endfunction()
set(reader "host=%CLUSTER% dbname=rowcache user=rowcache_reader")
set(login "${reader}")
set(masked "\\*\\*\\*\\*\\*\\*\\*\\*")

set(pg_good "${all_good};same query, same run;bytes held +[0-9,]+ +[0-9,]+ +[0-9.]+\n;time to have it all +[0-9.]+ s +[0-9.]+ s;the host's checks +- +[0-9.]+ s")
set(pg_read "random read of a row +[0-9,.]+ ns +[0-9,.]+ ns")
# The generated table: 100,000 rows of every column type in one COPY, one
# AppendRow a batch of the default 1,000 rows, the reads checked against
# libpq's result.  The database line masks every secret option, sslpassword
# too.
pg_case(NAME default EXIT 0 EXPECT "${pg_good};${pg_read};one binary COPY a run;rows +100,000\n;load .* 100,000 appended in 100 calls, one COPY stream;refill .* 100 calls;sslpassword=${masked}"
    CONNINFO "${login} sslpassword=%SECRET%" QUERY "SELECT * FROM items ORDER BY id")
pg_case(NAME empty_result EXIT 0 EXPECT "${pg_good};rows +0\n;GetRow\\(row 1 of 0\\) returned 0"
    CONNINFO "${login}" QUERY "SELECT * FROM empty_items")
# Batches of 1 and 7 rows: 2,000 rows in 2,000 and 286 AppendRows, over
# chunk edges; on the COPY path, and on the cursor path (COPY refuses a
# query that ends in a semicolon), 2,000 and 286 pipelined FETCHes.
pg_case(NAME batch_1 EXIT 0 EXPECT "${pg_good};${pg_read};load .* 2,000 appended in 2,000 calls, one COPY stream"
    CONNINFO "${login}" QUERY "SELECT * FROM items WHERE id <= 2000 ORDER BY id" ARGS --batch 1 --chunk 70000)
pg_case(NAME batch_7 EXIT 0 EXPECT "${pg_good};${pg_read};load .* 2,000 appended in 286 calls, one COPY stream"
    CONNINFO "${login}" QUERY "SELECT * FROM items WHERE id <= 2000 ORDER BY id" ARGS --batch 7 --chunk 70000)
pg_case(NAME fallback_batch_7 EXIT 0 EXPECT "${pg_good};${pg_read};a cursor of 7 rows a FETCH, 4 FETCHes in flight, binary format .COPY refused the query: syntax error at or near \";\".;load .* 2,000 appended in 286 calls, one a FETCH, 4 in flight"
    CONNINFO "${login}" QUERY "SELECT * FROM items WHERE id <= 2000 ORDER BY id;" ARGS --batch 7 --chunk 70000)
# bytea in its escape form (the query sets bytea_output for its session):
# on the cursor path in text (an interval, which comes as its text, makes
# the batches come so), each value is decoded, never stored empty; 5 bytes
# make a 10-byte field.
pg_case(NAME bytea_escape EXIT 0 EXPECT "${pg_good};${pg_read};text format;b \\(blob, 10 B\\)"
    CONNINFO "${login}" QUERY "SELECT k, k * 1.5 AS n, set_config('bytea_output', 'escape', false) AS s,
       '\\x00ff5c4107'::bytea AS b, interval '1 day' AS i FROM generate_series(1, 3) AS k
     ORDER BY k;")
# A type the host reads as its text (json): the COPY sends its text, and
# the widths pass measures that text, as octet_length takes no json.
pg_case(NAME text_only_type EXIT 0 EXPECT "${pg_good};${pg_read};one binary COPY a run;rows +3\n;j \\(text, [0-9]+ B\\)"
    CONNINFO "${login}" QUERY "SELECT k, json_build_object('a', k) AS j FROM generate_series(1, 3) AS k ORDER BY k")
# A client encoding other than the server's: the widths are measured in
# the client's bytes.  The query's "grüße" is read as LATIN1, 7 characters
# of 7 bytes (9 on the server); the char(4) keeps its padding (4 bytes, not
# 2): fields of 12 and 9 bytes.
pg_case(NAME client_encoding EXIT 0 EXPECT "${pg_good};${pg_read};one binary COPY a run;txt \\(text, 12 B\\);ch \\(text, 9 B\\)"
    CONNINFO "${login} client_encoding=LATIN1"
    QUERY "SELECT k, 'grüße'::text AS txt, 'ab'::char(4) AS ch FROM generate_series(1, 3) AS k ORDER BY k")
# Every type and its edges, each column with a NULL: the column list shows
# how each was packed (storage classes and widths): numeric keeps its 40
# digits as text, bytea its 4 bytes, real and double their bits.  numeric,
# date, timestamp and uuid are printed from their binary forms.
pg_case(NAME types EXIT 0 EXPECT "${pg_good};${pg_read};one binary COPY a run;rows +3\n;b \\(integer/null, 9 B\\);i2 \\(integer/null, 9 B\\);i4 \\(integer/null, 9 B\\);i8 \\(integer/null, 9 B\\);num \\(text/null, 47 B\\);r4 \\(real/null, 9 B\\);r8 \\(real/null, 9 B\\);txt \\(text/null, 12 B\\);vc \\(text/null, 12 B\\);bin \\(blob/null, 9 B\\);d \\(text/null, 18 B\\);ts \\(text/null, 31 B\\);other \\(text/null, 41 B\\)"
    CONNINFO "${login}"
    QUERY "SELECT * FROM (VALUES
       (1, true, '-32768'::smallint, '-2147483648'::integer, '-9223372036854775808'::bigint,
        '-12345678901234567890.12345678901234567890'::numeric, '-0'::real, 'NaN'::float8,
        'grüße', ''::varchar(10), '\\x00ff0a80'::bytea, date '0044-03-15 BC',
        timestamp '2024-02-29 23:59:59.999999', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid),
       (2, false, '32767'::smallint, '2147483647'::integer, '9223372036854775807'::bigint,
        0.5, '3.4028235e38'::real, '-1.7976931348623157e308'::float8, '', 'varchar',
        ''::bytea, date '9999-12-31', timestamp '1970-01-01', NULL),
       (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL))
     AS t(k, b, i2, i4, i8, num, r4, r8, txt, vc, bin, d, ts, other) ORDER BY k")

# Only types whose binary form reads without conversion: the batches come in
# binary, and the reads set them against libpq's text result, so each
# binary reading (byte order, sign, float widening, raw bytea) is checked
# against the text one.
pg_case(NAME binary EXIT 0 EXPECT "${pg_good};${pg_read};one binary COPY a run;rows +3\n;i8 \\(integer/null, 9 B\\);r4 \\(real/null, 9 B\\);txt \\(text/null, 12 B\\);ch \\(text/null, 9 B\\);bin \\(blob/null, 9 B\\)"
    CONNINFO "${login}"
    QUERY "SELECT * FROM (VALUES
       (1, true, '-32768'::smallint, '-2147483648'::integer, '-9223372036854775808'::bigint,
        '-0'::real, '1.4e-45'::real, '4.9e-324'::float8, 'NaN'::float8, 'grüße'::text,
        'abc'::varchar(5), 'ab'::char(4), '\\x00ff0a80'::bytea),
       (2, false, '32767', '2147483647', '9223372036854775807', '3.4028235e38', '-Infinity',
        '-1.7976931348623157e308', '0.1', '', '', '', ''::bytea),
       (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL))
     AS t(k, b, i2, i4, i8, r4, r4tiny, r8tiny, r8, txt, vc, ch, bin) ORDER BY k")

# The types the host prints from their binary forms, at their edges: the
# reads set each against libpq's text result, digit for digit.
pg_case(NAME printed EXIT 0 EXPECT "${pg_good};${pg_read};one binary COPY a run;rows +9\n"
    CONNINFO "${login}"
    QUERY "SELECT * FROM (VALUES
       (1, 0::numeric, date '4714-11-24 BC', timestamp '4714-11-24 00:00:00 BC', time '00:00:00',
        '00000000-0000-0000-0000-000000000000'::uuid, 0.000::numeric(10, 3)),
       (2, '-0.001', '0001-12-31 BC', '0001-01-01 00:00:00.000001 BC', '24:00:00', NULL, 1.5),
       (3, '123456789012345678901234567890.000000000000000000001', '0001-01-01',
        '1999-12-31 23:59:59.999999', '12:34:56.789', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', -99.99),
       (4, '1e100', '1999-12-31', '2000-01-01 00:00:00.5', '23:59:59.999999', NULL, NULL),
       (5, '0.00001', '2000-02-29', '1969-07-20 20:17:40.1', NULL, NULL, 0),
       (6, 'NaN', '5874897-12-31', '294276-12-31 23:59:59.999999', NULL, NULL, 12.345),
       (7, 'Infinity', 'infinity', 'infinity', NULL, NULL, NULL),
       (8, '-Infinity', '-infinity', '-infinity', NULL, NULL, NULL),
       (9, '10000', '1900-03-01', '2000-03-01 12:00:00', NULL, NULL, NULL))
     AS t(k, num, d, ts, tm, id, bounded) ORDER BY k")

# Each way the server or the query cannot be used ends with its own message
# and exit 2.
# Secrets in a string libpq reads, and in ones it cannot: a bare word, a
# URI's password with a bad percent sign, and one with quotes around it.
pg_case(NAME no_server EXIT 2 EXPECT "cannot connect to the server .* password=${masked} .*sslpassword=${masked}.*No such file or directory"
    CONNINFO "host=%CLUSTER%/nowhere dbname=rowcache user=rowcache_reader password=%SECRET%-1 sslpassword=%SECRET%" QUERY "SELECT 1")
pg_case(NAME bad_conninfo EXIT 2 EXPECT "the connection string cannot be read: missing \"=\" after \"...\""
    CONNINFO "${login} password=%SECRET% %SECRET%" QUERY "SELECT 1")
pg_case(NAME bad_uri EXIT 2 EXPECT "the connection string cannot be read: invalid percent-encoded token: \"...\""
    CONNINFO "postgresql://rowcache_reader:%SECRET%%zz@localhost/rowcache" QUERY "SELECT 1")
pg_case(NAME bad_uri_quotes EXIT 2 EXPECT "the connection string cannot be read: invalid percent-encoded token: \"...\"\n"
    CONNINFO "postgresql://rowcache_reader:a\"%SECRET%\"%zz@localhost/rowcache" QUERY "SELECT 1")
pg_case(NAME wrong_password EXIT 2 EXPECT "cannot connect to the server.*password authentication failed for user \"rowcache_reader\""
    CONNINFO "${reader} password=%SECRET%" QUERY "SELECT 1")
pg_case(NAME syntax_error EXIT 2 EXPECT "the query failed: syntax error at or near \"SELEC\""
    CONNINFO "${login}" QUERY "SELEC id FROM items")
pg_case(NAME permission_denied EXIT 2 EXPECT "the query failed: permission denied for table private_notes"
    CONNINFO "${login}" QUERY "SELECT * FROM private_notes")
pg_case(NAME insert_refused EXIT 2 EXPECT "writes are refused: the query must be one that returns rows"
    CONNINFO "${login}" QUERY "INSERT INTO items(id) VALUES (0)")
pg_case(NAME nextval_refused EXIT 2 EXPECT "writes are refused: the query runs in a read-only transaction .cannot execute nextval.. in a read-only transaction"
    CONNINFO "${login}" QUERY "SELECT nextval('ticket')")
pg_case(NAME two_statements EXIT 2 EXPECT "the query holds more than one statement"
    CONNINFO "${login}" QUERY "SELECT 1; DELETE FROM items")
pg_case(NAME unrepeatable EXIT 2 EXPECT "the query is not repeatable: row [0-9,]+ of its run [0-9]+ differs;cache terminated: 0 records, 0 blocks, 0 misuses outstanding"
    CONNINFO "${login}" QUERY "SELECT id, random() AS r FROM items WHERE id <= 1000")
# The same rows in another order each run: the order is not fixed.
pg_case(NAME unordered EXIT 2 EXPECT "the query's order is not fixed: its run [0-9]+ gave the same rows as its first run in another order. add ORDER BY a unique key;cache terminated: 0 records, 0 blocks, 0 misuses outstanding"
    CONNINFO "${login}" QUERY "SELECT id, name FROM items WHERE id <= 3000 ORDER BY random()")
# A value that differs only in libpq's whole result (the statement's own
# text) is the query's change, not a mismatch of the cache.
pg_case(NAME whole_result_differs EXIT 2 EXPECT "the query is not repeatable: row 1 of its run at once differs;cache terminated: 0 records, 0 blocks, 0 misuses outstanding"
    CONNINFO "${login}" QUERY "SELECT 1 AS k, length(current_query()) AS n")
# The server ends the reader's backend while the load's COPY streams: the
# rows stored are given back, and the host says why it stopped.
add_test(NAME demo_pg_backend_ended COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/end_backend_case.sh
    $<TARGET_FILE:rowcache_demo> ${pg_state})
set_tests_properties(demo_pg_backend_ended PROPERTIES FIXTURES_REQUIRED demo_pg TIMEOUT 300)

# The cluster script and scripts/run-demo-server themselves, each in a
# temporary directory of its own: stop refuses every folder the script did
# not make, a start as root stays safe against what nobody plants in its
# folder, and a run signalled at each stage of its cluster's start, or
# while the host runs, leaves no server, no file and no password behind.
set(cluster_script_test ${CMAKE_CURRENT_SOURCE_DIR}/cluster_script_test.sh)
add_test(NAME pg_cluster_refusals COMMAND ${cluster_script_test} refusals ${PROJECT_SOURCE_DIR})
add_test(NAME pg_cluster_plants COMMAND ${cluster_script_test} plants ${PROJECT_SOURCE_DIR})
add_test(NAME pg_cluster_signals COMMAND ${cluster_script_test} signals ${PROJECT_SOURCE_DIR}
    $<TARGET_FILE:rowcache_demo>)
set_tests_properties(pg_cluster_signals PROPERTIES TIMEOUT 300)
