#!/bin/sh
# A fresh database with every version applied: tests/nova_base.sh NAME (connection as psql takes it).
set -eu
nome=$1
psql -X -q -v ON_ERROR_STOP=1 -d postgres -c "set client_min_messages = warning" -c "drop database if exists $nome" \
    -c "create database $nome template template0 encoding 'UTF8' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'"
PGDATABASE=$nome "$(dirname "$0")/aplica.sh"
