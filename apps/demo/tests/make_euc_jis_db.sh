#!/usr/bin/env bash
# Makes the database rowcache_eucjis on the throwaway cluster, once:
#
#   make_euc_jis_db.sh STATE
#
# STATE is the state file of scripts/pg-test-cluster.  An EUC_JIS_2004
# database holds "か゚" (U+304B U+309A) as one character of two bytes; sent
# in UTF-8 it takes 6, past 4 bytes a character, so a varchar(1) of it is
# longer to the client than any bound taken from the type.
set -euo pipefail
state=$1
folder=$(sed -n 's/^folder=//p' "$state")
admin() {
    psql -X -At -v ON_ERROR_STOP=1 -h "$folder" -U rowcache_admin "$@"
}
if [ -z "$(admin -d postgres -c "SELECT 1 FROM pg_database WHERE datname = 'rowcache_eucjis'")" ]; then
    admin -d postgres -c "CREATE DATABASE rowcache_eucjis ENCODING 'EUC_JIS_2004'
        LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0" >/dev/null
    admin -d rowcache_eucjis >/dev/null <<'SQL'
SET client_encoding = 'UTF8';
CREATE TABLE kana(id integer PRIMARY KEY, k varchar(1), word text);
INSERT INTO kana VALUES (1, 'か゚', 'か゚き゚く゚'), (2, 'a', 'plain'), (3, 'ア', 'カタカナ');
GRANT SELECT ON kana TO rowcache_reader;
SQL
fi
