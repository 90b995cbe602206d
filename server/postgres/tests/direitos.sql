-- Rights held by the server: a login with a right on company 1 only, before and after it enables the role.
-- A mismatch stops the script with the case that failed.
--   psql -v ON_ERROR_STOP=1 -f base_demonstracao.sql -f direitos.sql   (on a fresh database, as the owner)
\set ON_ERROR_STOP 1
-- A session of its own: nothing of the scripts before it.
\connect
\ir confere.sql

do $$
begin
    if not exists (select 1 from pg_catalog.pg_roles where rolname = 'vorta_direitos') then
        create role vorta_direitos login in role vorta_sessao;
    end if;
end
$$;
select vorta_admin.concede_empresa('vorta_direitos', 1);
select vorta_admin.define_senha_papel('vorta_papel', 'Segredo1');
-- Rows of company 2 the login must not reach: an order with its item, a movement, an entry.
insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, codigo_unidade_medida,
  tipo_conservacao, custo_padrao) values (9901, 9901, 'Produto da empresa 2', 1, 'KG', 1, 1);
insert into vorta_pcp.ordem_processo (sequencial_ordem, codigo_empresa, codigo_almoxarifado, descricao, data_abertura)
values (9901, 2, 11, 'da empresa 2', '2026-03-01');
insert into vorta_pcp.ordem_processo_item (sequencial_ordem, sequencial_produto, tipo, quantidade, peso)
values (9901, 9901, 'S', 1, 10);
insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento,
  tipo_movimento, especie, quantidade, peso, valor) values (2, 11, 9901, '2026-03-01', 'E', 'PRD', 5, 50, 500);
insert into vorta_fis.lancamento_contabil (codigo_empresa, data, especie, documento, valor_debito, valor_credito)
values (2, '2026-03-01', 'NF', 'empresa 2', 10, 10);

-- A row an ended session left on this server process: it enables nothing for a later session.
insert into vorta.sessao_papel (sessao, usuario, papel)
values (vorta.chave_sessao(pg_backend_pid(), '1999-01-01'), 'VORTA_DIREITOS', 'VORTA_PAPEL');

-- The error a statement raises ('' for none).
create or replace function pg_temp.erro(comando text) returns text
language plpgsql as $$
declare
    mensagem text;
begin
    execute comando;
    return '';
exception when others then
    get stacked diagnostics mensagem = message_text;
    return mensagem;
end
$$;

-- The rows a statement reaches: its count for a query, the rows it changed otherwise; its error if it fails.
create or replace function pg_temp.linhas(comando text) returns text
language plpgsql as $$
declare
    n bigint;
    mensagem text;
begin
    if comando ilike 'select%' then
        execute comando into n;
    else
        execute comando;
        get diagnostics n = row_count;
    end if;
    return n::text;
exception when others then
    get stacked diagnostics mensagem = message_text;
    return mensagem;
end
$$;

-- What a session reads: the rows of company tables and of shared ones.
create or replace function pg_temp.leituras() returns text
language plpgsql as $$
declare
    resultado text := '';
    tabela text;
begin
    foreach tabela in array array['vorta_fis.empresa', 'vorta_mat.almoxarifado', 'vorta_mat.movimento_estoque',
                                  'vorta_pcp.ordem_processo', 'vorta_pcp.ordem_processo_item', 'vorta_fis.lancamento_contabil',
                                  'vorta_ven.parametros', 'vorta_ven.linha', 'vorta_ven.produto'] loop
        resultado := resultado || pg_temp.linhas('select count(*) from ' || tabela) || ' ';
    end loop;
    return rtrim(resultado);
end
$$;

-- The rows a session changes of company 2's and of the shared ones.
create or replace function pg_temp.escritas() returns text
language plpgsql as $$
declare
    resultado text := '';
    comando text;
begin
    foreach comando in array array[
        'update vorta_fis.empresa set nome_fantasia = ''outra'' where codigo_empresa = 2',
        'delete from vorta_mat.almoxarifado where codigo_almoxarifado = 12',
        'update vorta_mat.movimento_estoque set quantidade = 0 where codigo_empresa = 2',
        'delete from vorta_pcp.ordem_processo_item where sequencial_ordem = 9901',
        'update vorta_ven.linha set descricao = descricao'] loop
        resultado := resultado || pg_temp.linhas(comando) || ' ';
    end loop;
    return rtrim(resultado);
end
$$;

-- What the login reaches with its right on company 1, worked out by the owner.
select set_config('direitos.empresa_1', concat_ws(' ',
    (select count(*) from vorta_fis.empresa where codigo_empresa = 1),
    (select count(*) from vorta_mat.almoxarifado where codigo_empresa = 1),
    (select count(*) from vorta_mat.movimento_estoque where codigo_empresa = 1),
    (select count(*) from vorta_pcp.ordem_processo where codigo_empresa = 1),
    (select count(*) from vorta_pcp.ordem_processo_item i join vorta_pcp.ordem_processo o using (sequencial_ordem)
      where o.codigo_empresa = 1),
    (select count(*) from vorta_fis.lancamento_contabil where codigo_empresa = 1),
    (select count(*) from vorta_ven.parametros where codigo_empresa = 1),
    (select count(*) from vorta_ven.linha),
    (select count(*) from vorta_ven.produto)), false);
select set_config('direitos.tudo', pg_temp.leituras(), false);
select set_config('direitos.empresa_2', (select string_agg(t::text, ' ') from (
    select e::text from vorta_fis.empresa e where codigo_empresa = 2
    union all select a::text from vorta_mat.almoxarifado a where codigo_empresa = 2
    union all select m::text from vorta_mat.movimento_estoque m where codigo_empresa = 2
    union all select i::text from vorta_pcp.ordem_processo_item i where sequencial_ordem = 9901
    union all select l::text from vorta_ven.linha l) t(t)), false);

set session authorization vorta_direitos;
select vorta.iniciar_sessao();

do $$
begin
    perform pg_temp.confere('no role: reads', pg_temp.leituras(), '0 0 0 0 0 0 0 0 0');
    perform pg_temp.confere('no role: writes', pg_temp.escritas(), '0 0 0 0 0');
    perform pg_temp.confere('no right without the role', vorta.permissao_empresa(1), 0::numeric);
    perform pg_temp.confere('no company without the role', pg_temp.erro('select vorta.pkg_vorta__set_empresa(1)'),
                            'ORA-01031: insufficient privileges');
    perform pg_temp.confere('no posting without the role',
                            pg_temp.erro('select vorta_fis.pkg_contabil__contabiliza_documento(1, ''2026-03-31'', ''NF'', ''X'', ''K'', 1, 1)'),
                            'ORA-01031: insufficient privileges');
    perform set_config('vorta.papeis', 'VORTA_PAPEL', false);
    perform pg_temp.confere('a setting is no role', pg_temp.leituras() || ' ' || pg_temp.escritas(), '0 0 0 0 0 0 0 0 0 0 0 0 0 0');
    perform vorta.set_role('vorta_papel', 'errada', false);
    perform pg_temp.confere('wrong password', pg_temp.erro('select vorta.confere_set_role()'),
                            'ORA-01979: missing or invalid password for role ''VORTA_PAPEL''');
    perform pg_temp.confere('nothing after a wrong password', pg_temp.leituras() || ' ' || pg_temp.escritas(),
                            '0 0 0 0 0 0 0 0 0 0 0 0 0 0');
    perform pg_temp.confere('the state of rights is the server''s',
                            pg_temp.erro('insert into vorta.sessao_papel values (vorta.sessao_atual(), ''VORTA_DIREITOS'', ''VORTA_PAPEL'')')
                                like 'permission denied%', true);
end
$$;

-- With the role: company 1's rows and the shared ones, nothing of company 2.
select vorta.set_role('vorta_papel', 'Segredo1', false);
select vorta.confere_set_role();
do $$
declare
    comando text;
begin
    perform pg_temp.confere('company 1 only', pg_temp.leituras(), current_setting('direitos.empresa_1'));
    perform pg_temp.confere('no company 2 in a join',
                            (select count(*) from vorta_mat.movimento_estoque m
                               join vorta_mat.almoxarifado a using (codigo_almoxarifado) where a.codigo_empresa = 2), 0::bigint);
    perform pg_temp.confere('writes on company 2', pg_temp.escritas(), '0 0 0 0 10');
    foreach comando in array array[
        'insert into vorta_mat.almoxarifado (codigo_empresa, nome) values (2, ''outra'')',
        'insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento, '
            'tipo_movimento, especie, quantidade, peso) values (2, 11, 9901, ''2026-03-02'', ''E'', ''PRD'', 1, 1)',
        'update vorta_mat.almoxarifado set codigo_empresa = 2 where codigo_almoxarifado = 1',
        'insert into vorta_pcp.ordem_processo_item (sequencial_ordem, sequencial_produto, tipo, quantidade, peso) '
            'values (9901, 9901, ''E'', 1, 1)',
        'insert into vorta_fis.empresa (codigo_empresa, razao_social) values (4, ''Nova'')'] loop
        perform pg_temp.confere(comando, pg_temp.erro(comando) like 'new row violates row-level security policy%', true);
    end loop;
    perform pg_temp.confere('company 2', pg_temp.erro('select vorta.pkg_vorta__set_empresa(2)'),
                            'ORA-20012: Sem permissão para a empresa 2.');
    perform pg_temp.confere('posting on company 2',
                            pg_temp.erro('select vorta_fis.pkg_contabil__contabiliza_documento(2, ''2026-03-31'', ''NF'', ''X'', ''K'', 1, 1)'),
                            'ORA-20012: Sem permissão para a empresa 2.');
    perform pg_temp.confere('preparing company 2',
                            pg_temp.erro('select vorta_pcp.pkg_consulta_estoque__carrega_registros_est06(0, ''2026-03-31'', 0, 11, 2, 0, 0, 0)'),
                            'ORA-20012: Sem permissão para a empresa 2.');
    perform pg_temp.confere('nothing prepared of company 2', (select count(*) from pg_temp.est06_saldo), 0::bigint);
    perform vorta.pkg_vorta__set_empresa(1);
    perform pg_temp.confere('own company', vorta.pkg_vorta__get_empresa(), 1::numeric);
    perform vorta.pkg_vorta__set_empresa(12);
    perform pg_temp.confere('a code no company has', vorta.pkg_vorta__get_empresa(), 12::numeric);
end
$$;

-- The owner sees everything, and company 2's rows are as they were; the ended session's row went with
-- the SET ROLE after it.
reset session authorization;
do $$
begin
    perform pg_temp.confere('owner', pg_temp.leituras(), current_setting('direitos.tudo'));
    perform pg_temp.confere('company 2 intact', (select string_agg(t::text, ' ') from (
        select e::text from vorta_fis.empresa e where codigo_empresa = 2
        union all select a::text from vorta_mat.almoxarifado a where codigo_empresa = 2
        union all select m::text from vorta_mat.movimento_estoque m where codigo_empresa = 2
        union all select i::text from vorta_pcp.ordem_processo_item i where sequencial_ordem = 9901
        union all select l::text from vorta_ven.linha l) t(t)), current_setting('direitos.empresa_2'));
    perform pg_temp.confere('ended session''s row', (select count(*) from vorta.sessao_papel
                                                        where sessao = vorta.chave_sessao(pg_backend_pid(), '1999-01-01')), 0::bigint);
    perform pg_temp.confere('every table a session reaches has its policy',
                            (select string_agg(c.oid::regclass::text, ', ')
                               from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
                              where c.relkind in ('r', 'p') and n.nspname like 'vorta%'
                                and (has_table_privilege('vorta_sessao', c.oid, 'select')
                                     or has_table_privilege('vorta_sessao', c.oid, 'insert'))
                                and (not c.relrowsecurity
                                     or not exists (select 1 from pg_catalog.pg_policy p where p.polrelid = c.oid))), null::text);
end
$$;

\echo 'rights: every rule as expected'
