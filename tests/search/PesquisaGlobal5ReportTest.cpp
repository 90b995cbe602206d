/*
 * Opens the TF_PesquisaGlobal5Report search dialog as a real modal window over a small temporary
 * table, and checks both what it shows and what Open() returns. The fixture holds one connection,
 * one dialog and the list of errors that the application's exception handler receives. A test
 * fills in parametrosPesquisa, a ModalAnswer runs the test's action once the window shows, and the
 * action clicks and types until the dialog closes. Open() then gives a list of texts, or no value
 * after a cancellation or a failure. It also puts the parameters back to their defaults, so a test
 * has to set them again before its next call.
 */
#include "platform/app/Application.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "search/MarkedRowsModel.h"
#include "support/Engines.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// The warehouse search of the stock screen: the flag last; in selection mode SEL first.
const QString Almoxarifados =
    QStringLiteral("select codigo \"Código\", nome \"Nome\", ativo \"ATIVO\" from almox_teste");
// The constant 0 leaves the rows unmarked at first. SEL also shifts the grid's columns by one:
// "Código" is column 1 here and "Nome" column 2, against 0 and 1 in Almoxarifados.
const QString ComSelecao =
    QStringLiteral("select 0 SEL, codigo \"Código\", nome \"Nome\", ativo \"ATIVO\" from almox_teste");

// Counts the rows the model has read so far, which for a long result is fewer than the statement
// gives: the 5000-row test below expects less than 1000 here.
int rows(widgets::DBGrid* grid)
{
    return grid->model()->rowCount();
}

QString cell(widgets::DBGrid* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

// The cell has to be visible, because the click goes to the centre of its rectangle in viewport
// coordinates. With twice set, a plain click comes first and makes the row current, and the double
// click then acts on it, as with a real mouse.
void clickCell(widgets::DBGrid* grid, int row, int column, bool twice = false)
{
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

class CheckboxSearch : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        QSqlQuery q(connection.db());
        ASSERT_TRUE(q.exec(QStringLiteral(
            "create temp table almox_teste (codigo integer, nome varchar(60), ativo integer)")));
        // Codes run from 1 to 5, so a row's index is its code less one while nothing is filtered
        // out. Three rows are active (1, 2, 5) and two are not (3, 4), which is where the counts
        // 3, 5 and 2 in the tests come from.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "insert into almox_teste values (1, 'Central', 1), (2, 'Câmara Fria', 1), (3, 'Expedição', 0), "
            "(4, 'Depósito Antigo', 0), (5, 'Desossa', 1)")));
        // Errors that the dialog reports through the application end up in this list instead of a
        // message box, so a test can count them. The handler captures the fixture, hence the reset
        // in TearDown() before the fixture is destroyed.
        app::Application::instance().setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        // The dialog searches as it shows, with whatever the box holds. An empty box lets each
        // active row with a name through, so tests start from three rows.
        dialog.Word_Search->clear();
    }
    void TearDown() override { app::Application::instance().resetExceptionHandler(); }

    // Sets the statement (and the mode), opens the dialog and runs the action once it shows.
    template<typename Action>
    std::optional<QStringList> open(const QString& sql, Action action, bool selection = false)
    {
        // Just the statement and the mode are set here. A test that needs another ResultField or
        // nomeCampoAtivo sets it on the dialog before calling open().
        dialog.parametrosPesquisa.Sql = sql;
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = selection;
        // Has to exist before Open(), which does not return until the dialog closes. The action
        // must therefore end by closing the dialog, be it by confirming, by cancelling or by a
        // search that confirms itself.
        ModalAnswer answer([&](QWidget*) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            action();
        });
        const std::optional<QStringList> result = dialog.Open();
        EXPECT_TRUE(answer.answered());
        EXPECT_FALSE(answer.timedOut());
        EXPECT_FALSE(dialog.isVisible());
        // The platform deactivates the hidden window some time after Open() returns, and a late
        // event could disturb the next call. The wait lasts one second at most, and running out of
        // time is deliberately not a test failure.
        static_cast<void>(QTest::qWaitFor([&] { return QApplication::activeWindow() != &dialog; }, 1000));
        QTest::qWait(20);
        expectDefaults();
        return result;
    }
    // The search runs inside the key press, so callers can check the grid on the next line. If it
    // finds exactly one row, the dialog confirms and closes by itself.
    void search(const QString& text)
    {
        dialog.Word_Search->setText(text);
        QTest::keyClick(dialog.Word_Search, Qt::Key_F3);
    }
    // The state that Open() must leave behind however it ended. open() checks it after each call,
    // and the failure tests, which call Open() directly, check it themselves.
    void expectDefaults()
    {
        const TParametrosPesquisa& p = dialog.parametrosPesquisa;
        EXPECT_TRUE(p.Sql.isEmpty());
        EXPECT_EQ(p.ResultField.toInt64(), 1);
        EXPECT_EQ(p.DefaultField.toInt64(), 2);
        EXPECT_EQ(p.DefaultOperator.toInt64(), 3);
        EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the connection is there before the alias that takes it and outlives the dialog
    // and its query.
    Connection connection{emptyPlant(GetParam())};
    DataBaseAlias alias{connection};
    TF_PesquisaGlobal5Report dialog;
    QStringList errors;
};

// The filter appears when a result column is called ATIVO, or has the name given in nomeCampoAtivo
// whatever its case ("situação" finds "Situação"). The third statement holds the word just in a
// comment and a literal, so its panel stays hidden and its five rows all show.
TEST_P(CheckboxSearch, TheActiveFilterFollowsAResultColumnAndAsksForOneOfItsBoxes)
{
    struct Case
    {
        QString sql;
        QString nomeCampoAtivo;
        bool filter;
    };
    const Case cases[] = {
        {Almoxarifados, {}, true},
        {QStringLiteral("select codigo \"Código\", nome \"Nome\", ativo \"Situação\" from almox_teste"),
         QStringLiteral("situação"), true},
        // The letters ATIVO in a literal and a comment switch nothing on.
        {QStringLiteral("select codigo \"Código\", nome \"Nome\" from almox_teste /* INATIVO */ "
                        "where nome <> 'ativo'"),
         {},
         false},
    };
    for (const Case& c : cases) {
        dialog.parametrosPesquisa.nomeCampoAtivo = c.nomeCampoAtivo;
        const auto result = open(c.sql, [&] {
            EXPECT_EQ(dialog.pnlAtivo->isVisible(), c.filter) << c.sql.toStdString();
            EXPECT_EQ(dialog.ComboBox1->count(), 2); // the flag is no search field
            if (!c.filter) {
                EXPECT_EQ(rows(dialog.cxGrid1), 5);
                dialog.B_Cancela->click();
                return;
            }
            EXPECT_EQ(rows(dialog.cxGrid1), 3); // "Ativos" alone at show time
            EXPECT_TRUE(dialog.cxGrid1->isColumnHidden(2));
            // Adding the inactive rows gives 3 + 2 = 5. Unchecking the active ones next leaves
            // codes 3 and 4, so "Expedição" moves up to the first row.
            dialog.chkInativos->click();
            EXPECT_EQ(rows(dialog.cxGrid1), 5);
            dialog.chkAtivos->click();
            EXPECT_EQ(rows(dialog.cxGrid1), 2);
            EXPECT_EQ(cell(dialog.cxGrid1, 0, 1), QStringLiteral("Expedição"));
            MessageSeen seen;
            // Armed before the click because the message box blocks inside click(). It runs nested
            // in the ModalAnswer that is already handling the dialog. The two rows checked
            // afterwards show that the refused change did not touch the grid.
            ModalAnswer message(readMessageAndClose(seen));
            dialog.chkInativos->click(); // neither box: the message, and the grid as it was
            EXPECT_TRUE(message.answered());
            EXPECT_EQ(seen.text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
            EXPECT_EQ(rows(dialog.cxGrid1), 2);
            QTest::keyClick(dialog.cxGrid1, Qt::Key_Escape);
        });
        EXPECT_FALSE(result.has_value());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(CheckboxSearch, InactiveRowsAreRedAndTheHighlightedRowWhiteOnDarkBlue)
{
    open(Almoxarifados, [&] {
        dialog.chkInativos->click(); // all five rows; the first, active, is highlighted
        ASSERT_EQ(rows(dialog.cxGrid1), 5);
        // The colours are read from a picture of the painted grid. visualRect() and the picture
        // share the viewport's coordinates, which holds for a device pixel ratio of 1.
        const QImage image = dialog.cxGrid1->viewport()->grab().toImage();
        auto rowRect = [&](int row) {
            return dialog.cxGrid1->visualRect(dialog.cxGrid1->model()->index(row, 1));
        };
        // Counts strongly red pixels in the name cell. The limits leave room for the blended edges
        // of the letters, so one matching pixel is enough to tell red text. Cutting the rectangle
        // to the image keeps pixelColor() within its range.
        auto redPixels = [&](int row) {
            int n = 0;
            const QRect r = rowRect(row).intersected(image.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    n += p.red() > 200 && p.green() < 80 && p.blue() < 80;
                }
            return n;
        };
        // Two pixels in from the corner is background and not text, so this reads the highlight
        // colour itself.
        EXPECT_EQ(image.pixelColor(rowRect(0).left() + 2, rowRect(0).top() + 2), QColor(10, 36, 106));
        EXPECT_EQ(redPixels(1), 0); // Câmara Fria, active
        EXPECT_GT(redPixels(2), 0); // Expedição, inactive
        EXPECT_GT(redPixels(3), 0); // Depósito Antigo, inactive
        // The cast relies on the grid's model being a MarkedRowsModel in single mode too, not just
        // when rows can be marked.
        const auto* marks = static_cast<search::MarkedRowsModel*>(dialog.cxGrid1->model());
        EXPECT_FALSE(marks->isActiveRow(2));
        dialog.B_Cancela->click();
    });
}

TEST_P(CheckboxSearch, SingleModeReturnsTheCurrentRowsColumnAsText)
{
    // Double click, Enter, an empty grid, and a search that finds one row (it confirms by itself).
    const auto byDoubleClick = open(Almoxarifados, [&] { clickCell(dialog.cxGrid1, 1, 1, true); });
    EXPECT_EQ(byDoubleClick, QStringList{QStringLiteral("2")});

    // Holds for the next call alone, since Open() resets it to 1. That is why the last two calls
    // below are back to the first column, the code.
    dialog.parametrosPesquisa.ResultField = Variant::fromInteger(2);
    const auto byEnter = open(Almoxarifados, [&] {
        QTest::keyClick(dialog.cxGrid1, Qt::Key_Down);
        QTest::keyClick(dialog.cxGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(byEnter, QStringList{QStringLiteral("Câmara Fria")});

    // Confirming with no row gives a list holding one empty text. A cancellation gives no value at
    // all, and callers can tell the two apart.
    const auto onEmptyGrid = open(Almoxarifados, [&] {
        search(QStringLiteral("nada disso"));
        EXPECT_EQ(rows(dialog.cxGrid1), 0);
        dialog.B_OK->click();
    });
    EXPECT_EQ(onEmptyGrid, QStringList{QString()});

    const auto oneRow = open(Almoxarifados, [&] { search(QStringLiteral("desoss")); });
    EXPECT_EQ(oneRow, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Row 4 is marked first and row 2 second, yet the answer is "2", "4": the marked rows are gathered
// by walking the result, not in the order of the clicks.
TEST_P(CheckboxSearch, SelectionModeReturnsTheMarkedRowsInTheStatementsOrder)
{
    const auto marked = open(
        ComSelecao,
        [&] {
            EXPECT_TRUE(dialog.pnlMultiplasSelecao->isVisible());
            EXPECT_EQ(dialog.ComboBox1->count(), 2); // neither SEL nor the flag
            EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Nome"));
            EXPECT_EQ(dialog.cxGrid1->model()->headerData(0, Qt::Horizontal).toString(), QString());
            dialog.chkInativos->click(); // all five
            // Index 3 is "Depósito Antigo", code 4. It is inactive, so it is in the grid only
            // because chkInativos was clicked above.
            const QRect box = dialog.cxGrid1->visualRect(dialog.cxGrid1->model()->index(3, 0));
            QTest::mouseClick(dialog.cxGrid1->viewport(), Qt::LeftButton, {}, box.center()); // marks row 4
            EXPECT_EQ(dialog.cxGrid1->model()->index(3, 0).data(Qt::CheckStateRole), Qt::Checked);
            clickCell(dialog.cxGrid1, 1, 2, true); // a double click marks row 2 and confirms
        },
        true);
    EXPECT_EQ(marked, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));

    const auto noneMarked = open(
        ComSelecao,
        [&] {
            // Marking the whole result and then inverting it leaves nothing marked. Confirming
            // that must give an empty list, which differs from the missing value of a
            // cancellation.
            dialog.b_SelecionarTodos->click();
            dialog.b_InverterSelecao->click();
            dialog.B_OK->click();
        },
        true);
    EXPECT_EQ(noneMarked, QStringList{}); // a list, empty

    // One row: its value whether marked or not; ResultField counts the columns after SEL.
    dialog.parametrosPesquisa.ResultField = Variant::fromInteger(2);
    const auto single = open(
        ComSelecao, [&] { search(QStringLiteral("central")); }, true);
    EXPECT_EQ(single, QStringList{QStringLiteral("Central")});

    // Marks stay in the dialog: the table has no SEL and is unchanged.
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from almox_teste where ativo = 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(CheckboxSearch, BulkMarksCoverEveryRowOfTheResultInOneChange)
{
    QSqlQuery q(connection.db());
    // The sel column alternates, 1 for odd codes and 0 for even ones, so the statement itself
    // delivers 2500 rows already marked.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table muitos as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 5000) select i codigo, 'item ' || i nome, i % 2 sel from n")));
    const auto inverted = open(
        QStringLiteral("select sel SEL, codigo \"Código\", nome \"Nome\" from muitos"),
        [&] {
            EXPECT_LT(rows(dialog.cxGrid1), 1000); // read as the grid scrolls
            // Five clicks have to give five dataChanged signals. One signal per row would mean
            // thousands of them, each making the grid do work.
            QSignalSpy changes(&dialog.marks(), &QAbstractItemModel::dataChanged);
            dialog.b_SelecionarTodos->click();
            dialog.b_DesmarcarTodos->click();
            dialog.b_InverterSelecao->click(); // every row marked
            dialog.b_InverterSelecao->click(); // none
            dialog.b_InverterSelecao->click(); // every row again
            EXPECT_EQ(changes.count(), 5);
            // The clicks did not read the result to its end, so the marks also hold for rows not
            // fetched yet. Confirming has to go through the remaining rows to return all 5000.
            EXPECT_FALSE(dialog.Query.allFetched());
            dialog.B_OK->click();
        },
        true);
    ASSERT_TRUE(inverted.has_value());
    EXPECT_EQ(inverted->size(), 5000);

    // Inverting what the statement gives: the rows whose SEL was 0.
    const auto asGiven = open(
        QStringLiteral("select sel SEL, codigo \"Código\", nome \"Nome\" from muitos"),
        [&] {
            // Odd codes arrive marked and lose their mark, while even codes gain one: 2500 rows,
            // the first of them code 2.
            dialog.b_InverterSelecao->click();
            dialog.B_OK->click();
        },
        true);
    ASSERT_TRUE(asGiven.has_value());
    EXPECT_EQ(asGiven->size(), 2500);
    EXPECT_EQ(asGiven->first(), QStringLiteral("2"));
}

TEST_P(CheckboxSearch, ShowingResetsTheBoxesAndSearchesOnceWithoutConfirming)
{
    dialog.Word_Search->setText(QStringLiteral("desossa")); // left by an earlier call
    // With both boxes unchecked, a search would bring up the "Informe uma das situações" message.
    // Opening has to check chkAtivos before it searches, or that message would cover the dialog.
    dialog.chkAtivos->setChecked(false);
    dialog.chkInativos->setChecked(false);
    const auto result = open(Almoxarifados, [&] {
        EXPECT_TRUE(dialog.isVisible());                       // one row, and no confirmation
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog); // and no message
        EXPECT_TRUE(dialog.chkAtivos->isChecked());
        EXPECT_FALSE(dialog.chkInativos->isChecked());
        EXPECT_EQ(rows(dialog.cxGrid1), 1);
        EXPECT_EQ(dialog.Word_Search->selectedText(), QStringLiteral("desossa"));
        // The active filter is the last line of the statement and compares the quoted column name
        // with 1.
        EXPECT_EQ(dialog.Query.sql().last(), QStringLiteral(" AND \"ATIVO\" = 1 "));
        QTest::keyClick(dialog.Word_Search, Qt::Key_F3); // the same search, now confirming
    });
    EXPECT_EQ(result, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(CheckboxSearch, FailuresResetTheParametersAndGoToTheErrorHandler)
{
    QSqlQuery q(connection.db());
    // Reading row 900 fails (an integer overflow), past what the grid reads to show itself.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table falha as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 1000) select i codigo from n")));
    // The inner subtraction gives the lowest 64-bit integer, whose absolute value is one more than
    // the highest, 9223372036854775807, so abs() overflows. It is written as a subtraction because
    // the number without its sign would not fit.
    const QString failsLate = QStringLiteral(
        "select 0 SEL, case when codigo = 900 then abs(-9223372036854775807 - 1) else codigo end \"Código\", "
        "'item ' || codigo \"Nome\" from falha");
    if (GetParam() == Engine::Central) {
        // The central server works the result out whole before its first row: the search fails as it
        // opens, with no window shown.
        dialog.parametrosPesquisa.Sql = failsLate;
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
        // Would close a window if one appeared, so that a wrong behaviour cannot block the test.
        // That answered() stays false shows that none did.
        ModalAnswer answer([](QWidget* w) { w->close(); }, 2000);
        EXPECT_FALSE(dialog.Open().has_value());
        EXPECT_FALSE(answer.answered());
        expectDefaults();
    } else {
        // The window opens because its first rows can be read. Confirming in selection mode reads
        // on through the result to collect the marks, meets row 900 and gives no value rather than
        // a partial list.
        const auto partial = open(
            failsLate, [&] { dialog.B_OK->click(); }, true);
        EXPECT_FALSE(partial.has_value());
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QRegularExpression(QStringLiteral("overflow|out of range"))))
        << errors.first().toStdString();

    struct Case
    {
        QString sql;
        QString nomeCampoAtivo;
        int resultField;
        bool selection;
        QString error;
    };
    const Case cases[] = {
        {QStringLiteral("select * from tabela_que_nao_existe"),
         {},
         1,
         false,
         QStringLiteral("tabela_que_nao_existe")},
        {Almoxarifados, QStringLiteral("SITUACAO"), 1, false, QStringLiteral("SITUACAO")},
        {Almoxarifados, {}, 4, false, QStringLiteral("campo de resultado 4")},
    };
    // In turn: a table that does not exist, an active column missing from the result, and result
    // field 4 of a statement with three columns. Each must give one error naming the cause, show
    // no window and leave the query closed.
    for (const Case& c : cases) {
        errors.clear();
        dialog.parametrosPesquisa.Sql = c.sql;
        dialog.parametrosPesquisa.nomeCampoAtivo = c.nomeCampoAtivo;
        dialog.parametrosPesquisa.ResultField = Variant::fromInteger(c.resultField);
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = c.selection;
        ModalAnswer answer([](QWidget* w) { w->close(); }, 2000);
        EXPECT_FALSE(dialog.Open().has_value());
        EXPECT_FALSE(answer.answered()) << c.error.toStdString();
        ASSERT_EQ(errors.size(), 1) << c.error.toStdString();
        EXPECT_TRUE(errors.first().contains(c.error, Qt::CaseInsensitive)) << errors.first().toStdString();
        EXPECT_FALSE(dialog.Query.isActive());
        expectDefaults();
    }
}

// Without a SEL column there is nowhere to keep a mark. Each attempt, by button or by double
// click, sends one error to the handler and leaves the dialog open and usable.
TEST_P(CheckboxSearch, SelectionModeWithoutSelOpensRefusesMarkingAndGivesAnEmptyList)
{
    const auto none = open(
        Almoxarifados,
        [&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.pnlMultiplasSelecao->isVisible());
            dialog.b_SelecionarTodos->click();
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().contains(QStringLiteral("SEL"))) << errors.first().toStdString();
            clickCell(dialog.cxGrid1, 0, 1, true); // a double click marks first: refused, no confirmation
            EXPECT_EQ(errors.size(), 2);
            EXPECT_TRUE(dialog.isVisible());
            dialog.B_OK->click();
        },
        true);
    EXPECT_EQ(none, QStringList{}); // a list, empty

    errors.clear();
    // A search that finds one row returns that row's value without needing a mark, so it works
    // without SEL and raises no error.
    const auto single = open(
        Almoxarifados, [&] { search(QStringLiteral("central")); }, true);
    EXPECT_EQ(single, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(CheckboxSearch, ARowErrorInASearchLeavesAnEmptyGridAndGoesToTheErrorHandler)
{
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table sonda as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 300) select i codigo, case when i = 280 then 'x' else '' || i end txt from n")));
    // Row 280 holds 'x', which to_number() cannot convert. The failure comes when that row is
    // evaluated, not when the statement is prepared.
    const QString failsAt280 = QStringLiteral("select codigo \"Código\", to_number(txt) \"N\" from sonda");
    // The central server works a result out whole before its first row, so that there the show step
    // itself fails, as in the second case below.
    if (GetParam() == Engine::Embedded) {
        const auto searched = open(failsAt280, [&] {
            EXPECT_TRUE(errors.isEmpty()); // the show step reads only the first screen
            // Comparing "N" with 5 matches row 5 first. Looking for a second match then runs on to
            // row 280, which fails, so the search breaks after it has already found a row.
            dialog.ComboBox2->setCurrentText(QStringLiteral("="));
            search(QStringLiteral("5")); // the second row fails
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
            EXPECT_EQ(rows(dialog.cxGrid1), 0);
            EXPECT_FALSE(dialog.Query.isActive());
            // Paints at once, while the query is closed, to show that the emptied grid no longer
            // asks for rows of the failed search.
            dialog.cxGrid1->viewport()->repaint();
            dialog.B_Cancela->click();
        });
        EXPECT_FALSE(searched.has_value());
    }

    // The show step's own search failing within the first screen.
    errors.clear();
    // Row 100 is among the rows read to show the dialog, so the failure now comes while opening.
    // The window still shows, with an empty grid and one error.
    ASSERT_TRUE(q.exec(QStringLiteral("update sonda set txt = 'x' where codigo = 100")));
    const auto shown = open(failsAt280, [&] {
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
        EXPECT_EQ(rows(dialog.cxGrid1), 0);
        EXPECT_FALSE(dialog.Query.isActive());
        dialog.B_OK->click();
    });
    EXPECT_EQ(shown, QStringList{QString()});
}

TEST_P(CheckboxSearch, EveryDataColumnShowsAndFewColumnsFillTheGrid)
{
    // Eleven computed columns plus the flag make twelve. With that many the header stays
    // Interactive, so columns keep their own widths; the three columns of Almoxarifados further
    // down are stretched to fill the grid.
    QStringList columns;
    for (int i = 1; i <= 11; ++i)
        columns << QStringLiteral("codigo + %1 \"C%1\"").arg(i);
    const QString wide =
        QStringLiteral("select %1, ativo \"ATIVO\" from almox_teste").arg(columns.join(QStringLiteral(", ")));
    open(wide, [&] {
        ASSERT_EQ(dialog.cxGrid1->model()->columnCount(), 12);
        for (int c = 0; c < 11; ++c)
            EXPECT_FALSE(dialog.cxGrid1->isColumnHidden(c)) << c;
        EXPECT_TRUE(dialog.cxGrid1->isColumnHidden(11));
        EXPECT_EQ(dialog.cxGrid1->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        // An expression column has no declared type: its rows tell it is a number (2, 3 and 6 are
        // not greater than 10, though as text they would be).
        dialog.ComboBox1->setCurrentText(QStringLiteral("C1"));
        dialog.ComboBox2->setCurrentText(QStringLiteral(">"));
        search(QStringLiteral("10"));
        EXPECT_EQ(rows(dialog.cxGrid1), 0);
        dialog.B_Cancela->click();
    });
    // An empty box finds every active row whose name is not null.
    QSqlQuery q(connection.db());
    // A fourth active row, but its name is null and LIKE is not true for null, so the count stays
    // at 3.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into almox_teste values (6, null, 1)")));
    // The box still holds "10" from the search above and would filter the names as the dialog
    // shows.
    dialog.Word_Search->clear();
    open(Almoxarifados, [&] {
        EXPECT_EQ(rows(dialog.cxGrid1), 3);
        EXPECT_EQ(dialog.cxGrid1->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        dialog.B_Cancela->click();
    });
}

// GoogleTest runs a TEST_P body only for the values its suite is instantiated with. GetParam() in
// the fixture returns that value, and a new TEST_P in this suite needs nothing more.
VORTA_ON_EACH_ENGINE(CheckboxSearch);

} // namespace
