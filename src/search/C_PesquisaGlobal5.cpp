/*
 * Runs the shared word-search core with its default options and adds an initial order column to
 * the call.
 */
#include "C_PesquisaGlobal5.h"

#include <QScopeGuard>

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : WordSearchDialog(QStringLiteral("F_PesquisaGlobal5"), Options{}, parent)
    , Query(searchQuery())
{
}

vorta::Variant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                        int DefaultOperator, pgStyle Style, const QString& OrderField)
{
    prepare(SQL, ResultField, DefaultField, DefaultOperator, Style == pgWordSearch, OrderField);
    // finishUse must come after resultValue has read the row, which the guard's destruction at
    // return ensures.
    auto done = qScopeGuard([this] { finishUse(); });
    return runModal() ? resultValue(ResultField) : vorta::Variant::null();
}
