-- Oracle's conversions between numbers, dates and text under the session's NLS conventions, and the
-- built-ins the dialect maps to them: SYSDATE, USER, TO_CHAR, TO_NUMBER, TO_DATE, exact division and ||.
--
-- The session's conventions are the setting vorta.nls: 'BR' after VORTA.SET_NLS_PARAMETERS (12,5 and
-- dd/mm/yyyy), American before it (12.5 and DD-MON-RR).

create function vorta.nls_brasileira() returns boolean
language sql stable parallel safe
as $$ select coalesce(pg_catalog.current_setting('vorta.nls', true), '') = 'BR' $$;

-- A number as Oracle writes it without a format: every digit of a whole number below 10^15, otherwise
-- up to 15 significant digits (exponent form below 10^-4 and from 10^15), no zero before the decimal
-- separator.
create function vorta.numero_texto(valor numeric, brasileira boolean) returns text
language plpgsql immutable parallel safe
as $$
declare
    a numeric;
    e integer;
    r numeric;
    t text;
    digitos text;
begin
    if valor is null then
        return null;
    end if;
    if valor = pg_catalog.trunc(valor) and pg_catalog.abs(valor) < 1e15 then
        return pg_catalog.trunc(valor)::text;
    end if;
    a := pg_catalog.abs(valor);
    if a >= 1 then
        e := pg_catalog.length(pg_catalog.trunc(a)::text) - 1;
    else
        e := -(pg_catalog.length(pg_catalog.substring(a::text, '^0\.(0*)')) + 1);
    end if;
    r := pg_catalog.round(valor, 14 - e);
    if pg_catalog.abs(r) >= ('1e' || (e + 1))::numeric then
        e := e + 1;
        r := pg_catalog.round(valor, 14 - e);
    end if;
    if e < -4 or e >= 15 then
        digitos := pg_catalog.rtrim(pg_catalog.trunc(pg_catalog.abs(r) * ('1e' || (14 - e))::numeric)::text, '0');
        t := pg_catalog.left(digitos, 1);
        if pg_catalog.length(digitos) > 1 then
            t := t || '.' || pg_catalog.substr(digitos, 2);
        end if;
        t := case when valor < 0 then '-' else '' end || t || 'e' || case when e < 0 then '-' else '+' end
             || pg_catalog.lpad(pg_catalog.abs(e)::text, 2, '0');
    else
        t := pg_catalog.trim_scale(r)::text;
        if pg_catalog.left(t, 2) = '0.' then
            t := pg_catalog.substr(t, 2);
        elsif pg_catalog.left(t, 3) = '-0.' then
            t := '-' || pg_catalog.substr(t, 3);
        end if;
    end if;
    if brasileira then
        t := pg_catalog.replace(t, '.', ',');
    end if;
    return t;
end
$$;

-- TO_CHAR(number, format) for the elements 9, 0, D, G, '.', ',' and the FM prefix.
create function vorta.formata_numero(valor numeric, formato text, brasileira boolean) returns text
language plpgsql immutable parallel safe
as $$
declare
    f text := pg_catalog.upper(pg_catalog.regexp_replace(formato, '^\s+|\s+$', '', 'g'));
    fm boolean;
    grupo text := case when brasileira then '.' else ',' end;
    decimal_nls text := case when brasileira then ',' else '.' end;
    pos_decimal integer;
    fmt_inteiro text;
    fmt_fracao text;
    casas integer;
    arredondado numeric;
    parte_inteira numeric;
    digitos text;
    vagas integer;
    primeiro_zero integer;
    saida text := '';
    proximo integer;
    c text;
    fracao text;
    primeiro integer;
begin
    if valor is null then
        return null;
    end if;
    fm := pg_catalog.left(f, 2) = 'FM';
    if fm then
        f := pg_catalog.substr(f, 3);
    end if;
    if f ~ '[^90DG.,]' then
        raise exception using message = 'ORA-01481: invalid number format model';
    end if;
    pos_decimal := pg_catalog.strpos(f, 'D');
    if pos_decimal = 0 then
        pos_decimal := pg_catalog.strpos(f, '.');
    end if;
    fmt_inteiro := case when pos_decimal = 0 then f else pg_catalog.left(f, pos_decimal - 1) end;
    fmt_fracao := case when pos_decimal = 0 then '' else pg_catalog.substr(f, pos_decimal + 1) end;
    casas := pg_catalog.length(pg_catalog.regexp_replace(fmt_fracao, '[^90]', '', 'g'));
    arredondado := pg_catalog.round(pg_catalog.abs(valor), casas);
    parte_inteira := pg_catalog.floor(arredondado);
    digitos := case when parte_inteira = 0 then '' else pg_catalog.trunc(parte_inteira)::text end;
    vagas := pg_catalog.length(pg_catalog.regexp_replace(fmt_inteiro, '[^90]', '', 'g'));
    if pg_catalog.length(digitos) > vagas then
        return pg_catalog.repeat('#', pg_catalog.length(f) + 1);
    end if;
    primeiro_zero := pg_catalog.strpos(fmt_inteiro, '0');
    proximo := pg_catalog.length(digitos);
    for p in reverse pg_catalog.length(fmt_inteiro) .. 1 loop
        c := pg_catalog.substr(fmt_inteiro, p, 1);
        if c in ('9', '0') then
            if proximo >= 1 then
                saida := pg_catalog.substr(digitos, proximo, 1) || saida;
                proximo := proximo - 1;
            elsif primeiro_zero > 0 and p >= primeiro_zero then
                saida := '0' || saida;
            else
                saida := ' ' || saida;
            end if;
        elsif proximo >= 1 or (primeiro_zero > 0 and p > primeiro_zero) then
            -- a separator prints only between printed digits
            saida := case when c = 'G' then grupo else ',' end || saida;
        else
            saida := ' ' || saida;
        end if;
    end loop;
    if pg_catalog.btrim(saida) = '' and casas = 0 and saida <> '' then
        saida := pg_catalog.left(saida, -1) || '0';
    end if;
    if pos_decimal > 0 then
        saida := saida || case when pg_catalog.substr(f, pos_decimal, 1) = 'D' then decimal_nls else '.' end;
        fracao := pg_catalog.trunc((arredondado - parte_inteira) * ('1e' || casas)::numeric)::text;
        if pg_catalog.length(fracao) < casas then
            fracao := pg_catalog.repeat('0', casas - pg_catalog.length(fracao)) || fracao;
        end if;
        saida := saida || fracao;
    end if;
    -- the sign takes the place just before the first printed character
    primeiro := pg_catalog.length(saida) - pg_catalog.length(pg_catalog.ltrim(saida, ' ')) + 1;
    saida := pg_catalog.left(saida, primeiro - 1)
             || case when valor < 0 and arredondado <> 0 then '-' else ' ' end
             || pg_catalog.substr(saida, primeiro);
    if fm then
        saida := pg_catalog.regexp_replace(saida, '^\s+|\s+$', '', 'g');
    end if;
    return saida;
end
$$;

-- A date format split into its elements: upper-case element names, or literal text prefixed by '"'.
create function vorta.elementos_data(formato text) returns text[]
language plpgsql immutable parallel safe
as $$
declare
    nomes constant text[] := array['HH24', 'HH12', 'YYYY', 'MON', 'HH', 'MI', 'SS', 'DD', 'MM', 'YY', 'RR', 'FM'];
    saida text[] := '{}';
    i integer := 1;
    n integer := pg_catalog.length(formato);
    c text;
    fim integer;
    achou boolean;
begin
    while i <= n loop
        c := pg_catalog.substr(formato, i, 1);
        if c = '"' then
            fim := pg_catalog.strpos(pg_catalog.substr(formato, i + 1), '"');
            if fim = 0 then
                saida := saida || ('"' || pg_catalog.substr(formato, i + 1));
                i := n + 1;
            else
                saida := saida || ('"' || pg_catalog.substr(formato, i + 1, fim - 1));
                i := i + fim + 1;
            end if;
            continue;
        end if;
        if c !~ '^[[:alnum:]]$' then
            saida := saida || ('"' || c);
            i := i + 1;
            continue;
        end if;
        achou := false;
        foreach c in array nomes loop
            if pg_catalog.upper(pg_catalog.substr(formato, i, pg_catalog.length(c))) = c then
                saida := saida || c;
                i := i + pg_catalog.length(c);
                achou := true;
                exit;
            end if;
        end loop;
        if not achou then
            raise exception using message = 'ORA-01821: date format not recognized';
        end if;
    end loop;
    return saida;
end
$$;

create function vorta.formato_data_nls(brasileira boolean) returns text
language sql immutable parallel safe
as $$ select case when brasileira then 'DD/MM/YYYY' else 'DD-MON-RR' end $$;

create function vorta.mes_abreviado(mes integer, brasileira boolean) returns text
language sql immutable parallel safe
as $$
    select (case when brasileira
                 then array['JAN', 'FEV', 'MAR', 'ABR', 'MAI', 'JUN', 'JUL', 'AGO', 'SET', 'OUT', 'NOV', 'DEZ']
                 else array['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'] end)[mes]
$$;

-- TO_CHAR(date, format); an empty format is the session's default.
create function vorta.formata_data(valor timestamp, formato text, brasileira boolean) returns text
language plpgsql immutable parallel safe
as $$
declare
    e text;
    saida text := '';
    hora integer;
begin
    if valor is null then
        return null;
    end if;
    if formato is null or formato = '' then
        formato := vorta.formato_data_nls(brasileira);
    end if;
    if pg_catalog.upper(formato) = 'DD/MM/YYYY' then
        return pg_catalog.to_char(valor, 'DD/MM/YYYY');
    end if;
    foreach e in array vorta.elementos_data(formato) loop
        if pg_catalog.left(e, 1) = '"' then
            saida := saida || pg_catalog.substr(e, 2);
        elsif e = 'YYYY' then
            saida := saida || pg_catalog.lpad(pg_catalog.date_part('year', valor)::integer::text, 4, '0');
        elsif e in ('YY', 'RR') then
            saida := saida || pg_catalog.lpad((pg_catalog.date_part('year', valor)::integer % 100)::text, 2, '0');
        elsif e = 'MM' then
            saida := saida || pg_catalog.to_char(valor, 'MM');
        elsif e = 'MON' then
            saida := saida || vorta.mes_abreviado(pg_catalog.date_part('month', valor)::integer, brasileira);
        elsif e = 'DD' then
            saida := saida || pg_catalog.to_char(valor, 'DD');
        elsif e = 'HH24' then
            saida := saida || pg_catalog.to_char(valor, 'HH24');
        elsif e in ('HH', 'HH12') then
            hora := pg_catalog.date_part('hour', valor)::integer % 12;
            saida := saida || pg_catalog.lpad((case when hora = 0 then 12 else hora end)::text, 2, '0');
        elsif e = 'MI' then
            saida := saida || pg_catalog.to_char(valor, 'MI');
        elsif e = 'SS' then
            saida := saida || pg_catalog.to_char(valor, 'SS');
        end if;
    end loop;
    return saida;
end
$$;

-- A date in the form yyyy-mm-dd hh:mm:ss (or yyyy-mm-dd), as dates travel in text; null when the text
-- is not a valid one.
create function vorta.data_do_motor(texto text) returns timestamp(0)
language plpgsql immutable parallel safe
as $$
declare
    ano integer;
    mes integer;
    dia integer;
    hora integer := 0;
    minuto integer := 0;
    segundo integer := 0;
begin
    if texto is null or texto !~ '^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?$' then
        return null;
    end if;
    ano := pg_catalog.substr(texto, 1, 4)::integer;
    mes := pg_catalog.substr(texto, 6, 2)::integer;
    dia := pg_catalog.substr(texto, 9, 2)::integer;
    if pg_catalog.length(texto) = 19 then
        hora := pg_catalog.substr(texto, 12, 2)::integer;
        minuto := pg_catalog.substr(texto, 15, 2)::integer;
        segundo := pg_catalog.substr(texto, 18, 2)::integer;
    end if;
    if ano < 1 or mes not between 1 and 12 or dia < 1 or hora > 23 or minuto > 59 or segundo > 59
       or dia > pg_catalog.date_part('day', pg_catalog.make_date(ano, mes, 1) + interval '1 month - 1 day') then
        return null;
    end if;
    return pg_catalog.make_timestamp(ano, mes, dia, hora, minuto, segundo);
end
$$;

-- TO_DATE(text, format); an empty format is the session's default, which also takes a time of day
-- after the date.
create function vorta.le_data(texto text, formato text, brasileira boolean) returns timestamp(0)
language plpgsql immutable parallel safe
as $$
declare
    s text := pg_catalog.regexp_replace(texto, '^\s+|\s+$', '', 'g');
    elementos text[];
    e text;
    n integer := pg_catalog.length(s);
    i integer := 1;
    inicio integer;
    ano integer := 1;
    mes integer := 1;
    dia integer := 1;
    hora integer := 0;
    minuto integer := 0;
    segundo integer := 0;
    literal text;
    resto text;
    lido integer;
begin
    if texto is null then
        return null;
    end if;
    elementos := vorta.elementos_data(case when formato is null or formato = '' then vorta.formato_data_nls(brasileira)
                                           else formato end);
    foreach e in array elementos loop
        exit when i > n; -- trailing elements may be left out
        if pg_catalog.left(e, 1) = '"' then
            literal := pg_catalog.substr(e, 2);
            if pg_catalog.lower(pg_catalog.substr(s, i, pg_catalog.length(literal))) <> pg_catalog.lower(literal) then
                raise exception using message = 'ORA-01861: literal does not match format string';
            end if;
            i := i + pg_catalog.length(literal);
        elsif e = 'MON' then
            mes := 0;
            for k in 1 .. 12 loop
                if pg_catalog.upper(pg_catalog.substr(s, i, 3)) = vorta.mes_abreviado(k, brasileira) then
                    mes := k;
                end if;
            end loop;
            if mes = 0 then
                raise exception using message = 'ORA-01843: not a valid month';
            end if;
            i := i + 3;
        elsif e <> 'FM' then
            inicio := i;
            while i <= n and i - inicio < case when e in ('YYYY', 'YY', 'RR') then 4 else 2 end
                  and pg_catalog.substr(s, i, 1) between '0' and '9' loop
                i := i + 1;
            end loop;
            if i = inicio then
                raise exception using message = 'ORA-01858: a non-numeric character was found where a numeric was expected';
            end if;
            lido := pg_catalog.substr(s, inicio, i - inicio)::integer;
            if e = 'YYYY' then
                ano := lido;
            elsif e in ('YY', 'RR') then
                ano := lido;
                if i - inicio <= 2 then
                    ano := ano + case when e = 'RR' and ano >= 50 then 1900 else 2000 end;
                end if;
            elsif e = 'MM' then
                mes := lido;
            elsif e = 'DD' then
                dia := lido;
            elsif e in ('HH24', 'HH', 'HH12') then
                hora := lido;
            elsif e = 'MI' then
                minuto := lido;
            elsif e = 'SS' then
                segundo := lido;
            end if;
        end if;
    end loop;
    if i <= n then
        -- Oracle is lenient about a time of day after a date-only format.
        resto := pg_catalog.btrim(pg_catalog.substr(s, i));
        if not ('HH24' = any (elementos)) and pg_catalog.substr(s, i, 1) = ' '
           and resto ~ '^\d{2}:\d{2}:\d{2}$' and pg_catalog.substr(resto, 1, 2)::integer <= 23
           and pg_catalog.substr(resto, 4, 2)::integer <= 59 and pg_catalog.substr(resto, 7, 2)::integer <= 59 then
            hora := pg_catalog.substr(resto, 1, 2)::integer;
            minuto := pg_catalog.substr(resto, 4, 2)::integer;
            segundo := pg_catalog.substr(resto, 7, 2)::integer;
        else
            raise exception using message = 'ORA-01830: date format picture ends before converting entire input string';
        end if;
    end if;
    if mes < 1 or mes > 12 then
        raise exception using message = 'ORA-01843: not a valid month';
    end if;
    if ano < 1 or dia < 1
       or dia > pg_catalog.date_part('day', pg_catalog.make_date(ano, mes, 1) + interval '1 month - 1 day') then
        raise exception using message = 'ORA-01847: day of month must be between 1 and last day of month';
    end if;
    if hora > 23 or minuto > 59 or segundo > 59 then
        raise exception using message = 'ORA-01850: hour must be between 0 and 23';
    end if;
    return pg_catalog.make_timestamp(ano, mes, dia, hora, minuto, segundo);
end
$$;

-- TO_NUMBER(text): digits alone as they stand, otherwise a number written with the session's decimal
-- separator (no group separators).
create function vorta.le_numero(texto text, brasileira boolean) returns numeric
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
        raise exception using message = 'ORA-01722: invalid number';
    end if;
    return s::numeric;
end
$$;

-- TO_NUMBER(text, format): the format's group separators may stand between the integer digits, its
-- decimal separator before the decimals; no more digits than the format has places.
create function vorta.le_numero_formatado(texto text, formato text, brasileira boolean) returns numeric
language plpgsql immutable parallel safe
as $$
declare
    f text := pg_catalog.upper(pg_catalog.regexp_replace(formato, '^\s+|\s+$', '', 'g'));
    s text := pg_catalog.regexp_replace(texto, '^\s+|\s+$', '', 'g');
    sinal text := '';
    pos_decimal integer;
    separador text;
    fmt_inteiro text;
    fmt_fracao text;
    inteiro text;
    fracao text := '';
    p integer;
begin
    if texto is null then
        return null;
    end if;
    if formato is null or formato = '' then
        return vorta.le_numero(texto, brasileira);
    end if;
    if pg_catalog.left(f, 2) = 'FM' then
        f := pg_catalog.substr(f, 3);
    end if;
    if f ~ '[^90DG.,]' or f = '' then
        raise exception using message = 'ORA-01481: invalid number format model';
    end if;
    pos_decimal := pg_catalog.strpos(f, 'D');
    separador := case when brasileira then ',' else '.' end;
    if pos_decimal = 0 then
        pos_decimal := pg_catalog.strpos(f, '.');
        separador := '.';
    end if;
    fmt_inteiro := case when pos_decimal = 0 then f else pg_catalog.left(f, pos_decimal - 1) end;
    fmt_fracao := case when pos_decimal = 0 then '' else pg_catalog.substr(f, pos_decimal + 1) end;
    if pg_catalog.left(s, 1) in ('+', '-') then
        sinal := pg_catalog.left(s, 1);
        s := pg_catalog.substr(s, 2);
    end if;
    p := case when pos_decimal = 0 then 0 else pg_catalog.strpos(s, separador) end;
    inteiro := case when p = 0 then s else pg_catalog.left(s, p - 1) end;
    if p > 0 then
        fracao := pg_catalog.substr(s, p + 1);
    end if;
    if pg_catalog.strpos(fmt_inteiro, 'G') > 0 then
        inteiro := pg_catalog.replace(inteiro, case when brasileira then '.' else ',' end, '');
    end if;
    if pg_catalog.strpos(fmt_inteiro, ',') > 0 then
        inteiro := pg_catalog.replace(inteiro, ',', '');
    end if;
    if inteiro !~ '^[0-9]*$' or fracao !~ '^[0-9]*$' or inteiro || fracao = ''
       or pg_catalog.length(pg_catalog.ltrim(inteiro, '0')) > pg_catalog.length(pg_catalog.regexp_replace(fmt_inteiro, '[^90]', '', 'g'))
       or pg_catalog.length(fracao) > pg_catalog.length(pg_catalog.regexp_replace(fmt_fracao, '[^90]', '', 'g')) then
        raise exception using message = 'ORA-01722: invalid number';
    end if;
    return (sinal || case when inteiro = '' then '0' else inteiro end
            || case when fracao = '' then '' else '.' || fracao end)::numeric;
end
$$;

-- The built-ins the dialect maps to.

create function vorta.to_number(texto text) returns numeric
language sql stable parallel safe
as $$ select vorta.le_numero(texto, vorta.nls_brasileira()) $$;

-- A number stays as it is.
create function vorta.to_number(valor numeric) returns numeric
language sql immutable parallel safe
as $$ select valor $$;

create function vorta.to_number(texto text, formato text) returns numeric
language sql stable parallel safe
as $$ select vorta.le_numero_formatado(texto, formato, vorta.nls_brasileira()) $$;

create function vorta.to_date(texto text) returns timestamp(0)
language sql stable parallel safe
as $$ select coalesce(vorta.data_do_motor(texto), vorta.le_data(texto, null, vorta.nls_brasileira())) $$;

create function vorta.to_date(texto text, formato text) returns timestamp(0)
language sql stable parallel safe
as $$ select vorta.le_data(texto, formato, vorta.nls_brasileira()) $$;

create function vorta.to_char(valor numeric) returns text
language sql stable parallel safe
as $$ select vorta.numero_texto(valor, vorta.nls_brasileira()) $$;

create function vorta.to_char(valor numeric, formato text) returns text
language sql stable parallel safe
as $$
    select case when formato is null or formato = '' then vorta.numero_texto(valor, vorta.nls_brasileira())
                else vorta.formata_numero(valor, formato, vorta.nls_brasileira()) end
$$;

create function vorta.to_char(valor timestamp) returns text
language sql stable parallel safe
as $$ select vorta.formata_data(valor, null, vorta.nls_brasileira()) $$;

create function vorta.to_char(valor timestamp, formato text) returns text
language sql stable parallel safe
as $$ select vorta.formata_data(valor, formato, vorta.nls_brasileira()) $$;

-- Text: as it stands without a format (a date in its travelling form as a date); with one, read as a
-- number and written in the format.
create function vorta.to_char(valor text) returns text
language sql stable parallel safe
as $$
    select case when vorta.data_do_motor(valor) is not null
                then vorta.formata_data(vorta.data_do_motor(valor), null, vorta.nls_brasileira())
                else nullif(valor, '') end
$$;

create function vorta.to_char(valor text, formato text) returns text
language sql stable parallel safe
as $$
    select case when vorta.data_do_motor(valor) is not null
                then vorta.formata_data(vorta.data_do_motor(valor), formato, vorta.nls_brasileira())
                when formato is null or formato = '' then nullif(valor, '')
                else vorta.formata_numero(vorta.le_numero(valor, vorta.nls_brasileira()), formato, vorta.nls_brasileira()) end
$$;

-- Text compared with a number or a date column, converted under the session's conventions.
create function vorta.nls_number(texto text) returns numeric
language sql stable parallel safe
as $$ select vorta.le_numero(texto, vorta.nls_brasileira()) $$;

create function vorta.nls_date(texto text) returns timestamp(0)
language sql stable parallel safe
as $$ select coalesce(vorta.data_do_motor(texto), vorta.le_data(texto, null, vorta.nls_brasileira())) $$;

-- a / b as Oracle divides: exactly (to 40 decimal places, trailing zeros dropped, so 4/2 is 2), and a
-- zero divisor an error.
create function vorta.div(a numeric, b numeric) returns numeric
language plpgsql immutable strict parallel safe
as $$
begin
    if b = 0 then
        raise exception using message = 'ORA-01476: divisor is equal to zero', errcode = '22012';
    end if;
    return pg_catalog.trim_scale((a * 1.0000000000000000000000000000000000000000) / b);
end
$$;

-- Oracle's ||: nulls are left out, and text that comes out empty is null.
create function vorta.concat(variadic partes text[]) returns text
language sql immutable parallel safe
as $$ select nullif(pg_catalog.array_to_string(partes, ''), '') $$;

-- SYSDATE: the server's clock in the session's time zone, to the second; the settings vorta.data_fixa
-- ('yyyy-mm-dd hh24:mi:ss') and vorta.deslocamento_relogio (seconds) fix it or move it.
create function vorta.sysdate() returns timestamp(0)
language plpgsql stable parallel safe
as $$
declare
    fixa text := pg_catalog.btrim(pg_catalog.current_setting('vorta.data_fixa', true));
    deslocamento text := pg_catalog.btrim(pg_catalog.current_setting('vorta.deslocamento_relogio', true));
    agora timestamp;
begin
    if fixa is null or fixa = '' then
        agora := pg_catalog.statement_timestamp()::timestamp;
    else
        agora := vorta.data_do_motor(fixa);
        if agora is null then
            raise exception using message = pg_catalog.format('Data fixa do servidor inválida: %s', fixa);
        end if;
    end if;
    if deslocamento is not null and deslocamento <> '' then
        if deslocamento !~ '^[+-]?[0-9]{1,18}$' then
            raise exception using message = pg_catalog.format('Deslocamento do relógio do servidor inválido: %s', deslocamento);
        end if;
        agora := agora + pg_catalog.make_interval(secs => deslocamento::bigint);
    end if;
    return pg_catalog.date_trunc('second', agora);
end
$$;

-- USER: the logged-in role, upper case.
create function vorta.usuario() returns text
language sql stable parallel safe
as $$ select pg_catalog.upper(session_user::text) $$;

revoke all on all functions in schema vorta from public;
grant execute on all functions in schema vorta to vorta_sessao;
