#pragma once

#include "SearchWindow.h"

// A shared search dialog: one instance for the library's whole life.
class TF_PesquisaGlobal5 : public SearchWindow
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr)
        : SearchWindow(QStringLiteral("F_PesquisaGlobal5"), parent)
    {}
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
