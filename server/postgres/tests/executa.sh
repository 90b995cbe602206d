#!/bin/sh
# Runs the checks on a private cluster of their own: initdb into a temporary folder, a Unix socket only,
# every version applied to a fresh database, the checks run, the cluster stopped and removed.
# PostgreSQL refuses to run as root: run as root, the cluster runs as the system user `postgres`.
set -eu
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/vorta-pg.XXXXXX)
chmod 755 "$work"
run() { "$@"; }
if [ "$(id -u)" = 0 ]; then
    chown postgres "$work"
    run() { runuser -u postgres -- "$@"; }
fi
stop() {
    run "$bin/pg_ctl" -D "$work/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT INT TERM
run "$bin/initdb" -D "$work/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null
run "$bin/pg_ctl" -D "$work/data" -o "-k $work -c listen_addresses=''" -l "$work/log" -w start >/dev/null
export PGHOST="$work" PGUSER=postgres
"$here/nova_base.sh" vorta_checagem
psql -X -q -v ON_ERROR_STOP=1 -d vorta_checagem -f "$here/base_demonstracao.sql" -f "$here/estoque.sql" \
    -f "$here/pacotes.sql" -f "$here/direitos.sql" >"$work/saida" 2>&1 || { cat "$work/saida" >&2; exit 1; }
grep -E '^(stock balance|packages|rights):' "$work/saida"
