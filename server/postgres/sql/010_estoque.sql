-- VORTA_PCP.PKG_CONSULTA_ESTOQUE.CARREGA_REGISTROS_EST06, cheaper for what the user waits for: the
-- preparation and the two report queries that read its rows. The rules and figures are those of
-- docs/stock-valuation.md, unchanged.

create or replace function vorta_pcp.pkg_consulta_estoque__carrega_registros_est06(
    custo numeric, data_base timestamp, tabela numeric, almoxarifado numeric, empresa numeric,
    linha numeric, grupo_sif numeric, sequencial_produto numeric) returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
-- Warehouses differ widely in size: each run is planned for its own warehouse and cost basis.
set plan_cache_mode = force_custom_plan
-- Compiling this plan to machine code costs more than it saves.
set jit = off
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
    perform vorta.confere_papel();
    perform vorta.confere_empresa_cadastrada(empresa);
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

    -- The rows are written into a table of their own, page after page in the order the report reads them
    -- (an INSERT would put some into room left on earlier pages), so that the report's sort finds them
    -- sorted; that table then takes the place of the previous rows. All of it goes with this transaction:
    -- a failure brings the previous rows back.
    if to_regclass('pg_temp.est06_saldo_novo') is not null then
        drop table pg_temp.est06_saldo_novo;
    end if;
    create temporary table est06_saldo_novo as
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
    -- The cost bases that look a product up read their table once, joined, and only for that basis.
    precos as (
        select tp.sequencial_produto, tp.preco
          from vorta_ven.tabela_preco_item tp
         where v_custo = 2
           and tp.sequencial_tabela_preco = v_tabela_codigo
    ),
    ultimas_entradas as (
        -- The last entry: the latest date and, on the same date, the latest movement (through the index
        -- movimento_estoque_ultima_entrada, in its order).
        select distinct on (u.sequencial_produto) u.sequencial_produto, u.peso, u.valor
          from vorta_mat.movimento_estoque u
         where v_custo = 3
           and u.codigo_almoxarifado = v_almoxarifado_codigo
           and u.tipo_movimento = 'E'
           and u.data_movimento <= v_fim
           and u.codigo_empresa = v_empresa_codigo
         order by u.sequencial_produto, u.data_movimento desc, u.sequencial_movimento desc
    ),
    figuras as (
        -- Each product's figures. A figure is taken from the binary sums once, as numeric rounded to
        -- thousandths; a product with no open order keeps its balance as its available figures.
        select p.sequencial_produto, p.codigo_produto, p.descricao, p.codigo_unidade_medida, p.codigo_material,
               p.tipo_conservacao, l.codigo_linha, l.descricao as descricao_linha,
               coalesce(mv.qtd_saldo, 0) as qtd_saldo, coalesce(mv.kg_saldo, 0) as kg_saldo,
               case when pr.sequencial_produto is null then coalesce(mv.qtd_saldo, 0)
                    else round(coalesce(mv.qtd_saldo, 0) - coalesce(pr.qtd_saida, 0) + coalesce(pr.qtd_entrada, 0), 3)
               end as qtd_total,
               case when pr.sequencial_produto is null then coalesce(mv.kg_saldo, 0)
                    else round(coalesce(mv.kg_saldo, 0) - coalesce(pr.kg_saida, 0) + coalesce(pr.kg_entrada, 0), 3)
               end as kg_total,
               coalesce(mv.expedida, 0) as expedida,
               coalesce(pr.qtd_saida, 0) as proc_qtd_saida, coalesce(pr.qtd_entrada, 0) as proc_qtd_entrada,
               coalesce(pr.kg_saida, 0) as proc_kg_saida, coalesce(pr.kg_entrada, 0) as proc_kg_entrada,
               -- The cost per kg by cost basis, as a value and the kg it pays for: the product's value is
               -- worked out from them exactly, before anything is divided.
               case v_custo
                   when 0 then p.custo_padrao
                   when 1 then case when round(coalesce(mv.kg_entrada, 0), 3) = 0 then 0 else mv.valor_entrada end
                   when 2 then coalesce(tp.preco, 0)
                   else case when coalesce(u.peso, 0) = 0 then 0 else u.valor end
               end as custo_valor,
               case v_custo
                   when 1 then case when round(coalesce(mv.kg_entrada, 0), 3) = 0 then 1 else mv.kg_entrada end
                   when 3 then case when coalesce(u.peso, 0) = 0 then 1 else u.peso end
                   else 1
               end as custo_kg
          from (select s.sequencial_produto,
                       round((coalesce(s.qtd_entrada, 0) - coalesce(s.qtd_saida, 0))::numeric, 3) as qtd_saldo,
                       round((coalesce(s.kg_entrada, 0) - coalesce(s.kg_saida, 0))::numeric, 3) as kg_saldo,
                       case when v_custo = 1 then coalesce(s.kg_entrada, 0)::numeric end as kg_entrada,
                       case when v_custo = 1 then coalesce(s.valor_entrada, 0)::numeric end as valor_entrada,
                       case when s.expedida is null then 0 else round(s.expedida::numeric, 3) end as expedida
                  from movimentos s) mv
          full join processos pr on pr.sequencial_produto = mv.sequencial_produto
          join vorta_ven.produto p on p.sequencial_produto = coalesce(mv.sequencial_produto, pr.sequencial_produto)
          join vorta_ven.linha l on l.sequencial_linha = p.sequencial_linha
          left join precos tp on tp.sequencial_produto = p.sequencial_produto
          left join ultimas_entradas u on u.sequencial_produto = p.sequencial_produto
         where (v_produto = 0 or p.sequencial_produto = v_produto)
           and (v_sif = 0 or coalesce(p.codigo_inspecao, 0) = v_sif)
           and (not v_por_linha or l.codigo_linha in (select x.codigo_linha from linhas x))
    ),
    saldos as (
        -- value per kg with its quotient carried to 20 decimal places; the product's value exact to the cent
        -- (a cost for 1 kg needs no division)
        select f.*,
               case when f.custo_kg = 1 then f.custo_valor
                    else (f.custo_valor * 1.00000000000000000000) / f.custo_kg end as unitario,
               round(case when f.custo_kg = 1 then f.custo_valor * f.kg_total
                          else f.custo_valor * f.kg_total / f.custo_kg end, 2) as valor_total
          from figuras f
         where f.qtd_saldo <> 0 or f.kg_saldo <> 0 or f.proc_qtd_saida <> 0 or f.proc_qtd_entrada <> 0
            or f.proc_kg_saida <> 0 or f.proc_kg_entrada <> 0 or f.qtd_total <> 0 or f.kg_total <> 0
    ),
    grupos as materialized (
        -- Averages over rows add their figures exactly (numeric), so figures that cancel out give 0.
        select s.tipo_conservacao, s.codigo_linha, min(s.descricao_linha) as descricao_linha,
               sum(s.kg_total) as kg, sum(s.qtd_total) as qtd, sum(s.valor_total) as valor
          from saldos s
         group by s.tipo_conservacao, s.codigo_linha
    ),
    medias as (
        -- Each group's averages, and its place in the report's order (type, then line, by description).
        select g.tipo_conservacao, g.codigo_linha, tc.descricao as descricao_tipo,
               row_number() over (order by tc.descricao, g.tipo_conservacao, g.descricao_linha, g.codigo_linha) as ordem,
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
          left join vorta_ven.tipo_conservacao tc on tc.tipo_conservacao = g.tipo_conservacao
    ),
    todos as (
        select case when sum(g.qtd) = 0 then 0
                    else trim_scale(round((sum(g.kg) * 1.00000000000000000000) / sum(g.qtd), 6)) end as media
          from grupos g
    )
    -- The columns of pg_temp.est06_saldo (vorta.iniciar_sessao), figures without trailing zeros, as the
    -- numbers they are.
    select r.codigo_almoxarifado, r.codigo_empresa, r.razao_social, r.nome_almoxarifado, r.codigo_material,
           r.linha_produto, r.descricao_linha, r.codigo_unidade_medida, r.sequencial_produto,
           r.apuracao_quantidade_expedida, r.codigo_produto, r.descricao_produto, r.tipo_conservacao,
           r.descricao_tipo_conservacao, r.data_saldo, r.quantidade_saldo_estoque, r.peso_saldo_estoque,
           r.qtde_entrada_processo, r.qtde_saida_processo, r.peso_entrada_processo, r.peso_saida_processo,
           r.valor_unitario, r.quantidade_total_estoque, r.peso_total_estoque, r.media, r.media_linha, r.media_tipo,
           r.media_almoxarifado, r.media_total, r.valor_total, r.valor_unitario_total
      from (
        -- The report's order: its groups, then the product's code. The keys come first, where the sort
        -- reaches them cheaply.
        select md.ordem, s.codigo_produto as ordem_produto,
               v_almoxarifado as codigo_almoxarifado,
               v_empresa as codigo_empresa,
               (select e.razao_social from vorta_fis.empresa e where e.codigo_empresa = v_empresa)::varchar(60)
                   as razao_social,
               (select a.nome from vorta_mat.almoxarifado a where a.codigo_almoxarifado = v_almoxarifado)::varchar(60)
                   as nome_almoxarifado,
               s.codigo_material::numeric as codigo_material,
               s.codigo_linha::varchar(60) as linha_produto,
               s.descricao_linha::varchar(43) as descricao_linha,
               s.codigo_unidade_medida::varchar(3) as codigo_unidade_medida,
               s.sequencial_produto::numeric as sequencial_produto,
               trim_scale(s.expedida) as apuracao_quantidade_expedida,
               s.codigo_produto::varchar(20) as codigo_produto,
               s.descricao::varchar(250) as descricao_produto,
               s.tipo_conservacao::numeric as tipo_conservacao,
               md.descricao_tipo::varchar(60) as descricao_tipo_conservacao,
               v_dia::timestamp(0) as data_saldo,
               trim_scale(s.qtd_saldo) as quantidade_saldo_estoque,
               trim_scale(s.kg_saldo) as peso_saldo_estoque,
               trim_scale(round(s.proc_qtd_entrada, 3)) as qtde_entrada_processo,
               trim_scale(round(s.proc_qtd_saida, 3)) as qtde_saida_processo,
               trim_scale(round(s.proc_kg_entrada, 3)) as peso_entrada_processo,
               trim_scale(round(s.proc_kg_saida, 3)) as peso_saida_processo,
               trim_scale(s.unitario) as valor_unitario,
               trim_scale(s.qtd_total) as quantidade_total_estoque,
               trim_scale(s.kg_total) as peso_total_estoque,
               case when s.qtd_total = 0 then 0
                    else trim_scale(round((s.kg_total * 1.00000000000000000000) / s.qtd_total, 6)) end as media,
               md.media_linha,
               md.media_tipo,
               a.media as media_almoxarifado,
               a.media as media_total,
               trim_scale(s.valor_total) as valor_total,
               md.valor_unitario as valor_unitario_total
          from saldos s
          join medias md on md.tipo_conservacao = s.tipo_conservacao and md.codigo_linha = s.codigo_linha
          cross join todos a
         order by md.ordem, s.codigo_produto) r;

    begin
        drop table pg_temp.est06_saldo;
        alter table pg_temp.est06_saldo_novo rename to est06_saldo;
        create trigger somente_leitura before insert or update or delete or truncate on pg_temp.est06_saldo
            for each statement execute function vorta.est06_saldo_somente_leitura();
    exception when object_in_use then
        -- A cursor of this session still reading the previous rows keeps them: they are replaced in place.
        delete from pg_temp.est06_saldo;
        insert into pg_temp.est06_saldo select * from pg_temp.est06_saldo_novo;
        drop table pg_temp.est06_saldo_novo;
    end;
    perform set_config('vorta.preparando', '', true);
end
$$;
