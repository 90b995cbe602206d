/*
 * Holds the table definitions of a new data directory as SQL scripts, one for the main file and
 * one for each attached schema file, together with the list of error wordings. createSchema runs
 * them all once; addMissingErrorWordings runs the wordings again on a directory that already
 * exists. A foreign key in SQLite cannot reach into another file, so REFERENCES appears just
 * between tables of the same script, and a code that points into another schema is a plain column
 * whose match the engine does not check.
 */
#include "Schema.h"

#include "SqliteApi.h"

namespace vorta::server {
namespace {

// Each user and each role has its own salt and iteration count beside the hash, so rows made with
// different counts can stand side by side. The pair key of USUARIO_EMPRESA lets a login have
// several companies but each one once; its company code has no REFERENCES because EMPRESA is in
// the VORTA_FIS file.
const char* const Catalog = R"sql(
CREATE TABLE main.USUARIO (
  LOGIN VARCHAR2(30) PRIMARY KEY, NOME VARCHAR2(60), SALT BLOB NOT NULL, HASH BLOB NOT NULL,
  ITERACOES INTEGER NOT NULL, ATIVO INTEGER NOT NULL DEFAULT 1 CHECK (ATIVO IN (0, 1)));
CREATE TABLE main.USUARIO_EMPRESA (
  LOGIN VARCHAR2(30) NOT NULL REFERENCES USUARIO (LOGIN), CODIGO_EMPRESA INTEGER NOT NULL,
  PRIMARY KEY (LOGIN, CODIGO_EMPRESA));
CREATE TABLE main.PAPEL (NOME VARCHAR2(30) PRIMARY KEY, SALT BLOB NOT NULL, HASH BLOB NOT NULL, ITERACOES INTEGER NOT NULL);
CREATE TABLE main.ERRO_MENSAGEM (SEQUENCIA INTEGER PRIMARY KEY, PADRAO VARCHAR2(200) NOT NULL, MENSAGEM VARCHAR2(400) NOT NULL);
)sql";

// The table named after REFERENCES takes no schema prefix: the engine looks for it in the schema
// of the table being made. Both value columns are NOT NULL, so an entry with a debit alone must
// still store 0 as its credit.
const char* const Fis = R"sql(
CREATE TABLE VORTA_FIS.EMPRESA (
  CODIGO_EMPRESA INTEGER PRIMARY KEY, RAZAO_SOCIAL VARCHAR2(60) NOT NULL, NOME_FANTASIA VARCHAR2(60),
  CNPJ VARCHAR2(18), CIDADE VARCHAR2(60), UF VARCHAR2(2), LOGOTIPO BLOB);
CREATE TABLE VORTA_FIS.LANCAMENTO_CONTABIL (
  SEQUENCIAL_LANCAMENTO INTEGER PRIMARY KEY, CODIGO_EMPRESA INTEGER NOT NULL REFERENCES EMPRESA (CODIGO_EMPRESA),
  DATA DATE NOT NULL, CHAVE VARCHAR2(40), ESPECIE VARCHAR2(20), DOCUMENTO VARCHAR2(40),
  VALOR_DEBITO NUMERIC NOT NULL, VALOR_CREDITO NUMERIC NOT NULL);
)sql";

// An index takes its schema on its own name and not on the table after ON. PRODUTO_LINHA also
// spares a scan of PRODUTO when a LINHA row is deleted and the engine looks for products that use
// it. The pair key of TABELA_PRECO_ITEM allows one price for a product in each price table. In
// PARAMETROS the price table may be null, and a null passes the foreign key check.
const char* const Ven = R"sql(
CREATE TABLE VORTA_VEN.LINHA (
  SEQUENCIAL_LINHA INTEGER PRIMARY KEY, CODIGO_LINHA VARCHAR2(10) NOT NULL UNIQUE, DESCRICAO VARCHAR2(43) NOT NULL);
CREATE TABLE VORTA_VEN.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA VARCHAR2(3) PRIMARY KEY, DESCRICAO VARCHAR2(40) NOT NULL);
CREATE TABLE VORTA_VEN.TIPO_CONSERVACAO (TIPO_CONSERVACAO INTEGER PRIMARY KEY, DESCRICAO VARCHAR2(60) NOT NULL);
CREATE TABLE VORTA_VEN.PRODUTO (
  SEQUENCIAL_PRODUTO INTEGER PRIMARY KEY, CODIGO_PRODUTO INTEGER NOT NULL UNIQUE, DESCRICAO VARCHAR2(250) NOT NULL,
  SEQUENCIAL_LINHA INTEGER NOT NULL REFERENCES LINHA (SEQUENCIAL_LINHA),
  CODIGO_UNIDADE_MEDIDA VARCHAR2(3) NOT NULL REFERENCES UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA),
  TIPO_CONSERVACAO INTEGER NOT NULL REFERENCES TIPO_CONSERVACAO (TIPO_CONSERVACAO),
  CODIGO_INSPECAO INTEGER, CODIGO_MATERIAL INTEGER, CUSTO_PADRAO NUMERIC NOT NULL DEFAULT 0,
  PESO_MEDIO NUMERIC, ATIVO INTEGER NOT NULL DEFAULT 1);
CREATE INDEX VORTA_VEN.PRODUTO_LINHA ON PRODUTO (SEQUENCIAL_LINHA);
CREATE TABLE VORTA_VEN.TABELA_PRECO (
  SEQUENCIAL_TABELA_PRECO INTEGER PRIMARY KEY, NUMERO_TABELA INTEGER NOT NULL, DESCRICAO VARCHAR2(60) NOT NULL,
  CANCELADO INTEGER NOT NULL DEFAULT 0 CHECK (CANCELADO IN (0, 1)));
CREATE TABLE VORTA_VEN.TABELA_PRECO_ITEM (
  SEQUENCIAL_TABELA_PRECO INTEGER NOT NULL REFERENCES TABELA_PRECO (SEQUENCIAL_TABELA_PRECO),
  SEQUENCIAL_PRODUTO INTEGER NOT NULL REFERENCES PRODUTO (SEQUENCIAL_PRODUTO), PRECO NUMERIC NOT NULL,
  PRIMARY KEY (SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO));
CREATE TABLE VORTA_VEN.PARAMETROS (
  CODIGO_EMPRESA INTEGER PRIMARY KEY,
  TABELA_PRECO_ESTOQUE INTEGER REFERENCES TABELA_PRECO (SEQUENCIAL_TABELA_PRECO));
)sql";

// The index has the warehouse first and the date second, so a query for one warehouse up to a
// given date reads a single stretch of it. That works because dates in the engine form, such as
// 2024-01-31 00:00:00, sort as text in time order. SEQUENCIAL_PRODUTO has no REFERENCES, since
// PRODUTO is in another file.
const char* const Mat = R"sql(
CREATE TABLE VORTA_MAT.ALMOXARIFADO (
  CODIGO_ALMOXARIFADO INTEGER PRIMARY KEY, CODIGO_EMPRESA INTEGER NOT NULL, NOME VARCHAR2(60) NOT NULL,
  TIPO_CONSERVACAO INTEGER, ATIVO INTEGER NOT NULL DEFAULT 1 CHECK (ATIVO IN (0, 1)));
CREATE TABLE VORTA_MAT.MOVIMENTO_ESTOQUE (
  SEQUENCIAL_MOVIMENTO INTEGER PRIMARY KEY, CODIGO_EMPRESA INTEGER NOT NULL,
  CODIGO_ALMOXARIFADO INTEGER NOT NULL REFERENCES ALMOXARIFADO (CODIGO_ALMOXARIFADO),
  SEQUENCIAL_PRODUTO INTEGER NOT NULL, DATA_MOVIMENTO DATE NOT NULL,
  TIPO_MOVIMENTO VARCHAR2(1) NOT NULL CHECK (TIPO_MOVIMENTO IN ('E', 'S')), ESPECIE VARCHAR2(3) NOT NULL,
  DOCUMENTO VARCHAR2(20), QUANTIDADE NUMERIC NOT NULL, PESO NUMERIC NOT NULL, VALOR NUMERIC NOT NULL DEFAULT 0);
CREATE INDEX VORTA_MAT.MOVIMENTO_ESTOQUE_ALMOX_DATA ON MOVIMENTO_ESTOQUE (CODIGO_ALMOXARIFADO, DATA_MOVIMENTO);
)sql";

// PRODUTO has a CODIGO_INSPECAO column too, but in the VORTA_VEN file, so deleting a row here is
// not stopped by products that hold its code.
const char* const Pec = R"sql(
CREATE TABLE VORTA_PEC.INSPECAO_FEDERAL (
  CODIGO_INSPECAO INTEGER PRIMARY KEY, DESCRICAO VARCHAR2(60) NOT NULL, NUMERO_SIF VARCHAR2(10));
)sql";

// DATA_ENCERRAMENTO may be null while DATA_ABERTURA may not. The index on SEQUENCIAL_ORDEM finds
// the items of an order without reading the whole item table, both for queries and for the foreign
// key check when an order is deleted.
const char* const Pcp = R"sql(
CREATE TABLE VORTA_PCP.ORDEM_PROCESSO (
  SEQUENCIAL_ORDEM INTEGER PRIMARY KEY, CODIGO_EMPRESA INTEGER NOT NULL, CODIGO_ALMOXARIFADO INTEGER NOT NULL,
  DESCRICAO VARCHAR2(60), DATA_ABERTURA DATE NOT NULL, DATA_ENCERRAMENTO DATE);
CREATE TABLE VORTA_PCP.ORDEM_PROCESSO_ITEM (
  SEQUENCIAL_ITEM INTEGER PRIMARY KEY, SEQUENCIAL_ORDEM INTEGER NOT NULL REFERENCES ORDEM_PROCESSO (SEQUENCIAL_ORDEM),
  SEQUENCIAL_PRODUTO INTEGER NOT NULL, TIPO VARCHAR2(1) NOT NULL CHECK (TIPO IN ('E', 'S')),
  QUANTIDADE NUMERIC NOT NULL, PESO NUMERIC NOT NULL);
CREATE INDEX VORTA_PCP.ORDEM_PROCESSO_ITEM_ORDEM ON ORDEM_PROCESSO_ITEM (SEQUENCIAL_ORDEM);
)sql";

// Wordings for raw error texts, tried in order; LIKE patterns, case-sensitive.
const char* const ErrorWordings = R"sql(
INSERT OR IGNORE INTO main.ERRO_MENSAGEM (SEQUENCIA, PADRAO, MENSAGEM) VALUES
 (10, '%ORA-01403%', 'Nenhum registro encontrado.'),
 (11, '%no data found%', 'Nenhum registro encontrado.'),
 (20, '%ORA-00001%', 'Registro já cadastrado: já existe um registro com esta chave.'),
 (21, '%UNIQUE constraint failed%', 'Registro já cadastrado: já existe um registro com esta chave.'),
 (30, '%ORA-02291%', 'Registro relacionado não encontrado: informe um código cadastrado.'),
 (31, '%ORA-02292%', 'O registro não pode ser excluído porque existem outros registros ligados a ele.'),
 (32, '%FOREIGN KEY constraint failed%', 'Registro relacionado não encontrado ou em uso por outros registros.'),
 (40, '%ORA-02290%', 'Valor não permitido: uma regra de validação do banco de dados não foi atendida.'),
 (41, '%CHECK constraint failed%', 'Valor não permitido: uma regra de validação do banco de dados não foi atendida.'),
 (50, '%ORA-01400%', 'Campo obrigatório não informado.'),
 (51, '%NOT NULL constraint failed%', 'Campo obrigatório não informado.'),
 (60, '%ORA-03113%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (61, '%ORA-03114%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (62, '%ORA-03135%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (63, '%disk I/O error%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (64, '%unable to open database%', 'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (70, '%ORA-12899%', 'Valor maior que o permitido para o campo.'),
 (71, '%ORA-01438%', 'Valor maior que o permitido para o campo.'),
 (72, '%string or blob too big%', 'Valor maior que o permitido para o campo.'),
 (75, '%ORA-01426%', 'Número fora dos limites que o banco de dados guarda.'),
 (80, '%ORA-01722%', 'Número inválido.'),
 (81, '%ORA-01843%', 'Data inválida.'),
 (82, '%ORA-01847%', 'Data inválida.'),
 (83, '%ORA-01858%', 'Data inválida.'),
 (84, '%ORA-01861%', 'Data inválida.'),
 (85, '%ORA-01830%', 'Data inválida.'),
 (86, '%ORA-01841%', 'Data inválida.'),
 (89, '%ORA-30006%', 'O banco de dados ficou ocupado por outra sessão por mais de 10 segundos e a operação não foi feita. Tente novamente em instantes.'),
 (90, '%ORA-00054%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (91, '%database is locked%', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
 (95, '%ORA-01653%', 'O disco do banco de dados está cheio: libere espaço nele e tente novamente.'),
 (100, '%ORA-01017%', 'Usuário ou senha inválidos.'),
 (101, '%ORA-01979%', 'Senha do papel de acesso ao banco de dados inválida.'),
 (102, '%ORA-01031%', 'Privilégios insuficientes para esta operação.'),
 (103, '%not authorized%', 'Privilégios insuficientes para esta operação.'),
 (104, '%is prohibited%', 'Privilégios insuficientes para esta operação.'),
 (105, '%authorization denied%', 'Privilégios insuficientes para esta operação.'),
 (110, '%ORA-20010%', 'Data base não informada.');
)sql";

} // namespace

void addMissingErrorWordings(sqlite3* db)
{
    // A catalogue made by an earlier version lacks the wordings added since; the ones it has (a plant may
    // have reworded them) stay as they are.
    Statement count(db, "SELECT count(*) FROM main.ERRO_MENSAGEM WHERE SEQUENCIA IN (75, 86, 89, 95)");
    // These four rows tell whether the catalogue is up to date. If just 75 is absent the count is
    // 3 and the whole list runs, where INSERT OR IGNORE passes over each SEQUENCIA already there.
    // A wording added to the list later needs its number in the IN list and this 4 raised to 5;
    // otherwise a catalogue that has the four returns here and does not get it.
    if (count.step() && count.integer(0) == 4)
        return;
    // The count still stands on its row; resetting it ends that read before the same table is
    // written.
    count.reset();
    execSql(db, ErrorWordings);
}

// For a new directory only: the CREATE statements have no IF NOT EXISTS, so a second run fails at
// the first table. No transaction is opened here, so a caller that wants all of the schema or none
// of it must open one.
void createSchema(sqlite3* db)
{
    // ErrorWordings must come after Catalog, which makes the ERRO_MENSAGEM table it fills. The
    // five scripts between them do not depend on each other, as no foreign key crosses schemas.
    for (const char* ddl : {Catalog, Fis, Ven, Mat, Pec, Pcp, ErrorWordings})
        execSql(db, ddl);
}

} // namespace vorta::server
