/*
 * Runs the shared word-search core with its own set of options: Open prepares the statement, shows
 * the window modally and gives the chosen column of the confirmed row, or null on cancel.
 */
#include "C_PesquisaGlobal2.h"

#include <QScopeGuard>

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

namespace {

WordSearchDialog::Options global2Options()
{
    WordSearchDialog::Options o;
    o.operators = vorta::search::searchOperatorsContainsFirst();
    o.keepRowidField = true;
    o.showRowidColumns = true;
    o.confirmSingleRow = false;
    o.selectTextOnShow = false;
    o.searchButtonInPanel = true;
    o.panelEnterSearches = true;
    return o;
}

} // namespace

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : WordSearchDialog(QStringLiteral("F_PesquisaGlobal2"), global2Options(), parent)
    , Query(searchQuery())
{
}

vorta::Variant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                        int DefaultOperator, pgStyle Style)
{
    prepare(SQL, ResultField, DefaultField, DefaultOperator, Style == pgWordSearch, QString());
    // Armed after prepare, so a throw there skips it; otherwise finishUse runs once the return
    // value is built.
    auto done = qScopeGuard([this] { finishUse(); });
    return runModal() ? resultValue(ResultField) : vorta::Variant::null();
}
