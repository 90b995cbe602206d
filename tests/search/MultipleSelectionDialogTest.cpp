/*
 * Drives the multiple-selection search dialog with simulated clicks and keys and checks the list
 * it returns, once per engine the suite is instantiated for. The dialog's Open blocks while the
 * window shows, so the fixture's open() arms a ModalAnswer first, runs the test's action inside
 * that modal call and hands back what Open returned. The action therefore has to end by confirming
 * or cancelling the dialog. Expected outcomes come in three forms: no value after a cancel, an
 * empty list after a confirmation with nothing selected, and otherwise the chosen column's values
 * in row order. Exceptions that reach the application's handler are collected in errors, which
 * tests inspect at the end.
 */
#include "platform/app/Application.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "search/C_PesquisaMultiplaSelecao5.h"
#include "support/Errors.h"
#include "support/Engines.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace vorta;
using namespace vorta::test;

namespace {

// Codes 10..60; ordered by code the names are not in order, so row order and name order differ.
const QString Linhas =
    QStringLiteral("select codigo \"Código\", nome \"Nome\" from linha_teste order by codigo");

// The point is in viewport coordinates, so events using it must go to the viewport, not to the
// grid. The row has to be scrolled into view, or the point lies outside the visible area.
QPoint cellCenter(widgets::DBGrid* grid, int row)
{
    return grid->visualRect(grid->model()->index(row, 1)).center();
}

// One user action on the grid: a click on a row or on its indicator, a double click, or a key, with
// modifiers.
struct Step
{
    enum Kind { Click, IndicatorClick, DoubleClick, Key } kind;
    int value; // the row, or the key
    // Not used by DoubleClick, which play() always sends without modifiers.
    Qt::KeyboardModifiers modifiers = {};
};
Step click(int row, Qt::KeyboardModifiers modifiers = {})
{
    return {Step::Click, row, modifiers};
}
Step key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    return {Step::Key, k, modifiers};
}

void play(widgets::DBGrid* grid, const Step& step)
{
    switch (step.kind) {
    case Step::Click:
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, step.modifiers, cellCenter(grid, step.value));
        break;
    // The row header scrolls with the rows, so the cell's y also hits the row's indicator; x = 4
    // is just inside its left edge.
    case Step::IndicatorClick:
        QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, step.modifiers,
                          QPoint(4, cellCenter(grid, step.value).y()));
        break;
    // A user's double click delivers an ordinary click first, so that is sent too. It reduces an
    // earlier selection to this row before the double click confirms the dialog.
    case Step::DoubleClick:
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, step.value));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, step.value));
        break;
    case Step::Key:
        QTest::keyClick(grid, Qt::Key(step.value), step.modifiers);
        break;
    }
}

// Members are destroyed in reverse order of declaration: a dialog still held goes first, then the
// alias, then the connection.
class MultipleSelection : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        QSqlQuery q(connection.db());
        ASSERT_TRUE(
            q.exec(QStringLiteral("create temp table linha_teste (codigo integer, nome varchar(40))")));
        // Row r holds code (r + 1) * 10, which lets tests turn row numbers into expected codes:
        // row 3 is code 40, the one with the null name. fromUtf8 keeps the accented letter intact.
        for (const char* r : {"10, 'Suínos'", "20, 'Bovinos'", "30, 'Aves'", "40, NULL", "50, 'Embutidos'",
                              "60, 'Defumados'"})
            ASSERT_TRUE(
                q.exec(QStringLiteral("insert into linha_teste values (%1)").arg(QString::fromUtf8(r))));
        // Collects the messages so that a test can assert on them after the dialog has closed. The
        // handler captures this, so TearDown has to remove it before the fixture is destroyed.
        app::Application::instance().setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    void TearDown() override { app::Application::instance().resetExceptionHandler(); }

    // Creates the dialog for one call, as its callers do, and runs the action once it shows.
    template<typename Action>
    std::optional<QStringList> open(Action action, const QString& sql = Linhas, int resultField = 1,
                                    pgStyleMultiplaSelecao style = pgWordSearchMultiplaSelecao)
    {
        // Held in a member so that the action, rows(), search() and selected() can reach it during
        // the modal call. A new dialog each time means no selection carries over from an earlier
        // call.
        dialog = std::make_unique<TF_PesquisaMultiplaSelecao5>();
        // Has to exist before Open is called, because Open does not return until the dialog is
        // closed.
        ModalAnswer answer([&](QWidget*) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            action();
        });
        // resultField counts columns from 1: with Linhas, 1 returns codes and 2 returns names.
        const std::optional<QStringList> result = dialog->Open(sql, resultField, 2, 3, style, QString());
        EXPECT_TRUE(answer.answered());
        EXPECT_FALSE(answer.timedOut());
        EXPECT_FALSE(dialog->isVisible());
        // The query is already closed here, so the returned list has to hold its own values.
        EXPECT_FALSE(dialog->QueryConsulta.isActive());
        dialog.reset();
        // Gives events still pending a chance to run with the dialog gone, before the caller looks
        // at the result or at errors.
        QTest::qWait(20);
        return result;
    }
    // Counts the rows read so far, which for a large result is fewer than the query yields.
    int rows() const { return dialog->DBGrid1->model()->rowCount(); }
    // May close the dialog: a search that finds exactly one row confirms it, so an action must not
    // go on using the grid after such a search.
    void search(const QString& text)
    {
        dialog->Word_Search->setText(text);
        QTest::keyClick(dialog->Word_Search, Qt::Key_F3);
    }
    std::vector<int> selected() const { return dialog->selectedRows(); }

    Connection connection{emptyPlant(GetParam())};
    DataBaseAlias alias{connection};
    std::unique_ptr<TF_PesquisaMultiplaSelecao5> dialog;
    QStringList errors;
};

TEST_P(MultipleSelection, ClicksAndKeysSelectRowsAndTheResultFollowsTheRowOrder)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        const char* expected; // codes of the rows returned
    };
    // Example with shift: ctrl clicks on rows 0 and 3 select both and leave 3 current; the shift
    // click on 5 adds rows 3 to 5, giving 0, 3, 4, 5 and so "10,40,50,60". With arrows, row 1
    // stays the anchor: two steps down reach row 3, one up returns to row 2, leaving "20,30".
    const Case cases[] = {
        {"ctrl clicks in any order", {click(4), click(0, ctrl), click(2, ctrl)}, "10,30,50"},
        {"a plain click selects its row alone", {click(4), click(1, ctrl), click(3)}, "40"},
        {"shift click extends from the current row", {click(1), click(3, shift)}, "20,30,40"},
        {"shift click keeps earlier ctrl clicks",
         {click(0, ctrl), click(3, ctrl), click(5, shift)},
         "10,40,50,60"},
        {"shift arrows extend and shrink",
         {click(1), key(Qt::Key_Down, shift), key(Qt::Key_Down, shift), key(Qt::Key_Up, shift)},
         "20,30"},
        {"arrows alone select nothing", {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_End)}, ""},
        {"an arrow without shift clears the selection",
         {click(1), key(Qt::Key_Down, shift), key(Qt::Key_Down)},
         ""},
        {"ctrl click removes the current row, the other stays",
         {click(1), click(4, ctrl), click(4, ctrl)},
         "20"},
        {"the row indicator selects as the row does", {click(0), {Step::IndicatorClick, 2, ctrl}}, "10,30"},
        {"a double click returns its row alone", {click(0), click(2, ctrl), {Step::DoubleClick, 5}}, "60"},
    };
    for (const Case& c : cases) {
        const std::optional<QStringList> result = open([&] {
            // A new dialog has no selected row, which is why the case that only moves with arrows
            // expects an empty result.
            EXPECT_TRUE(selected().empty());
            for (const Step& step : c.steps)
                play(dialog->DBGrid1, step);
            // The double click has already confirmed and hidden the dialog; the other cases still
            // need Return.
            if (dialog->isVisible())
                QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
        });
        // An empty expected string means an empty list, not a cancel, so the value has to be
        // present before it is joined.
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->join(u',').toStdString(), c.expected) << c.name;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(MultipleSelection, TheResultIsTheSelectionNotTheCurrentRow)
{
    const std::optional<QStringList> names = open(
        [&] {
            play(dialog->DBGrid1, click(2));
            play(dialog->DBGrid1, click(3, Qt::ControlModifier)); // a null name
            play(dialog->DBGrid1, click(2, Qt::ControlModifier));
            // The second ctrl click on row 2 deselects it but leaves it current, so the current
            // row and the only selected row, 3, now differ.
            EXPECT_EQ(dialog->DBGrid1->currentIndex().row(), 2);
            EXPECT_EQ(selected(), std::vector<int>{3});
            dialog->B_OK->click();
        },
        Linhas, 2);
    ASSERT_TRUE(names.has_value());
    // The null name still takes a place in the list, as one entry. QString's comparison treats
    // null and empty as equal.
    EXPECT_EQ(*names, QStringList{QString()});
}

TEST_P(MultipleSelection, CancelGivesNoListAndAConfirmationWithoutSelectionAnEmptyOne)
{
    const std::function<void(TF_PesquisaMultiplaSelecao5&)> cancels[] = {
        [](TF_PesquisaMultiplaSelecao5& d) { QTest::keyClick(d.DBGrid1, Qt::Key_Escape); },
        [](TF_PesquisaMultiplaSelecao5& d) { d.B_Cancela->click(); },
        [](TF_PesquisaMultiplaSelecao5& d) { d.close(); },
    };
    for (const auto& cancel : cancels) {
        const std::optional<QStringList> result = open([&] {
            // With a row selected, a missing result can only come from the cancel, not from an
            // empty selection.
            play(dialog->DBGrid1, click(1));
            cancel(*dialog);
        });
        EXPECT_FALSE(result.has_value());
    }

    const std::optional<QStringList> empty = open([&] { dialog->B_OK->click(); });
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());

    // The list-only style: no search panel, but the tool bar with its select-all button.
    const std::optional<QStringList> listOnly = open(
        [&] {
            // The comparison is exact, including the trailing space.
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pesquisa "));
            EXPECT_FALSE(dialog->Panel1->isVisible());
            EXPECT_FALSE(dialog->B_Localiza->isVisible());
            EXPECT_EQ(dialog->B_SelecionarTudo->text(), QStringLiteral("Selecionar &Tudo"));
            auto* bar = dialog->B_OK->parentWidget()->layout();
            // Hidden widgets keep their place in a layout, so B_Localiza can be located although
            // it is not visible. The + 2 leaves one item between it and the select-all button.
            EXPECT_EQ(bar->indexOf(dialog->B_SelecionarTudo), bar->indexOf(dialog->B_Cancela) + 1);
            EXPECT_EQ(bar->indexOf(dialog->B_Localiza), bar->indexOf(dialog->B_SelecionarTudo) + 2);
            QTest::keyClick(dialog->DBGrid1, Qt::Key_F3); // no search
            EXPECT_EQ(rows(), 6);
            dialog->B_SelecionarTudo->click();
            QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
        },
        Linhas, 1, pgSingleMultiplaSelecao);
    ASSERT_TRUE(listOnly.has_value());
    EXPECT_EQ(listOnly->size(), 6);

    // A failure of Open reaches the caller and no window shows.
    TF_PesquisaMultiplaSelecao5 unused;
    // Not expected to run: it is there to close a window that shows after all, which would
    // otherwise block the test inside Open.
    ModalAnswer answer([](QWidget* w) { w->close(); }, 2000);
    // Linhas has two columns, so result field 3 does not exist.
    EXPECT_TRUE(errorOf([&] {
                    unused.Open(Linhas, 3, 2, 3, pgWordSearchMultiplaSelecao, {});
                }).contains(QStringLiteral("campo de resultado 3")));
    EXPECT_FALSE(answer.answered());
}

TEST_P(MultipleSelection, SearchAndSortRunThroughTheCoreAndDropTheSelection)
{
    const std::optional<QStringList> result = open([&] {
        EXPECT_EQ(dialog->ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(dialog->ComboBox1->currentText(), QStringLiteral("Nome"));
        dialog->B_SelecionarTudo->click();
        EXPECT_EQ(selected().size(), 6u);
        // Selecting all also moves the current row to the last one.
        EXPECT_EQ(dialog->DBGrid1->currentIndex().row(), 5);

        // The condition compares Upper("Nome"), so lower-case text finds names in any case; "nos"
        // matches two of the six rows.
        search(QStringLiteral("nos")); // Suínos, Bovinos
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(rows(), 2);
        EXPECT_TRUE(selected().empty());
        EXPECT_TRUE(dialog->QueryConsulta.sql().contains(
            QStringLiteral("WHERE Upper(\"Nome\") LIKE :PESQUISA_VALOR ")));

        // Selects a row again, because the search has just cleared the selection and the sort
        // needs one to drop.
        play(dialog->DBGrid1, click(1));
        QHeaderView* header = dialog->DBGrid1->horizontalHeader();
        // Section 1 is the Nome column; the offset of 4 lands inside that section.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 4, 4)); // by Nome
        EXPECT_TRUE(selected().empty());
        EXPECT_EQ(dialog->QueryConsulta.sql().last(), QStringLiteral("ORDER BY \"Nome\""));
        EXPECT_EQ(dialog->DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Bovinos"));

        dialog->B_SelecionarTudo->click(); // only the rows found
        QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
    });
    ASSERT_TRUE(result.has_value());
    // Sorted by name, Bovinos (20) comes before Suínos (10), so the result follows the displayed
    // order rather than the code order.
    EXPECT_EQ(*result, (QStringList{QStringLiteral("20"), QStringLiteral("10")}));

    // A search that finds exactly one row confirms the dialog with that row.
    const std::optional<QStringList> single = open([&] {
        // Row 0 is code 10; its absence from the result shows that the search replaced the earlier
        // selection. No Return follows, since the single match closes the dialog.
        play(dialog->DBGrid1, click(0));
        search(QStringLiteral("aves"));
    });
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(*single, QStringList{QStringLiteral("30")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(MultipleSelection, SelectAllStopsAtARowTheEngineCannotReadAndSelectsNothing)
{
    QSqlQuery q(connection.db());
    // txt holds the row's number as text except in row 280, where 'x' makes to_number fail. That
    // row is far enough down for a lazily read result to open without reaching it.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table sonda as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 300) select i codigo, case when i = 280 then 'x' else '' || i end txt from n")));
    const QString failsAt280 = QStringLiteral("select codigo \"Código\", to_number(txt) \"N\" from sonda");
    // The central server works a result out whole before it hands over its first row: there the search
    // fails as it opens, and the failure reaches the caller with no window shown.
    if (GetParam() == Engine::Central) {
        // Open is called directly here because it is expected to throw, which would skip the
        // checks that open() makes after the call.
        dialog = std::make_unique<TF_PesquisaMultiplaSelecao5>();
        ModalAnswer answer([](QWidget* w) { w->close(); }, 2000);
        try {
            dialog->Open(failsAt280, 1, 2, 3, pgWordSearchMultiplaSelecao, QString());
            ADD_FAILURE() << "the search opened";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ORA-01722"))) << e.what();
        }
        EXPECT_FALSE(answer.answered());
        EXPECT_FALSE(dialog->QueryConsulta.isActive());
        return;
    }
    const std::optional<QStringList> result = open(
        [&] {
            // Selecting all has to read the remaining rows, and that reading meets the failure at
            // row 280.
            dialog->B_SelecionarTudo->click();
            QApplication::processEvents();
            EXPECT_TRUE(dialog->isVisible());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
            // Row 0 was read without trouble, yet it is not selected either: a failed select-all
            // leaves no partial selection, and OK then returns an empty list.
            EXPECT_FALSE(dialog->isRowSelected(0));
            dialog->B_OK->click();
        },
        failsAt280);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
}

TEST_P(MultipleSelection, SelectAllOverALargeResultIsOneChangeAndReadsLazilyUntilThen)
{
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table muitas as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 20000) select i codigo, 'linha ' || i nome from n")));
    int changes = 0;
    const std::optional<QStringList> result = open(
        [&] {
            // Only a first portion of the 20000 rows has been read when the dialog shows.
            EXPECT_FALSE(dialog->QueryConsulta.allFetched());
            EXPECT_LT(rows(), 1000);
            // The dialog is the context object, so the connection ends with it.
            QObject::connect(dialog->DBGrid1->model(), &QAbstractItemModel::dataChanged, dialog.get(),
                             [&] { ++changes; });
            dialog->B_SelecionarTudo->click();
            EXPECT_EQ(rows(), 20000);
            EXPECT_EQ(dialog->DBGrid1->currentIndex().row(), 19999);
            EXPECT_TRUE(dialog->isRowSelected(19999));
            // The view has scrolled to the end, so row 0 cannot be clicked. rowAt(4) gives the row
            // at the top of the visible area, which is neither the first nor the last of the
            // result.
            play(dialog->DBGrid1, click(dialog->DBGrid1->rowAt(4), Qt::ControlModifier)); // off again
            QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
        },
        QStringLiteral("select codigo \"Código\", nome \"Nome\" from muitas order by codigo"));
    // One change for selecting all 20000 rows and one for the ctrl click; a signal per row would
    // give thousands.
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(result.has_value());
    // The one deselected row is missing, while codes 1 and 20000 remain at the ends.
    ASSERT_EQ(result->size(), 19999);
    EXPECT_EQ(result->first(), QStringLiteral("1"));
    EXPECT_EQ(result->last(), QStringLiteral("20000"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The TEST_P bodies above run only for the parameters that an instantiation supplies.
VORTA_ON_EACH_ENGINE(MultipleSelection);

} // namespace
