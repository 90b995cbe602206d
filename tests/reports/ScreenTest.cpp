// The EST27 screen driven from the keyboard: its start, its fields' checks and searches, the cost basis,
// on each engine.

#include "Est27Fixture.h"

#include "controls/NumEdit.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "search/C_PesquisaGlobal5.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "search/C_PesquisaMultiplaSelecao5.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <utility>

using namespace vorta;
using namespace vorta::test;
using namespace vorta::test::est27;

namespace {

// The screen with the library's shared search dialogs, as the library's start creates them.
class Est27WithSearches : public Est27OnEngines
{
protected:
    void SetUp() override
    {
        F_PesquisaGlobal5 = new TF_PesquisaGlobal5;
        F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report;
        Est27OnEngines::SetUp();
    }
    void TearDown() override
    {
        Est27OnEngines::TearDown();
        delete std::exchange(F_PesquisaGlobal5, nullptr);
        delete std::exchange(F_PesquisaGlobal5Report, nullptr);
    }
};

using Est27ScreenStart = Est27OnEngines;
using Est27Fields = Est27WithSearches;
using Est27CostBasis = Est27OnEngines;

// Plays the user in the search dialog the screen opens: once the dialog is active it gets the action
// (by default it is cancelled); every message box shown meanwhile is read and closed.
class Searches : public QObject
{
public:
    using Action = std::function<void(WordSearchDialog&)>;
    explicit Searches(Action action = [](WordSearchDialog& d) { d.B_Cancela->click(); })
        : action_(std::move(action))
    {
        connect(&timer_, &QTimer::timeout, this, &Searches::poll);
        timer_.start(5);
    }

    QStringList opened; // the dialogs, by name
    QList<int> rows;    // the rows each one showed at first
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // A box the action brings up is read too: the action waits for it.
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texts << box->text();
            icons << box->icon();
            box->close();
            return;
        }
        if (busy_)
            return;
        auto* dialog = qobject_cast<WordSearchDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        // Its keys need it active; the platform activates a new window a little later.
        if (!waiting_.isValid())
            waiting_.start();
        if (!dialog->isActiveWindow() && waiting_.elapsed() < 3000)
            return;
        waiting_.invalidate();
        busy_ = true;
        opened << dialog->objectName();
        rows << dialog->DBGrid1->model()->rowCount();
        action_(*dialog);
        if (dialog->isVisible()) // the action left it open: never hang
            dialog->B_Cancela->click();
        busy_ = false;
    }

    Action action_;
    QTimer timer_;
    QElapsedTimer waiting_;
    bool busy_ = false;
};

// Searches the dialog's default column for the text; one row found confirms it.
Searches::Action find(const char* text, bool withInactive = false)
{
    return [=](WordSearchDialog& d) {
        if (withInactive)
            static_cast<TF_PesquisaGlobal5Report&>(d).chkInativos->click();
        d.Word_Search->setText(QString::fromUtf8(text));
        QTest::keyClick(d.Word_Search, Qt::Key_F3);
    };
}

QString textOf(QWidget* field)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        return memo->toPlainText();
    return static_cast<QLineEdit*>(field)->text();
}

TEST_P(Est27ScreenStart, ShowsTheSessionsCompanyTheServersDateAndTheFieldsInTheirPlaces)
{
    TF_RFechamentoEstoqueV2& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("EST27 - Saldo Estoque"));
    EXPECT_EQ(f.size(), QSize(656, 376));
    EXPECT_EQ(f.DBLookupComboBox1->currentText(), QStringLiteral("( 01) Frigorífico Vale do Taquari Ltda"));
    EXPECT_EQ(f.empresaSelecionada().toDouble(), 1);
    EXPECT_EQ(f.DataBase->date(), QDate::currentDate());
    EXPECT_EQ(f.Label4->text(), QString());
    EXPECT_EQ(f.txt_produto->text(), QStringLiteral("<Todos>"));
    EXPECT_EQ(f.Label7->text(), QStringLiteral("<Todos>"));
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(f.RadioGroup1->item(3)->text(), QStringLiteral("Última Entrada"));
    EXPECT_FALSE(f.Ed_TabelaPreco->isVisible());
    EXPECT_FALSE(f.Btn_TabelaPreco->isVisible());
    EXPECT_FALSE(f.L_DescricaoTabela->isVisible());
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 0);
    EXPECT_EQ(f.vSequencialProduto, 0);

    const struct
    {
        QWidget* control;
        QRect at;
    } places[] = {
        {f.DBLookupComboBox1, {159, 67, 392, 21}}, {f.NumEdit1, {159, 91, 79, 21}},      {f.SpeedButton1, {241, 91, 21, 21}},
        {f.Memo1, {159, 115, 79, 73}},             {f.SpeedButton2, {241, 115, 21, 21}}, {f.nedt_produto, {159, 191, 79, 21}},
        {f.b_produto, {241, 191, 21, 21}},         {f.NumEdit3, {159, 214, 79, 21}},     {f.SpeedButton3, {241, 214, 21, 21}},
        {f.Ed_TabelaPreco, {296, 309, 79, 21}},    {f.Btn_TabelaPreco, {376, 309, 22, 21}},
    };
    for (const auto& p : places)
        EXPECT_EQ(p.control->geometry(), p.at) << p.control->objectName().toStdString();
    // The cost basis at its place, at least as wide as laid out, wider where the font needs it: no item
    // and no caption is ever cut, and the captions end beside their fields.
    EXPECT_EQ(f.RadioGroup1->pos(), QPoint(150, 262));
    EXPECT_EQ(f.RadioGroup1->height(), 94);
    EXPECT_GE(f.RadioGroup1->width(), 148);
    for (int i = 0; i < f.RadioGroup1->count(); ++i) {
        QRadioButton* item = f.RadioGroup1->item(i);
        EXPECT_GE(item->width(), item->sizeHint().width()) << i;
        EXPECT_LE(item->geometry().right(), f.RadioGroup1->width()) << i;
    }
    for (const QLabel* caption : {f.Label1, f.Label2, f.Label3, f.Label5, f.Label6, f.Label8}) {
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << caption->text().toStdString();
        EXPECT_LT(caption->geometry().right(), 159) << caption->text().toStdString();
        EXPECT_GE(caption->x(), 0) << caption->text().toStdString();
    }
    EXPECT_GE(f.Label9->width(), f.Label9->sizeHint().width());
    EXPECT_EQ(f.Label9->geometry().right(), 27 + 125 - 1);
    EXPECT_EQ(f.Label4->pos(), QPoint(267, 95));
    EXPECT_EQ(f.L_DescricaoTabela->geometry().topLeft(), QPoint(402, 313));
    EXPECT_EQ(f.L_DescricaoTabela->width(), 243);
    EXPECT_EQ(f.DataBase->geometry().topLeft(), QPoint(159, 238));

    // Tab order from the company list; the cost basis is no tab stop, the hidden price table is skipped.
    f.DBLookupComboBox1->setFocus();
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // The date edit's own line edit holds the focus for it.
    visited.replaceInStrings(QStringLiteral("qt_spinbox_lineedit"), QStringLiteral("DataBase"));
    EXPECT_EQ(visited, (QStringList{QStringLiteral("NumEdit1"), QStringLiteral("Memo1"), QStringLiteral("nedt_produto"),
                                    QStringLiteral("NumEdit3"), QStringLiteral("DataBase"), QStringLiteral("DBLookupComboBox1")}));
}

TEST_P(Est27Fields, WarehouseCheckFailureTable)
{
    TF_RFechamentoEstoqueV2& f = *form;
    const struct
    {
        const char* typed;
        const char* message; // empty: none
        const char* label;
    } cases[] = {
        {"999", "Almoxarifado não localizado, por favor verifique!", ""},
        {"5", "Almoxarifado Inativo, por favor verifique!", ""},
        {"11", "", "Resfriados - Chapecó"}, // another company's warehouse passes
        {"", "", "<Todos>"},
        {"2", "", "Câmara de Congelados"},
    };
    for (const auto& c : cases) {
        f.NumEdit1->setFocus();
        settle();
        Boxes boxes;
        type(f.NumEdit1, QString::fromUtf8(c.typed));
        settle();
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message}) << c.typed;
        if (!message.isEmpty()) {
            EXPECT_EQ(boxes.icons.value(0), QMessageBox::Critical);
            EXPECT_TRUE(f.NumEdit1->hasFocus()) << c.typed;
        } else {
            EXPECT_TRUE(f.Memo1->hasFocus()) << c.typed;
        }
        EXPECT_EQ(f.Label4->text(), QString::fromUtf8(c.label)) << c.typed;
    }
}

TEST_P(Est27Fields, ProductCheckAgainstTheListedLines)
{
    TF_RFechamentoEstoqueV2& f = *form;
    const struct
    {
        const char* lines; // typed into the memo, Ctrl+Enter between them
        const char* product;
        const char* label;
        double sequencial;
        bool refused;
    } cases[] = {
        {"", "7001", "Picanha Teste", 7001, false},
        {"", "12345", "", -1, true}, // no such product: refused as outside the lines
        {"10|20", "7003", "Lombo Teste", 7003, false},
        {"10|XX", "7003", "", -1, true},
        {"10", "", "<Todos>", 0, false},
    };
    for (const auto& c : cases) {
        f.Memo1->clear();
        f.Memo1->setFocus();
        settle();
        const QStringList lines = QString::fromUtf8(c.lines).split(u'|', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(f.Memo1, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClicks(f.Memo1, lines.at(i));
        }
        QTest::keyClick(f.Memo1, Qt::Key_Return); // Enter leaves the memo for the product
        ASSERT_TRUE(f.nedt_produto->hasFocus()) << c.product;
        EXPECT_EQ(f.Memo1->toPlainText(), lines.join(u'\n'));
        Boxes boxes;
        type(f.nedt_produto, QString::fromUtf8(c.product));
        settle();
        EXPECT_EQ(f.txt_produto->text(), QString::fromUtf8(c.label)) << c.product;
        EXPECT_EQ(f.vSequencialProduto, c.sequencial) << c.product;
        if (c.refused) {
            EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Produto não pertence as linhas filtradas!")});
            EXPECT_EQ(boxes.icons.value(0), QMessageBox::Information);
            EXPECT_TRUE(f.nedt_produto->hasFocus());
            EXPECT_EQ(f.nedt_produto->Value(), 0);
            // Leaving the emptied field again means all products.
            QTest::keyClick(f.nedt_produto, Qt::Key_Return);
            settle();
            EXPECT_EQ(f.txt_produto->text(), QStringLiteral("<Todos>"));
            EXPECT_EQ(f.vSequencialProduto, 0);
            EXPECT_TRUE(f.NumEdit3->hasFocus());
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << c.product;
            EXPECT_TRUE(f.NumEdit3->hasFocus()) << c.product; // the form's Enter rule works again after the memo
        }
    }
}

TEST_P(Est27Fields, GroupDescriptionAndF3OpensEachFieldsSearch)
{
    TF_RFechamentoEstoqueV2& f = *form;
    f.NumEdit3->setFocus();
    settle();
    type(f.NumEdit3, QStringLiteral("3"));
    EXPECT_EQ(f.Label7->text(), QStringLiteral("SIF 2034 - Abate de Aves"));
    f.NumEdit3->setFocus();
    settle();
    {
        Boxes boxes;
        type(f.NumEdit3, QStringLiteral("77"));
        EXPECT_EQ(f.Label7->text(), QString()); // an unknown group says nothing
        EXPECT_TRUE(boxes.texts.isEmpty());
    }

    f.RadioGroup1->item(2)->click();
    settle();
    // What is typed stays unchecked while the search shows: a dialog taking the focus does not leave the
    // field. Cancelled, the search changes nothing.
    const struct
    {
        QWidget* field;
        QToolButton* search;
        const char* typed;
        const char* dialog;
        int rows;
    } fields[] = {
        {f.NumEdit1, f.SpeedButton1, "999", "F_PesquisaGlobal5Report", 4}, // the company's active warehouses
        {f.Memo1, f.SpeedButton2, "10", "F_PesquisaMultiplaSelecao5", 11},
        {f.nedt_produto, f.b_produto, "12345", "F_PesquisaGlobal5", 2}, // the products of line 10
        {f.NumEdit3, f.SpeedButton3, "77", "F_PesquisaGlobal5", 4},
        {f.Ed_TabelaPreco, f.Btn_TabelaPreco, "555", "F_PesquisaGlobal5", 3}, // not the cancelled one
    };
    for (const auto& c : fields) {
        const std::string name = c.field->objectName().toStdString();
        c.field->setFocus();
        settle();
        QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
        QSignalSpy clicked(c.search, &QToolButton::clicked);
        Searches searches;
        QTest::keyClick(c.field, Qt::Key_F3, Qt::ShiftModifier); // the modifiers are not looked at
        settle();
        EXPECT_EQ(clicked.count(), 1) << name;
        EXPECT_EQ(searches.opened, QStringList{QString::fromLatin1(c.dialog)}) << name;
        EXPECT_EQ(searches.rows, QList<int>{c.rows}) << name;
        EXPECT_TRUE(searches.texts.isEmpty()) << name;
        EXPECT_TRUE(c.field->hasFocus()) << name;
        EXPECT_EQ(textOf(c.field), QString::fromLatin1(c.typed)) << name;
        if (auto* edit = qobject_cast<QLineEdit*>(c.field))
            edit->clear(); // so that it may be left
    }
    EXPECT_EQ(F_PesquisaMultiplaSelecao5, nullptr); // released
    EXPECT_EQ(f.Label4->text(), QStringLiteral("<Todos>"));
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("10"));

    // A search button takes the focus to its field first: a failed check of the field left ends it there.
    QTest::keyClicks(f.Ed_TabelaPreco, QStringLiteral("555"));
    Searches searches;
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    settle();
    EXPECT_TRUE(searches.opened.isEmpty());
    EXPECT_EQ(searches.texts, QStringList{QStringLiteral("Tabela de Preço não cadastrada ou está cancelada!")});
    EXPECT_TRUE(f.Ed_TabelaPreco->hasFocus());
}

TEST_P(Est27Fields, AChosenCodeFillsItsFieldAndIsCheckedAtOnce)
{
    TF_RFechamentoEstoqueV2& f = *form;
    f.RadioGroup1->item(2)->click();
    settle();
    const struct
    {
        QToolButton* search;
        Searches::Action answer;
        QWidget* field;
        const char* value;
        QLabel* label;
        const char* description;
        const char* message; // empty: none
    } cases[] = {
        {f.SpeedButton1, find("Congelados"), f.NumEdit1, "2", f.Label4, "Câmara de Congelados", ""}, // not company 2's
        {f.b_produto, find("Lombo"), f.nedt_produto, "7003", f.txt_produto, "Lombo Teste", ""},
        {f.SpeedButton3, find("Aves"), f.NumEdit3, "3", f.Label7, "SIF 2034 - Abate de Aves", ""},
        {f.Btn_TabelaPreco, find("Atacado"), f.Ed_TabelaPreco, "102", f.L_DescricaoTabela, "Tabela Venda Atacado", ""},
        {f.SpeedButton1, find("desativada", true), f.NumEdit1, "5", f.Label4, "", "Almoxarifado Inativo, por favor verifique!"},
    };
    for (const auto& c : cases) {
        const std::string name = c.field->objectName().toStdString();
        f.DataBase->setFocus();
        settle();
        QWidget* before = QApplication::focusWidget();
        Searches searches(c.answer);
        QTest::mouseClick(c.search, Qt::LeftButton);
        settle();
        EXPECT_EQ(searches.opened.size(), 1) << name;
        EXPECT_EQ(textOf(c.field), QString::fromLatin1(c.value)) << name;
        EXPECT_EQ(c.label->text(), QString::fromUtf8(c.description)) << name;
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(searches.texts, message.isEmpty() ? QStringList() : QStringList{message}) << name;
        // Every search but the product's takes the focus to its field first.
        EXPECT_EQ(QApplication::focusWidget(), c.field == f.nedt_produto ? before : c.field) << name;
    }
    EXPECT_EQ(f.vSequencialProduto, 7003);
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 2);
}

TEST_P(Est27Fields, TheLineSearchAppendsTheChosenCodesInRowOrder)
{
    TF_RFechamentoEstoqueV2& f = *form;
    const struct
    {
        const char* typed;
        QStringList clicked; // the first alone, then with Ctrl
        const char* memo;
    } cases[] = {
        {"", {QStringLiteral("20")}, "20"},
        {"10", {QStringLiteral("30"), QStringLiteral("10")}, "10\n10\n30"}, // duplicates stay
    };
    for (const auto& c : cases) {
        f.Memo1->setPlainText(QString::fromLatin1(c.typed));
        f.NumEdit1->setFocus();
        settle();
        Searches searches([&](WordSearchDialog& d) {
            QAbstractItemModel* model = d.DBGrid1->model();
            for (const QString& code : c.clicked) {
                const QModelIndexList at = model->match(model->index(0, 0), Qt::DisplayRole, code, 1, Qt::MatchExactly);
                ASSERT_EQ(at.size(), 1);
                QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, code == c.clicked.first() ? Qt::NoModifier : Qt::ControlModifier,
                                  d.DBGrid1->visualRect(at.first()).center());
            }
            d.B_OK->click();
        });
        QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
        settle();
        EXPECT_EQ(f.Memo1->toPlainText(), QString::fromLatin1(c.memo));
        EXPECT_TRUE(f.Memo1->hasFocus());
        EXPECT_EQ(F_PesquisaMultiplaSelecao5, nullptr);
    }
}

TEST_P(Est27CostBasis, TheCompanysDefaultTableAndWhatStaysWhenTheBasisChanges)
{
    TF_RFechamentoEstoqueV2& f = *form;
    f.RadioGroup1->item(2)->click();
    settle();
    EXPECT_TRUE(f.Ed_TabelaPreco->isVisible());
    EXPECT_TRUE(f.Btn_TabelaPreco->isVisible());
    EXPECT_EQ(f.Ed_TabelaPreco->text(), QStringLiteral("101"));
    EXPECT_EQ(f.L_DescricaoTabela->text(), QStringLiteral("Tabela Estoque 2026"));
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 1);

    f.RadioGroup1->item(1)->click();
    settle();
    EXPECT_FALSE(f.Ed_TabelaPreco->isVisible());
    EXPECT_EQ(f.Ed_TabelaPreco->text(), QString());
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 1); // kept

    // A table typed over the default stays when the company list is closed again.
    f.RadioGroup1->item(2)->click();
    settle();
    f.Ed_TabelaPreco->setFocus();
    settle();
    type(f.Ed_TabelaPreco, QStringLiteral("102"));
    EXPECT_EQ(f.L_DescricaoTabela->text(), QStringLiteral("Tabela Venda Atacado"));
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 2);
    chooseCompany(3);
    EXPECT_EQ(f.Ed_TabelaPreco->text(), QStringLiteral("102"));
    EXPECT_EQ(f.L_DescricaoTabela->text(), QStringLiteral("Tabela Venda Atacado"));
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 2);
    EXPECT_EQ(f.empresaSelecionada().toDouble(), 3);
}

TEST_P(Est27CostBasis, ACompanyWithoutOrWithACancelledDefaultTable)
{
    TF_RFechamentoEstoqueV2& f = *form;
    chooseCompany(3); // no default table
    {
        Boxes boxes;
        f.RadioGroup1->item(2)->click();
        settle();
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    EXPECT_EQ(f.Ed_TabelaPreco->text(), QString());
    EXPECT_EQ(f.L_DescricaoTabela->text(), QStringLiteral("<Nenhuma>"));
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 0);

    f.RadioGroup1->item(0)->click();
    chooseCompany(2); // its default table is cancelled
    Boxes boxes;
    f.RadioGroup1->item(2)->click();
    settle();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Tabela de Preço não cadastrada ou está cancelada!")});
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Critical);
    EXPECT_EQ(f.Ed_TabelaPreco->text(), QString());
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 0);
    EXPECT_TRUE(f.Ed_TabelaPreco->hasFocus());
}

TEST_P(Est27CostBasis, ATypedTableThatIsUnknownOrCancelledIsRefused)
{
    TF_RFechamentoEstoqueV2& f = *form;
    f.RadioGroup1->item(2)->click();
    settle();
    for (const char* typed : {"555", "90"}) {
        f.Ed_TabelaPreco->setFocus();
        settle();
        Boxes boxes;
        type(f.Ed_TabelaPreco, QString::fromLatin1(typed));
        settle();
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Tabela de Preço não cadastrada ou está cancelada!")}) << typed;
        EXPECT_EQ(f.Ed_TabelaPreco->text(), QString());
        EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 0);
        EXPECT_TRUE(f.Ed_TabelaPreco->hasFocus()) << typed;
    }
    // Emptied, it leaves without a table.
    QTest::keyClick(f.Ed_TabelaPreco, Qt::Key_Tab);
    settle();
    EXPECT_EQ(f.L_DescricaoTabela->text(), QStringLiteral("<Nenhuma>"));
}

// A typed table the database cannot look up (not a number) shows the database's error and leaves no
// table stored nor described: never the one shown before.
TEST_P(Est27CostBasis, ATableTheLookupFailsOnLeavesNoTableBehind)
{
    TF_RFechamentoEstoqueV2& f = *form;
    f.RadioGroup1->item(2)->click();
    settle();
    ASSERT_EQ(f.nSeq_TabelaPreco.toDouble(), 1); // the company's default table
    f.Ed_TabelaPreco->setFocus();
    settle();
    Boxes boxes;
    f.Ed_TabelaPreco->setText(QStringLiteral("abc"));
    QTest::keyClick(f.Ed_TabelaPreco, Qt::Key_Tab);
    settle();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("ORA-01722"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(f.L_DescricaoTabela->text(), QString());
    EXPECT_EQ(f.nSeq_TabelaPreco.toDouble(), 0);
    EXPECT_FALSE(f.nSeq_TabelaPreco.isNull());
    EXPECT_TRUE(f.Ed_TabelaPreco->hasFocus());
}

TEST_P(Est27Fields, TextsFromTheDatabaseAreShownAsPlainText)
{
    exec({QStringLiteral("update vorta_mat.almoxarifado set nome = '<b>Câmara</b> & Cia' where codigo_almoxarifado = 3")});
    TF_RFechamentoEstoqueV2& f = *form;
    f.NumEdit1->setFocus();
    settle();
    type(f.NumEdit1, QStringLiteral("3"));
    exec({QStringLiteral("update vorta_mat.almoxarifado set nome = 'Depósito de Secos e Embalados' where codigo_almoxarifado = 3")});
    EXPECT_EQ(f.Label4->text(), QStringLiteral("<b>Câmara</b> & Cia"));
    for (QLabel* l : {f.Label4, f.txt_produto, f.Label7, f.L_DescricaoTabela})
        EXPECT_EQ(l->textFormat(), Qt::PlainText);

    // A line typed by the user, in the view command's message.
    f.Memo1->setPlainText(QStringLiteral("<i>10</i>"));
    Boxes boxes;
    f.B_Visualiza->click();
    settle();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Linha (<i>10</i>) não cadastrada!")});
    EXPECT_EQ(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
}

TEST_P(Est27Fields, TheWarehouseSearchNamesTheCompanyAsAPlainInteger)
{
    TF_RFechamentoEstoqueV2& f = *form;
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_TRUE(f.sqlPesquisaAlmoxarifado().endsWith(QStringLiteral("FROM vorta_mat.almoxarifado WHERE codigo_empresa = 1")));
    f.DBLookupComboBox1->addItem(QStringLiteral("(1234) Filial"), 1234);
    f.DBLookupComboBox1->setKeyValue(Variant::fromInteger(1234));
    EXPECT_TRUE(f.sqlPesquisaAlmoxarifado().endsWith(QStringLiteral("WHERE codigo_empresa = 1234")));
    f.DBLookupComboBox1->setKeyValue(Variant::fromInteger(4321)); // no such company: none selected
    EXPECT_TRUE(f.sqlPesquisaAlmoxarifado().endsWith(QStringLiteral("WHERE codigo_empresa = 0")));

    // Without a company the search lists nothing; its empty grid confirmed chooses nothing.
    f.NumEdit1->setFocus();
    settle();
    type(f.NumEdit1, QStringLiteral("2"));
    f.NumEdit1->setFocus();
    settle();
    Searches searches([](WordSearchDialog& d) { d.B_OK->click(); });
    QTest::keyClick(f.NumEdit1, Qt::Key_F3);
    settle();
    EXPECT_EQ(searches.rows, QList<int>{0});
    EXPECT_TRUE(searches.texts.isEmpty());
    EXPECT_EQ(f.NumEdit1->text(), QStringLiteral("2"));
    EXPECT_EQ(f.Label4->text(), QStringLiteral("Câmara de Congelados"));
    QLocale::setDefault(before);
}

VORTA_ON_EACH_ENGINE(Est27ScreenStart);
VORTA_ON_EACH_ENGINE(Est27Fields);
VORTA_ON_EACH_ENGINE(Est27CostBasis);

} // namespace
