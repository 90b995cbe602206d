-- What a session keeps for itself in tables any client reaches by their plain names: the rows of
-- VORTA.VORTA_SESSION and VORTA.CLAUSULA_IN, which Oracle keeps in global temporary tables. A host
-- writes its hand-over into vorta.vorta_session with any client (psql, libpq, a driver), and the
-- library reads it in the same session.

-- A session's key: its server process and the moment, to the microsecond, that process started. No other
-- session, now or later, has the same one, and a session cannot choose it.
create function vorta.chave_sessao(processo integer, inicio timestamptz) returns text
language sql stable parallel safe
return processo::text || '@' || (extract(epoch from inicio) * 1000000)::bigint::text;

-- The current session's key. It is read with the owner's rights, so that it stays the same whatever role
-- the session takes after logging in, and inside the owner's functions too. It neither reads nor writes
-- anything the session can set, and every name in it is qualified, so that no search_path of the
-- caller's changes what it reads.
create function vorta.sessao_atual() returns pg_catalog.text
language plpgsql stable parallel restricted security definer
as $$
declare
    processo pg_catalog.int4 := pg_catalog.pg_backend_pid();
    chave pg_catalog.text;
begin
    select vorta.chave_sessao(processo, a.backend_start) into chave
      from pg_catalog.pg_stat_get_activity(processo) a;
    if chave is null then
        raise exception using message = 'A sessão não pode ler o início do seu processo: o dono do esquema precisa de pg_read_all_stats.',
                              errcode = '42501';
    end if;
    return chave;
end
$$;

-- The owner reads when any session's process started (the key of a session of another login).
do $$
begin
    if not pg_catalog.pg_has_role(current_user, 'pg_read_all_stats', 'USAGE') then
        execute pg_catalog.format('grant pg_read_all_stats to %I', current_user);
    end if;
end
$$;

revoke all on function vorta.chave_sessao(integer, timestamptz), vorta.sessao_atual() from public;
grant execute on function vorta.chave_sessao(integer, timestamptz), vorta.sessao_atual() to vorta_sessao;

-- The rows of every session, each with its session's key. The sessions reach them only through the views
-- below, which show a session its own rows and nothing of the key. Unlogged: a crash ends every session.
create unlogged table vorta.sessao_vorta_session (
    sessao text collate "C" not null default vorta.sessao_atual(),
    name varchar(100),
    n_value numeric,
    c_value varchar(4000)
);
create index sessao_vorta_session_sessao on vorta.sessao_vorta_session (sessao);

-- linha keeps the order the rows were written in: the view gives it as CTID, the name ROWID takes here.
create unlogged table vorta.sessao_clausula_in (
    sessao text collate "C" not null default vorta.sessao_atual(),
    linha bigint generated always as identity,
    chave integer not null,
    numero numeric,
    data timestamp(0),
    caracter varchar(4000)
);
create index sessao_clausula_in_chave on vorta.sessao_clausula_in (sessao, chave);

revoke all on vorta.sessao_vorta_session, vorta.sessao_clausula_in from public;

create view vorta.vorta_session with (security_barrier) as
select s.name, s.n_value, s.c_value
  from vorta.sessao_vorta_session s
 where s.sessao = vorta.sessao_atual();

create view vorta.clausula_in with (security_barrier) as
select c.chave, c.numero, c.data, c.caracter, c.linha as ctid
  from vorta.sessao_clausula_in c
 where c.sessao = vorta.sessao_atual();

revoke all on vorta.vorta_session, vorta.clausula_in from public;
grant select, insert, update, delete on vorta.vorta_session, vorta.clausula_in to vorta_sessao;

-- Removes the rows of the sessions that have ended, which no session can see any more. A process that
-- is still running keeps the rows of its own session only (all of its rows, should its start not be
-- readable). Rows another session is removing at the same time are left to it.
create function vorta.remove_sessoes_encerradas() returns void
language plpgsql volatile security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    -- Each statement reads the processes as they are when it runs, not as this transaction first read them:
    -- a session that started meanwhile may have written rows it sees.
    perform pg_stat_clear_snapshot();
    with vivas as materialized (
        select a.pid as processo, vorta.chave_sessao(a.pid, a.backend_start) as sessao
          from pg_stat_get_activity(null) a
         where a.pid is not null
    )
    delete from vorta.sessao_vorta_session s
     where s.ctid in (select x.ctid from vorta.sessao_vorta_session x
                       where not exists (select 1 from vivas v
                                          where v.processo = split_part(x.sessao, '@', 1)::integer
                                            and (v.sessao is null or v.sessao = x.sessao))
                         for update skip locked);
    perform pg_stat_clear_snapshot();
    with vivas as materialized (
        select a.pid as processo, vorta.chave_sessao(a.pid, a.backend_start) as sessao
          from pg_stat_get_activity(null) a
         where a.pid is not null
    )
    delete from vorta.sessao_clausula_in s
     where s.ctid in (select x.ctid from vorta.sessao_clausula_in x
                       where not exists (select 1 from vivas v
                                          where v.processo = split_part(x.sessao, '@', 1)::integer
                                            and (v.sessao is null or v.sessao = x.sessao))
                         for update skip locked);
end
$$;

revoke all on function vorta.remove_sessoes_encerradas() from public;
grant execute on function vorta.remove_sessoes_encerradas() to vorta_sessao;

-- Makes the session's own temporary tables that are missing; the first time in a session it also removes
-- what ended sessions left. Runs with the caller's rights, so that the tables belong to the session's role.
create or replace function vorta.iniciar_sessao() returns void
language plpgsql security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    if to_regclass('pg_temp.est06_saldo') is null then
        perform vorta.remove_sessoes_encerradas();
    end if;
    if to_regclass('pg_temp.inconsistencia_contabilizacao') is null then
        create temporary table inconsistencia_contabilizacao (
            codigo_empresa numeric,
            data timestamp(0),
            chave varchar(40),
            especie varchar(20),
            documento varchar(40),
            descricao_erro varchar(4000)
        ) on commit preserve rows;
    end if;
    -- The accounting inconsistencies left pending by CONTABILIZA_DOCUMENTO, in the order they came.
    if to_regclass('pg_temp.vorta_pendencia') is null then
        create temporary table vorta_pendencia (
            codigo_empresa numeric,
            data timestamp(0),
            chave varchar(40),
            especie varchar(20),
            documento varchar(40),
            descricao_erro varchar(4000)
        ) on commit preserve rows;
    end if;
    -- The stock balance rows the session prepared last (VORTA_PCP.PKG_CONSULTA_ESTOQUE).
    if to_regclass('pg_temp.est06_saldo') is null then
        create temporary table est06_saldo (
            codigo_almoxarifado numeric,
            codigo_empresa numeric,
            razao_social varchar(60),
            nome_almoxarifado varchar(60),
            codigo_material numeric,
            linha_produto varchar(60),
            descricao_linha varchar(43),
            codigo_unidade_medida varchar(3),
            sequencial_produto numeric,
            apuracao_quantidade_expedida numeric,
            codigo_produto varchar(20),
            descricao_produto varchar(250),
            tipo_conservacao numeric,
            descricao_tipo_conservacao varchar(60),
            data_saldo timestamp(0),
            quantidade_saldo_estoque numeric,
            peso_saldo_estoque numeric,
            qtde_entrada_processo numeric,
            qtde_saida_processo numeric,
            peso_entrada_processo numeric,
            peso_saida_processo numeric,
            valor_unitario numeric,
            quantidade_total_estoque numeric,
            peso_total_estoque numeric,
            media numeric,
            media_linha numeric,
            media_tipo numeric,
            media_almoxarifado numeric,
            media_total numeric,
            valor_total numeric,
            valor_unitario_total numeric
        ) on commit preserve rows;
        create trigger somente_leitura before insert or update or delete or truncate on pg_temp.est06_saldo
            for each statement execute function vorta.est06_saldo_somente_leitura();
    end if;
end
$$;

-- What a packaged procedure runs first when it is given a company's code: a session works only on the
-- companies its login has a right on.
create function vorta.confere_empresa(codigo_empresa numeric) returns void
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
begin
    if codigo_empresa is not null and vorta.permissao_empresa(codigo_empresa) <> 1 then
        raise exception using message = pg_catalog.format('ORA-20012: Sem permissão para a empresa %s.', codigo_empresa),
                              errcode = '42501';
    end if;
end
$$;

revoke all on function vorta.confere_empresa(numeric) from public;
grant execute on function vorta.confere_empresa(numeric) to vorta_sessao;
