-- Oracle's one-row table: the statements read SYSDATE, USER and package functions from it.
create view vorta.dual as select 'X'::varchar(1) as dummy;
grant select on vorta.dual to vorta_sessao;
