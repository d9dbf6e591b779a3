# The benchmarks' PostgreSQL data sets, shared by scripts/run-bench-server
# and scripts/run-browse-bench.  Sourced, not run; the caller has a cluster
# from scripts/pg-test-cluster and its admin psql command in the array
# `admin`.  The SQLite sets are scripts/bench-data's.
#
#   pg_set NAME [ROWS]  makes the table NAME (once a run) and grants it to
#                       the reader:
#     items_1m      the cluster's generated items, ten times over
#     md5_1m        1,000,000 rows: md5 text of 1 to 96 bytes, a text NULL
#                   on every third row, an unconstrained numeric, a date
#     rare_long     1,000,000 rows: id, a short name, a note of a few bytes
#                   but 2,000 bytes on one row in 100,000
#     huge          40 rows of a 10,000,000-byte text
#     gen ROWS      gen_ROWS: id bigint key, integer, double, boolean, date
#                   (bounded by type)
#     pgbench       pgbench_accounts at scale 10 (pgbench -i)
#   pg_weigh TABLE      prints the bytes the table's values weigh (integers,
#                       reals and dates 8 bytes, texts their bytes, NULL 0)
#                       and those of its heaviest row
pg_set() {
    local sql
    case $1 in
    items_1m)
        sql="CREATE TABLE items_1m AS
            SELECT id + k * 100000 AS id, flag, small, big, price, weight, ratio, name,
                category, code, day, seen
            FROM items, generate_series(0, 9) AS k" ;;
    md5_1m)
        sql="CREATE TABLE md5_1m AS
            SELECT i AS id, left(repeat(md5(i::text), 3), 1 + i % 96) AS digest,
                CASE WHEN i % 3 = 0 THEN NULL ELSE md5((i * 7)::text) END AS maybe,
                (i * 1.37)::numeric / 7 AS amount, date '2000-01-01' + i % 10000 AS day
            FROM generate_series(1, 1000000) AS i" ;;
    rare_long)
        sql="CREATE TABLE rare_long AS
            SELECT i AS id, 'user' || (i::bigint * 2654435761 % 1000000) AS name,
                CASE WHEN i % 100000 = 0 THEN repeat('0', 2000) ELSE 'note ' || (i % 97) END AS note
            FROM generate_series(1, 1000000) AS i" ;;
    huge)
        sql="CREATE TABLE huge AS
            SELECT i AS id, repeat('0', 10000000) AS body FROM generate_series(1, 40) AS i" ;;
    gen)
        sql="CREATE TABLE gen_$2 AS SELECT i::bigint AS id, i % 1000 AS k,
                i / 8.0::float8 AS ratio, i % 3 = 0 AS flag, date '2000-01-01' + i % 10000 AS day
            FROM generate_series(1, $2) AS i;
            ALTER TABLE gen_$2 ADD PRIMARY KEY (id)" ;;
    pgbench)
        # pgbench vacuums its tables itself.
        pgbench -q -i -s 10 -h "$folder" -U rowcache_admin rowcache >/dev/null 2>&1
        "${admin[@]}" -c "GRANT SELECT ON pgbench_accounts TO rowcache_reader" >/dev/null
        return ;;
    *)
        echo "bench-sets: no data set $1" >&2
        return 1 ;;
    esac
    local table=$1
    if [ "$1" = gen ]; then table=gen_$2; fi
    "${admin[@]}" -c "$sql" -c "VACUUM ANALYZE $table" \
        -c "GRANT SELECT ON $table TO rowcache_reader" >/dev/null
}

pg_weigh() {
    local columns
    columns=$("${admin[@]}" -A -t -c "SELECT string_agg(CASE WHEN data_type IN ('text', 'character varying', 'character', 'bytea', 'numeric')
            THEN format('coalesce(octet_length(%I::text), 0)', column_name)
            ELSE format('CASE WHEN %I IS NULL THEN 0 ELSE 8 END', column_name) END, ' + ')
        FROM information_schema.columns WHERE table_name = '$1'")
    "${admin[@]}" -A -t -F ' ' -c "SELECT sum(w), max(w) FROM (SELECT $columns AS w FROM $1) AS r"
}
