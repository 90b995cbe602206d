-- What Oracle keeps per session, and the packages of the VORTA and VORTA_FIS schemas.
--
-- Per-session rows live in temporary tables (pg_temp), made by vorta.iniciar_sessao() right after
-- connecting; single values of package state live in session settings (vorta.empresa, vorta.nls,
-- vorta.papeis).

-- The prepared stock rows are written by the preparation only: any other statement that writes them is
-- refused (the preparation marks its own writes with the transaction-local setting vorta.preparando).
create function vorta.est06_saldo_somente_leitura() returns trigger
language plpgsql
as $$
begin
    if coalesce(pg_catalog.current_setting('vorta.preparando', true), '') <> 'sim' then
        raise exception using message = 'ORA-01031: insufficient privileges', errcode = '42501';
    end if;
    return null;
end
$$;

-- Makes the session's own tables that are missing. Runs with the caller's rights, so that the tables
-- belong to the session's role.
create function vorta.iniciar_sessao() returns void
language plpgsql security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    if to_regclass('pg_temp.vorta_session') is null then
        create temporary table vorta_session (
            name varchar(100),
            n_value numeric,
            c_value varchar(4000)
        ) on commit preserve rows;
    end if;
    if to_regclass('pg_temp.clausula_in') is null then
        create temporary table clausula_in (
            chave integer not null,
            numero numeric,
            data timestamp(0),
            caracter varchar(4000)
        ) on commit preserve rows;
        create index clausula_in_chave on pg_temp.clausula_in (chave);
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

-- VORTA.PKG_VORTA: the session's current company, null until set.
create function vorta.pkg_vorta__set_empresa(codigo_empresa numeric) returns void
language sql volatile
as $$ select null::void from pg_catalog.set_config('vorta.empresa', coalesce(codigo_empresa::text, ''), false) $$;

create function vorta.pkg_vorta__get_empresa() returns numeric
language sql stable
as $$ select nullif(pg_catalog.current_setting('vorta.empresa', true), '')::numeric $$;

-- Brazilian conventions for the rest of the session: a text the server itself reads as a date (an
-- argument of a packaged procedure, say) reads day first, as the session writes dates.
create function vorta.set_nls_parameters() returns void
language sql volatile
as $$
    select null::void from pg_catalog.set_config('vorta.nls', 'BR', false) n, pg_catalog.set_config('DateStyle', 'ISO, DMY', false) d
$$;

-- 1 when the logged-in role holds a right on the company, else 0.
create function vorta.permissao_empresa(codigo_empresa numeric) returns numeric
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select case when exists (select 1 from vorta.usuario_empresa u
                              where u.usuario = pg_catalog.upper(session_user::text)
                                and u.codigo_empresa = permissao_empresa.codigo_empresa)
                then 1 else 0 end::numeric
$$;

-- The wording of the first pattern (LIKE, case-sensitive, no escape character, by sequence) that
-- matches the raw text; the raw text otherwise.
create function vorta.pkg_erro__mensagem_erro(texto text) returns text
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select nullif(coalesce((select m.mensagem
                              from vorta.erro_mensagem m
                             where texto like m.padrao escape ''
                             order by m.sequencia
                             limit 1), texto), '')
$$;

-- SET ROLE nome IDENTIFIED BY senha: an unquoted password has no case (it is checked upper case), a
-- quoted one is checked as written. The role is added to the session's enabled roles. The password
-- travels in the statement that checks it, and the server's log keeps the text of a statement that fails:
-- so this one never fails. It records a refusal, which the statement the dialect runs after it
-- (vorta.confere_set_role, no password in it) raises. Nothing here needs a setting only a superuser may
-- change.
create function vorta.set_role(nome text, senha text, senha_entre_aspas boolean) returns void
language plpgsql volatile security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    papel_nome text := upper(nome);
    hash text;
    habilitados text[];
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
    habilitados := string_to_array(nullif(current_setting('vorta.papeis', true), ''), ',');
    if habilitados is null or not (papel_nome = any (habilitados)) then
        perform set_config('vorta.papeis', array_to_string(coalesce(habilitados, '{}') || papel_nome, ','), false);
    end if;
end
$$;

-- Fails with the refusal the last vorta.set_role recorded, if any.
create function vorta.confere_set_role() returns void
language plpgsql volatile
set search_path = pg_catalog, pg_temp
as $$
declare
    recusa text := nullif(current_setting('vorta.papel_recusado', true), '');
begin
    if recusa is not null then
        perform set_config('vorta.papel_recusado', '', false);
        raise exception using message = recusa;
    end if;
end
$$;

-- VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO: posts a balanced document. An inconsistent one is not
-- posted: the call fails with ORA-20100 (CTB_ONLINE) and its DETAIL carries the inconsistencies, a JSON
-- array of objects with the columns of pg_temp.vorta_pendencia, for the caller to keep pending once the
-- failed block is rolled back (PKG_CONTABIL__GUARDA_PENDENCIAS).
create function vorta_fis.pkg_contabil__contabiliza_documento(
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
create function vorta_fis.pkg_contabil__guarda_pendencias(pendencias json) returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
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
create function vorta_fis.pkg_inconsistencia_contabil__grava_inconsistencia() returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    perform vorta.iniciar_sessao();
    insert into pg_temp.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      from pg_temp.vorta_pendencia p
     order by p.ctid;
end
$$;

create function vorta_fis.pkg_inconsistencia_contabil__zera_inconsistencia() returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
as $$
begin
    perform vorta.iniciar_sessao();
    begin
        truncate pg_temp.vorta_pendencia; -- keeps the insertion order of the next ones
    exception when object_in_use then
        delete from pg_temp.vorta_pendencia;
    end;
end
$$;

revoke all on all functions in schema vorta, vorta_fis from public;
grant execute on all functions in schema vorta, vorta_fis to vorta_sessao;
