/*
 * Pairs dotted Oracle names with the engine function or table that stands in for each, in one
 * fixed table, and finds an entry by scanning that table from the top.
 */
#include "Routines.h"

namespace vorta::server {

const std::vector<ObjectName>& objectNames()
{
    // Built on first use and not changed afterwards, so a pointer from findObject stays valid
    // while the program runs. The last two entries lead to tables in the VORTA schema, not to
    // functions.
    static const std::vector<ObjectName> names{
        {"VORTA.PKG_VORTA.SET_EMPRESA", fn::SetEmpresa, ObjectKind::Procedure},
        {"VORTA.PKG_VORTA.GET_EMPRESA", fn::GetEmpresa, ObjectKind::Function},
        {"VORTA.SET_NLS_PARAMETERS", fn::SetNls, ObjectKind::Procedure},
        {"VORTA.PERMISSAO_EMPRESA", fn::PermissaoEmpresa, ObjectKind::Function},
        {"VORTA.PKG_ERRO.MENSAGEM_ERRO", fn::MensagemErro, ObjectKind::Function},
        {"VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", fn::GravaInconsistencia, ObjectKind::Procedure},
        {"VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", fn::ZeraInconsistencia, ObjectKind::Procedure},
        {"VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO", fn::ContabilizaDocumento, ObjectKind::Procedure},
        {"VORTA_PCP.PKG_CONSULTA_ESTOQUE.CARREGA_REGISTROS_EST06", fn::CarregaEst06, ObjectKind::Procedure},
        {"VORTA_PCP.PKG_CONSULTA_ESTOQUE.PPL_CONSULTA_SALDO_ESTOQUE", "VORTA.EST06_SALDO", ObjectKind::TableFunction},
        {"VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO", "VORTA.INCONSISTENCIA_CONTABILIZACAO", ObjectKind::Table},
    };
    return names;
}

const ObjectName* findObject(const QString& dottedName)
{
    // The names in the table are all upper case, so raising the argument makes the match ignore
    // case. The whole name must match: vorta.permissao_empresa is found, permissao_empresa alone
    // gives null.
    const QString upper = dottedName.toUpper();
    for (const ObjectName& o : objectNames()) {
        if (upper == QLatin1String(o.oracle))
            return &o;
    }
    return nullptr;
}

} // namespace vorta::server
