-- VORTA_PCP.PKG_CONSULTA_ESTOQUE: the stock balance of one warehouse on a base date, prepared into the
-- session's rows (pg_temp.est06_saldo), which PPL_CONSULTA_SALDO_ESTOQUE reads. The rules are in
-- docs/stock-valuation.md.

-- A code compared with a bigint column: the column's own type keeps its index in use; a code that is
-- not a whole number matches nothing.
create function vorta.codigo_inteiro(valor numeric) returns bigint
language sql immutable parallel safe
as $$
    select case when valor = pg_catalog.trunc(valor) and pg_catalog.abs(valor) < 9e18 then valor::bigint end
$$;

create function vorta_pcp.pkg_consulta_estoque__carrega_registros_est06(
    custo numeric, data_base timestamp, tabela numeric, almoxarifado numeric, empresa numeric,
    linha numeric, grupo_sif numeric, sequencial_produto numeric) returns void
language plpgsql volatile security invoker
set search_path = pg_catalog, pg_temp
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
        -- One pass over the warehouse's movements up to the end of the base date. The last entry is the
        -- one with the latest date and, on the same date, the latest movement: the largest of the
        -- arrays (date, movement, kg, value), which compare element by element (worked out only for
        -- the cost basis that uses it).
        -- The sums are binary (float8), which keeps the pass cheap: every figure taken from them is rounded
        -- to the thousandths the quantities and weights hold, which leaves no residue of values that
        -- cancel out (the embedded server adds them the same way).
        select m.sequencial_produto,
               sum(m.quantidade::float8) filter (where m.tipo_movimento = 'E') as qtd_entrada,
               sum(m.peso::float8) filter (where m.tipo_movimento = 'E') as kg_entrada,
               sum(m.valor::float8) filter (where m.tipo_movimento = 'E') as valor_entrada,
               sum(m.quantidade::float8) filter (where m.tipo_movimento <> 'E') as qtd_saida,
               sum(m.peso::float8) filter (where m.tipo_movimento <> 'E') as kg_saida,
               sum(m.quantidade::float8) filter (where m.tipo_movimento <> 'E' and m.especie = 'EXP'
                                                       and m.data_movimento >= v_mes) as expedida,
               max(array[extract(epoch from m.data_movimento), m.sequencial_movimento, m.peso, m.valor])
                   filter (where m.tipo_movimento = 'E' and v_custo = 3) as ultima_entrada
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
          from pg_temp.clausula_in c
         where c.chave = 1
    ),
    somas as (
        select p.sequencial_produto, p.codigo_produto, p.descricao, p.codigo_unidade_medida, p.custo_padrao,
               p.codigo_material, l.codigo_linha, l.descricao as descricao_linha, p.tipo_conservacao,
               t.descricao as descricao_tipo, tp.preco,
               coalesce(mv.qtd_entrada::numeric, 0) as qtd_entrada, coalesce(mv.qtd_saida::numeric, 0) as qtd_saida,
               coalesce(mv.kg_entrada::numeric, 0) as kg_entrada, coalesce(mv.kg_saida::numeric, 0) as kg_saida,
               coalesce(mv.valor_entrada::numeric, 0) as valor_entrada, coalesce(mv.expedida::numeric, 0) as expedida,
               mv.ultima_entrada,
               coalesce(pr.qtd_saida, 0) as proc_qtd_saida, coalesce(pr.qtd_entrada, 0) as proc_qtd_entrada,
               coalesce(pr.kg_saida, 0) as proc_kg_saida, coalesce(pr.kg_entrada, 0) as proc_kg_entrada
          from movimentos mv
          full join processos pr on pr.sequencial_produto = mv.sequencial_produto
          join vorta_ven.produto p on p.sequencial_produto = coalesce(mv.sequencial_produto, pr.sequencial_produto)
          join vorta_ven.linha l on l.sequencial_linha = p.sequencial_linha
          left join vorta_ven.tipo_conservacao t on t.tipo_conservacao = p.tipo_conservacao
          left join vorta_ven.tabela_preco_item tp
                 on v_custo = 2 and tp.sequencial_tabela_preco = v_tabela_codigo
                and tp.sequencial_produto = p.sequencial_produto
         where (v_produto = 0 or p.sequencial_produto = v_produto)
           and (v_sif = 0 or coalesce(p.codigo_inspecao, 0) = v_sif)
           and (not v_por_linha or l.codigo_linha in (select x.codigo_linha from linhas x))
    ),
    saldos as (
        select s.*,
               round(s.qtd_entrada - s.qtd_saida, 3) as qtd_saldo,
               round(s.kg_entrada - s.kg_saida, 3) as kg_saldo,
               round(round(s.qtd_entrada - s.qtd_saida, 3) - s.proc_qtd_saida + s.proc_qtd_entrada, 3) as qtd_total,
               round(round(s.kg_entrada - s.kg_saida, 3) - s.proc_kg_saida + s.proc_kg_entrada, 3) as kg_total,
               -- value per kg by cost basis; quotients carried to 20 decimal places
               case v_custo
                   when 0 then s.custo_padrao
                   when 1 then case when round(s.kg_entrada, 3) = 0 then 0
                                    else (s.valor_entrada * 1.00000000000000000000) / s.kg_entrada end
                   when 2 then coalesce(s.preco, 0)
                   else case when s.ultima_entrada is null or s.ultima_entrada[3] = 0 then 0
                             else (s.ultima_entrada[4] * 1.00000000000000000000) / s.ultima_entrada[3] end
               end as unitario
          from somas s
    ),
    linhas_saldo as (
        select s.*, round(s.unitario * s.kg_total, 2) as valor_total
          from saldos s
         where s.qtd_saldo <> 0 or s.kg_saldo <> 0 or s.proc_qtd_saida <> 0 or s.proc_qtd_entrada <> 0
            or s.proc_kg_saida <> 0 or s.proc_kg_entrada <> 0 or s.qtd_total <> 0 or s.kg_total <> 0
    ),
    medias as (
        -- Averages over rows add their figures exactly (numeric), so figures that cancel out give 0.
        select r.*,
               sum(r.kg_total) over linha_tipo as kg_linha, sum(r.qtd_total) over linha_tipo as qtd_linha,
               sum(r.valor_total) over linha_tipo as valor_linha,
               sum(r.kg_total) over tipo as kg_tipo, sum(r.qtd_total) over tipo as qtd_tipo,
               sum(r.kg_total) over () as kg_todos, sum(r.qtd_total) over () as qtd_todos
          from linhas_saldo r
        window linha_tipo as (partition by r.tipo_conservacao, r.codigo_linha),
               tipo as (partition by r.tipo_conservacao)
    )
    -- Figures without trailing zeros, as the numbers they are.
    select v_almoxarifado,
           v_empresa,
           (select e.razao_social from vorta_fis.empresa e where e.codigo_empresa = v_empresa),
           (select a.nome from vorta_mat.almoxarifado a where a.codigo_almoxarifado = v_almoxarifado),
           m.codigo_material,
           m.codigo_linha,
           m.descricao_linha,
           m.codigo_unidade_medida,
           m.sequencial_produto,
           trim_scale(round(m.expedida, 3)),
           m.codigo_produto::text,
           m.descricao,
           m.tipo_conservacao,
           m.descricao_tipo,
           v_dia::timestamp,
           trim_scale(m.qtd_saldo),
           trim_scale(m.kg_saldo),
           trim_scale(round(m.proc_qtd_entrada, 3)),
           trim_scale(round(m.proc_qtd_saida, 3)),
           trim_scale(round(m.proc_kg_entrada, 3)),
           trim_scale(round(m.proc_kg_saida, 3)),
           trim_scale(m.unitario),
           trim_scale(m.qtd_total),
           trim_scale(m.kg_total),
           case when m.qtd_total = 0 then 0
                else trim_scale(round((m.kg_total * 1.00000000000000000000) / m.qtd_total, 6)) end,
           case when m.qtd_linha = 0 then 0
                else trim_scale(round((m.kg_linha * 1.00000000000000000000) / m.qtd_linha, 6)) end,
           case when m.qtd_tipo = 0 then 0
                else trim_scale(round((m.kg_tipo * 1.00000000000000000000) / m.qtd_tipo, 6)) end,
           case when m.qtd_todos = 0 then 0
                else trim_scale(round((m.kg_todos * 1.00000000000000000000) / m.qtd_todos, 6)) end,
           case when m.qtd_todos = 0 then 0
                else trim_scale(round((m.kg_todos * 1.00000000000000000000) / m.qtd_todos, 6)) end,
           trim_scale(m.valor_total),
           case when m.kg_linha = 0 then 0
                else trim_scale(round((m.valor_linha * 1.00000000000000000000) / m.kg_linha, 6)) end
      from medias m
     order by m.sequencial_produto;
    perform set_config('vorta.preparando', '', true);
end
$$;

revoke all on all functions in schema vorta, vorta_pcp from public;
grant execute on all functions in schema vorta, vorta_pcp to vorta_sessao;
