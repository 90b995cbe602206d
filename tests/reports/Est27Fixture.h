#pragma once

// The stock balance screen on a small plant whose stock the tests work out themselves.

#include "reports/U_RFechamentoEstoqueV2.h"
#include "support/Engines.h"
#include "support/TestDatabase.h"

#include <QDateTime>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorta::test::est27 {

struct Product
{
    int seq; // also the product code
    const char* descricao;
    int linhaSeq;
    const char* linha; // the line's code
    int tipo;
    int sif;
    double custo;
};

struct Movement
{
    int almoxarifado;
    int seq;
    QDateTime when;
    char tipo; // 'E' entry, 'S' exit
    const char* especie;
    double qtd, kg, valor;
};

struct Order
{
    int seq;
    QDate opened;
    QDate closed; // invalid: still open
    std::vector<std::tuple<int, char, double, double>> items; // product, 'S' out / 'E' back, qtd, kg
};

struct PriceItem
{
    int tabela;
    int seq;
    double preco;
};

const std::vector<Product>& products();
const std::vector<Movement>& movements();
const std::vector<Order>& orders();
const std::vector<PriceItem>& prices();
QString tipoDescricao(int tipo);
QString linhaDescricao(int linhaSeq);
inline const QDate BaseDate{2026, 3, 31};

// Collects every message box shown while it lives, closing each; counts preview windows, closing them.
class Boxes : public QObject
{
public:
    Boxes();
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    QList<Qt::TextFormat> formats;
    int previews = 0;
    int printDialogs = 0;

private:
    QTimer timer_;
};

class Est27Screen : public ::testing::Test
{
protected:
    // The plant the screen works on, with the data of this file loaded into it once: the embedded one
    // unless a fixture says otherwise.
    virtual const Plant& plant() const { return emptyPlant(Engine::Embedded); }
    void SetUp() override;
    void TearDown() override;

    // Lets queued work run, then plays the window manager: the screen is active again once a modal window
    // has closed.
    void settle();
    // Keys into the focused control, then Tab.
    void type(QWidget* control, const QString& text);
    void chooseCompany(int codigo);
    QStringList keyOne();

    std::unique_ptr<Connection> connection;
    std::unique_ptr<DataBaseAlias> alias;
    std::unique_ptr<TF_RFechamentoEstoqueV2> form;

private:
    static void load(); // the products, movements, orders and prices above, into the plant
};

// The screen on each engine's plant, with the same data.
class Est27OnEngines : public Est27Screen, public ::testing::WithParamInterface<Engine>
{
protected:
    const Plant& plant() const override { return emptyPlant(GetParam()); }
};

} // namespace vorta::test::est27
