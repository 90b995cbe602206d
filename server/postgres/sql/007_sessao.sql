-- The session: how SET ROLE is checked, and how the server reads dates under the session's conventions.

-- SET ROLE's password travels in the statement that checks it. The server's log keeps the text of a
-- statement that fails, so that statement never fails: it records a refusal, and the statement the
-- dialect runs after it, which carries no password, fails with it. Nothing here needs a setting only a
-- superuser may change.
create or replace function vorta.set_role(nome text, senha text, senha_entre_aspas boolean) returns void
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
revoke all on function vorta.confere_set_role() from public;
grant execute on function vorta.confere_set_role() to vorta_sessao;

-- Brazilian conventions for the rest of the session; a text the server itself reads as a date (an
-- argument of a packaged procedure, say) reads day first, as the session writes dates.
create or replace function vorta.set_nls_parameters() returns void
language sql volatile
as $$
    select null::void from pg_catalog.set_config('vorta.nls', 'BR', false) n, pg_catalog.set_config('DateStyle', 'ISO, DMY', false) d
$$;

-- A server out of disk space says so plainly: the statement that met it wrote nothing.
insert into vorta.erro_mensagem (sequencia, padrao, mensagem) values
 (68, '%No space left on device%', 'O servidor do banco de dados está sem espaço em disco: nada foi gravado. Avise o responsável pelo servidor.'),
 (69, '%could not extend file%', 'O servidor do banco de dados está sem espaço em disco: nada foi gravado. Avise o responsável pelo servidor.');
