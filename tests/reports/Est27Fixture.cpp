/*
 * Fills a test database with fixed products, stock movements, process orders and prices, and
 * drives the form under test by keyboard and company list. The lists are static, so tests can work
 * out expected figures from the very rows that load inserts. SetUp connects, loads the rows once
 * per plant, chooses company 1 and shows the form; TearDown takes these down in reverse. While a
 * Boxes object lives, it notes and closes the modal windows that would otherwise hold up a test.
 * The input methods end in settle, so the form has handled its events when they return.
 */
#include "Est27Fixture.h"

#include <set>

#include "controls/NumEdit.h"
#include "platform/data/Query.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace vorta::test::est27 {
namespace {

// Dates all fall in 2026, at eight in the morning unless told otherwise.
QDateTime at(int day, int month, int hour = 8, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// Gives a complete SQL expression that must not be quoted again. Seconds are dropped.
QString sqlDate(const QDateTime& dt)
{
    return QStringLiteral("to_date('%1', 'DD/MM/YYYY HH24:MI')").arg(dt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

// Writes a point as decimal sign in any locale, as SQL needs: 17.35 becomes 17.350.
QString num(double v)
{
    return QString::number(v, 'f', 3);
}

} // namespace

// Line 11 is described as line 1 is; lines 9 and 10 hold a conservation type whose values and weights
// cancel out.
const std::vector<Product>& products()
{
    // The cancelling pair is 7008 and 7007: 10 kg in and 10 kg out, both with cost 5 and price 6
    // in table 1.
    static const std::vector<Product> p{
        {7001, "Picanha Teste", 1, "10", 1, 1, 20},    {7002, "Alcatra Teste", 1, "10", 2, 1, 15.5},
        {7003, "Lombo Teste", 3, "20", 1, 2, 12.25},   {7004, "Costela Teste", 3, "20", 2, 2, 9.9},
        {7005, "Frango Teste", 5, "30", 2, 3, 7.3},    {7000, "Cupim Teste", 11, "99", 1, 1, 18},
        {7009, "Acém Teste", 11, "99", 1, 1, 16},      {7008, "Salsicha Teste", 9, "50", 3, 4, 5},
        {7007, "Linguiça Teste", 10, "51", 3, 4, 5},
    };
    return p;
}

// Inserted out of date order.
const std::vector<Movement>& movements()
{
    // Product 7001 has movements on both edges of March: on the 1st, on the 31st at 23:00, and on
    // 1 April, which a closing of March must leave out. Rows of tipo 'S' have valor 0.
    static const std::vector<Movement> m{
        {1, 7001, at(10, 3), 'E', "CMP", 5, 50, 900},   {1, 7001, at(1, 3), 'E', "PRD", 10, 100, 1500},
        {1, 7001, at(15, 3), 'S', "EXP", 4, 40, 0},     {1, 7001, at(31, 3, 23), 'E', "PRD", 2, 20, 430},
        {1, 7001, at(1, 4), 'E', "PRD", 1, 10, 999},    {1, 7002, at(20, 3), 'S', "EXP", 5, 50, 0},
        {1, 7002, at(5, 3), 'E', "PRD", 20, 200, 3000}, {1, 7003, at(25, 3), 'E', "PRD", 2, 20, 260.5},
        {1, 7003, at(2, 3), 'E', "PRD", 8, 80, 1000},   {2, 7003, at(2, 3), 'E', "PRD", 5, 50, 999},
        {1, 7004, at(12, 3), 'S', "AJU", 3, 30, 0},     {1, 7004, at(28, 3), 'E', "CMP", 1, 10, 99},
        {1, 7005, at(3, 3), 'E', "PRD", 50, 500, 3650}, {1, 7005, at(30, 3), 'S', "EXP", 50, 500, 0},
        {1, 7000, at(4, 3), 'E', "PRD", 3, 30, 540},    {1, 7009, at(6, 3), 'E', "PRD", 4, 40, 640.4},
        {1, 7008, at(7, 3), 'E', "PRD", 10, 10, 50},    {1, 7007, at(8, 3), 'S', "CNS", 10, 10, 0},
    };
    static const std::vector<Movement> all = [] {
        // Warehouse 3 holds most movements, so that warehouse 2's few are read through the index.
        std::vector<Movement> v = m;
        // The days run from 1 to 28 and start again, so all 60 dates are valid in February.
        for (int i = 0; i < 60; ++i)
            v.push_back({3, 7005, at(1 + i % 28, 2), 'E', "PRD", 1, 10, 73});
        v.push_back({2, 7003, at(1, 3), 'E', "CMP", 2, 20, 500}); // an earlier entry inserted after a later one
        return v;
    }();
    return all;
}

const std::vector<Order>& orders()
{
    // An invalid second date means that the order is still open. The orders differ in how they lie
    // around the end of March: 102 closes within the month, 104 is opened in March and closed in
    // April, 103 is opened in April.
    static const std::vector<Order> o{
        {101, QDate(2026, 3, 20), QDate(), {{7001, 'S', 3, 30}, {7001, 'E', 1, 8}, {7003, 'S', 2, 15}}},
        {102, QDate(2026, 3, 1), QDate(2026, 3, 5), {{7001, 'S', 5, 50}}},
        {103, QDate(2026, 4, 1), QDate(), {{7002, 'S', 7, 70}}},
        {104, QDate(2026, 3, 10), QDate(2026, 4, 5), {{7002, 'S', 2, 20}}},
    };
    return o;
}

const std::vector<PriceItem>& prices()
{
    // Products 7002, 7005 and 7009 have no price in table 1. Product 7001 has another price in
    // table 2, which shows when the wrong table is read.
    static const std::vector<PriceItem> p{{1, 7001, 17.35}, {1, 7003, 11}, {1, 7004, 10.1}, {1, 7000, 19.9},
                                          {1, 7008, 6},     {1, 7007, 6},  {2, 7001, 30}};
    return p;
}

QString tipoDescricao(int tipo)
{
    // tipo indexes the array directly and must be from 0 to 4.
    static const char* const names[] = {"", "Resfriado", "Congelado", "Ambiente", "Salgado"};
    return QString::fromUtf8(names[tipo]);
}

QString linhaDescricao(int linhaSeq)
{
    switch (linhaSeq) {
    case 1:
    case 11:
        return QStringLiteral("Cortes Bovinos");
    case 3:
        return QStringLiteral("Cortes Suínos");
    case 5:
        return QStringLiteral("Aves Inteiras");
    case 9:
        return QStringLiteral("Embutidos Frescais");
    case 10:
        return QStringLiteral("Embutidos Cozidos e Defumados");
    }
    return {};
}

Boxes::Boxes()
{
    // A modal window runs its own event loop, which still serves this timer, so a box can be
    // closed while the code that opened it waits.
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
        QWidget* w = QApplication::activeModalWidget();
        // A window not yet shown is left for a later tick.
        if (!w || !w->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texts << box->text();
            icons << box->icon();
            formats << box->textFormat();
        } else if (w->objectName() == QLatin1String("F_Preview")) {
            // Previews are told by their object name; any other modal window that is not a message
            // box counts as a print dialog.
            ++previews;
        } else {
            ++printDialogs;
        }
        // Closing hides the window, so the next tick does not count it again, and lets the waiting
        // code go on.
        w->close();
    });
    timer_.start();
}

void Est27Screen::load()
{
    exec({QStringLiteral("insert into vorta_ven.linha values (11, '99', 'Cortes Bovinos')")});
    for (const Product& p : products()) {
        // The marker %1 appears twice and is replaced in both places, so a product's code equals
        // its sequence number.
        exec({QStringLiteral("insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, "
                             "codigo_unidade_medida, tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao) "
                             "values (%1, %1, '%2', %3, 'KG', %4, %5, null, %6)")
                  .arg(p.seq)
                  .arg(QString::fromUtf8(p.descricao))
                  .arg(p.linhaSeq)
                  .arg(p.tipo)
                  .arg(p.sif)
                  .arg(num(p.custo))});
    }
    for (const Movement& m : movements()) {
        exec({QStringLiteral("insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                             "data_movimento, tipo_movimento, especie, quantidade, peso, valor) values (1, %1, %2, %3, '%4', "
                             "'%5', %6, %7, %8)")
                  .arg(m.almoxarifado)
                  .arg(m.seq)
                  .arg(sqlDate(m.when))
                  .arg(QLatin1Char(m.tipo))
                  .arg(QString::fromLatin1(m.especie))
                  .arg(num(m.qtd), num(m.kg), num(m.valor))});
    }
    for (const Order& o : orders()) {
        // Orders open at 7:00 and close at 17:00. An open order gets an unquoted null.
        exec({QStringLiteral("insert into vorta_pcp.ordem_processo values (%1, 1, 1, 'ordem', %2, %3)")
                  .arg(o.seq)
                  .arg(sqlDate(QDateTime(o.opened, QTime(7, 0))))
                  .arg(o.closed.isValid() ? sqlDate(QDateTime(o.closed, QTime(17, 0))) : QStringLiteral("null"))});
        // The names are bound by position, so they must follow the order of the item's members.
        for (const auto& [seq, tipo, qtd, kg] : o.items) {
            exec({QStringLiteral("insert into vorta_pcp.ordem_processo_item (sequencial_ordem, sequencial_produto, tipo, "
                                 "quantidade, peso) values (%1, %2, '%3', %4, %5)")
                      .arg(o.seq)
                      .arg(seq)
                      .arg(QLatin1Char(tipo))
                      .arg(num(qtd), num(kg))});
        }
    }
    for (const PriceItem& p : prices())
        exec({QStringLiteral("insert into vorta_ven.tabela_preco_item values (%1, %2, %3)").arg(p.tabela).arg(p.seq).arg(num(p.preco))});
    // Company 2's default stock price table is a cancelled one.
    exec({QStringLiteral("update vorta_ven.parametros set tabela_preco_estoque = 3 where codigo_empresa = 2")});
}

void Est27Screen::SetUp()
{
    connection = std::make_unique<Connection>(plant());
    alias = std::make_unique<DataBaseAlias>(*connection);
    // Plants are remembered by address for the whole process. Only the first test on a plant
    // inserts the rows; later ones rely on finding them there.
    static std::set<const Plant*> loaded;
    if (loaded.insert(&plant()).second)
        load();
    // Each test opens a new connection, so the company is chosen every time, and before the form
    // is created.
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    form = std::make_unique<TF_RFechamentoEstoqueV2>();
    form->show();
    QApplication::setActiveWindow(form.get());
    // Keys reach a control only through focus in an active window, which type relies on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void Est27Screen::TearDown()
{
    // The form goes while the connection is still open, and the alias before the connection it was
    // made from.
    form.reset();
    alias.reset();
    connection.reset();
}

void Est27Screen::settle()
{
    // Several short waits let events run that were only posted by earlier ones.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(5);
    // Brings the form back to the front if it lost activation, but leaves an open modal window
    // alone.
    if (QApplication::activeWindow() != form.get() && !QApplication::activeModalWidget()) {
        QApplication::setActiveWindow(form.get());
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
    }
}

// Types into the control that has the focus, replacing what it held. The closing Tab leaves the
// field, so the form takes the value, and moves the focus on; calls must therefore follow the tab
// order.
void Est27Screen::type(QWidget* control, const QString& text)
{
    EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty text would press no key and leave the selected content in place.
    if (text.isEmpty())
        QTest::keyClick(control, Qt::Key_Delete);
    else
        QTest::keyClicks(control, text);
    QTest::keyClick(control, Qt::Key_Tab);
    settle();
}

void Est27Screen::chooseCompany(int codigo)
{
    QComboBox* list = form->DBLookupComboBox1;
    const int index = list->findData(codigo);
    // findData gives -1 for a company that is not in the list.
    ASSERT_GE(index, 0);
    list->showPopup();
    list->setCurrentIndex(index);
    list->hidePopup();
    settle();
}

QStringList Est27Screen::keyOne()
{
    data::Query q;
    // A code may be stored in either column; nvl takes numero and falls back on caracter. Sorting
    // lets tests compare the list directly, whatever order the rows were inserted in.
    q.sql() << QStringLiteral("select nvl(numero, caracter) from vorta.clausula_in where chave = 1 order by 1");
    q.open();
    QStringList codes;
    for (; !q.eof(); q.next())
        codes << q.field(0).asString();
    return codes;
}

} // namespace vorta::test::est27
