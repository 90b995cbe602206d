#pragma once

#include "SearchWindow.h"

// A shared search dialog: one instance for the library's whole life.
class TF_PesquisaGlobal2 : public SearchWindow
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr)
        : SearchWindow(QStringLiteral("F_PesquisaGlobal2"), parent)
    {}
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
