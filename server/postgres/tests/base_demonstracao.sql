-- The catalogue of an empty demo plant (companies, conservation types, units, inspections, lines,
-- warehouses, price tables) and a login role of the sessions for the checks, with a right on companies 1
-- and 3 and the password of the role it enables. Run by the owner.
\set ON_ERROR_STOP 1

insert into vorta_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, cidade, uf) values
  (1, 'Frigorífico Vale do Taquari Ltda', 'Vale do Taquari', '12.345.678/0001-90', 'Lajeado', 'RS'),
  (2, 'Carnes Serra Azul S.A.', 'Serra Azul', '23.456.789/0001-01', 'Chapecó', 'SC'),
  (3, 'Indústria de Alimentos Campo Bom Ltda', 'Campo Bom', '34.567.890/0001-12', 'Rio Verde', 'GO');
insert into vorta_ven.tipo_conservacao values (1, 'Resfriado'), (2, 'Congelado'), (3, 'Ambiente'), (4, 'Salgado');
insert into vorta_ven.unidade_medida values ('KG', 'Quilograma'), ('CX', 'Caixa'), ('PC', 'Peça'), ('FD', 'Fardo'),
  ('UN', 'Unidade');
insert into vorta_pec.inspecao_federal values (1, 'SIF 0226 - Abate e Desossa de Bovinos', '0226'),
  (2, 'SIF 1156 - Abate de Suínos', '1156'), (3, 'SIF 2034 - Abate de Aves', '2034'),
  (4, 'SIF 3390 - Industrializados Cárneos', '3390');
insert into vorta_ven.linha values (1, '10', 'Cortes Bovinos'), (2, '11', 'Bovinos com Osso'), (3, '20', 'Cortes Suínos'),
  (4, '21', 'Suínos Inteiros e Meias Carcaças'), (5, '30', 'Aves Inteiras'), (6, '31', 'Cortes de Aves'),
  (7, '40', 'Miúdos Bovinos'), (8, '41', 'Miúdos Suínos e de Aves'), (9, '50', 'Embutidos Frescais'),
  (10, '51', 'Embutidos Cozidos e Defumados');
insert into vorta_mat.almoxarifado values (1, 1, 'Câmara Fria 01 - Resfriados', 1, 1), (2, 1, 'Câmara de Congelados', 2, 1),
  (3, 1, 'Depósito de Secos e Embalados', 3, 1), (4, 1, 'Salga e Cura', 4, 1), (5, 1, 'Câmara Fria 02 (desativada)', 1, 0),
  (11, 2, 'Resfriados - Chapecó', 1, 1), (12, 2, 'Congelados - Chapecó', 2, 1), (13, 2, 'Expedição - Chapecó', 3, 1),
  (21, 3, 'Câmara Mista - Rio Verde', 1, 1), (22, 3, 'Congelados - Rio Verde', 2, 1);
insert into vorta_ven.tabela_preco values (1, 101, 'Tabela Estoque 2026', 0), (2, 102, 'Tabela Venda Atacado', 0),
  (3, 90, 'Tabela Estoque 2025', 1), (4, 103, 'Tabela Exportação', 0);
insert into vorta_ven.parametros values (1, 1), (2, 1), (3, null);
select vorta_admin.acerta_sequencias();

do $$
begin
    if not exists (select 1 from pg_catalog.pg_roles where rolname = 'vorta_teste') then
        create role vorta_teste login in role vorta_sessao;
    end if;
end
$$;
select vorta_admin.concede_empresa('vorta_teste', 1);
select vorta_admin.concede_empresa('vorta_teste', 3);
select vorta_admin.define_senha_papel('vorta_papel', 'Segredo1');
