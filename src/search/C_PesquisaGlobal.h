#pragma once

#include "SearchWindow.h"

// A shared search dialog: one instance for the library's whole life.
class TF_PesquisaGlobal : public SearchWindow
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr)
        : SearchWindow(QStringLiteral("F_PesquisaGlobal"), parent)
    {}
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
