-- A desk that dies in the middle of a statement (the program killed, the machine switched off) leaves its
-- session running the statement to its end, holding what it holds, since the server only notices a client
-- gone when it next writes to it. Every session of the plant's database checks, while a statement runs,
-- that its client is still there, and ends when it is not.
do $$
begin
    execute pg_catalog.format('alter database %I set client_connection_check_interval = %L', pg_catalog.current_database(), '5s');
end
$$;
