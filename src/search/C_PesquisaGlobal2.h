#pragma once

#include "WordSearchDialog.h"

// A shared search dialog like TF_PesquisaGlobal5 with "Contendo" first in the operator list, the
// search button in the search panel, ROWID fields listed and shown, and no self-confirming search.
class TF_PesquisaGlobal2 : public WordSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    vorta::data::Query& Query;

    vorta::Variant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                        pgStyle Style);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
