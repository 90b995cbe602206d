-- Rights held by the server. A session reads and writes rows only once it has enabled a role with the
-- role's password (SET ROLE ... IDENTIFIED BY), and the rows of a company only where its login has a
-- right on that company. Row-level security applies to the sessions; the owner, who loads the plant,
-- is not subject to it.

-- The roles each session enabled, written only by vorta.set_role after the password check; the sessions
-- neither read nor write it. A session is known by vorta.sessao_atual() (server process and the moment it
-- started), so a later session on a process of the same number finds nothing of an ended one; the login
-- is kept too, as the owner may change the session's login in the middle of a session. Unlogged: a crash
-- ends every session, and the rows go with them.
create unlogged table vorta.sessao_papel (
    sessao text collate "C" not null,
    usuario varchar(128) not null,
    papel varchar(128) not null,
    primary key (sessao, usuario, papel)
);
revoke all on vorta.sessao_papel from public;

-- Whether the session has enabled, with its password, a role that still exists.
create function vorta.papel_habilitado() returns boolean
language sql stable parallel restricted security definer
set search_path = pg_catalog, pg_temp
as $$
    select exists (select 1
                     from vorta.sessao_papel s
                     join vorta.papel p on p.nome = s.papel
                    where s.sessao = vorta.sessao_atual()
                      and s.usuario = pg_catalog.upper(session_user::text))
$$;

-- The companies the session may work on: its login's rights, none before a role is enabled. The policies
-- call it once per statement, as an uncorrelated subquery.
create function vorta.empresas_permitidas() returns bigint[]
language sql stable parallel restricted security definer
set search_path = pg_catalog, pg_temp
as $$
    select coalesce(pg_catalog.array_agg(c.codigo order by c.codigo), '{}')
      from (select distinct vorta.codigo_inteiro(u.codigo_empresa) as codigo
              from vorta.usuario_empresa u
             where u.usuario = pg_catalog.upper(session_user::text)
               and vorta.papel_habilitado()) c
     where c.codigo is not null
$$;

-- The roles the session has enabled, by name, comma-separated (empty when none).
create function vorta.papeis_habilitados() returns text
language sql stable parallel restricted security definer
set search_path = pg_catalog, pg_temp
as $$
    select coalesce(pg_catalog.string_agg(s.papel::text, ',' order by s.papel), '')
      from vorta.sessao_papel s
      join vorta.papel p on p.nome = s.papel
     where s.sessao = vorta.sessao_atual()
       and s.usuario = pg_catalog.upper(session_user::text)
$$;

-- What a packaged procedure runs first: nothing works before a role is enabled.
create function vorta.confere_papel() returns void
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
begin
    if not vorta.papel_habilitado() then
        raise exception using message = 'ORA-01031: insufficient privileges', errcode = '42501';
    end if;
end
$$;

-- What a packaged procedure given a company's code runs first: a company of the plant the session may not
-- work on is refused (ORA-20012). A code no company has is let through: it reaches no row, and the
-- procedure says so in its own words.
create function vorta.confere_empresa_cadastrada(codigo_empresa numeric) returns void
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    if exists (select 1 from vorta_fis.empresa e
                where e.codigo_empresa = vorta.codigo_inteiro(confere_empresa_cadastrada.codigo_empresa)) then
        perform vorta.confere_empresa(codigo_empresa);
    end if;
end
$$;

-- 1 when the logged-in role holds a right on the company and the session has enabled a role, else 0.
create or replace function vorta.permissao_empresa(codigo_empresa numeric) returns numeric
language sql stable parallel restricted security definer
set search_path = pg_catalog, pg_temp
as $$
    select case when exists (select 1 from vorta.usuario_empresa u
                              where u.usuario = pg_catalog.upper(session_user::text)
                                and u.codigo_empresa = permissao_empresa.codigo_empresa)
                     and vorta.papel_habilitado()
                then 1 else 0 end::numeric
$$;

-- SET ROLE nome IDENTIFIED BY senha: an unquoted password has no case (it is checked upper case), a
-- quoted one is checked as written. The role is added to the session's enabled roles. The password
-- travels in the statement that checks it, and the server's log keeps the text of a statement that fails:
-- so this one never fails. It records a refusal, which the statement the dialect runs after it
-- (vorta.confere_set_role, no password in it) raises; a refusal leaves the roles enabled before as they
-- were. Nothing here needs a setting only a superuser may change.
create or replace function vorta.set_role(nome text, senha text, senha_entre_aspas boolean) returns void
language plpgsql volatile security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    papel_nome text := upper(nome);
    hash text;
    esta_sessao text := vorta.sessao_atual();
begin
    perform set_config('vorta.papel_recusado', '', false);
    select p.senha_hash into hash from vorta.papel p where p.nome = papel_nome;
    if not found then
        perform set_config('vorta.papel_recusado', format('ORA-01919: role ''%s'' does not exist', papel_nome), false);
        return;
    end if;
    if senha is null or senha = ''
       or vorta_admin.crypt(case when coalesce(senha_entre_aspas, false) then senha else upper(senha) end, hash) <> hash then
        perform set_config('vorta.papel_recusado',
                           format('ORA-01979: missing or invalid password for role ''%s''', papel_nome), false);
        return;
    end if;
    -- The rows of the sessions that have ended. Rows another session is removing at the same time are left
    -- to it.
    perform pg_stat_clear_snapshot();
    delete from vorta.sessao_papel s
     where s.ctid in (select x.ctid from vorta.sessao_papel x
                       where not exists (select 1 from pg_stat_get_activity(null) a
                                          where a.backend_start is not null
                                            and vorta.chave_sessao(a.pid, a.backend_start) = x.sessao)
                         for update skip locked);
    insert into vorta.sessao_papel (sessao, usuario, papel)
    values (esta_sessao, upper(session_user::text), papel_nome)
    on conflict do nothing;
end
$$;

-- VORTA.PKG_VORTA.SET_EMPRESA: not a company of the plant the session may not work on.
create or replace function vorta.pkg_vorta__set_empresa(codigo_empresa numeric) returns void
language plpgsql volatile
set search_path = pg_catalog, pg_temp
as $$
begin
    perform vorta.confere_papel();
    perform vorta.confere_empresa_cadastrada(codigo_empresa);
    perform set_config('vorta.empresa', coalesce(codigo_empresa::text, ''), false);
end
$$;

-- VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO: posts a balanced document. An inconsistent one is not
-- posted: the call fails with ORA-20100 (CTB_ONLINE) and its DETAIL carries the inconsistencies, a JSON
-- array of objects with the columns of pg_temp.vorta_pendencia, for the caller to keep pending once the
-- failed block is rolled back (PKG_CONTABIL__GUARDA_PENDENCIAS). A company of the plant the session may not
-- work on is refused before anything else.
create or replace function vorta_fis.pkg_contabil__contabiliza_documento(
    codigo_empresa numeric, data timestamp, especie text, documento text, chave text,
    valor_debito numeric, valor_credito numeric) returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
declare
    empresa numeric := coalesce(codigo_empresa, 0);
    debito numeric := round(coalesce(valor_debito, 0), 2);
    credito numeric := round(coalesce(valor_credito, 0), 2);
    problemas text[] := '{}';
    pendentes json;
begin
    perform vorta.confere_papel();
    perform vorta.confere_empresa_cadastrada(codigo_empresa);
    if not exists (select 1 from vorta_fis.empresa e where e.codigo_empresa = empresa) then
        problemas := problemas || format('Empresa %s não cadastrada.', vorta.numero_texto(empresa, true));
    end if;
    if data is null then
        problemas := problemas || 'Data do lançamento não informada.'::text;
    end if;
    if debito <= 0 and credito <= 0 then
        problemas := problemas || 'Lançamento sem valor.'::text;
    end if;
    if abs(debito - credito) >= 0.005 then
        problemas := problemas || format('Lançamento desbalanceado: débito %s e crédito %s.',
                                         vorta.formata_numero(debito, 'FM999G999G990D00', true),
                                         vorta.formata_numero(credito, 'FM999G999G990D00', true));
    end if;
    if cardinality(problemas) > 0 then
        select json_agg(json_build_object('codigo_empresa', empresa, 'data', data, 'chave', chave,
                                          'especie', especie, 'documento', documento, 'descricao_erro', p.descricao)
                        order by p.n)
          into pendentes
          from unnest(problemas) with ordinality as p(descricao, n);
        raise exception using
            message = format('ORA-20100: CTB_ONLINE - Inconsistências na contabilização online do documento %s (%s).',
                             coalesce(documento, ''), coalesce(especie, '')),
            detail = pendentes::text;
    end if;
    insert into vorta_fis.lancamento_contabil (codigo_empresa, data, chave, especie, documento, valor_debito, valor_credito)
    values (empresa, data, chave, especie, documento, debito, credito);
end
$$;

-- Keeps pending the inconsistencies a failed CONTABILIZA_DOCUMENTO handed over in its DETAIL.
create or replace function vorta_fis.pkg_contabil__guarda_pendencias(pendencias json) returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    perform vorta.confere_papel();
    perform vorta.iniciar_sessao();
    insert into pg_temp.vorta_pendencia (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      from rows from (json_to_recordset(coalesce(pendencias, '[]'::json))
                      as (codigo_empresa numeric, data timestamp, chave text, especie text, documento text,
                          descricao_erro text)) with ordinality
           as p(codigo_empresa, data, chave, especie, documento, descricao_erro, n)
     order by p.n;
end
$$;

-- VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL: records the pending inconsistencies, or forgets them.
create or replace function vorta_fis.pkg_inconsistencia_contabil__grava_inconsistencia() returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    perform vorta.confere_papel();
    perform vorta.iniciar_sessao();
    insert into pg_temp.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      from pg_temp.vorta_pendencia p
     order by p.ctid;
end
$$;

create or replace function vorta_fis.pkg_inconsistencia_contabil__zera_inconsistencia() returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    perform vorta.confere_papel();
    perform vorta.iniciar_sessao();
    begin
        truncate pg_temp.vorta_pendencia; -- keeps the insertion order of the next ones
    exception when object_in_use then
        delete from pg_temp.vorta_pendencia;
    end;
end
$$;

-- The policies. A company's rows: only the companies the session may work on, read and written. The
-- rows no company owns: only once a role is enabled. The right is worked out once per statement.
do $$
declare
    tabela text;
begin
    foreach tabela in array array['vorta_fis.empresa', 'vorta_fis.lancamento_contabil', 'vorta_ven.parametros',
                                  'vorta_mat.almoxarifado', 'vorta_mat.movimento_estoque', 'vorta_pcp.ordem_processo'] loop
        execute format('alter table %s enable row level security', tabela);
        execute format('create policy empresa_permitida on %s '
                       'using (codigo_empresa = any ((select vorta.empresas_permitidas())::bigint[])) '
                       'with check (codigo_empresa = any ((select vorta.empresas_permitidas())::bigint[]))', tabela);
    end loop;
    foreach tabela in array array['vorta_ven.linha', 'vorta_ven.unidade_medida', 'vorta_ven.tipo_conservacao',
                                  'vorta_ven.produto', 'vorta_ven.tabela_preco', 'vorta_ven.tabela_preco_item',
                                  'vorta_pec.inspecao_federal'] loop
        execute format('alter table %s enable row level security', tabela);
        execute format('create policy papel_habilitado on %s '
                       'using ((select vorta.papel_habilitado())) with check ((select vorta.papel_habilitado()))', tabela);
    end loop;
end
$$;

-- A process order's items belong to the order's company: the orders the session sees (under their own
-- policy) are the ones whose items it reads and writes.
alter table vorta_pcp.ordem_processo_item enable row level security;
create policy empresa_permitida on vorta_pcp.ordem_processo_item
    using (sequencial_ordem in (select o.sequencial_ordem from vorta_pcp.ordem_processo o))
    with check (sequencial_ordem in (select o.sequencial_ordem from vorta_pcp.ordem_processo o));

revoke all on function vorta.papel_habilitado(), vorta.empresas_permitidas(), vorta.papeis_habilitados(),
    vorta.confere_papel(), vorta.confere_empresa_cadastrada(numeric) from public;
grant execute on function vorta.papel_habilitado(), vorta.empresas_permitidas(), vorta.papeis_habilitados(),
    vorta.confere_papel(), vorta.confere_empresa_cadastrada(numeric) to vorta_sessao;

-- A row written for a company the session may not work on, or without the role.
insert into vorta.erro_mensagem (sequencia, padrao, mensagem) values
 (108, '%violates row-level security policy%', 'Privilégios insuficientes para esta operação.');
