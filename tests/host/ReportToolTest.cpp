// The headless report, run as a program: the EST27 screen filled from the command line, its report
// printed into a PDF file.

#include "support/TestDatabase.h"
#include "support/XlsxReader.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vorta::test;

namespace {

using Result = ProgramResult;

// Where the report reads: the embedded demo directory, or the central server's demo by the options.
QStringList embedded()
{
    // These words follow the report's name directly on the command line, because report() puts
    // where it reads ahead of the filters.
    return {QStringLiteral("--db"), TestDataDir::path()};
}

// --server is a flag with no value of its own; the host, the port and the database follow it as
// pairs. Account passwords are not among them: report() hands those over in the environment.
QStringList central()
{
    const vorta::data::ServerAddress& a = demoPlant(Engine::Central).address;
    return {QStringLiteral("--server"), QStringLiteral("--host"), a.host, QStringLiteral("--port"), QString::number(a.port),
            QStringLiteral("--database"), a.databaseName};
}

// The central server's demo named by the settings alone.
QMap<QString, QString> centralSettings()
{
    // Meant to go with an empty list of places to read, so that no option names a server. The four
    // keys are the same ones report() strips when a test does not give them; a key added here has
    // to be added there too.
    const vorta::data::ServerAddress& a = demoPlant(Engine::Central).address;
    return {{QStringLiteral("VORTA_DB_DRIVER"), QStringLiteral("QPSQL")},
            {QStringLiteral("VORTA_DB_HOST"), a.host},
            {QStringLiteral("VORTA_DB_PORT"), QString::number(a.port)},
            {QStringLiteral("VORTA_DB_NAME"), a.databaseName}};
}

// GoogleTest builds a new fixture for each test, so each has its own temporary directory, removed
// at its end. A file left by one test can't be taken for the output of another.
class ReportTool : public ::testing::Test
{
protected:
    // Runs the program once and hands back its status and standard error for the caller to judge;
    // only that it came to an end is checked here. The defaults are the right password, the
    // embedded demo and no settings, so a test spells out just what it changes.
    Result report(const QStringList& options, const QString& password = TestPassword, const QStringList& where = embedded(),
                  const QMap<QString, QString>& settings = {})
    {
        // The configuration named here is a file no test creates, so settings come from the
        // environment alone. LC_ALL fixes the language in which the tests expect their figures,
        // whatever the machine's own is.
        QMap<QString, QString> env{{QStringLiteral("VORTA_CONFIG"), dir.filePath(QStringLiteral("none.conf"))},
                                   {QStringLiteral("VORTA_PASSWORD"), password},
                                   {QStringLiteral("VORTA_ROLE_PASSWORD"), TestRolePassword},
                                   {QStringLiteral("XDG_RUNTIME_DIR"), dir.path()},
                                   {QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8")}};
        // Inserting a map replaces the values of keys already there, so what a test gives wins
        // over the values above.
        env.insert(settings);
        QStringList removed{QStringLiteral("QT_QPA_PLATFORM")}; // the program chooses the offscreen platform itself
        // A server named in the environment of whoever runs the tests would otherwise reach the
        // program. With centralSettings() none of the four is removed; with no settings all four
        // are, which the case that names neither server depends on.
        for (const char* key : {"VORTA_DB_DRIVER", "VORTA_DB_HOST", "VORTA_DB_PORT", "VORTA_DB_NAME"})
            if (!settings.contains(QLatin1String(key)))
                removed << QLatin1String(key);
        // The order is the report's name, the place, then the options. The usage cases that end in
        // an option without its value rely on it.
        const Result r = runProgram(toolPath(QStringLiteral("vorta-report")), QStringList{QStringLiteral("est27")} + where + options, env,
                                    {}, removed);
        // Not an ASSERT: a fatal assertion can't stand in a function that returns a value. The
        // result goes back even from a run that did not finish, and the caller's own check of the
        // status follows.
        EXPECT_TRUE(r.finished);
        return r;
    }

    // Declared before pdf, whose initializer asks it for a path: members are initialized in the
    // order of their declaration, so swapping the two would use a directory not yet built.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("est27.pdf"));
};

// The stock value of warehouse 1 on the given filters, as the server prepares it for any client.
double serverTotal(const QStringList& lines, int group, int priceTable, const QString& date)
{
    // The connection and its alias stay open from the first statement to the last: the filter
    // rows, the loading call and the sum belong to one sequence, and exec and scalar are not
    // passed a connection.
    Connection c;
    DataBaseAlias alias(c);
    // Rows left under key 1 would widen the filter of this call, so they go before the new ones
    // are put in.
    exec({QStringLiteral("delete from vorta.clausula_in where chave = 1")});
    for (const QString& l : lines)
        exec({QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, '%1')").arg(l)});
    exec({QStringLiteral("begin vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(2, to_date('%1', 'DD/MM/YYYY'), %2, "
                         "1, 1, %3, %4, 0); end;")
              .arg(date)
              .arg(priceTable)
              .arg(lines.isEmpty() ? 0 : 1)
              .arg(group)});
    // Reads what the call above loaded, so it can't come before it. A sum over no rows is null and
    // turns into 0 here, which is why the callers refuse a total of 0.
    return scalar({QStringLiteral("select sum(valor_total) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque)")})
        .toDouble();
}

// Company 1's default stock price table is a cancelled one for this run: the table given is used, and the
// default one is never looked at.
TEST_F(ReportTool, WritesTheReportOfTheFilledScreenIntoThePdf)
{
    const QString parametro = QStringLiteral("select tabela_preco_estoque from vorta_ven.parametros where codigo_empresa = 1");
    QString padrao;
    {
        // The old value is read before the update replaces it, and the braces close this
        // connection before the program is run.
        Connection c;
        DataBaseAlias alias(c);
        padrao = scalar({parametro});
        exec({QStringLiteral("update vorta_ven.parametros set tabela_preco_estoque = 3 where codigo_empresa = 1")});
    }
    // Puts the parameter back from its destructor, since a failed ASSERT returns from the test at
    // once and would skip a plain statement at the end. It stands before the first ASSERT for the
    // same reason.
    struct Restore
    {
        QString padrao;
        ~Restore()
        {
            // The connection that read the old value is closed by now, so this opens its own.
            Connection c;
            DataBaseAlias alias(c);
            exec({QStringLiteral("update vorta_ven.parametros set tabela_preco_estoque = %1 where codigo_empresa = 1").arg(padrao)});
        }
    } restore{padrao};
    ASSERT_FALSE(padrao.isEmpty());

    const Result r = report({QStringLiteral("--warehouse"), QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("10,11"),
                             QStringLiteral("--group"), QStringLiteral("1"), QStringLiteral("--date"), QStringLiteral("30/06/2026"),
                             QStringLiteral("--basis"), QStringLiteral("2"), QStringLiteral("--price-table"), QStringLiteral("102"),
                             QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Status 0 is not enough: a warning on standard error fails the test as well.
    EXPECT_EQ(r.err, QString());
    const QString text = pdfText(pdf);
    for (const char* shown : {"Empresa: ( 01) Frigorífico Vale do Taquari Ltda", "Almoxarifado: 1 - Câmara Fria 01 - Resfriados",
                              "Grupo SIF: 1 - SIF 0226 - Abate e Desossa de Bovinos", "Situação do Dia: 30/06/2026",
                              "Tabela Preço Estoque: 102 - Tabela Venda Atacado", "Linha: Cortes Bovinos",
                              "Linha: Bovinos com Osso"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    // The two lines asked for were found above; this one was not asked for, and shows that the
    // filter also keeps lines out.
    EXPECT_FALSE(text.contains(QStringLiteral("Linha: Cortes Suínos")));

    // Table 102 is sequential 2; its lines were typed one per memo line.
    const double total = serverTotal({QStringLiteral("10"), QStringLiteral("11")}, 1, 2, QStringLiteral("30/06/2026"));
    // With a total of 0 the search below would be for "0,00", which is also part of a figure such
    // as "1.230,00", and the test could pass on a wrong report.
    ASSERT_NE(total, 0);
    QString totalLine;
    // The first such line is taken and later ones are passed over. If there is none the string
    // stays empty and the check after the loop fails.
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(QStringLiteral("TOTAL")) && totalLine.isEmpty())
            totalLine = line;
    // Written as the report prints it, in the language set by LC_ALL: 1234567.891 is looked for as
    // "1.234.567,89".
    EXPECT_TRUE(totalLine.contains(QLocale(QStringLiteral("pt_BR")).toString(total, 'f', 2))) << totalLine.toStdString();
}

// The workbook: detail rows as numbers in the report's format, the groups as outline levels whose
// subtotals are SUBTOTAL formulas over their rows, the grand total equal to the server's, and the summary.
TEST_F(ReportTool, WritesTheReportIntoAWorkbookWithLiveSubtotals)
{
    const QString xlsx = dir.filePath(QStringLiteral("est27.xlsx"));
    const Result r = report({QStringLiteral("--warehouse"), QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("10,11"),
                             QStringLiteral("--group"), QStringLiteral("1"), QStringLiteral("--date"), QStringLiteral("30/06/2026"),
                             QStringLiteral("--basis"), QStringLiteral("2"), QStringLiteral("--price-table"), QStringLiteral("102"),
                             QStringLiteral("--xlsx"), xlsx});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    const double total = serverTotal({QStringLiteral("10"), QStringLiteral("11")}, 1, 2, QStringLiteral("30/06/2026"));
    ASSERT_NE(total, 0);

    const XlsxBook book = readXlsx(xlsx);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    // Fatal, because both sheets are reached by index from here on.
    ASSERT_EQ(book.sheets.size(), 2);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("Saldo Estoque"));
    EXPECT_EQ(book.sheets[1].name, QStringLiteral("Resumo"));
    const XlsxSheet& detail = book.sheets[0];
    // What it values, as the page header says it, then the headings.
    EXPECT_TRUE(detail.cells.value(QStringLiteral("A2")).value.startsWith(QStringLiteral("Empresa: (")));
    // Keeps the first three words parted by spaces: "Almoxarifado: 1 - Câmara Fria 01" becomes
    // "Almoxarifado: 1 -", so the warehouse's name is not compared here.
    EXPECT_EQ(detail.cells.value(QStringLiteral("A3")).value.section(u' ', 0, 2), QStringLiteral("Almoxarifado: 1 -"));
    EXPECT_EQ(detail.cells.value(QStringLiteral("A5")).value, QStringLiteral("Situação do Dia: 30/06/2026"));
    EXPECT_TRUE(detail.cells.value(QStringLiteral("A6")).value.startsWith(QStringLiteral("Valor Unitário: Tabela Preço Estoque")))
        << detail.cells.value(QStringLiteral("A6")).value.toStdString();
    EXPECT_EQ(detail.cells.value(QStringLiteral("G8")).value, QStringLiteral("Total"));

    double details = 0;
    int detailRows = 0, lineTotals = 0, typeTotals = 0, totalRow = 0;
    // The outline level tells the rows apart: 2 is a detail row, 1 with a formula in column G is
    // the subtotal of a line. Other rows are passed over.
    for (auto it = detail.rows.cbegin(); it != detail.rows.cend(); ++it) {
        // A row without a cell in column G gives a default one, with no value and no formula.
        const XlsxCell value = detail.cells.value(QStringLiteral("G%1").arg(it.key()));
        if (it.value().outlineLevel == 2) {
            ++detailRows;
            // In a workbook a cell with neither a type nor a formula holds a plain number; text
            // would carry a type and be left out of the subtotals.
            EXPECT_TRUE(value.type.isEmpty() && value.formula.isEmpty()) << it.key();
            EXPECT_EQ(value.numberFormat, QStringLiteral("#,##0.00;-#,##0.00"));
            // Added up here from the rows themselves, so that the comparison with the server does
            // not lean on the workbook's formulas.
            details += value.value.toDouble();
        } else if (it.value().outlineLevel == 1 && !value.formula.isEmpty()) {
            ++lineTotals;
            EXPECT_TRUE(value.formula.startsWith(QStringLiteral("SUBTOTAL(9,G"))) << value.formula.toStdString();
        }
    }
    for (auto it = detail.cells.cbegin(); it != detail.cells.cend(); ++it) {
        if (it.value().value == QStringLiteral("Subtotal Tipo Conservação"))
            ++typeTotals;
        // The key is the cell's address: "A57" without its letter gives row 57, where the total's
        // figure is then sought in column G.
        if (it.key().startsWith(u'A') && it.value().value == QStringLiteral("TOTAL"))
            totalRow = it.key().mid(1).toInt();
    }
    EXPECT_GT(detailRows, 1);
    EXPECT_GE(lineTotals, 2); // lines 10 and 11
    EXPECT_GE(typeTotals, 1);
    // Within a cent, since adding many binary fractions does not give exactly the server's sum.
    EXPECT_NEAR(details, total, 0.01);
    ASSERT_GT(totalRow, 0);
    const XlsxCell grand = detail.cells.value(QStringLiteral("G%1").arg(totalRow));
    // The headings are in row 8, so the rows begin at 9 and end just above the total: a total in
    // row 57 covers G9:G56. SUBTOTAL skips cells that are themselves SUBTOTAL formulas, so the
    // lines' subtotals inside that range are not counted twice.
    EXPECT_EQ(grand.formula, QStringLiteral("SUBTOTAL(9,G9:G%1)").arg(totalRow - 1));
    // This is the result stored beside the formula, which a reader that does not calculate would
    // show.
    EXPECT_NEAR(grand.value.toDouble(), total, 0.01);
    EXPECT_TRUE(grand.bold);

    // Stays 0 if the summary has no total row, and then fails against a total known not to be 0.
    // The summary keeps its figure in column E, not G.
    double summaryTotal = 0;
    for (auto it = book.sheets[1].cells.cbegin(); it != book.sheets[1].cells.cend(); ++it)
        if (it.key().startsWith(u'A') && it.value().value == QStringLiteral("TOTAL"))
            summaryTotal = book.sheets[1].cells.value(QStringLiteral("E") + it.key().mid(1)).value.toDouble();
    EXPECT_NEAR(summaryTotal, total, 0.01);
}

// The first line of the report's grand total.
QString totalLineOf(const QString& pdfText)
{
    // The parameter hides the function of the same name inside this body.
    for (const QString& line : pdfText.split(u'\n'))
        if (line.startsWith(QStringLiteral("TOTAL")))
            return line;
    // Two reports without a total would give equal empty strings, so the caller also looks for the
    // amount in the line and does not only compare the lines.
    return {};
}

// The same report from each server: the embedded directory, and the central server named by the options or
// by the settings alone. All give the same figures, the plants' total.
TEST_F(ReportTool, WritesTheSameReportFromEitherServer)
{
    struct Run
    {
        // Used just to label the failures; what the program reads is decided by the two fields
        // below.
        Engine engine;
        QStringList where;
        QMap<QString, QString> settings;
    };
    // The third run passes no place at all, so its server can come only from the settings.
    const Run runs[] = {{Engine::Embedded, embedded(), {}}, {Engine::Central, central(), {}}, {Engine::Central, {}, centralSettings()}};
    // No --group here, unlike the tests above, and so the expected total is asked for with group
    // 0.
    const QStringList filters{QStringLiteral("--warehouse"), QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("10,11"),
                              QStringLiteral("--date"), QStringLiteral("30/06/2026"), QStringLiteral("--basis"), QStringLiteral("2"),
                              QStringLiteral("--price-table"), QStringLiteral("102")};
    // Both plants hold the same rows.
    const double total = serverTotal({QStringLiteral("10"), QStringLiteral("11")}, 0, 2, QStringLiteral("30/06/2026"));
    ASSERT_NE(total, 0);
    const QString money = QLocale(QStringLiteral("pt_BR")).toString(total, 'f', 2);
    QStringList totals;
    QList<XlsxBook> books;
    for (const Run& run : runs) {
        SCOPED_TRACE(engineName(run.engine));

        // The runs share one path. Without this, a run that wrote nothing could be judged by the
        // file of the run before.
        QFile::remove(pdf);
        const Result printed = report(filters + QStringList{QStringLiteral("--pdf"), pdf}, TestPassword, run.where, run.settings);
        ASSERT_EQ(printed.code, 0) << printed.err.toStdString();
        EXPECT_EQ(printed.err, QString());
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8("Almoxarifado: 1 - Câmara Fria 01 - Resfriados"))) << text.toStdString();
        // One entry for each run, as with the books below, so an index means the same run in both
        // lists. A failed ASSERT leaves the test before they can fall out of step.
        totals << totalLineOf(text);
        EXPECT_TRUE(totals.back().contains(money)) << totals.back().toStdString() << " " << money.toStdString();

        const QString xlsx = dir.filePath(QStringLiteral("est27.xlsx"));
        QFile::remove(xlsx);
        const Result written = report(filters + QStringList{QStringLiteral("--xlsx"), xlsx}, TestPassword, run.where, run.settings);
        ASSERT_EQ(written.code, 0) << written.err.toStdString();
        books << readXlsx(xlsx);
        ASSERT_TRUE(books.back().error.isEmpty()) << books.back().error.toStdString();
        const XlsxSheet& detail = books.back().sheets[0];
        int totalRow = 0;
        for (auto it = detail.cells.cbegin(); it != detail.cells.cend(); ++it)
            if (it.key().startsWith(u'A') && it.value().value == QStringLiteral("TOTAL"))
                totalRow = it.key().mid(1).toInt();
        // Rows begin at 9, so a total any higher up would have nothing above it to sum.
        ASSERT_GT(totalRow, 9);
        EXPECT_NEAR(detail.cells.value(QStringLiteral("G%1").arg(totalRow)).value.toDouble(), total, 0.01);
    }
    // Run 0, the embedded one, is the reference the others are held against.
    for (qsizetype i = 1; i < totals.size(); ++i) {
        EXPECT_EQ(totals[i], totals[0]);
        ASSERT_EQ(books[i].sheets.size(), books[0].sheets.size());
        for (qsizetype sheet = 0; sheet < books[0].sheets.size(); ++sheet) {
            const auto& here = books[0].sheets[sheet].cells;
            const auto& there = books[i].sheets[sheet].cells;
            // The loop below walks the reference's cells only; a cell that just the other workbook
            // has is caught here.
            EXPECT_EQ(there.keys(), here.keys()) << books[0].sheets[sheet].name.toStdString();
            for (auto it = here.cbegin(); it != here.cend(); ++it) {
                const XlsxCell other = there.value(it.key());
                // Text that is no number, the empty string included, leaves its flag false, and
                // the pair is then compared as text.
                bool numbers = false, number = false;
                const double a = it.value().value.toDouble(&numbers), b = other.value.toDouble(&number);
                // The margin grows with the figure but not below 1e-9: for 2000000 it is 0.002,
                // for 0.5 it is 0.000000001.
                if (numbers && number) // a quotient may differ in its last binary digit
                    EXPECT_NEAR(b, a, 1e-9 * std::max(1.0, std::abs(a))) << it.key().toStdString();
                else
                    EXPECT_EQ(other.value, it.value().value) << it.key().toStdString();
                // Formulas are compared to the letter: the same rows in the same places have to
                // give the same ranges.
                EXPECT_EQ(other.formula, it.value().formula) << it.key().toStdString();
            }
        }
    }
}

// Each check of the screen: its message on standard error, status 1, and the file already there kept.
TEST_F(ReportTool, AFailedCheckGivesItsMessageAndKeepsTheFile)
{
    struct Case
    {
        QStringList options;
        const char* message;
    };
    const QString w = QStringLiteral("--warehouse");
    const Case cases[] = {
        {{w, QStringLiteral("0")}, "É necessário informar um Almoxarifado!"},
        {{w, QStringLiteral("999")}, "Almoxarifado não localizado, por favor verifique!"},
        {{w, QStringLiteral("5")}, "Almoxarifado Inativo, por favor verifique!"},
        {{w, QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("10,ZZ")}, "Linha (ZZ) não cadastrada!"},
        // Company 3 has no default stock price table; the price table is checked before the warehouse.
        {{w, QStringLiteral("0"), QStringLiteral("--company"), QStringLiteral("3"), QStringLiteral("--basis"), QStringLiteral("2")},
         "É necessário informar a Tabela de Preço!"},
        {{w, QStringLiteral("1"), QStringLiteral("--basis"), QStringLiteral("2"), QStringLiteral("--price-table"), QStringLiteral("90")},
         "Tabela de Preço não cadastrada ou está cancelada!"},
        // A check that only informs, and lets the command go on, stops the run all the same.
        {{w, QStringLiteral("1"), QStringLiteral("--lines"), QStringLiteral("10"), QStringLiteral("--product"), QStringLiteral("1003")},
         "Produto não pertence as linhas filtradas!"},
        // No company selected is no company of the account's.
        {{w, QStringLiteral("1"), QStringLiteral("--company"), QStringLiteral("0")},
         "vorta-report: company 0 is not among the companies this account may use"},
    };
    for (const Case& c : cases) {
        {
            // Opening for writing empties the file, so each case starts from the same content. The
            // braces close it, and so flush it, before the program runs.
            QFile old(pdf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the report of yesterday");
        }
        const Result r = report(c.options + QStringList{QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.code, 1) << c.message;
        // The whole of standard error, to the final newline: a second message or a prefix would
        // fail it. Only the last case, which is not a message of the screen, carries the program's
        // name.
        EXPECT_EQ(r.err, QString::fromUtf8(c.message) + u'\n');
        QFile kept(pdf);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the report of yesterday")) << c.message;
        // No other file may remain beside the old one, such as a report half written under another
        // name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("est27.pdf")}) << c.message;
    }
}

// Status 3 is for a login refused or a file that can't be written, 2 for a command line that makes
// no sense; the checks of the screen, tested above, give 1.
TEST_F(ReportTool, ErrorsAndUsageHaveTheirOwnStatus)
{
    const QString w = QStringLiteral("--warehouse");
    const QString p = QStringLiteral("--pdf");
    const Result login = report({w, QStringLiteral("1"), p, pdf}, QStringLiteral("errada"));
    EXPECT_EQ(login.code, 3);
    EXPECT_TRUE(login.err.contains(QStringLiteral("ORA-01017"))) << login.err.toStdString();
    // The password is right here, so it is the missing folder that stops the run, and the message
    // has to name it.
    const Result folder = report({w, QStringLiteral("1"), p, dir.filePath(QStringLiteral("nao-existe/est27.pdf"))});
    EXPECT_EQ(folder.code, 3);
    EXPECT_TRUE(folder.err.contains(QStringLiteral("nao-existe"))) << folder.err.toStdString();

    // The same refusal is expected from the central server, with the same code in its message.
    const Result refusedThere = report({w, QStringLiteral("1"), p, pdf}, QStringLiteral("errada"), central());
    EXPECT_EQ(refusedThere.code, 3);
    EXPECT_TRUE(refusedThere.err.contains(QStringLiteral("ORA-01017"))) << refusedThere.err.toStdString();

    struct Usage
    {
        QStringList options;
        // A case that leaves this out reads the embedded demo; one that gives {} names no place at
        // all.
        QStringList where = embedded();
    };
    const QString s = QStringLiteral("--server");
    // Each line has its own reason to be refused: no warehouse, no output, "1x" as a number, an
    // option given twice, a day that February lacks, a price table without its basis, two outputs
    // at once. 70000 is above 65535, the highest port. Where --pdf lacks its value it has to stay
    // last; the final --host is followed by --warehouse, since the place comes first.
    const Usage usage[] = {
        {{p, pdf}},
        {{w, QStringLiteral("1")}},
        {{w, QStringLiteral("1x"), p, pdf}},
        {{w, QStringLiteral("1"), w, QStringLiteral("2"), p, pdf}},
        {{w, QStringLiteral("1"), QStringLiteral("--date"), QStringLiteral("31/02/2026"), p, pdf}},
        {{w, QStringLiteral("1"), QStringLiteral("--date"), QStringLiteral("13/09/1752"), p, pdf}}, // before the date edit's range
        {{w, QStringLiteral("1"), QStringLiteral("--basis"), QStringLiteral("4"), p, pdf}},
        {{w, QStringLiteral("1"), QStringLiteral("--price-table"), QStringLiteral("102"), p, pdf}},
        {{w, QStringLiteral("1"), QStringLiteral("--password"), QStringLiteral("x"), p, pdf}},
        {{w, QStringLiteral("1"), p}},
        {{w, QStringLiteral("1"), p, pdf, QStringLiteral("--xlsx"), dir.filePath(QStringLiteral("est27.xlsx"))}},
        // Neither server (the settings name none), both, a server's address without --server, a port that is none.
        {{w, QStringLiteral("1"), p, pdf}, {}},
        {{w, QStringLiteral("1"), p, pdf}, embedded() + QStringList{s}},
        {{w, QStringLiteral("1"), p, pdf}, embedded() + QStringList{QStringLiteral("--host"), QStringLiteral("/tmp")}},
        {{w, QStringLiteral("1"), p, pdf}, {QStringLiteral("--database"), QStringLiteral("vorta_demo")}},
        {{w, QStringLiteral("1"), p, pdf}, {s, QStringLiteral("--port"), QStringLiteral("porta")}},
        {{w, QStringLiteral("1"), p, pdf}, {s, QStringLiteral("--port"), QStringLiteral("70000")}},
        {{w, QStringLiteral("1"), p, pdf}, {s, s}},
        {{w, QStringLiteral("1"), p, pdf}, {s, QStringLiteral("--host")}},
    };
    for (const Usage& u : usage) {
        // Joined in the order report() uses, only to show the command line of a case that fails.
        const QStringList options = u.where + u.options;
        const Result r = report(u.options, TestPassword, u.where);
        EXPECT_EQ(r.code, 2) << options.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage:"))) << r.err.toStdString();
    }
    // The directory was new when the test began, so a file here would mean that one of the refused
    // runs had written it.
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
