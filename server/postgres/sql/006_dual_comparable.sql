-- Oracle's one-row table: the statements read SYSDATE, USER and package functions from it.
create view vorta.dual as select 'X'::varchar(1) as dummy;
grant select on vorta.dual to vorta_sessao;

-- A text compared with a column whose type the statement does not tell (a column of a subquery, say):
-- converted to that column's type under the session's NLS, as Oracle converts it.
create function vorta.comparable(coluna anyelement, texto text) returns anyelement
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
declare
    tipo regtype := pg_typeof(coluna);
begin
    if texto is null then
        return null;
    end if;
    if tipo in ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype, 'numeric'::regtype, 'real'::regtype,
                'double precision'::regtype) then
        return vorta.nls_number(texto);
    end if;
    if tipo in ('timestamp without time zone'::regtype, 'timestamp with time zone'::regtype, 'date'::regtype) then
        return vorta.nls_date(texto);
    end if;
    return texto;
end
$$;
grant execute on function vorta.comparable(anyelement, text) to vorta_sessao;
revoke all on function vorta.comparable(anyelement, text) from public;
grant execute on function vorta.comparable(anyelement, text) to vorta_sessao;

-- Oracle's NVL takes a number and a text alike (a key of the session's key table is either): the text one
-- when they differ.
create function vorta.nvl(a anycompatible, b anycompatible) returns anycompatible
language sql immutable as $$ select coalesce(a, b) $$;
create function vorta.nvl(a numeric, b text) returns text
language sql stable as $$ select coalesce(vorta.to_char(a), b) $$;
create function vorta.nvl(a text, b numeric) returns text
language sql stable as $$ select coalesce(a, vorta.to_char(b)) $$;
revoke all on function vorta.nvl(anycompatible, anycompatible), vorta.nvl(numeric, text), vorta.nvl(text, numeric) from public;
grant execute on function vorta.nvl(anycompatible, anycompatible), vorta.nvl(numeric, text), vorta.nvl(text, numeric)
    to vorta_sessao;
