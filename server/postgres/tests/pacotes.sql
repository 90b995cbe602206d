-- The packages and the built-ins against the embedded server's rules, run by a login role of the
-- sessions. A mismatch stops the script with the case that failed.
--   psql -v ON_ERROR_STOP=1 -f base_demonstracao.sql -f pacotes.sql   (on a fresh database, as the owner)
\set ON_ERROR_STOP 1
reset session authorization;

select vorta_admin.concede_empresa('vorta_teste', 1);
select vorta_admin.define_senha_papel('vorta_papel', 'Segredo1');
select vorta_admin.define_senha_papel('papel_aspas', 'com espaço');

set session authorization vorta_teste;
select vorta.iniciar_sessao();
select vorta.set_role('vorta_papel', 'Segredo1', false);

\ir confere.sql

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

-- SET ROLE as the dialect runs it: the check, then the refusal it recorded (empty when none).
create or replace function pg_temp.papel(nome text, senha text, entre_aspas boolean) returns text
language plpgsql as $$
begin
    perform vorta.set_role(nome, senha, entre_aspas);
    return pg_temp.erro('select vorta.confere_set_role()');
end
$$;

-- The catalog is reached only through the server's functions.
do $$
declare
    tabela text;
begin
    foreach tabela in array array['vorta.papel', 'vorta.usuario_empresa', 'vorta.erro_mensagem'] loop
        perform pg_temp.confere('reading ' || tabela, pg_temp.erro('select 1 from ' || tabela) like 'permission denied%', true);
    end loop;
    perform pg_temp.confere('creating in a product schema',
                            pg_temp.erro('create table vorta_ven.x (a int)') like 'permission denied%', true);
    perform pg_temp.confere('creating in public', pg_temp.erro('create table public.x (a int)') like 'permission denied%', true);
    perform pg_temp.confere('the owner''s tools',
                            pg_temp.erro('select vorta_admin.concede_empresa(''vorta_teste'', 2)') like 'permission denied%', true);
end
$$;

-- Company rights, error wordings, role passwords, user, current company.
do $$
begin
    perform pg_temp.confere('right on 1', vorta.permissao_empresa(1), 1::numeric);
    perform pg_temp.confere('no right on 2', vorta.permissao_empresa(2), 0::numeric);
    perform pg_temp.confere('no company', vorta.permissao_empresa(null), 0::numeric);
    perform pg_temp.confere('wording', vorta.pkg_erro__mensagem_erro('ORA-01722: invalid number'), 'Número inválido.');
    perform pg_temp.confere('case-sensitive', vorta.pkg_erro__mensagem_erro('ora-01722: invalid number'), 'ora-01722: invalid number');
    perform pg_temp.confere('server text', vorta.pkg_erro__mensagem_erro('ERROR:  duplicate key value violates unique constraint "linha_pkey"'),
                            'Registro já cadastrado: já existe um registro com esta chave.');
    perform pg_temp.confere('disk full', vorta.pkg_erro__mensagem_erro('could not extend file "base/16384/2619": No space left on device'),
                            'O servidor do banco de dados está sem espaço em disco: nada foi gravado. Avise o responsável pelo servidor.');
    perform pg_temp.confere('a backslash is no escape', vorta.pkg_erro__mensagem_erro('a\b'), 'a\b');
    perform pg_temp.confere('null', vorta.pkg_erro__mensagem_erro(null), null::text);
    perform pg_temp.confere('unquoted, any case', pg_temp.papel('vorta_papel', 'segredo1', false), '');
    perform pg_temp.confere('quoted, other case', pg_temp.papel('vorta_papel', 'segredo1', true),
                            'ORA-01979: missing or invalid password for role ''VORTA_PAPEL''');
    perform pg_temp.confere('quoted, as written', pg_temp.papel('vorta_papel', 'SEGREDO1', true), '');
    perform pg_temp.confere('wrong password', pg_temp.papel('VORTA_PAPEL', 'outra', false),
                            'ORA-01979: missing or invalid password for role ''VORTA_PAPEL''');
    perform pg_temp.confere('unknown role', pg_temp.papel('nenhum', 'x', false),
                            'ORA-01919: role ''NENHUM'' does not exist');
    perform pg_temp.confere('quoted with a space', pg_temp.papel('papel_aspas', 'com espaço', true), '');
    perform pg_temp.confere('enabled roles', vorta.papeis_habilitados(), 'PAPEL_ASPAS,VORTA_PAPEL');
    perform pg_temp.confere('user', vorta.usuario(), 'VORTA_TESTE');
    perform pg_temp.confere('no company yet', vorta.pkg_vorta__get_empresa(), null::numeric);
    perform pg_temp.confere('company without a right', pg_temp.erro('select vorta.pkg_vorta__set_empresa(2)'),
                            'ORA-20012: Sem permissão para a empresa 2.');
    perform vorta.pkg_vorta__set_empresa(1);
    perform pg_temp.confere('company', vorta.pkg_vorta__get_empresa(), 1::numeric);
end
$$;

-- Conversions: American conventions first, Brazilian after SET_NLS_PARAMETERS.
do $$
declare
    c record;
begin
    for c in select * from (values
        (1::numeric, '09', true, ' 01'), (12, '09', true, ' 12'), (0, '999', true, '   0'),
        (1234.5, '999G990D00', true, '   1.234,50'), (1234.5, '999G990D00', false, '   1,234.50'),
        (-0.5, 'FM990D00', true, '-0,50'), (0.125, 'FM0D00', true, '0,13'), (2.675, 'FM0D00', false, '2.68'),
        (1e6, '999G999', true, '########'), (1234567.891, 'FM999G999G990D00', true, '1.234.567,89')) v(valor, formato, br, texto) loop
        perform pg_temp.confere('format ' || c.formato, vorta.formata_numero(c.valor, c.formato, c.br), c.texto);
    end loop;
    for c in select * from (values (1.5::numeric, '1.5'), (0.5, '.5'), (-0.5, '-.5'), (2830.0 / 170, '16.6470588235294'),
                                   (1::numeric / 3, '.333333333333333'), (0.00001, '1e-05'), (0.0001, '.0001'),
                                   (123456789012345.5, '123456789012346'), (1e15, '1e+15'),
                                   (1500000000000000.5, '1.5e+15'), (-7, '-7')) v(valor, texto) loop
        perform pg_temp.confere('number ' || c.valor, vorta.to_char(c.valor), c.texto);
    end loop;
    perform pg_temp.confere('text to number', vorta.to_number('12.5'), 12.5);
    perform pg_temp.confere('a number stays', vorta.to_number(12.5), 12.5);
    perform pg_temp.confere('American: no comma', pg_temp.erro('select vorta.to_number(''12,5'')'), 'ORA-01722: invalid number');
    perform pg_temp.confere('American date', vorta.to_date('15-MAR-24'), '2024-03-15'::timestamp);
    perform pg_temp.confere('American default format', vorta.to_char('2024-02-05 07:08:09'::timestamp), '05-FEB-24');
    perform pg_temp.confere('division', vorta.div(7, 2), 3.5);
    perform pg_temp.confere('whole quotient', vorta.div(4, 2)::text, '2');
    perform pg_temp.confere('division by zero', pg_temp.erro('select vorta.div(1.5, 2 - 2)'), 'ORA-01476: divisor is equal to zero');
    perform pg_temp.confere('||', vorta.concat('a', null, 'b'), 'ab');
    perform pg_temp.confere('|| of nulls', vorta.concat(null, null), null::text);

    perform vorta.set_nls_parameters();
    perform pg_temp.confere('Brazilian number', vorta.to_char(1.5), '1,5');
    for c in select * from (values ('10001', 10001::numeric), ('0042', 42), (' 17 ', 17), ('-5', -5), ('3,25', 3.25)) v(texto, valor) loop
        perform pg_temp.confere('to_number ' || c.texto, vorta.to_number(c.texto), c.valor);
        perform pg_temp.confere('nls_number ' || c.texto, vorta.nls_number(c.texto), c.valor);
    end loop;
    perform pg_temp.confere('Brazilian: no point', pg_temp.erro('select vorta.to_number(''1.5'')'), 'ORA-01722: invalid number');
    perform pg_temp.confere('with a format', vorta.to_number('1.234,5', '9G999D99'), 1234.5);
    perform pg_temp.confere('date', vorta.to_date('15/03/2024'), '2024-03-15'::timestamp);
    perform pg_temp.confere('date and time', vorta.to_date('15/03/2024 10:30:05'), '2024-03-15 10:30:05'::timestamp);
    perform pg_temp.confere('nls_date', vorta.nls_date('01/06/2026'), '2026-06-01'::timestamp);
    perform pg_temp.confere('travelling form', vorta.nls_date('2026-06-01 12:00:00'), '2026-06-01 12:00'::timestamp);
    perform pg_temp.confere('format', vorta.to_date('2024-03-15', 'YYYY-MM-DD'), '2024-03-15'::timestamp);
    perform pg_temp.confere('with time', vorta.to_date('31/03/2026 23:00', 'DD/MM/YYYY HH24:MI'), '2026-03-31 23:00'::timestamp);
    perform pg_temp.confere('RR', vorta.to_date('01/01/51', 'DD/MM/RR'), '1951-01-01'::timestamp);
    perform pg_temp.confere('date text', vorta.to_char('2024-02-05 07:08:09'::timestamp, 'DD/MM/YYYY HH24:MI:SS'), '05/02/2024 07:08:09');
    perform pg_temp.confere('Brazilian month', vorta.to_char('2024-02-05'::timestamp, 'DD-MON-YYYY'), '05-FEV-2024');
    perform pg_temp.confere('Brazilian default format', vorta.to_char('2024-02-05 07:08:09'::timestamp), '05/02/2024');
    perform pg_temp.confere('company code', '(' || vorta.to_char(1::numeric, '09') || ') ', '( 01) ');
    perform pg_temp.confere('bad month', pg_temp.erro('select vorta.to_date(''15/13/2024'')'), 'ORA-01843: not a valid month');
    perform pg_temp.confere('bad day', pg_temp.erro('select vorta.to_date(''30/02/2024'')'),
                            'ORA-01847: day of month must be between 1 and last day of month');
    perform pg_temp.confere('bad format', pg_temp.erro('select vorta.to_date(''x'', ''QQ'')'), 'ORA-01821: date format not recognized');
    perform pg_temp.confere('not a date', pg_temp.erro('select vorta.nls_date(''ontem'')') like 'ORA-018%', true);
    perform pg_temp.confere('left over', pg_temp.erro('select vorta.to_date(''15/03/2024 10:30'')'),
                            'ORA-01830: date format picture ends before converting entire input string');
    perform set_config('vorta.data_fixa', '2026-03-31 10:20:30', false);
    perform set_config('vorta.deslocamento_relogio', '60', false);
    perform pg_temp.confere('fixed clock', vorta.sysdate(), '2026-03-31 10:21:30'::timestamp);
    perform set_config('vorta.data_fixa', '', false);
    perform set_config('vorta.deslocamento_relogio', '', false);
    perform pg_temp.confere('clock', abs(extract(epoch from vorta.sysdate() - localtimestamp)) < 2, true);
end
$$;

-- An inconsistent document is not posted: its inconsistencies travel in the error's DETAIL, are kept
-- pending, recorded and forgotten; a balanced one is posted.
do $$
declare
    mensagem text;
    detalhe text;
begin
    begin
        perform vorta_fis.pkg_contabil__contabiliza_documento(99, null, 'NF', '1', 'K', 10, 20);
        raise exception 'posted';
    exception when others then
        get stacked diagnostics mensagem = message_text, detalhe = pg_exception_detail;
    end;
    perform pg_temp.confere('error', mensagem,
                            'ORA-20100: CTB_ONLINE - Inconsistências na contabilização online do documento 1 (NF).');
    perform vorta_fis.pkg_contabil__guarda_pendencias(detalhe::json);
    perform pg_temp.confere('pending', (select string_agg(descricao_erro, ' | ' order by ctid) from pg_temp.vorta_pendencia),
                            'Empresa 99 não cadastrada. | Data do lançamento não informada. | '
                            'Lançamento desbalanceado: débito 10,00 e crédito 20,00.');
    perform vorta_fis.pkg_inconsistencia_contabil__grava_inconsistencia();
    perform pg_temp.confere('recorded', (select string_agg(codigo_empresa || '/' || chave || '/' || especie || '/' || documento,
                                                          ' ' order by ctid) from pg_temp.inconsistencia_contabilizacao),
                            '99/K/NF/1 99/K/NF/1 99/K/NF/1');
    perform vorta_fis.pkg_inconsistencia_contabil__zera_inconsistencia();
    perform pg_temp.confere('forgotten', (select count(*) from pg_temp.vorta_pendencia), 0::bigint);
    begin
        perform vorta_fis.pkg_contabil__contabiliza_documento(1, '2026-03-31 08:30', 'NF', '2', 'K', 0, null);
        raise exception 'posted';
    exception when others then
        get stacked diagnostics mensagem = message_text, detalhe = pg_exception_detail;
    end;
    perform pg_temp.confere('no value', mensagem,
                            'ORA-20100: CTB_ONLINE - Inconsistências na contabilização online do documento 2 (NF).');
    perform vorta_fis.pkg_contabil__guarda_pendencias(detalhe::json);
    perform pg_temp.confere('pending with its date', (select row(codigo_empresa, data, descricao_erro)::text from pg_temp.vorta_pendencia),
                            row(1, '2026-03-31 08:30'::timestamp, 'Lançamento sem valor.')::text);
    perform vorta_fis.pkg_inconsistencia_contabil__zera_inconsistencia();
    perform vorta_fis.pkg_contabil__contabiliza_documento(1, '2026-03-31', 'NF', '3', 'K', 1234.504, 1234.5);
    perform pg_temp.confere('posted', (select row(codigo_empresa, data, valor_debito, valor_credito)::text
                                         from vorta_fis.lancamento_contabil where documento = '3'),
                            row(1, '2026-03-31'::timestamp, 1234.50, 1234.50)::text);
end
$$;

\echo 'packages: every rule as expected'
