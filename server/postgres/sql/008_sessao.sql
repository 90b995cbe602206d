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
-- the session takes after logging in, and inside the owner's functions too. It runs for every row written
-- to the session's tables: rather than pin search_path, which would double its cost, every name in it is
-- qualified. The process's place among the server's processes is remembered in the session (a wrong one
-- is found out and looked up again).
create function vorta.sessao_atual() returns pg_catalog.text
language plpgsql stable parallel restricted security definer
as $$
declare
    processo pg_catalog.int4 := pg_catalog.pg_backend_pid();
    lembrada pg_catalog.text := pg_catalog.current_setting('vorta.sessao_posicao', true);
    posicao pg_catalog.int4;
    chave pg_catalog.text;
begin
    if lembrada operator(pg_catalog.~) '^[0-9]{1,9}$' then
        posicao := lembrada::pg_catalog.int4;
    end if;
    if posicao is null or pg_catalog.pg_stat_get_backend_pid(posicao) is null
       or pg_catalog.pg_stat_get_backend_pid(posicao) operator(pg_catalog.<>) processo then
        select b.id into posicao
          from pg_catalog.pg_stat_get_backend_idset() b(id)
         where pg_catalog.pg_stat_get_backend_pid(b.id) operator(pg_catalog.=) processo;
        if posicao is not null then
            perform pg_catalog.set_config('vorta.sessao_posicao', posicao::pg_catalog.text, false);
        end if;
    end if;
    chave := vorta.chave_sessao(processo, pg_catalog.pg_stat_get_backend_start(posicao));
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

-- The stock balance preparation, reading the lines to keep from vorta.clausula_in.
create or replace function vorta_pcp.pkg_consulta_estoque__carrega_registros_est06(
    custo numeric, data_base timestamp, tabela numeric, almoxarifado numeric, empresa numeric,
    linha numeric, grupo_sif numeric, sequencial_produto numeric) returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
-- Warehouses differ widely in size: each run is planned for its own warehouse and cost basis.
set plan_cache_mode = force_custom_plan
as $$
#variable_conflict use_column
declare
    v_custo numeric := trunc(coalesce(custo, 0));
    v_almoxarifado numeric := coalesce(almoxarifado, 0);
    v_empresa numeric := coalesce(empresa, 0);
    v_almoxarifado_codigo bigint := vorta.codigo_inteiro(coalesce(almoxarifado, 0));
    v_empresa_codigo bigint := vorta.codigo_inteiro(coalesce(empresa, 0));
    v_tabela_codigo bigint := vorta.codigo_inteiro(coalesce(tabela, 0));
    v_por_linha boolean := coalesce(linha = 1, false);
    v_sif numeric := coalesce(grupo_sif, 0);
    v_produto numeric := coalesce(sequencial_produto, 0);
    v_dia date;
    v_fim timestamp(0);
    v_mes timestamp(0);
begin
    if v_custo < 0 or v_custo > 3 then
        raise exception using message = format('ORA-20011: Base de custo inválida: %s.', v_custo);
    end if;
    if data_base is null then
        raise exception using message = 'ORA-20010: Data base não informada.';
    end if;
    v_dia := data_base::date;
    -- The last second of the base date (dates hold whole seconds).
    v_fim := v_dia + time '23:59:59';
    v_mes := date_trunc('month', v_dia);

    perform vorta.iniciar_sessao();
    perform set_config('vorta.preparando', 'sim', true);
    -- The rows of the previous preparation go with this transaction: a failure brings them back. A
    -- cursor of this session still reading them keeps them (DELETE) and is never cut short (TRUNCATE).
    begin
        truncate pg_temp.est06_saldo;
    exception when object_in_use then
        delete from pg_temp.est06_saldo;
    end;

    insert into pg_temp.est06_saldo
    with movimentos as (
        -- One pass over the warehouse's movements up to the end of the base date. The sums are binary
        -- (float8), which keeps the pass cheap and its state small: every figure taken from them is rounded
        -- to the thousandths the quantities and weights hold, which leaves no residue of values that
        -- cancel out (the embedded server adds them the same way).
        select m.sequencial_produto,
               sum(m.quantidade::float8) filter (where m.tipo_movimento = 'E') as qtd_entrada,
               sum(m.peso::float8) filter (where m.tipo_movimento = 'E') as kg_entrada,
               sum(m.valor::float8) filter (where m.tipo_movimento = 'E') as valor_entrada,
               sum(m.quantidade::float8) filter (where m.tipo_movimento <> 'E') as qtd_saida,
               sum(m.peso::float8) filter (where m.tipo_movimento <> 'E') as kg_saida,
               sum(m.quantidade::float8) filter (where m.tipo_movimento <> 'E' and m.especie = 'EXP'
                                                       and m.data_movimento >= v_mes) as expedida
          from vorta_mat.movimento_estoque m
         where m.codigo_almoxarifado = v_almoxarifado_codigo
           and m.data_movimento <= v_fim
           and m.codigo_empresa = v_empresa_codigo
         group by m.sequencial_produto
    ),
    processos as (
        -- Process orders open on the base date: stock out into processing (S) and back from it.
        select i.sequencial_produto,
               sum(i.quantidade) filter (where i.tipo = 'S') as qtd_saida,
               sum(i.peso) filter (where i.tipo = 'S') as kg_saida,
               sum(i.quantidade) filter (where i.tipo <> 'S') as qtd_entrada,
               sum(i.peso) filter (where i.tipo <> 'S') as kg_entrada
          from vorta_pcp.ordem_processo o
          join vorta_pcp.ordem_processo_item i on i.sequencial_ordem = o.sequencial_ordem
         where o.codigo_almoxarifado = v_almoxarifado_codigo
           and o.codigo_empresa = v_empresa_codigo
           and o.data_abertura <= v_fim
           and (o.data_encerramento is null or o.data_encerramento > v_fim)
         group by i.sequencial_produto
    ),
    linhas as (
        select coalesce(vorta.numero_texto(c.numero, false), c.caracter) as codigo_linha
          from vorta.clausula_in c
         where c.chave = 1
    ),
    figuras as materialized (
        -- Each product's figures, worked out once.
        select p.sequencial_produto, p.codigo_produto, p.descricao, p.codigo_unidade_medida, p.codigo_material,
               p.tipo_conservacao, l.codigo_linha, l.descricao as descricao_linha,
               coalesce(mv.qtd_saldo, 0) as qtd_saldo, coalesce(mv.kg_saldo, 0) as kg_saldo,
               round(coalesce(mv.qtd_saldo, 0) - coalesce(pr.qtd_saida, 0) + coalesce(pr.qtd_entrada, 0), 3) as qtd_total,
               round(coalesce(mv.kg_saldo, 0) - coalesce(pr.kg_saida, 0) + coalesce(pr.kg_entrada, 0), 3) as kg_total,
               coalesce(mv.expedida, 0) as expedida,
               coalesce(pr.qtd_saida, 0) as proc_qtd_saida, coalesce(pr.qtd_entrada, 0) as proc_qtd_entrada,
               coalesce(pr.kg_saida, 0) as proc_kg_saida, coalesce(pr.kg_entrada, 0) as proc_kg_entrada,
               -- The cost per kg by cost basis, as a value and the kg it pays for: the product's value is
               -- worked out from them exactly, before anything is divided.
               case v_custo
                   when 0 then array[p.custo_padrao, 1]
                   when 1 then case when round(coalesce(mv.kg_entrada, 0), 3) = 0 then array[0, 1]::numeric[]
                                    else array[mv.valor_entrada, mv.kg_entrada] end
                   when 2 then array[coalesce((select tp.preco from vorta_ven.tabela_preco_item tp
                                                where tp.sequencial_tabela_preco = v_tabela_codigo
                                                  and tp.sequencial_produto = p.sequencial_produto), 0), 1]
                   -- The last entry: the latest date and, on the same date, the latest movement.
                   else coalesce((select case when u.peso = 0 then array[0, 1]::numeric[] else array[u.valor, u.peso] end
                                    from vorta_mat.movimento_estoque u
                                   where u.codigo_almoxarifado = v_almoxarifado_codigo
                                     and u.sequencial_produto = p.sequencial_produto
                                     and u.tipo_movimento = 'E'
                                     and u.data_movimento <= v_fim
                                     and u.codigo_empresa = v_empresa_codigo
                                   order by u.data_movimento desc, u.sequencial_movimento desc
                                   limit 1), array[0, 1]::numeric[])
               end as custo
          from (select s.sequencial_produto,
                       round(coalesce(s.qtd_entrada, 0)::numeric - coalesce(s.qtd_saida, 0)::numeric, 3) as qtd_saldo,
                       round(coalesce(s.kg_entrada, 0)::numeric - coalesce(s.kg_saida, 0)::numeric, 3) as kg_saldo,
                       coalesce(s.kg_entrada, 0)::numeric as kg_entrada,
                       coalesce(s.valor_entrada, 0)::numeric as valor_entrada,
                       round(coalesce(s.expedida, 0)::numeric, 3) as expedida
                  from movimentos s) mv
          full join processos pr on pr.sequencial_produto = mv.sequencial_produto
          join vorta_ven.produto p on p.sequencial_produto = coalesce(mv.sequencial_produto, pr.sequencial_produto)
          join vorta_ven.linha l on l.sequencial_linha = p.sequencial_linha
         where (v_produto = 0 or p.sequencial_produto = v_produto)
           and (v_sif = 0 or coalesce(p.codigo_inspecao, 0) = v_sif)
           and (not v_por_linha or l.codigo_linha in (select x.codigo_linha from linhas x))
    ),
    saldos as (
        -- value per kg with its quotient carried to 20 decimal places; the product's value exact to the cent
        select f.*, (f.custo[1] * 1.00000000000000000000) / f.custo[2] as unitario,
               round(f.custo[1] * f.kg_total / f.custo[2], 2) as valor_total
          from figuras f
         where f.qtd_saldo <> 0 or f.kg_saldo <> 0 or f.proc_qtd_saida <> 0 or f.proc_qtd_entrada <> 0
            or f.proc_kg_saida <> 0 or f.proc_kg_entrada <> 0 or f.qtd_total <> 0 or f.kg_total <> 0
    ),
    grupos as materialized (
        -- Averages over rows add their figures exactly (numeric), so figures that cancel out give 0.
        select s.tipo_conservacao, s.codigo_linha, sum(s.kg_total) as kg, sum(s.qtd_total) as qtd,
               sum(s.valor_total) as valor
          from saldos s
         group by s.tipo_conservacao, s.codigo_linha
    ),
    medias as (
        select g.tipo_conservacao, g.codigo_linha,
               case when g.qtd = 0 then 0
                    else trim_scale(round((g.kg * 1.00000000000000000000) / g.qtd, 6)) end as media_linha,
               case when t.qtd = 0 then 0
                    else trim_scale(round((t.kg * 1.00000000000000000000) / t.qtd, 6)) end as media_tipo,
               case when g.kg = 0 then 0
                    else trim_scale(round((g.valor * 1.00000000000000000000) / g.kg, 6)) end as valor_unitario
          from grupos g
          join (select g2.tipo_conservacao, sum(g2.kg) as kg, sum(g2.qtd) as qtd
                  from grupos g2
                 group by g2.tipo_conservacao) t on t.tipo_conservacao = g.tipo_conservacao
    ),
    todos as (
        select case when sum(g.qtd) = 0 then 0
                    else trim_scale(round((sum(g.kg) * 1.00000000000000000000) / sum(g.qtd), 6)) end as media
          from grupos g
    )
    -- Figures without trailing zeros, as the numbers they are.
    select v_almoxarifado,
           v_empresa,
           (select e.razao_social from vorta_fis.empresa e where e.codigo_empresa = v_empresa),
           (select a.nome from vorta_mat.almoxarifado a where a.codigo_almoxarifado = v_almoxarifado),
           s.codigo_material,
           s.codigo_linha,
           s.descricao_linha,
           s.codigo_unidade_medida,
           s.sequencial_produto,
           trim_scale(s.expedida),
           s.codigo_produto::text,
           s.descricao,
           s.tipo_conservacao,
           t.descricao,
           v_dia::timestamp,
           trim_scale(s.qtd_saldo),
           trim_scale(s.kg_saldo),
           trim_scale(round(s.proc_qtd_entrada, 3)),
           trim_scale(round(s.proc_qtd_saida, 3)),
           trim_scale(round(s.proc_kg_entrada, 3)),
           trim_scale(round(s.proc_kg_saida, 3)),
           trim_scale(s.unitario),
           trim_scale(s.qtd_total),
           trim_scale(s.kg_total),
           case when s.qtd_total = 0 then 0
                else trim_scale(round((s.kg_total * 1.00000000000000000000) / s.qtd_total, 6)) end,
           md.media_linha,
           md.media_tipo,
           a.media,
           a.media,
           trim_scale(s.valor_total),
           md.valor_unitario
      from saldos s
      join medias md on md.tipo_conservacao = s.tipo_conservacao and md.codigo_linha = s.codigo_linha
      cross join todos a
      left join vorta_ven.tipo_conservacao t on t.tipo_conservacao = s.tipo_conservacao;
    perform set_config('vorta.preparando', '', true);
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
