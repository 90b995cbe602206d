#pragma once

#include "SearchWindow.h"

// A shared search dialog: one instance for the library's whole life.
class TF_PesquisaGlobal5Report : public SearchWindow
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr)
        : SearchWindow(QStringLiteral("F_PesquisaGlobal5Report"), parent)
    {}
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
