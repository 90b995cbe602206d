-- The stock balance preparation against figures worked out by hand, run by a login role of the
-- sessions. A mismatch stops the script with the case that failed.
--   psql -v ON_ERROR_STOP=1 -f base_demonstracao.sql -f estoque.sql   (on a fresh database, as the owner)
\set ON_ERROR_STOP 1

-- Warehouse 1 of company 1, base date 31/03/2026:
--  A (9001, line 10, chilled, SIF 1, standard cost 20,00): entries 01/03 10 vol 100 kg 1500,00; 10/03 5 vol
--    50 kg 900,00; 31/03 23:00 2 vol 20 kg 430,00; 01/04 1 vol 10 kg 999,00 (after the base date); exit 15/03
--    4 vol 40 kg (shipment). Orders: open since 20/03 with 3 vol 30 kg out and 1 vol 8 kg back; one closed
--    05/03; one opened 01/04. Balance 13 vol 130 kg; available 11 vol 108 kg.
--  B (9002, line 20): in and out again, nothing in process: left out; in again on 31/12/9999 23:59:59.
--  C (9003, line 20, frozen, SIF 2, standard cost 8,50): only 2 vol 15 kg out into processing.
--  D (9004): stock in warehouse 2 only.
-- Warehouse 3 of company 1, same base date:
--  9011, 9012, 9013 (line 10, chilled, cost 10): 0,1 and 0,2 vol in, 0,3 vol out into processing (an order
--    opened on the base date's last second): the type's volumes and kg cancel out.
--  9015, 9016 (line 20, frozen, cost 0,125): 1 kg in; 1 kg out into processing on an order closed at the
--    next day's midnight (another, closed at 17:00 on the base date, does not count): 0,13 and -0,13.
--  9014 (line 20, ambient): two entries on the same date and time (10 kg 100,00, then 10 kg 150,00), an
--    older one recorded after them (50 kg 500,00); shipped 28/02 23:59:59 (1 vol), 01/03 00:00 (2 vol); a
--    consumption exit (1 vol): balance 3 vol 30 kg, shipped 2, last entry 15,00 per kg.
insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, codigo_unidade_medida,
  tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao) values
  (9001, 9001, 'Produto A', 1, 'CX', 1, 1, 77001, 20),
  (9002, 9002, 'Produto B', 3, 'KG', 2, 2, null, 10),
  (9003, 9003, 'Produto C', 3, 'KG', 2, 2, null, 8.5),
  (9004, 9004, 'Produto D', 1, 'KG', 1, 1, null, 5),
  (9011, 9011, 'Cancela 1', 1, 'KG', 1, 1, null, 10),
  (9012, 9012, 'Cancela 2', 1, 'KG', 1, 1, null, 10),
  (9013, 9013, 'Cancela 3', 1, 'KG', 1, 1, null, 10),
  (9014, 9014, 'Mesma data', 3, 'KG', 3, 4, null, 1),
  (9015, 9015, 'Meio centavo', 3, 'KG', 2, 2, null, 0.125),
  (9016, 9016, 'Meio centavo negativo', 3, 'KG', 2, 2, null, 0.125);

insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento,
  tipo_movimento, especie, quantidade, peso, valor) values
  (1, 1, 9001, '2026-03-01', 'E', 'PRD', 10, 100, 1500),
  (1, 1, 9001, '2026-03-10', 'E', 'CMP', 5, 50, 900),
  (1, 1, 9001, '2026-03-15', 'S', 'EXP', 4, 40, 0),
  (1, 1, 9001, '2026-03-31 23:00', 'E', 'PRD', 2, 20, 430),
  (1, 1, 9001, '2026-04-01', 'E', 'PRD', 1, 10, 999),
  (1, 1, 9002, '2026-03-02', 'E', 'PRD', 1, 10, 100),
  (1, 1, 9002, '2026-03-03', 'S', 'EXP', 1, 10, 0),
  (1, 1, 9002, '9999-12-31 23:59:59', 'E', 'PRD', 1, 10, 100),
  (1, 2, 9004, '2026-03-03', 'E', 'PRD', 3, 30, 150),
  (1, 3, 9011, '2026-03-05', 'E', 'PRD', 0.1, 1, 10),
  (1, 3, 9012, '2026-03-05', 'E', 'PRD', 0.2, 2, 20),
  (1, 3, 9015, '2026-03-05', 'E', 'PRD', 1, 1, 1),
  (1, 3, 9014, '2026-03-31 10:00', 'E', 'PRD', 1, 10, 100),
  (1, 3, 9014, '2026-03-31 10:00', 'E', 'PRD', 1, 10, 150),
  (1, 3, 9014, '2026-03-01 08:00', 'E', 'CMP', 5, 50, 500),
  (1, 3, 9014, '2026-02-28 23:59:59', 'S', 'EXP', 1, 10, 0),
  (1, 3, 9014, '2026-03-01 00:00:00', 'S', 'EXP', 2, 20, 0),
  (1, 3, 9014, '2026-03-02', 'S', 'CNS', 1, 10, 0);

insert into vorta_pcp.ordem_processo values
  (1, 1, 1, 'aberta', '2026-03-20', null),
  (2, 1, 1, 'encerrada', '2026-03-01', '2026-03-05'),
  (3, 1, 1, 'futura', '2026-04-01', null),
  (4, 1, 3, 'aberta no último segundo', '2026-03-31 23:59:59', null),
  (5, 1, 3, 'encerrada à meia-noite seguinte', '2026-03-10', '2026-04-01 00:00:00'),
  (6, 1, 3, 'encerrada no dia', '2026-03-10', '2026-03-31 17:00:00');
insert into vorta_pcp.ordem_processo_item (sequencial_ordem, sequencial_produto, tipo, quantidade, peso) values
  (1, 9001, 'S', 3, 30), (1, 9001, 'E', 1, 8), (1, 9003, 'S', 2, 15),
  (2, 9001, 'S', 5, 50), (3, 9001, 'S', 7, 70),
  (4, 9013, 'S', 0.3, 3), (5, 9016, 'S', 1, 1), (6, 9016, 'S', 5, 5);
insert into vorta_ven.tabela_preco_item values (1, 9001, 17.35), (2, 9001, 30);

set session authorization vorta_teste;
select vorta.iniciar_sessao();
select vorta.set_role('vorta_papel', 'Segredo1', false);

-- Prepares and fails on an unexpected figure.
create or replace function pg_temp.prepara(custo numeric, tabela numeric = 0, linha numeric = 0, sif numeric = 0,
                                produto numeric = 0, empresa numeric = 1, base timestamp = '2026-03-31',
                                almoxarifado numeric = 1) returns void
language sql as $$
    select vorta_pcp.pkg_consulta_estoque__carrega_registros_est06(custo, base, tabela, almoxarifado, empresa, linha, sif, produto)
$$;

\ir confere.sql

create or replace function pg_temp.codigos() returns text
language sql as $$ select coalesce(string_agg(codigo_produto, ',' order by codigo_produto::numeric), '') from pg_temp.est06_saldo $$;

-- Each cost basis: the quantities, the unit value and the value of A and C.
do $$
declare
    c record;
    a pg_temp.est06_saldo;
    cc pg_temp.est06_saldo;
begin
    for c in select * from (values (0, 0, 20.0, 2160.00, 8.5, -127.50),
                                   (1, 0, 2830.0 / 170.0, 1797.88, 0, 0),
                                   (2, 1, 17.35, 1873.80, 0, 0),
                                   (3, 0, 21.5, 2322.00, 0, 0)) v(custo, tabela, unit_a, total_a, unit_c, total_c) loop
        perform pg_temp.prepara(c.custo, c.tabela);
        perform pg_temp.confere('rows, cost ' || c.custo, pg_temp.codigos(), '9001,9003');
        select * into a from pg_temp.est06_saldo where codigo_produto = '9001';
        select * into cc from pg_temp.est06_saldo where codigo_produto = '9003';
        perform pg_temp.confere('A balance vol, cost ' || c.custo, a.quantidade_saldo_estoque, 13::numeric);
        perform pg_temp.confere('A balance kg, cost ' || c.custo, a.peso_saldo_estoque, 130::numeric);
        perform pg_temp.confere('A available vol, cost ' || c.custo, a.quantidade_total_estoque, 11::numeric);
        perform pg_temp.confere('A available kg, cost ' || c.custo, a.peso_total_estoque, 108::numeric);
        perform pg_temp.confere('A shipped, cost ' || c.custo, a.apuracao_quantidade_expedida, 4::numeric);
        perform pg_temp.confere('A unit value, cost ' || c.custo, abs(a.valor_unitario - c.unit_a) < 1e-9, true);
        perform pg_temp.confere('A value, cost ' || c.custo, a.valor_total, c.total_a::numeric);
        perform pg_temp.confere('C balance vol, cost ' || c.custo, cc.quantidade_saldo_estoque, 0::numeric);
        perform pg_temp.confere('C available kg, cost ' || c.custo, cc.peso_total_estoque, -15::numeric);
        perform pg_temp.confere('C unit value, cost ' || c.custo, cc.valor_unitario, c.unit_c::numeric);
        perform pg_temp.confere('C value, cost ' || c.custo, cc.valor_total, c.total_c::numeric);
    end loop;
end
$$;

-- The columns the report does not print, on the standard cost.
do $$
declare
    a pg_temp.est06_saldo;
    cc pg_temp.est06_saldo;
begin
    perform pg_temp.prepara(0);
    select * into a from pg_temp.est06_saldo where codigo_produto = '9001';
    select * into cc from pg_temp.est06_saldo where codigo_produto = '9003';
    perform pg_temp.confere('A header', row(a.codigo_almoxarifado, a.codigo_empresa, a.razao_social, a.nome_almoxarifado,
                                            a.codigo_material, a.linha_produto, a.descricao_linha, a.codigo_unidade_medida,
                                            a.sequencial_produto, a.descricao_produto, a.tipo_conservacao,
                                            a.descricao_tipo_conservacao, a.data_saldo)::text,
                            row(1, 1, 'Frigorífico Vale do Taquari Ltda', 'Câmara Fria 01 - Resfriados', 77001, '10',
                                'Cortes Bovinos', 'CX', 9001, 'Produto A', 1, 'Resfriado', '2026-03-31 00:00:00'::timestamp)::text);
    perform pg_temp.confere('A in process', array[a.qtde_entrada_processo, a.qtde_saida_processo, a.peso_entrada_processo,
                                                  a.peso_saida_processo], array[1, 3, 8, 30]::numeric[]);
    perform pg_temp.confere('A averages', array[a.media, a.media_linha, a.media_tipo, a.media_almoxarifado, a.media_total,
                                                a.valor_unitario_total],
                            array[9.818182, 9.818182, 9.818182, 10.333333, 10.333333, 20]::numeric[]);
    perform pg_temp.confere('C averages', array[cc.media, cc.media_linha, cc.media_tipo, cc.media_almoxarifado,
                                                cc.valor_unitario_total],
                            array[7.5, 7.5, 7.5, 10.333333, 8.5]::numeric[]);
end
$$;

-- The parameters narrow the rows; a price table without the product values it at zero.
do $$
begin
    delete from vorta.clausula_in where chave = 1;
    insert into vorta.clausula_in (chave, caracter) values (1, '20');
    perform pg_temp.prepara(0, linha => 1);
    perform pg_temp.confere('line 20 as text', pg_temp.codigos(), '9003');
    delete from vorta.clausula_in where chave = 1;
    insert into vorta.clausula_in (chave, numero) values (1, 20);
    perform pg_temp.prepara(0, linha => 1);
    perform pg_temp.confere('line 20 as a number', pg_temp.codigos(), '9003');
    perform pg_temp.prepara(0, linha => 0);
    perform pg_temp.confere('every line', pg_temp.codigos(), '9001,9003');
    perform pg_temp.prepara(0, sif => 1);
    perform pg_temp.confere('SIF 1', pg_temp.codigos(), '9001');
    perform pg_temp.prepara(0, produto => 9003);
    perform pg_temp.confere('product 9003', pg_temp.codigos(), '9003');
    perform pg_temp.prepara(0, produto => -1);
    perform pg_temp.confere('no such product', pg_temp.codigos(), '');
    perform pg_temp.prepara(0, empresa => 3);
    perform pg_temp.confere('company 3', pg_temp.codigos(), '');
    perform pg_temp.prepara(2, tabela => 3);
    perform pg_temp.confere('price table without the product',
                            (select valor_total from pg_temp.est06_saldo where codigo_produto = '9001'), 0::numeric);
end
$$;

-- The base date counts to its last second, also on the calendar's last day.
do $$
begin
    perform pg_temp.prepara(0, base => '9999-12-30');
    perform pg_temp.confere('30/12/9999', pg_temp.codigos(), '9001,9003');
    perform pg_temp.prepara(0, base => '9999-12-31 08:00');
    perform pg_temp.confere('31/12/9999', pg_temp.codigos(), '9001,9002,9003');
end
$$;

-- Cancelling figures, half cents, the last entry on equal dates and the month's shipments.
do $$
declare
    r pg_temp.est06_saldo;
begin
    perform pg_temp.prepara(0, almoxarifado => 3);
    perform pg_temp.confere('warehouse 3 rows', pg_temp.codigos(), '9011,9012,9013,9014,9015,9016');
    for r in select * from pg_temp.est06_saldo where tipo_conservacao = 1 loop
        perform pg_temp.confere('cancelling type, ' || r.codigo_produto,
                                array[r.media, r.media_linha, r.media_tipo, r.valor_unitario_total],
                                array[10, 0, 0, 0]::numeric[]);
    end loop;
    select * into r from pg_temp.est06_saldo where codigo_produto = '9013';
    perform pg_temp.confere('order opened on the last second', r.qtde_saida_processo, 0.3);
    select * into r from pg_temp.est06_saldo where codigo_produto = '9015';
    perform pg_temp.confere('half a cent up', r.valor_total, 0.13);
    select * into r from pg_temp.est06_saldo where codigo_produto = '9016';
    perform pg_temp.confere('order closed at the next midnight only', r.peso_saida_processo, 1::numeric);
    perform pg_temp.confere('half a cent away from zero', r.valor_total, -0.13);
    select * into r from pg_temp.est06_saldo where codigo_produto = '9014';
    perform pg_temp.confere('9014 balance', array[r.quantidade_saldo_estoque, r.peso_saldo_estoque], array[3, 30]::numeric[]);
    perform pg_temp.confere('shipped from the first of the month', r.apuracao_quantidade_expedida, 2::numeric);
    perform pg_temp.confere('warehouse average', r.media_almoxarifado, 10::numeric);
    perform pg_temp.prepara(3, almoxarifado => 3);
    select * into r from pg_temp.est06_saldo where codigo_produto = '9014';
    perform pg_temp.confere('last entry on equal dates', array[r.valor_unitario, r.valor_total], array[15, 450]::numeric[]);
    perform pg_temp.prepara(1, almoxarifado => 3);
    select * into r from pg_temp.est06_saldo where codigo_produto = '9014';
    perform pg_temp.confere('average cost', r.valor_total, 321.43);
end
$$;

-- A bad cost basis or a missing base date: Oracle's errors, and the rows of the last preparation stay.
do $$
declare
    antes bigint;
    mensagem text;
begin
    perform pg_temp.prepara(0);
    select count(*) into antes from pg_temp.est06_saldo;
    foreach mensagem in array array['7', 'null date'] loop
        begin
            if mensagem = '7' then
                perform pg_temp.prepara(7);
            else
                perform vorta_pcp.pkg_consulta_estoque__carrega_registros_est06(0, null, 0, 1, 1, 0, 0, 0);
            end if;
            raise exception 'no error for %', mensagem;
        exception when others then
            get stacked diagnostics mensagem = message_text;
            perform pg_temp.confere('error', mensagem = any (array['ORA-20011: Base de custo inválida: 7.',
                                                                   'ORA-20010: Data base não informada.']), true);
        end;
    end loop;
    perform pg_temp.confere('rows kept', (select count(*) from pg_temp.est06_saldo), antes);
end
$$;

-- A cursor still reading the rows before keeps reading those.
do $$
declare
    leitor refcursor;
    codigo text;
    valor numeric;
begin
    perform pg_temp.prepara(0);
    open leitor for select codigo_produto, valor_total from pg_temp.est06_saldo order by codigo_produto;
    fetch leitor into codigo, valor;
    perform pg_temp.confere('reader first row', codigo, '9001');
    perform pg_temp.prepara(1, produto => 9003);
    perform pg_temp.confere('narrowed', pg_temp.codigos(), '9003');
    fetch leitor into codigo, valor;
    perform pg_temp.confere('reader keeps the rows before', array[codigo, valor::text], array['9003', '-127.5']);
    fetch leitor into codigo, valor;
    perform pg_temp.confere('reader at the end', found, false);
    close leitor;
end
$$;

-- Nothing but the preparation writes the prepared rows.
do $$
declare
    comando text;
    mensagem text;
begin
    perform pg_temp.prepara(0);
    foreach comando in array array['delete from pg_temp.est06_saldo', 'truncate pg_temp.est06_saldo',
                                   'insert into pg_temp.est06_saldo (codigo_produto) values (''1'')',
                                   'update pg_temp.est06_saldo set valor_total = 0'] loop
        begin
            execute comando;
            mensagem := '';
        exception when others then
            get stacked diagnostics mensagem = message_text;
        end;
        perform pg_temp.confere(comando, mensagem, 'ORA-01031: insufficient privileges');
    end loop;
    perform pg_temp.confere('rows intact', pg_temp.codigos(), '9001,9003');
end
$$;

-- Product numbers far apart, and a movement of a number missing from the catalogue.
reset session authorization;
insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento,
  tipo_movimento, especie, quantidade, peso, valor)
values (1, 1, 12345678, '2026-03-05', 'E', 'PRD', 9, 90, 900), (1, 1, 4000000000, '2026-03-05', 'E', 'PRD', 2, 25, 100);
insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, codigo_unidade_medida,
  tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao)
values (4000000000, 9005, 'Produto E', 1, 'KG', 1, 1, null, 3);
set session authorization vorta_teste;
do $$
declare
    e pg_temp.est06_saldo;
begin
    perform pg_temp.prepara(1);
    perform pg_temp.confere('far apart', pg_temp.codigos(), '9001,9003,9005');
    perform pg_temp.confere('A unchanged', (select valor_total from pg_temp.est06_saldo where codigo_produto = '9001'), 1797.88);
    select * into e from pg_temp.est06_saldo where codigo_produto = '9005';
    perform pg_temp.confere('E', array[e.peso_total_estoque, e.valor_unitario, e.valor_total], array[25, 4, 100]::numeric[]);
end
$$;

\echo 'stock balance: every figure as expected'
