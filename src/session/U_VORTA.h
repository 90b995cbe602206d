#pragma once

// Small self-contained database operations shared by the screens. Each runs on a temporary query on
// the "Data_Base" alias, freed on every path.

#include "platform/data/Variant.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

// The company's registered name, letters a to z raised; "<Todas>" for 0 or less.
QString NomeEmpresa(double empresa);
// The logo of the session's current company, or none (also when it is not a bitmap or the query fails).
std::unique_ptr<QImage> LogotipoEmpresa();
QString UsuarioConectado();
// The first column of the first row of "SELECT coluna FROM tabela WHERE chave = :1 [AND (filtro)]",
// the key value bound as text; null when there is no row.
vorta::Variant BuscaDescricao(const QString& tabela, const QString& coluna, const QString& chave, const QString& filtro,
                              const vorta::Variant& valor);
vorta::Variant EmpresaAtual();
// The server's date and time as days since 30/12/1899.
double DataHoraServidor();
void LimpaClausulaIn(std::int32_t chave);
// Throws "Tipo de dado inválido!" for a value that is not a number, a date or a string.
void InsereClausulaIn(std::int32_t chave, const vorta::Variant& valor);
// Reads and deletes the host's parameter rows: "NAME=value" lines, each ended by CR LF. A name or a
// value holding CR or LF is refused: the rows are deleted all the same and nothing is returned.
QString LeParametrosSessao();
