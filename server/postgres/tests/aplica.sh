#!/bin/sh
# Applies the versioned SQL files in order, each in one transaction with its row in
# vorta.versao_esquema, skipping the versions already recorded. Connection as psql takes it
# (PGHOST, PGPORT, PGUSER, PGDATABASE), as the role that owns the schema.
set -eu
dir=$(cd "$(dirname "$0")/../sql" && pwd)
for file in "$dir"/[0-9][0-9][0-9]_*.sql; do
    versao=$(basename "$file" | cut -c1-3 | sed 's/^0*//')
    feita=$(psql -X -At -v ON_ERROR_STOP=1 -c "select 1 from pg_catalog.pg_tables where schemaname = 'vorta' and tablename = 'versao_esquema'")
    if [ -n "$feita" ]; then
        feita=$(psql -X -At -v ON_ERROR_STOP=1 -c "select 1 from vorta.versao_esquema where versao = $versao")
    fi
    [ -n "$feita" ] && continue
    psql -X -q -1 -v ON_ERROR_STOP=1 -f "$file" \
        -c "insert into vorta.versao_esquema (versao, aplicada_em) values ($versao, localtimestamp(0))"
done
