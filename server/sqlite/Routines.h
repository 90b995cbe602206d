/*
 * Gives the engine's function names as constants, which the Oracle name table uses as its targets,
 * and declares the calls that installServer makes to put those functions on a connection.
 */
#pragma once

// The server objects reachable by their Oracle names, and what each becomes inside the engine.

#include "common/OracleTranslator.h"

#include <QString>

#include <vector>

struct sqlite3;

namespace vorta::server {

struct Session;

const std::vector<ObjectName>& objectNames();
// Ignores case and returns null for a name the table lacks. The entry belongs to the static table,
// so the caller must not free it.
const ObjectName* findObject(const QString& dottedName);

namespace fn {
// An engine function name cannot be written with dots unquoted, so each dot of the Oracle name
// becomes two underscores: VORTA.PKG_VORTA.SET_EMPRESA gives VORTA__PKG_VORTA__SET_EMPRESA.
inline constexpr const char* SetEmpresa = "VORTA__PKG_VORTA__SET_EMPRESA";
inline constexpr const char* GetEmpresa = "VORTA__PKG_VORTA__GET_EMPRESA";
inline constexpr const char* SetNls = "VORTA__SET_NLS_PARAMETERS";
inline constexpr const char* PermissaoEmpresa = "VORTA__PERMISSAO_EMPRESA";
inline constexpr const char* MensagemErro = "VORTA__PKG_ERRO__MENSAGEM_ERRO";
inline constexpr const char* GravaInconsistencia = "VORTA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA";
inline constexpr const char* ZeraInconsistencia = "VORTA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA";
inline constexpr const char* ContabilizaDocumento = "VORTA_FIS__PKG_CONTABIL__CONTABILIZA_DOCUMENTO";
inline constexpr const char* CarregaEst06 = "VORTA_PCP__PKG_CONSULTA_ESTOQUE__CARREGA_REGISTROS_EST06";
// From here on the names have no entry in objectNames(), so findObject does not lead to them.
inline constexpr const char* SetRole = "VORTA__SET_ROLE";
inline constexpr const char* Sysdate = "VORTA__SYSDATE";
inline constexpr const char* User = "VORTA__USER";
inline constexpr const char* Concat = "VORTA__CONCAT";
inline constexpr const char* Upper = "VORTA__UPPER";
inline constexpr const char* Lower = "VORTA__LOWER";
inline constexpr const char* Comparable = "VORTA__COMPARABLE";
inline constexpr const char* NlsNumber = "VORTA__NLS_NUMBER";
inline constexpr const char* NlsDate = "VORTA__NLS_DATE";
inline constexpr const char* Divide = "VORTA__DIV";
inline constexpr const char* Sum = "VORTA__SUM";
inline constexpr const char* ReadLocks = "VORTA__READ_LOCKS";
} // namespace fn

// installServer calls this once the anchor function owns the session. On removal, takeOff drops
// what session->functions lists before it drops the anchor, which frees the session.
void registerFunctions(sqlite3* db, Session* session);
void registerAggregates(sqlite3* db, Session* session); // ExactSum.cpp
void registerPackages(sqlite3* db, Session* session);
void registerStockBalance(sqlite3* db, Session* session);
void registerBlockFunctions(sqlite3* db, Session* session); // BlockTransaction.cpp

} // namespace vorta::server
