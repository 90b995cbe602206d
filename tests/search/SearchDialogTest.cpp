/*
 * Drives three search dialogs, TF_PesquisaGlobal5, TF_PesquisaGlobal2 and TF_PesquisaGlobal,
 * through mouse and keyboard against a seven-row temporary table. A test passes an action to
 * run(), which arms a ModalAnswer, calls the dialog's blocking Open() and returns the chosen
 * column as a Variant, or null after a cancellation. Errors raised while the dialog is open reach
 * the application's exception handler and are collected in errors; a failure of TF_PesquisaGlobal5
 * to open is thrown to the caller instead. The first dialog belongs to the fixture, so its search
 * text and case mode last from one call to the next within a test. The checks cover the rows
 * shown, the text of the generated SQL and the value returned.
 */
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "search/C_PesquisaGlobal.h"
#include "search/C_PesquisaGlobal2.h"
#include "search/C_PesquisaGlobal5.h"
#include "support/Errors.h"
#include "support/Engines.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Open() counts these columns from 1 (code 1, name 2, value 3, date 4), while the grid counts them
// from 0. clickTitle(grid, 2) therefore sorts by "Valor", which is field 3 for Open().
const QString Produtos = QStringLiteral(
    "select codigo \"Código\", nome \"Nome\", valor \"Valor\", data \"Data\" from pesquisa_teste");

// Clicks four pixels inside the title's left edge, in the header's own viewport coordinates, so
// the column must be scrolled into view. The column number starts at 0.
void clickTitle(widgets::DBGrid* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, 4));
}

// With twice set this sends the double click alone, without the press that picks the row. A test
// that wants a double click on another row calls it twice, first without the flag.
void clickRow(widgets::DBGrid* grid, int row, bool twice = false)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    else
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

int rows(widgets::DBGrid* grid)
{
    return grid->model()->rowCount();
}

class SearchDialogs : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        QSqlQuery q(connection.db());
        // A temporary table belongs to the session that creates it, so each test starts with its
        // own rows, and queries that look at the table have to go through this connection.
        ASSERT_TRUE(q.exec(QStringLiteral("create temp table pesquisa_teste (codigo integer, nome "
                                          "varchar(60), valor numeric, data timestamp(0))")));
        // Each row serves a purpose: 1 and 2 differ in case alone, with accented letters; 3 holds
        // a quote; 5 and 6 differ by a wildcard character; 7 has no name and no date. An
        // unfiltered grid thus shows 7 rows, while a match on any name shows 6.
        const char* rows[] = {
            "1, 'AÇÃO', 10.5, '2026-01-15 00:00:00'",
            "2, 'ação', 20, '2026-02-01 00:00:00'",
            "3, 'Bife O''Brien', 30, '2026-03-10 00:00:00'",
            "4, 'Costela', 5, '2026-03-11 00:00:00'",
            "5, 'Desconto 10%', 7, '2026-04-01 00:00:00'",
            "6, 'Desconto 100', 8, '2026-04-02 00:00:00'",
            "7, NULL, 40, NULL",
        };
        for (const char* r : rows)
            ASSERT_TRUE(
                q.exec(QStringLiteral("insert into pesquisa_teste values (%1)").arg(QString::fromUtf8(r))));
        app::Application::instance().setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    // The default locale belongs to the whole process, and one test sets it to pt_BR. Without
    // putting it back, later tests would read and write numbers and dates differently.
    void TearDown() override
    {
        app::Application::instance().resetExceptionHandler();
        QLocale::setDefault(QLocale::c());
    }

    // Opens the dialog and runs the action once it shows.
    template<typename Dialog, typename Action, typename OpenCall>
    Variant run(Dialog& dialog, Action action, OpenCall open)
    {
        // Armed before the call because Open() blocks until the action has closed the dialog. The
        // call itself comes in as a function, since the three dialogs take different arguments.
        ModalAnswer answer([&](QWidget*) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            action();
        });
        const Variant result = open();
        EXPECT_TRUE(answer.answered());
        EXPECT_FALSE(answer.timedOut());
        EXPECT_FALSE(dialog.isVisible());
        // The platform's deactivation of the hidden window comes later; let it pass before the next call.
        static_cast<void>(QTest::qWaitFor([&] { return QApplication::activeWindow() != &dialog; }, 1000));
        QTest::qWait(20);
        return result;
    }
    // By default the first column comes back, the name is searched with a "contains" match and the
    // rows are ordered by code. Unless a test passes another order, row index 0 is therefore code
    // 1.
    template<typename Action>
    Variant open5(Action action, const QString& sql = Produtos, int resultField = 1, int defaultField = 2,
                  int defaultOperator = 3, pgStyle style = pgWordSearch,
                  const QString& orderField = QStringLiteral("Código"))
    {
        return run(dialog, action, [&] {
            return dialog.Open(sql, resultField, defaultField, defaultOperator, style, orderField);
        });
    }
    void search(const QString& text)
    {
        dialog.Word_Search->setText(text);
        QTest::keyClick(dialog.Word_Search, Qt::Key_F3);
    }
    // Counts through the fixture's connection, as no other session sees the temporary table. It
    // goes past the dialog, so it shows what is really stored.
    int tableRows()
    {
        QSqlQuery q(connection.db());
        q.exec(QStringLiteral("select count(*) from pesquisa_teste"));
        q.next();
        return q.value(0).toInt();
    }

    Connection connection{emptyPlant(GetParam())};
    DataBaseAlias alias{connection};
    TF_PesquisaGlobal5 dialog;
    QStringList errors;
};

TEST_P(SearchDialogs, ASearchThatFindsOneRowConfirmsAndReturnsTheColumnInItsOwnType)
{
    // The default mode ignores case, so "cost" matches "Costela" alone. One row is enough to
    // confirm, which is why these actions do not close the dialog themselves.
    const Variant code = open5([&] { search(QStringLiteral("cost")); });
    EXPECT_TRUE(code.isNumeric());
    EXPECT_EQ(code.toInt64(), 4);

    // A single quote is searched for as a quote; the second column comes back as text.
    const Variant name = open5([&] { search(QStringLiteral("  o'brien ")); }, Produtos, 2);
    // The blanks around the typed text are dropped first; with them, "Bife O'Brien" would not
    // match.
    EXPECT_EQ(name.type(), VarType::UString);
    EXPECT_EQ(name.toText(), QStringLiteral("Bife O'Brien"));

    const Variant date = open5([&] { search(QStringLiteral("desconto 100")); }, Produtos, 4);
    EXPECT_EQ(date.type(), VarType::Date);
    EXPECT_EQ(date.toDateTime().date(), QDate(2026, 4, 2));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Searches and sorts alternate, and each must replace its own line of the statement and leave the
// other's alone. After three searches and two sorts there are still seven lines, one WHERE and one
// ORDER BY among them.
TEST_P(SearchDialogs, TwoRowsStayOpenAndSortAndSearchReplaceTheirOwnLines)
{
    QStringList seen;
    const Variant result = open5([&] {
        search(QStringLiteral("Desconto"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(rows(dialog.DBGrid1), 2);
        EXPECT_EQ(dialog.DBGrid1->currentIndex().row(), 0);
        clickTitle(dialog.DBGrid1, 2); // Valor: 7 then 8
        EXPECT_EQ(rows(dialog.DBGrid1), 2);
        search(QStringLiteral("DESCONTO 10")); // "Desconto 10%" and "Desconto 100"
        clickTitle(dialog.DBGrid1, 1);
        // The pattern needs a 0 after "O 1" and one further character. "DESCONTO 100" has it,
        // whereas "DESCONTO 10%" ends in a percent sign at that place.
        search(QStringLiteral("o 1_0")); // _ keeps its wildcard meaning: "Desconto 100" alone
        seen = dialog.Query.sql();
    });
    // The last search found "Desconto 100" alone and confirmed it.
    EXPECT_EQ(result.toInt64(), 6);
    ASSERT_EQ(seen.size(), 7);
    EXPECT_EQ(seen.at(0), QStringLiteral("SELECT * FROM ("));
    EXPECT_EQ(seen.at(1), Produtos);
    EXPECT_EQ(seen.at(3), QStringLiteral("/* Clausula WHERE */"));
    EXPECT_EQ(seen.at(4), QStringLiteral("WHERE Upper(\"Nome\") LIKE :PESQUISA_VALOR "));
    EXPECT_EQ(seen.at(5), QStringLiteral("/* Clausula ORDER BY */"));
    EXPECT_EQ(seen.at(6), QStringLiteral("ORDER BY \"Nome\""));
    // Once the dialog has closed, its query is closed and its grid is empty, so no cursor stays
    // open between calls.
    EXPECT_FALSE(dialog.Query.isActive());
    EXPECT_EQ(rows(dialog.DBGrid1), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(SearchDialogs, SearchAfterSortKeepsTheOrder)
{
    open5([&] {
        clickTitle(dialog.DBGrid1, 2); // by Valor: 5 (Costela), 7, 8, 10.5, 20, 30
        search(QStringLiteral("e"));   // Bife, Costela and both Descontos
        // The rows found have the values 5, 7, 8 and 30. Ordered by code, the first would be "Bife
        // O'Brien" (3); that it comes last shows that the sort by "Valor" outlived the search.
        ASSERT_EQ(rows(dialog.DBGrid1), 4);
        EXPECT_EQ(dialog.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Costela"));
        EXPECT_EQ(dialog.DBGrid1->model()->index(3, 1).data().toString(), QStringLiteral("Bife O'Brien"));
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
    });
}

TEST_P(SearchDialogs, TheSearchTextAndCaseModeCarryOverToTheNextCall)
{
    const Variant first = open5([&] {
        dialog.RadioIdentico->click();
        search(QStringLiteral("ação")); // only the same letters in the same case
    });
    EXPECT_EQ(first.toInt64(), 2);
    // The earlier text comes back selected and with the focus, so typing replaces it at once. The
    // case mode stays too: "Cost" is found because "Costela" is written with that same capital.
    const Variant second = open5([&] {
        EXPECT_EQ(dialog.Word_Search->text(), QStringLiteral("ação"));
        EXPECT_EQ(dialog.Word_Search->selectedText(), QStringLiteral("ação"));
        EXPECT_TRUE(dialog.Word_Search->hasFocus());
        EXPECT_TRUE(dialog.RadioIdentico->isChecked());
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("Cost")); // replaces the selected text
        EXPECT_EQ(dialog.Word_Search->text(), QStringLiteral("Cost"));
        QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
    });
    EXPECT_EQ(second.toInt64(), 4);
    dialog.RadioMaiuscula->setChecked(true);
}

TEST_P(SearchDialogs, CaseModesFollowTheServersUnicodeRules)
{
    struct Case
    {
        QRadioButton* mode;
        const char* text;
        int found;
    };
    // Folding just A to Z would leave "ç" and "ã" different from "Ç" and "Ã", and the first two
    // searches would find one row instead of two. The exact mode tells "AÇÃO" from "ação" by its
    // first letters.
    const Case cases[] = {
        {dialog.RadioMaiuscula, "ação", 2},
        {dialog.RadioMinuscula, "AÇÃO", 2},
        {dialog.RadioIdentico, "AÇ", 1},
    };
    for (const Case& c : cases) {
        open5([&] {
            c.mode->click();
            dialog.Word_Search->setText(QString::fromUtf8(c.text));
            // A search with one hit closes the dialog by itself, so Escape is needed only where
            // several rows were found and the dialog is still open.
            if (c.found > 1) {
                QTest::keyClick(dialog.Word_Search, Qt::Key_F3);
                EXPECT_EQ(rows(dialog.DBGrid1), c.found) << c.text;
                QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
            } else {
                QTest::keyClick(dialog.Word_Search, Qt::Key_F3);
                EXPECT_FALSE(dialog.isVisible()) << c.text;
            }
        });
    }
    dialog.RadioMaiuscula->setChecked(true);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(SearchDialogs, KeysButtonsAndMenus)
{
    const Variant viaEnter = open5([&] {
        dialog.Word_Search->clear();
        EXPECT_FALSE(dialog.B_Localiza->isEnabled());
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("d"));
        EXPECT_TRUE(dialog.B_Localiza->isEnabled());
        QTest::keyClick(dialog.Word_Search, Qt::Key_Backspace);
        EXPECT_FALSE(dialog.B_Localiza->isEnabled());
        // F3 searches with the button disabled: an empty "Contendo" matches every row with a name.
        dialog.Query.close();
        QTest::keyClick(dialog.Word_Search, Qt::Key_F3);
        EXPECT_EQ(rows(dialog.DBGrid1), 6);
        dialog.Word_Search->setText(QStringLiteral("desconto"));
        QTest::keyClick(dialog.Word_Search, Qt::Key_Return); // searches, then the grid has the focus
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(rows(dialog.DBGrid1), 2);
        EXPECT_TRUE(dialog.DBGrid1->hasFocus());
        // The two rows are ordered by code, 5 and then 6, so one step down selects "Desconto 100".
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return); // confirms
    });
    EXPECT_EQ(viaEnter.toInt64(), 6);

    // Opening does not apply the text left in the box: "desconto" is still there, yet the grid
    // shows the whole table and index 2 is code 3.
    const Variant viaDoubleClick = open5([&] {
        clickRow(dialog.DBGrid1, 2); // the press of a double click picks the row
        clickRow(dialog.DBGrid1, 2, true);
    });
    EXPECT_EQ(viaDoubleClick.toInt64(), 3);

    const Variant viaMenu = open5([&] {
        dialog.Word_Search->setText(QStringLiteral("bife"));
        dialog.Localizar1->trigger();
    });
    EXPECT_EQ(viaMenu.toInt64(), 3);

    // Escape, the cancel button, closing the window and the menu entry must each give null. The
    // unary plus turns each lambda into a plain function pointer, so that the list has a single
    // element type.
    for (auto cancel :
         {+[](TF_PesquisaGlobal5& d) { QTest::keyClick(d.ComboBox2, Qt::Key_Escape); },
          +[](TF_PesquisaGlobal5& d) { d.B_Cancela->click(); }, +[](TF_PesquisaGlobal5& d) { d.close(); },
          +[](TF_PesquisaGlobal5& d) { d.Cancela1->trigger(); }})
        EXPECT_TRUE(open5([&] { cancel(dialog); }).isNull());

    // Enter pressed in a combo box confirms the current row, which after opening is the first one,
    // code 1.
    const Variant okInCombo = open5([&] { QTest::keyClick(dialog.ComboBox1, Qt::Key_Enter); });
    EXPECT_EQ(okInCombo.toInt64(), 1);
    EXPECT_EQ(dialog.B_Localiza->toolTip(), QStringLiteral("Localiza um registro"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pesquisa "));
    // Sorting is done by the ORDER BY line after a title click. The grid's own sorting must stay
    // off, since it could reorder just the rows already read.
    EXPECT_FALSE(dialog.DBGrid1->isSortingEnabled());
}

TEST_P(SearchDialogs, AnEmptyGridConfirmsNullAndANoRowSearchLeavesItEmpty)
{
    const Variant result = open5([&] {
        // With nothing typed, each of the three text operators matches any name there is. Row 7
        // has a null name and drops out, leaving 6.
        for (const char* op : {"Iniciado", "Finalizado", "Contendo"}) {
            dialog.ComboBox2->setCurrentText(QString::fromLatin1(op));
            search(QString());
            EXPECT_EQ(rows(dialog.DBGrid1), 6) << op; // every row whose name is not null
        }
        search(QStringLiteral("nada disso"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(rows(dialog.DBGrid1), 0);
        // "=" with an empty box compares with null: no row.
        dialog.ComboBox2->setCurrentText(QStringLiteral("="));
        search(QString());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(rows(dialog.DBGrid1), 0);
        dialog.B_OK->click();
    });
    // Unlike the report dialog, which gives a list with one empty text, this one returns null for
    // an empty grid, just as it does for a cancellation.
    EXPECT_TRUE(result.isNull());
}

TEST_P(SearchDialogs, NumbersAndDatesAreComparedByTypeAndBadTextIsTheServersConversionError)
{
    // Brazilian settings make the comma the decimal sign and put the day before the month, and the
    // typed texts below depend on both.
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const Variant byNumber = open5([&] { search(QStringLiteral("10,5")); }, Produtos, 1, 3, 4);
    EXPECT_EQ(byNumber.toInt64(), 1);
    // Operator 8 is ">=" and gives the two April rows; row 7 has no date. The second search goes
    // one second past midnight of 15 January, so "<" takes in row 1, stored at exactly 00:00:00.
    // Were the time dropped, it would find nothing.
    const Variant byDate = open5(
        [&] {
            search(QStringLiteral("01/04/2026")); // ">=": two rows
            EXPECT_EQ(rows(dialog.DBGrid1), 2);
            dialog.ComboBox2->setCurrentText(QStringLiteral("<"));
            search(QStringLiteral("15/1/2026 00:00:01"));
        },
        Produtos, 1, 4, 8);
    EXPECT_EQ(byDate.toInt64(), 1);
    // A date compared as text reads as the short date format shows it.
    const Variant dateAsText = open5([&] { search(QStringLiteral("02/2026")); }, Produtos, 1, 4, 2);
    // Shown as 01/02/2026, row 2 is the only date that contains "02/2026".
    EXPECT_EQ(dateAsText.toInt64(), 2);

    // "abc" goes to the server, and its conversion error reaches the handler. The wait cursor must
    // be gone afterwards and the grid empty. The next search then finds one value below 5.5,
    // Costela's 5, and confirms it, adding no second error.
    const Variant afterError = open5(
        [&] {
            search(QStringLiteral("abc"));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(rows(dialog.DBGrid1), 0);
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            search(QStringLiteral("5,5")); // the next search replaces the failing one: Valor < 5,5
        },
        Produtos, 1, 3, 5);
    EXPECT_EQ(errors, QStringList{QStringLiteral("ORA-01722: invalid number")});
    EXPECT_EQ(afterError.toInt64(), 4);

    // Matched as text, a number reads as the session writes it, which is what the grid shows.
    data::Query nls;
    nls.sql() << QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;");
    nls.execSql();
    QString shown;
    // Of the seven values only 10.5 holds "0,5" once it is written with a comma. With a decimal
    // point the same search would find nothing.
    const Variant containing = open5(
        [&] {
            shown = dialog.DBGrid1->model()->index(0, 2).data().toString();
            search(QStringLiteral("0,5"));
            // Closes the dialog if the search did not confirm by itself, so that a failure shows
            // up in the checks below instead of leaving Open() waiting.
            if (dialog.isVisible())
                dialog.B_Cancela->click();
        },
        Produtos, 1, 3, 3);
    EXPECT_EQ(shown, QStringLiteral("10,5"));
    EXPECT_EQ(containing.toInt64(), 1);

    // A whole number is compared exactly, past a double's precision.
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral("create temp table grandes (codigo bigint, nome varchar(10))")));
    ASSERT_TRUE(q.exec(
        QStringLiteral("insert into grandes values (9007199254740993, 'a'), (9007199254740992, 'b')")));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold and rounds to 9007199254740992, the
    // code of row "b". Getting "a" shows that the number never went through a double.
    const Variant exact = open5(
        [&] {
            search(QStringLiteral("9007199254740993"));
            if (dialog.isVisible())
                dialog.B_Cancela->click();
        },
        QStringLiteral("select codigo \"Código\", nome \"Nome\" from grandes"), 2, 1, 4, pgWordSearch,
        QString());
    EXPECT_EQ(exact.toText(), QStringLiteral("a"));
}

TEST_P(SearchDialogs, AColumnIsComparedByItsDeclaredTypeWhenItsFirstRowIsNull)
{
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral("create temp table nulos (codigo integer, valor numeric, data timestamp(0))")));
    // The first row is null in both columns, so its values cannot tell which type to compare with.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into nulos values (1, null, null), (2, 10.5, '2026-01-15 00:00:00'), "
                                      "(3, 9, '2026-03-01 00:00:00'), (4, 20, '2026-12-01 00:00:00')")));
    const QString sql = QStringLiteral("select codigo \"Código\", valor \"Valor\", data \"Data\" from nulos");
    struct Case
    {
        int field;
        int op; // ">" and "<"
        const char* text;
        int found;
    };
    // As text, '10.5' and '20' sort before '9', and '2026-...' after '01/...'.
    const Case cases[] = {{2, 7, "9", 2}, {3, 5, "01/06/2026", 2}};
    // Values above 9 are 10.5 and 20. Dates before 1 June 2026 are 15 January and 1 March. Read
    // with the month first, the text would mean 6 January and no row would match.
    for (const Case& c : cases) {
        open5(
            [&] {
                search(QString::fromLatin1(c.text));
                EXPECT_EQ(rows(dialog.DBGrid1), c.found) << c.text;
                dialog.B_Cancela->click();
            },
            sql, 1, c.field, c.op, pgWordSearch, QString());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Each text tries to end the place it is put into: a quoted string, a comment or a quoted name. As
// a bound value it is just a name that no row has, so "=" finds nothing and the table keeps its
// seven rows.
TEST_P(SearchDialogs, TypedTextNeverBecomesSql)
{
    const QString texts[] = {QStringLiteral("x'; delete from pesquisa_teste; --"),
                             QStringLiteral("' or '1' = '1"),
                             QStringLiteral("*/ or 1 = 1 /*"),
                             QStringLiteral("\" = \"Nome"),
                             QStringLiteral("Costela") + QChar(0) + QStringLiteral("' or 1 = 1 --"),
                             QString(4096, u'\'')};
    // Counts the errors to expect: one on the central engine, for the text with the NUL character,
    // and none on the other.
    int refused = 0;
    for (const QString& text : texts) {
        open5(
            [&] {
                search(text);
                EXPECT_EQ(rows(dialog.DBGrid1), 0) << text.left(40).toStdString();
                QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
            },
            Produtos, 1, 2, 4);
        // The central server's texts hold no NUL: it refuses that one in words of its own.
        refused += GetParam() == Engine::Central && text.contains(QChar(u'\0'));
    }
    EXPECT_EQ(tableRows(), 7);
    ASSERT_EQ(errors.size(), refused) << errors.join(u'\n').toStdString();
    for (const QString& error : errors)
        EXPECT_TRUE(error.contains(QStringLiteral("caractere nulo"))) << error.toStdString();
}

TEST_P(SearchDialogs, ARowidColumnIsHiddenAndLeftOutOfTheListButCounted)
{
    const QString sql =
        QStringLiteral("select rowid \"ROWID\", codigo \"Código\", nome \"Nome\" from pesquisa_teste");
    // Field numbers passed to Open() count the hidden ROWID as 1, so the code is 2 and the name 3.
    // The combo box lists just those two.
    const Variant result = open5(
        [&] {
            EXPECT_EQ(dialog.ComboBox1->count(), 2);
            EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Nome"));
            EXPECT_TRUE(dialog.DBGrid1->isColumnHidden(0));
            EXPECT_FALSE(dialog.DBGrid1->isColumnHidden(1));
            search(QStringLiteral("costela"));
        },
        sql, 2, 3);
    EXPECT_EQ(result.toInt64(), 4);
    // DefaultField on the ROWID field itself: the first field instead.
    open5(
        [&] {
            EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Código"));
            dialog.B_Cancela->click();
        },
        sql, 2, 1);
}

// The field is named C"X, and inside a quoted SQL name the quote has to be doubled, giving "C""X".
// The order field is passed as c"x in lower case, so it is looked up without regard to case and
// written as the column spells it.
TEST_P(SearchDialogs, AFieldNameWithADoubleQuoteSearchesAndSorts)
{
    const Variant result = open5(
        [&] {
            EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("C\"X"));
            EXPECT_EQ(dialog.Query.sql().last(), QStringLiteral("ORDER BY \"C\"\"X\""));
            // Sorting by another column and back passes through both names. The last line is again
            // the quoted one, and the seven rows show that the engine accepted it.
            clickTitle(dialog.DBGrid1, 0);
            clickTitle(dialog.DBGrid1, 1);
            EXPECT_EQ(dialog.Query.sql().last(), QStringLiteral("ORDER BY \"C\"\"X\""));
            EXPECT_EQ(rows(dialog.DBGrid1), 7);
            dialog.ComboBox2->setCurrentText(QStringLiteral("="));
            search(QStringLiteral("5"));
        },
        QStringLiteral("select nome \"Nome\", codigo \"C\"\"X\" from pesquisa_teste"), 1, 2, 3, pgWordSearch,
        QStringLiteral("c\"x"));
    EXPECT_EQ(result.toText(), QStringLiteral("Desconto 10%"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(SearchDialogs, ARowTheEngineFailsToReadGoesToTheErrorHandlerAndTheDialogStaysOpen)
{
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table sonda as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 300) select i codigo, case when i = 280 then 'x' else '' || i end txt from n")));
    const QString failsAt280 = QStringLiteral("select codigo \"Código\", to_number(txt) \"N\" from sonda");

    // The central server works a result out whole before it hands over its first row: there the search
    // fails as it opens, and the failure reaches the caller with no window shown.
    if (GetParam() == Engine::Central) {
        ModalAnswer answer([](QWidget* w) { w->close(); }, 2000);
        // The exception leaves Open() itself here, so the caller gets the error and the handler's
        // list is not involved. The ModalAnswer would close a window that showed by mistake.
        const QString error = errorOf([&] { dialog.Open(failsAt280, 1, 2, 3, pgWordSearch, QString()); });
        EXPECT_TRUE(error.contains(QStringLiteral("ORA-01722"))) << error.toStdString();
        EXPECT_FALSE(answer.answered());
        EXPECT_FALSE(dialog.Query.isActive());
        return;
    }
    // Scrolling down to it: the rows read so far stay, and can be chosen.
    const Variant scrolled = open5(
        [&] {
            // Each scroll to the bottom makes the grid ask for more rows, and the events processed
            // after it let that happen. The read that meets row 280 adds nothing, so the grid
            // stays at 256 rows, although rows 257 to 279 would convert.
            dialog.DBGrid1->scrollToBottom();
            QApplication::processEvents();
            dialog.DBGrid1->scrollToBottom();
            QApplication::processEvents();
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
            EXPECT_EQ(rows(dialog.DBGrid1), 256);
            // Index 255 is the last row read, code 256. It can still be confirmed after the error.
            dialog.DBGrid1->setCurrentIndex(dialog.DBGrid1->model()->index(255, 0));
            dialog.B_OK->click();
        },
        failsAt280, 1, 2, 3, pgWordSearch, QString());
    EXPECT_EQ(scrolled.toInt64(), 256);

    // A search whose second row fails: an empty grid, never the old rows over the new cursor.
    errors.clear();
    const Variant searched = open5(
        [&] {
            // Row 5 matches, and the search for a second match runs into row 280. The row already
            // found must not stay in the grid, or the dialog would offer rows of a query that is
            // closed.
            search(QStringLiteral("5"));
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
            EXPECT_EQ(rows(dialog.DBGrid1), 0);
            EXPECT_FALSE(dialog.Query.isActive());
            dialog.DBGrid1->viewport()->repaint();
            // Moves the search to "Código", which needs no conversion to compare. Code 7 is found
            // and confirmed, and the number of errors stays at one.
            dialog.ComboBox1->setCurrentIndex(0);
            search(QStringLiteral("7"));
        },
        failsAt280, 1, 2, 4, pgWordSearch, QString());
    EXPECT_EQ(searched.toInt64(), 7);
    EXPECT_EQ(errors.size(), 1);
}

TEST_P(SearchDialogs, OpenFailuresReachTheCallerAndNoWindowShows)
{
    struct Case
    {
        QString sql;
        int resultField;
        int defaultField;
        int defaultOperator;
        QString orderField;
        QString error;
    };
    const Case cases[] = {
        // Each engine words it its own way, naming the table.
        {QStringLiteral("select * from tabela_que_nao_existe"), 1, 2, 3, {}, QStringLiteral("tabela_que_nao_existe")},
        {Produtos, 0, 2, 3, {}, QStringLiteral("campo de resultado 0")},
        {Produtos, 5, 2, 3, {}, QStringLiteral("campo de resultado 5")},
        {Produtos, 1, 5, 3, {}, QStringLiteral("campo padrão 5")},
        {Produtos, 1, 2, 10, {}, QStringLiteral("operador padrão 10")},
        {Produtos, 1, 2, 0, {}, QStringLiteral("operador padrão 0")},
        // Refused by the dialog, before the engine sees the name.
        {Produtos, 1, 2, 3, QStringLiteral("Inexistente"),
         QStringLiteral("O campo \"Inexistente\" não é uma coluna do resultado da pesquisa.")},
        {Produtos, 1, 2, 3, QStringLiteral("rowid"), QStringLiteral("não é uma coluna")},
        // A row of the first screen the engine cannot read.
        {QStringLiteral("select codigo \"Código\", to_number(case codigo when 3 then 'x' else '1' end) \"N\" "
                        "from pesquisa_teste"),
         1, 2, 3, {}, QStringLiteral("ORA-01722")},
    };
    // Out-of-range numbers lie just past the ends: Produtos has four fields, so 0 and 5 are
    // refused, and so are operators 0 and 10. Each failure must throw, show no window, and leave
    // the query closed and the grid empty, or the shared dialog would carry it into the next case.
    for (const Case& c : cases) {
        ModalAnswer answer([](QWidget* w) { w->close(); }, 2000);
        const QString error = errorOf([&] {
            dialog.Open(c.sql, c.resultField, c.defaultField, c.defaultOperator, pgWordSearch, c.orderField);
        });
        EXPECT_TRUE(error.contains(c.error, Qt::CaseInsensitive)) << error.toStdString();
        EXPECT_FALSE(answer.answered()) << c.error.toStdString();
        EXPECT_FALSE(dialog.Query.isActive()) << c.error.toStdString();
        EXPECT_EQ(rows(dialog.DBGrid1), 0);
    }
    // The shared dialog still works after them.
    EXPECT_EQ(open5([&] { search(QStringLiteral("cost")); }).toInt64(), 4);
}

// The order field comes as " valor ", with blanks and in lower case, and still finds "Valor".
// Costela has the lowest value, 5, and leads until the title click replaces the ORDER BY line and
// puts code 1 first.
TEST_P(SearchDialogs, AnOrderFieldOrdersTheRowsUntilTheFirstTitleClick)
{
    open5(
        [&] {
            EXPECT_EQ(dialog.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Costela"));
            EXPECT_EQ(dialog.Query.sql().last(), QStringLiteral("ORDER BY \"Valor\""));
            clickTitle(dialog.DBGrid1, 0);
            EXPECT_EQ(dialog.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("AÇÃO"));
            EXPECT_EQ(dialog.Query.sql().last(), QStringLiteral("ORDER BY \"Código\""));
            dialog.B_Cancela->click();
        },
        Produtos, 1, 2, 3, pgWordSearch, QStringLiteral(" valor "));
}

// In the pgSingle style the search panel and its button are hidden and the grid takes the focus.
// F3 must not change the statement, and the choice is made with the arrow keys and Enter, here the
// second row's name.
TEST_P(SearchDialogs, SingleStyleHasNoSearch)
{
    const Variant result = open5(
        [&] {
            EXPECT_FALSE(dialog.Panel1->isVisible());
            EXPECT_FALSE(dialog.B_Localiza->isVisible());
            EXPECT_FALSE(dialog.Pesquisar1->isEnabled());
            EXPECT_TRUE(dialog.DBGrid1->hasFocus());
            const QStringList before = dialog.Query.sql();
            QTest::keyClick(dialog.DBGrid1, Qt::Key_F3);
            EXPECT_EQ(dialog.Query.sql(), before);
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
        },
        Produtos, 2, 2, 3, pgSingle);
    EXPECT_EQ(result.toText(), QStringLiteral("ação"));
}

TEST_P(SearchDialogs, ALargeResultIsReadAsTheGridScrolls)
{
    QSqlQuery q(connection.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "create temp table muitos as with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 20000) select i codigo, 'item ' || i nome from n")));
    open5(
        [&] {
            EXPECT_LT(rows(dialog.DBGrid1), 1000);
            EXPECT_FALSE(dialog.Query.allFetched());
            // Numbers up to 20000 that start with 1 make 1 + 10 + 100 + 1000 + 10000 = 11111
            // matches. Deciding whether there is exactly one must not read them all, hence the
            // limit of 1000 fetched rows.
            search(QStringLiteral("item 1"));
            EXPECT_LT(dialog.Query.fetchedRowCount(), 1000);
            dialog.DBGrid1->scrollToBottom();
            QApplication::processEvents();
            // The earlier scrolling test stops at 256 rows when its next read fails. Here the read
            // succeeds, so the count has to pass that number.
            EXPECT_GT(rows(dialog.DBGrid1), 256);
            dialog.B_Cancela->click();
        },
        QStringLiteral("select codigo \"Código\", nome \"Nome\" from muitos"), 1, 2, 3, pgWordSearch,
        QString());
}

TEST_P(SearchDialogs, Global2NeverConfirmsItselfAndSearchesOnEnterInThePanel)
{
    TF_PesquisaGlobal2 global2;
    const QString sql =
        QStringLiteral("select rowid \"ROWID\", codigo \"Código\", nome \"Nome\" from pesquisa_teste");
    const Variant result = run(
        global2,
        [&] {
            // Operator numbers differ between the dialogs: 3 is "Finalizado" here but a "contains"
            // match in TF_PesquisaGlobal5. That is why the action picks entry 0 before it searches
            // for "costela".
            EXPECT_EQ(global2.ComboBox2->itemText(0), QStringLiteral("Contendo"));
            EXPECT_EQ(global2.ComboBox2->currentText(), QStringLiteral("Finalizado"));
            EXPECT_EQ(global2.ComboBox1->count(), 3); // ROWID stays listed and shown
            EXPECT_FALSE(global2.DBGrid1->isColumnHidden(0));
            EXPECT_EQ(global2.B_Localiza, nullptr);
            EXPECT_TRUE(global2.B_Pesquisa->isEnabled());
            EXPECT_TRUE(global2.Word_Search->hasFocus());
            global2.ComboBox2->setCurrentIndex(0);
            global2.Word_Search->setText(QStringLiteral("costela"));
            QTest::keyClick(global2.ComboBox2, Qt::Key_Return); // the whole panel searches on Enter
            // One row was found and the dialog is still open, where TF_PesquisaGlobal5 would have
            // confirmed. A second Enter, now in the grid, makes the choice.
            EXPECT_TRUE(global2.isVisible());
            EXPECT_EQ(rows(global2.DBGrid1), 1);
            EXPECT_TRUE(global2.DBGrid1->hasFocus());
            QTest::keyClick(global2.DBGrid1, Qt::Key_Return);
        },
        [&] { return global2.Open(sql, 2, 3, 3, pgWordSearch); });
    EXPECT_EQ(result.toInt64(), 4);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_P(SearchDialogs, GlobalBindsItsParameterAndAlternatesTheOrder)
{
    TF_PesquisaGlobal global;
    // This dialog takes its statement from the caller, who places the :WordSearch parameter. The
    // dialog fills in the pattern, and the statement has to bring its own upper() for the case to
    // be ignored.
    global.Query.sql() << QStringLiteral("select codigo \"Código\", nome \"Nome\" from pesquisa_teste")
                       << QStringLiteral(" where upper(nome) like :WordSearch");
    global.WordSearch = true;
    global.ResultField = 2;
    const Variant result = run(
        global,
        [&] {
            EXPECT_EQ(rows(global.DBGrid1), 6); // the empty box matches every row
            EXPECT_TRUE(global.Word_Search->hasFocus());
            global.Word_Search->setText(QStringLiteral("desc"));
            QTest::keyClick(global.Word_Search, Qt::Key_Escape); // Esc belongs to the grid's menu
            EXPECT_TRUE(global.isVisible());
            // F3 does not search in this dialog: the box holds "desc" and the grid still has its
            // six rows. Enter then runs the search and moves the focus to the grid.
            QTest::keyClick(global.Word_Search, Qt::Key_F3);
            EXPECT_EQ(rows(global.DBGrid1), 6);
            QTest::keyClick(global.Word_Search, Qt::Key_Return);
            EXPECT_EQ(rows(global.DBGrid1), 2);
            EXPECT_TRUE(global.DBGrid1->hasFocus());
            // The first click on a title sorts upwards and the next one downwards. The new order
            // replaces the old one at the end of the statement, and the search pattern stays bound
            // across the change.
            clickTitle(global.DBGrid1, 0);
            EXPECT_TRUE(global.Query.sql().join(u' ').endsWith(
                QStringLiteral("order by \"Código\" ASC /* ORDER ASC */")));
            clickTitle(global.DBGrid1, 0);
            EXPECT_TRUE(global.Query.sql().join(u' ').endsWith(
                QStringLiteral("order by \"Código\" DESC /* ORDER DESC */")));
            EXPECT_EQ(rows(global.DBGrid1), 2); // the bound parameter kept its value
            global.RadioIniciado->click();
            global.Word_Search->setText(QStringLiteral("cost"));
            global.B_Pesquisa->click();
            EXPECT_EQ(rows(global.DBGrid1), 1);
            global.RadioConteudo->click();
            global.Word_Search->setText(QStringLiteral("desc"));
            global.B_Pesquisa->click();
            // The descending order by code is still in force after two more searches, so of the
            // two "Desconto" rows code 6 comes first.
            EXPECT_EQ(global.DBGrid1->model()->index(0, 0).data().toString(), QStringLiteral("6"));
            QTest::keyClick(global.DBGrid1, Qt::Key_Return);
        },
        [&] { return global.Open(); });
    EXPECT_EQ(result.toText(), QStringLiteral("Desconto 100"));
    // The confirmed row is kept whole, so any of its columns can be asked for later, counted from
    // 1. The statement has two columns, and asking for the third throws.
    EXPECT_EQ(global.GetResults(1).toInt64(), 6);
    EXPECT_FALSE(errorOf([&] { global.GetResults(3); }).isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // A cancellation keeps the last confirmation's values.
    const Variant cancelled = run(
        global, [&] { QTest::keyClick(global.DBGrid1, Qt::Key_Escape); }, [&] { return global.Open(); });
    EXPECT_TRUE(cancelled.isNull());
    EXPECT_EQ(global.GetResults(2).toText(), QStringLiteral("Desconto 100"));
}

} // namespace

namespace {

TEST_P(SearchDialogs, GlobalClosesItsQueryWhenASearchFailsOnARow)
{
    TF_PesquisaGlobal global;
    // Row 3 fails to convert once the box holds "x": a row of the first screen, not the first row.
    global.Query.sql() << QStringLiteral("select codigo \"Código\", to_number(case when :WordSearch = '%X%' "
                                         "and codigo = 3 then 'x' else '1' end) \"N\" from pesquisa_teste")
                       << QStringLiteral(" where upper(nome) like :WordSearch or :WordSearch = '%X%'");
    global.WordSearch = true;
    // An empty box gives a pattern other than '%X%', so the dialog opens without trouble. Typing
    // "x" makes the condition true for each row, although no name contains an x, and that is how
    // row 3 comes to be read and fails.
    const Variant result = run(
        global,
        [&] {
            global.Word_Search->setText(QStringLiteral("x"));
            global.B_Pesquisa->click();
            EXPECT_TRUE(global.isVisible());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
            EXPECT_FALSE(global.Query.isActive());
            EXPECT_EQ(rows(global.DBGrid1), 0);
            // A new search works on the same statement after the failure. ResultField was not set,
            // and the value returned is the first column, code 4.
            global.Word_Search->setText(QStringLiteral("cost"));
            global.B_Pesquisa->click();
            EXPECT_EQ(rows(global.DBGrid1), 1);
            QTest::keyClick(global.DBGrid1, Qt::Key_Return);
        },
        [&] { return global.Open(); });
    EXPECT_EQ(result.toInt64(), 4);
}

TEST_P(SearchDialogs, GlobalPutsTheOldStatementBackWhenASortFails)
{
    TF_PesquisaGlobal global;
    // "where" and "order by" lie inside the subquery, so the rewritten statement loses its closing
    // parenthesis.
    const QStringList statement{QStringLiteral("select codigo \"Código\" from (select codigo from "
                                               "pesquisa_teste where codigo > 4 order by codigo) x")};
    global.Query.sql() = statement;
    global.WordSearch = false;
    global.ResultField = 1;
    MessageSeen seen;
    const Variant result = run(
        global,
        [&] {
            EXPECT_FALSE(global.Panel1->isVisible());
            EXPECT_FALSE(global.Pesquisar1->isEnabled());
            ModalAnswer message(readMessageAndClose(seen));
            // The rewritten statement fails, and the dialog answers with a message, then puts the
            // caller's statement back and opens it again: codes 5, 6 and 7 are in the grid as
            // before. One step down therefore confirms code 6.
            clickTitle(global.DBGrid1, 0);
            EXPECT_TRUE(message.answered());
            EXPECT_EQ(global.Query.sql(), statement);
            EXPECT_EQ(rows(global.DBGrid1), 3);
            QTest::keyClick(global.DBGrid1, Qt::Key_Down);
            global.OK1->trigger();
        },
        [&] { return global.Open(); });
    EXPECT_EQ(seen.text, QStringLiteral("Erro no filtro!"));
    EXPECT_EQ(result.toInt64(), 6);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString(); // ended silently
}

// Also covers the tests in the second namespace block, so it has to stay after the last TEST_P of
// this suite.
VORTA_ON_EACH_ENGINE(SearchDialogs);

} // namespace
