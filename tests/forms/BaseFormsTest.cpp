/*
 * Drives a consult window with simulated keys and mouse clicks and checks where the focus goes,
 * which handlers run and how a click on a grid title rewrites the query's SQL. The fixture opens a
 * query on a test database, puts it in the grid and waits until the window is active, since the
 * focus checks depend on that. The tests then read back the focus, the click counters of the
 * window or the lines of the SQL. The sort tests also replace the application's exception handler
 * for a while and put the usual one back at their end.
 */
#include "forms/C_Consult_Form5.h"
#include "platform/app/Application.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// A consult window with two edits, a grid over five columns and a memo, in that tab order.
class Consult : public TF_Consult_Form5
{
public:
    Consult()
    {
        first = new QLineEdit(ClientArea);
        second = new QLineEdit(ClientArea);
        grid = new widgets::DBGrid(ClientArea);
        memo = new QPlainTextEdit(ClientArea);
        first->setGeometry(10, 10, 100, 22);
        second->setGeometry(10, 40, 100, 22);
        grid->setGeometry(10, 70, 400, 150);
        memo->setGeometry(10, 230, 200, 60);
        bindTitleClick(grid);
        resize(500, 340);
    }
    // Counts before deciding whether to pass the click on, so a test can see that the handler ran
    // while closeOnExit holds the window open.
    void B_SairClick(QObject* sender) override
    {
        ++exitClicks;
        if (closeOnExit)
            TF_Consult_Form5::B_SairClick(sender);
    }
    // Counts the click and still runs the inherited handler, so the focus and button state seen
    // afterwards come from the real command.
    void B_LocalizaClick(QObject* sender) override
    {
        ++locates;
        TF_Consult_Form5::B_LocalizaClick(sender);
    }

    QLineEdit* first;
    QLineEdit* second;
    widgets::DBGrid* grid;
    QPlainTextEdit* memo;
    int exitClicks = 0;
    int locates = 0;
    bool closeOnExit = true;
};

class BaseForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two list entries, so the marker lines a title click appends come third and fourth in the
        // sort test.
        query.sql() << QStringLiteral("select codigo_empresa, uf, cidade, cnpj, razao_social \"Razão Social\"")
                    << QStringLiteral("  from vorta_fis.empresa where codigo_empresa >= :minimo");
        // The parameter needs its value before open() runs the statement. The minimum of 2 is also
        // what later shows that a sort reopens the query with its parameter intact.
        query.paramByName(QStringLiteral("minimo")).setAsInteger(2);
        query.open();
        form.grid->setQuery(&query);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Clicks the header's viewport, the widget that receives its mouse input, four pixels in from
    // the column's left edge. The position is in viewport coordinates, so horizontal scrolling is
    // already accounted for.
    void clickTitle(int column)
    {
        QHeaderView* header = form.grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 4, 4));
    }

    // Members are destroyed in reverse order: the form and its grid go before the query they show,
    // and the query before the alias and the connection.
    Connection connection;
    DataBaseAlias alias{connection};
    data::Query query;
    Consult form;
};

TEST_F(BaseForms, EnterMovesToTheNextFieldStepsThroughGridColumnsAndIsLeftToMemos)
{
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Return);
    EXPECT_TRUE(form.second->hasFocus());
    EXPECT_EQ(form.first->text(), QString());

    form.grid->setFocus();
    // Row 0, column 2 of the five columns 0 to 4, so one Enter must select column 3.
    form.grid->setCurrentIndex(form.grid->model()->index(0, 2));
    int enterSeenByGrid = 0;
    struct Counter : QObject
    {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress
                && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter))
                ++*n;
            // Returning false lets the key press go on to the grid, so counting it changes
            // nothing.
            return false;
        }
    } counter;
    counter.n = &enterSeenByGrid;
    form.grid->installEventFilter(&counter);
    QTest::keyClick(form.grid, Qt::Key_Return);
    EXPECT_EQ(form.grid->selectedIndex(), 3);
    // Column 4 is the last one: Enter wraps round to column 0 and does not move the focus on to
    // the memo.
    form.grid->setSelectedIndex(4);
    QTest::keyClick(form.grid, Qt::Key_Enter);
    EXPECT_EQ(form.grid->selectedIndex(), 0);
    EXPECT_TRUE(form.grid->hasFocus());
    EXPECT_EQ(enterSeenByGrid, 2);
    form.grid->removeEventFilter(&counter);

    form.memo->setFocus();
    QTest::keyClicks(form.memo, QStringLiteral("ab"));
    QTest::keyClick(form.memo, Qt::Key_Return);
    QTest::keyClicks(form.memo, QStringLiteral("c"));
    EXPECT_EQ(form.memo->toPlainText(), QStringLiteral("ab\nc"));
    EXPECT_TRUE(form.memo->hasFocus());
}

TEST_F(BaseForms, EscRunsTheExitButtonsOwnHandler)
{
    // With closing switched off, the first Esc must raise the counter and leave the window
    // visible. The second one, sent to the grid this time, goes through to the inherited handler
    // and closes it.
    form.closeOnExit = false;
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Escape);
    EXPECT_EQ(form.exitClicks, 1);
    EXPECT_TRUE(form.isVisible());
    form.closeOnExit = true;
    QTest::keyClick(form.grid, Qt::Key_Escape);
    EXPECT_EQ(form.exitClicks, 2);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BaseForms, AltWithTheUnderlinedLetterPressesAButtonThatTakesTheFocusAway)
{
    form.first->setFocus();
    QTest::keyClicks(form.first, QStringLiteral("texto"));
    QSignalSpy finished(form.first, &QLineEdit::editingFinished);
    QTest::keyClick(form.first, Qt::Key_L, Qt::AltModifier);
    for (int i = 0; i < 100 && form.locates == 0; ++i) // a shortcut clicks with the button's animation
        QTest::qWait(10);
    EXPECT_EQ(form.locates, 1);
    EXPECT_FALSE(form.first->hasFocus());
    // QLineEdit emits editingFinished when it loses the focus, so a count of one means the
    // shortcut made the field be left exactly once.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(form.B_Localiza->width(), 65);
    EXPECT_EQ(form.B_Localiza->height(), 26);
    EXPECT_FALSE(form.b_grafico->isVisible());
    EXPECT_EQ(form.B_Sair->toolTip(), QStringLiteral("Fechar a janela"));
}

TEST_F(BaseForms, TitleClicksSortTheQueryThroughItsMarkerLines)
{
    // An exception that reaches the application's handler during a title click becomes a test
    // failure carrying its text.
    app::Application::instance().setExceptionHandler([](QObject*, const std::exception& e) { ADD_FAILURE() << e.what(); });
    clickTitle(1);
    QStringList expected = query.sql().mid(0, 2);
    // Five lines in all: the two of the select, the WHERE marker, the ORDER BY marker and the
    // clause for the clicked column.
    expected << QStringLiteral("/* Clausula WHERE */") << QStringLiteral("/* Clausula ORDER BY */") << QStringLiteral("ORDER BY \"UF\"");
    EXPECT_EQ(query.sql(), expected);
    ASSERT_TRUE(query.isActive());
    EXPECT_EQ(query.fieldByName(QStringLiteral("UF")).asString(), QStringLiteral("GO")); // parameter kept: companies 2 and 3
    EXPECT_EQ(form.grid->model()->rowCount(), 2);

    // This line lands after the ORDER BY clause. The next sort replaces everything below the ORDER
    // BY marker, so the first four lines stay and both the old clause and this line are gone.
    query.sql() << QStringLiteral("-- a line a derived window added");
    clickTitle(4);
    expected = expected.mid(0, 4);
    expected << QStringLiteral("ORDER BY \"Razão Social\"");
    EXPECT_EQ(query.sql(), expected);
    EXPECT_TRUE(query.isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    app::Application::instance().resetExceptionHandler();
}

TEST_F(BaseForms, AMarkerOnTheFirstLineCountsAsNone)
{
    query.close();
    // The marker text stands at index 0, where it is not taken as a marker. The sort therefore
    // appends both marker lines and the clause, giving four lines.
    query.sql() = QStringList{QStringLiteral("/* Clausula ORDER BY */ select codigo_empresa from vorta_fis.empresa")};
    query.open();
    form.grid->refresh();
    clickTitle(0);
    EXPECT_EQ(query.sql(), (QStringList{QStringLiteral("/* Clausula ORDER BY */ select codigo_empresa from vorta_fis.empresa"),
                                        QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */"),
                                        QStringLiteral("ORDER BY \"CODIGO_EMPRESA\"")}));
}

TEST_F(BaseForms, ASortTheServerRejectsGoesToTheHandlerAndKeepsTheNewClause)
{
    query.close();
    // The column is titled "1 + 1". Quoted in the ORDER BY it becomes the name of a column that
    // does not exist, so reopening the query fails.
    query.sql() = QStringList{QStringLiteral("select 1 + 1 from dual")};
    query.open();
    form.grid->refresh();
    QString handled;
    app::Application::instance().setExceptionHandler([&](QObject*, const std::exception& e) { handled = QString::fromUtf8(e.what()); });
    clickTitle(0);
    app::Application::instance().resetExceptionHandler();
    EXPECT_TRUE(handled.contains(QStringLiteral("no such column"))) << handled.toStdString();
    // After the failure the SQL still ends with the new clause, the query stays closed and no
    // override cursor is left behind.
    EXPECT_EQ(query.sql().last(), QStringLiteral("ORDER BY \"1 + 1\""));
    EXPECT_FALSE(query.isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
