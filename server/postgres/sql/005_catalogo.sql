-- The catalog's contents and its administration: error wordings, company rights, role passwords.

-- Wordings for raw error texts, tried in order; LIKE patterns, case-sensitive. Besides Oracle's codes,
-- the texts this server itself gives for the same faults.
insert into vorta.erro_mensagem (sequencia, padrao, mensagem) values
 (10, '%ORA-01403%', 'Nenhum registro encontrado.'),
 (11, '%no data found%', 'Nenhum registro encontrado.'),
 (20, '%ORA-00001%', 'Registro já cadastrado: já existe um registro com esta chave.'),
 (21, '%UNIQUE constraint failed%', 'Registro já cadastrado: já existe um registro com esta chave.'),
 (22, '%duplicate key value violates unique constraint%', 'Registro já cadastrado: já existe um registro com esta chave.'),
 (30, '%ORA-02291%', 'Registro relacionado não encontrado: informe um código cadastrado.'),
 (31, '%ORA-02292%', 'O registro não pode ser excluído porque existem outros registros ligados a ele.'),
 (32, '%FOREIGN KEY constraint failed%', 'Registro relacionado não encontrado ou em uso por outros registros.'),
 (33, '%insert or update on table%violates foreign key constraint%', 'Registro relacionado não encontrado: informe um código cadastrado.'),
 (34, '%update or delete on table%violates foreign key constraint%', 'O registro não pode ser excluído porque existem outros registros ligados a ele.'),
 (40, '%ORA-02290%', 'Valor não permitido: uma regra de validação do banco de dados não foi atendida.'),
 (41, '%CHECK constraint failed%', 'Valor não permitido: uma regra de validação do banco de dados não foi atendida.'),
 (42, '%violates check constraint%', 'Valor não permitido: uma regra de validação do banco de dados não foi atendida.'),
 (50, '%ORA-01400%', 'Campo obrigatório não informado.'),
 (51, '%NOT NULL constraint failed%', 'Campo obrigatório não informado.'),
 (52, '%violates not-null constraint%', 'Campo obrigatório não informado.'),
 (60, '%ORA-03113%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (61, '%ORA-03114%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (62, '%ORA-03135%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (63, '%disk I/O error%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (64, '%unable to open database%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (65, '%server closed the connection unexpectedly%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (66, '%terminating connection%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (67, '%no connection to the server%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (68, '%No space left on device%', 'O servidor do banco de dados está sem espaço em disco: nada foi gravado. Avise o responsável pelo servidor.'),
 (69, '%could not extend file%', 'O servidor do banco de dados está sem espaço em disco: nada foi gravado. Avise o responsável pelo servidor.'),
 (70, '%ORA-12899%', 'Valor maior que o permitido para o campo.'),
 (71, '%ORA-01438%', 'Valor maior que o permitido para o campo.'),
 (72, '%string or blob too big%', 'Valor maior que o permitido para o campo.'),
 (73, '%value too long for type%', 'Valor maior que o permitido para o campo.'),
 (74, '%numeric field overflow%', 'Valor maior que o permitido para o campo.'),
 (80, '%ORA-01722%', 'Número inválido.'),
 (81, '%ORA-01843%', 'Data inválida.'),
 (82, '%ORA-01847%', 'Data inválida.'),
 (83, '%ORA-01858%', 'Data inválida.'),
 (84, '%ORA-01861%', 'Data inválida.'),
 (85, '%ORA-01830%', 'Data inválida.'),
 (90, '%ORA-00054%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (91, '%database is locked%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (92, '%could not obtain lock%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (93, '%canceling statement due to lock timeout%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (94, '%deadlock detected%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (100, '%ORA-01017%', 'Usuário ou senha inválidos.'),
 (101, '%ORA-01979%', 'Senha do papel de acesso ao banco de dados inválida.'),
 (102, '%ORA-01031%', 'Privilégios insuficientes para esta operação.'),
 (103, '%not authorized%', 'Privilégios insuficientes para esta operação.'),
 (104, '%is prohibited%', 'Privilégios insuficientes para esta operação.'),
 (105, '%authorization denied%', 'Privilégios insuficientes para esta operação.'),
 (106, '%permission denied%', 'Privilégios insuficientes para esta operação.'),
 (107, '%password authentication failed%', 'Usuário ou senha inválidos.'),
 (110, '%ORA-20010%', 'Data base não informada.');

-- The owner's tools (not granted to the sessions).

-- A role password as SET ROLE checks it: one that can stand unquoted (a letter, then letters, digits,
-- _, $ or #) has no case and is hashed upper case, any other as written; one that can be written
-- neither way (empty, holding a double quote or a control character) is refused.
create function vorta_admin.define_senha_papel(nome text, senha text) returns void
language plpgsql volatile
set search_path = pg_catalog, pg_temp
as $$
declare
    conferida text;
begin
    if nome is null or btrim(nome) = '' then
        raise exception 'role name missing';
    end if;
    if senha ~ '^[A-Za-z][A-Za-z0-9_$#]*$' then
        conferida := upper(senha);
    elsif senha is null or senha = '' or strpos(senha, '"') > 0 or senha ~ '[[:cntrl:]]' then
        raise exception using message =
            'A senha do papel não pode ser usada em SET ROLE: escreva-a sem aspas (uma letra seguida de '
            'letras, algarismos, _, $ ou #) ou entre aspas duplas (sem aspas duplas nem caracteres de '
            'controle dentro).';
    else
        conferida := senha;
    end if;
    insert into vorta.papel (nome, senha_hash)
    values (upper(nome), vorta_admin.crypt(conferida, vorta_admin.gen_salt('bf', 10)))
    on conflict on constraint papel_pkey do update set senha_hash = excluded.senha_hash;
end
$$;

-- A right of a login role on a company; the role is named as it logs in, kept upper case.
create function vorta_admin.concede_empresa(usuario text, codigo_empresa numeric) returns void
language sql volatile
set search_path = pg_catalog, pg_temp
as $$
    insert into vorta.usuario_empresa (usuario, codigo_empresa)
    values (upper(concede_empresa.usuario), concede_empresa.codigo_empresa)
    on conflict do nothing
$$;

-- After a bulk load with explicit keys: each generated key continues after the largest one loaded.
create function vorta_admin.acerta_sequencias() returns void
language plpgsql volatile
set search_path = pg_catalog, pg_temp
as $$
declare
    c record;
    maior bigint;
begin
    for c in
        select a.attrelid::regclass as tabela, a.attname as coluna,
               pg_get_serial_sequence(a.attrelid::regclass::text, a.attname) as sequencia
          from pg_attribute a
          join pg_class r on r.oid = a.attrelid
          join pg_namespace n on n.oid = r.relnamespace
         where a.attidentity <> '' and not a.attisdropped
           and n.nspname in ('vorta', 'vorta_fis', 'vorta_ven', 'vorta_mat', 'vorta_pec', 'vorta_pcp')
    loop
        execute format('select max(%I) from %s', c.coluna, c.tabela) into maior;
        if maior is null then
            perform setval(c.sequencia, 1, false);
        else
            perform setval(c.sequencia, maior, true);
        end if;
    end loop;
end
$$;

revoke all on function vorta_admin.define_senha_papel(text, text), vorta_admin.concede_empresa(text, numeric),
    vorta_admin.acerta_sequencias() from public;
