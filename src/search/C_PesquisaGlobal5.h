#pragma once

#include "WordSearchDialog.h"

// The single-selection search dialog of the report screens: one shared instance for the library's
// whole life. A search that finds exactly one row confirms the dialog.
class TF_PesquisaGlobal5 : public WordSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    vorta::data::Query& Query;

    // Shows the rows of SQL and returns column ResultField (1-based) of the confirmed row in the
    // column's own type; null on cancel or on an empty grid. DefaultField counts a ROWID field;
    // OrderField, when not empty, names a column of the result to order by at first. A statement the
    // database rejects or an argument outside its list raises here, and no window shows.
    vorta::Variant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                        pgStyle Style, const QString& OrderField);
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
