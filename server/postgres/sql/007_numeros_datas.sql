-- The limits of numbers as the embedded server holds them, and Oracle's arithmetic of dates.

-- A number written as text is held when it is below 10^126 in magnitude (Oracle's NUMBER) and has at
-- most 15 significant digits, or is a whole number up to 2^53: what the embedded server holds, and what
-- the data layer reads back as a binary real. Anything else fails with ORA-01426 rather than come out
-- rounded.
create function vorta.confere_limite_numero(valor numeric) returns numeric
language plpgsql immutable strict parallel safe
as $$
declare
    texto text := pg_catalog.trim_scale(pg_catalog.abs(valor))::text;
    inteiro text := pg_catalog.split_part(texto, '.', 1);
    fracao text := pg_catalog.split_part(texto, '.', 2);
    significativos integer := pg_catalog.length(pg_catalog.rtrim(pg_catalog.ltrim(inteiro || fracao, '0'), '0'));
begin
    if valor = 0 then
        return valor;
    end if;
    if pg_catalog.length(pg_catalog.ltrim(inteiro, '0')) > 126 then
        raise exception using message = 'ORA-01426: numeric overflow', errcode = '22003';
    end if;
    if significativos <= 15 or (fracao = '' and pg_catalog.abs(valor) <= 9007199254740992) then
        return valor;
    end if;
    raise exception using message = 'ORA-01426: numeric overflow', errcode = '22003';
end
$$;

-- TO_NUMBER(text) as before (002), within those limits; an exponent beyond them is an overflow too.
create or replace function vorta.le_numero(texto text, brasileira boolean) returns numeric
language plpgsql immutable parallel safe
as $$
declare
    s text;
    expoente text;
begin
    if texto is null then
        return null;
    end if;
    if texto ~ '^[0-9]{1,15}$' then
        return texto::numeric;
    end if;
    s := pg_catalog.regexp_replace(texto, '^\s+|\s+$', '', 'g');
    if brasileira then
        if pg_catalog.strpos(s, '.') > 0 then
            raise exception using message = 'ORA-01722: invalid number';
        end if;
        s := pg_catalog.replace(s, ',', '.');
    end if;
    if s !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' then
        raise exception using message = 'ORA-01722: invalid number';
    end if;
    expoente := pg_catalog.substring(s, '[eE]([+-]?[0-9]+)$');
    if expoente is not null and pg_catalog.abs(expoente::numeric) > 400 then
        if s ~ '^[+-]?[0.]*[eE]' then
            return 0;
        end if;
        raise exception using message = case when expoente::numeric > 0 then 'ORA-01426: numeric overflow'
                                             else 'ORA-01722: invalid number' end;
    end if;
    return vorta.confere_limite_numero(s::numeric);
end
$$;

-- DATE + n and DATE - n: n days later or earlier, a fraction of a day to the nearest second (Oracle's
-- DATE has no time zone: a day is always 24 hours). A date beyond the years 1 to 9999 is refused.
create function vorta.data_mais(data timestamp, dias numeric) returns timestamp(0)
language plpgsql immutable strict parallel safe
as $$
declare
    resultado timestamp(0);
begin
    if pg_catalog.abs(dias) >= 4000000 then
        raise exception using message = 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
    end if;
    resultado := data + pg_catalog.make_interval(secs => pg_catalog.round(dias * 86400)::double precision);
    if pg_catalog.date_part('year', resultado) not between 1 and 9999 then
        raise exception using message = 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
    end if;
    return resultado;
end
$$;

create function vorta.data_menos(data timestamp, dias numeric) returns timestamp(0)
language sql immutable strict parallel safe
as $$ select vorta.data_mais(data, -dias) $$;

-- DATE - DATE: the number of days between them, a fraction for the hours between.
create function vorta.data_menos(a timestamp, b timestamp) returns numeric
language sql immutable strict parallel safe
as $$ select pg_catalog.trim_scale(extract(epoch from a - b) / 86400) $$;

revoke all on function vorta.confere_limite_numero(numeric), vorta.data_mais(timestamp, numeric),
    vorta.data_menos(timestamp, numeric), vorta.data_menos(timestamp, timestamp) from public;
grant execute on function vorta.confere_limite_numero(numeric), vorta.data_mais(timestamp, numeric),
    vorta.data_menos(timestamp, numeric), vorta.data_menos(timestamp, timestamp) to vorta_sessao;

insert into vorta.erro_mensagem (sequencia, padrao, mensagem) values
 (75, '%ORA-01426%', 'Número fora dos limites que o banco de dados guarda.'),
 (86, '%ORA-01841%', 'Data inválida.');
