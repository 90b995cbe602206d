-- A check of the scripts here: stops the script with the case when the figure is not the expected one.
create or replace function pg_temp.confere(caso text, obtido anyelement, esperado anyelement) returns void
language plpgsql as $$
begin
    if obtido is distinct from esperado then
        raise exception '%: got %, expected %', caso, coalesce(obtido::text, 'null'), coalesce(esperado::text, 'null');
    end if;
end
$$;
