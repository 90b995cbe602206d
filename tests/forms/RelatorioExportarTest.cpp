// The export dialog and the export operations of the report forms, with the real dialog, real message
// boxes answered from a timer, each engine's database and files read back.

#include "forms/C_Print_Form5.h"
#include "forms/U_RelatorioExportar.h"
#include "platform/office/Opener.h"
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/report/ReportModel.h"
#include "platform/widgets/ToolbarButton.h"
#include "support/Engines.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"
#include "support/XlsxReader.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// A copy of what a message box showed, taken before it is answered, because the box may be gone by
// the time a test checks it. Replies::poll fills the fields by position, so their order here must
// match the order there.
struct BoxSeen
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the message boxes that come, one after the other, each with the next of `presses`; a
// watchdog closes any modal window still open after ten seconds.
class Replies : public QObject
{
public:
    // Polling starts at construction, so the object has to exist before the call that opens a box:
    // that call blocks in the box's own event loop, where the timer still fires.
    explicit Replies(QList<QMessageBox::StandardButton> presses)
        : presses_(std::move(presses))
    {
        connect(&poll_, &QTimer::timeout, this, &Replies::poll);
        poll_.start(5);
        waited_.start();
        // With `this` as context the shot is dropped when the object dies first. Otherwise a short
        // test would leave behind a timer that closes the windows of a later one.
        QTimer::singleShot(10000, this, [] {
            while (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
    }
    QList<BoxSeen> seen;

private:
    void poll()
    {
        // The cast gives null both when no modal window is open and when the window is something
        // else, such as a file dialog, which is then left alone.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // `last_` keeps a box that is still closing from being recorded twice. Once the presses
        // are used up, a further box is neither recorded nor answered here and stays open until
        // the watchdog closes it.
        if (!box || box == last_ || !box->isVisible() || seen.size() >= presses_.size())
            return;
        // The answer waits for the box to become the active window, but for no more than three
        // seconds since the last answer, or since construction, so a box that is not activated
        // does not block the test.
        if (!box->isActiveWindow() && waited_.elapsed() < 3000)
            return;
        last_ = box;
        seen << BoxSeen{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        // `seen` has already grown by this box, so the index is its size minus one: the first box
        // gets presses_[0]. A button the box does not have gives null, and the box is closed
        // instead of being left waiting.
        if (QAbstractButton* b = box->button(presses_.at(seen.size() - 1)))
            b->click();
        else
            box->close();
        // Gives the next box its own three seconds to become active.
        waited_.restart();
    }

    QList<QMessageBox::StandardButton> presses_;
    QTimer poll_;
    QElapsedTimer waited_;
    // A QPointer turns null when the box is destroyed, so a new box that happens to get the same
    // address is not taken for the one already answered.
    QPointer<QMessageBox> last_;
};

// A missing file and an empty one both give an empty array. Tests use this to wait for a log that
// a started program has yet to write.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so what the file held before is gone. The result is false when the file
// does not open or when fewer bytes than given are accepted.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A one-page report: a title with one label.
vorta::report::Report& smallReport()
{
    // One report serves all tests of the process and is filled on the first call, while its title
    // has no items. What a test sets on it, such as the device type, is still there for the next
    // test, so a test must set the values it depends on.
    static vorta::report::Report report;
    if (report.title.items.empty()) {
        report.page.paper = QSizeF(100, 60);
        vorta::report::Item caption;
        caption.text = QStringLiteral("Saldo exportado");
        caption.width = 90;
        caption.height = 5;
        report.title.height = 20;
        report.title.add(caption);
    }
    return report;
}

// Opens the dialog over a two-row query and the shared small report, with a temporary directory
// for the files. Tests normally go through save(), which returns the boxes that appeared.
class Export : public ::testing::Test
{
protected:
    // The plant the exported rows come from: the embedded one unless a fixture says otherwise.
    virtual const Plant& plant() const { return emptyPlant(Engine::Embedded); }

    // The query is given no connection of its own, so the connection and its alias are set up
    // before it is opened. The dialog comes last because it takes a pointer to the open query.
    void SetUp() override
    {
        connection = std::make_unique<Connection>(plant());
        alias = std::make_unique<DataBaseAlias>(*connection);
        // Two records: 1.5 with 'carne' and 2.25 with '=1+1'. The second text looks like a
        // formula, which lets the workbook test check that it is stored as text.
        query.sql() << QStringLiteral("select 1.5 \"VALOR\", 'carne' \"NOME\" from dual union all select 2.25, '=1+1' from dual");
        query.open();
        dialog = std::make_unique<TF_RelatorioExportar>();
        dialog->Q_Registro = &query;
        dialog->ppRelatorio = &smallReport();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // Key shortcuts go to the active window, so a dialog that does not become active ends the
        // test here instead of giving misleading failures later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Saves with the path and format given; the message boxes that follow get `presses` in turn.
    QList<BoxSeen> save(const QString& path, int format, QList<QMessageBox::StandardButton> presses)
    {
        dialog->caminho->setText(path);
        dialog->cxComboFormaExportar->setCurrentIndex(format);
        // Must be built before the click: click() returns after the export and its boxes are done,
        // so an object made later would find nobody left to answer.
        Replies replies(std::move(presses));
        dialog->B_Localiza->click();
        return replies.seen;
    }

    // Members are destroyed in reverse order: first the dialog, which holds a raw pointer to the
    // query, then the query, the alias and the connection, and last the directory with the files.
    // Keep this order when adding members.
    QTemporaryDir dir;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<DataBaseAlias> alias;
    data::Query query;
    std::unique_ptr<TF_RelatorioExportar> dialog;
};

// The exports that read rows, on each engine's plant.
class ExportOnEngines : public Export, public ::testing::WithParamInterface<Engine>
{
protected:
    // Reaches the base SetUp because plant() is called from there and not from a constructor,
    // where the override would not yet be in force.
    const Plant& plant() const override { return emptyPlant(GetParam()); }
};

TEST_F(Export, TheDialogStartsOnExcelAndAnEmptyPathExportsNothing)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Exportar"));
    EXPECT_EQ(dialog->cxComboFormaExportar->currentText(), QStringLiteral("Excel"));
    EXPECT_EQ(dialog->cxComboFormaExportar->count(), 2);
    // The save dialog proposes the workbook extension from the start, which the file button test
    // relies on even after the format has been changed.
    EXPECT_EQ(dialog->SaveDialog1->defaultSuffix(), QStringLiteral("xlsx"));
    EXPECT_FALSE(dialog->b_detalhe->isVisible());
    EXPECT_FALSE(dialog->b_imprime->isVisible());
    EXPECT_TRUE(dialog->caminho->text().isEmpty());
    ASSERT_NE(F_Print_Form5, nullptr);
    EXPECT_FALSE(F_Print_Form5->isVisible());

    // Alt+L saves (Alt+S stays with the exit button).
    {
        Replies replies({QMessageBox::Ok});
        // Moves the focus off the path field, so that the later check of the focus shows the
        // dialog putting it back there after the message.
        dialog->B_Sair->setFocus();
        QTest::keyClick(dialog.get(), Qt::Key_L, Qt::AltModifier);
        // The shortcut clicks with the button's animation, so the box can come after keyClick has
        // returned. The loop allows it 200 waits of 10 ms, about two seconds.
        for (int i = 0; i < 200 && replies.seen.isEmpty(); ++i)
            QTest::qWait(10);
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_EQ(replies.seen[0].text, QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"));
        EXPECT_EQ(replies.seen[0].icon, QMessageBox::Information);
    }
    EXPECT_EQ(dialog->focusWidget(), dialog->caminho);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The message box took the activation from the dialog. Without waiting to get it back, Alt+S
    // could be sent before the dialog receives shortcuts.
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog.get(), Qt::Key_S, Qt::AltModifier);
    for (int i = 0; i < 100 && dialog->isVisible(); ++i) // a shortcut clicks with the button's animation
        QTest::qWait(10);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Export, TheFileButtonPutsTheChosenNameInThePathWithTheWorkbookExtension)
{
    // A foreign path and the PDF format are set first, to show that neither has a say: the file
    // dialog does not start from that name, and the result still ends in .xlsx.
    dialog->caminho->setText(QStringLiteral("/outro/lugar.pdf"));
    dialog->cxComboFormaExportar->setCurrentIndex(1);
    QString startedWith;
    ModalAnswer choose([&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        if (!files) {
            w->close();
            return;
        }
        startedWith = files->selectedFiles().value(0);
        files->setDirectory(dir.path());
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog. If it is
        // not found, nothing is typed and the path check at the end fails.
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("saldo")); // typed as the user types it
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs and takes the typed name.
        static_cast<QDialog*>(files)->accept(); // as its Save button does
    });
    dialog->b_arquivo->click();
    EXPECT_TRUE(choose.answered());
    EXPECT_FALSE(startedWith.contains(QStringLiteral("lugar"))); // the path field is not its starting name
    EXPECT_EQ(dialog->caminho->text(), dir.filePath(QStringLiteral("saldo.xlsx")));
}

TEST_P(ExportOnEngines, AWorkbookIsWrittenUnderThePathAsTypedReplacingAFileWithoutAskingAndGrowsASheetPerExport)
{
    const QString path = dir.filePath(QStringLiteral("saldo")); // no extension
    // The old content is no workbook, so a readable book afterwards proves that the file was
    // replaced and not added to.
    ASSERT_TRUE(writeAll(path, "antigo"));
    const QList<BoxSeen> boxes = save(path, 0, {QMessageBox::No});
    // A question about overwriting would come before the final one and take the first place in the
    // list, so the title and text checks below would fail on it.
    ASSERT_EQ(boxes.size(), 1);
    const BoxSeen& done = boxes[0];
    EXPECT_EQ(done.title, QStringLiteral(".:: Processo Concluído ::."));
    EXPECT_EQ(done.text, QStringLiteral("Exportação concluída! \nDeseja visualizar a planilha?"));
    EXPECT_EQ(done.icon, QMessageBox::Question);
    EXPECT_EQ(done.buttons, QMessageBox::Yes | QMessageBox::No);

    XlsxBook book = readXlsx(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 2);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("Relatório"));
    // Cells are looked up by address. Row 1 holds the column names and the records start in row 2,
    // so A3 and B3 belong to the second record.
    const auto& cells = book.sheets[0].cells;
    EXPECT_EQ(cells.value(QStringLiteral("A1")).value, QStringLiteral("VALOR"));
    EXPECT_EQ(cells.value(QStringLiteral("B1")).value, QStringLiteral("NOME"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).value, QStringLiteral("2.25"));
    EXPECT_EQ(cells.value(QStringLiteral("B3")).type, QStringLiteral("inlineStr"));
    EXPECT_EQ(cells.value(QStringLiteral("B3")).value, QStringLiteral("=1+1"));
    // The export reads to the end of the query and leaves it there, so the second export below
    // starts from a query at its end.
    EXPECT_TRUE(query.eof());

    save(path, 0, {QMessageBox::No});
    book = readXlsx(path);
    ASSERT_EQ(book.sheets.size(), 3);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("Relatório"));
    EXPECT_TRUE(book.sheets[1].cells.isEmpty());
    EXPECT_TRUE(book.sheets[2].cells.isEmpty());
    // Six cells are one header row and two records, times two columns. The second export therefore
    // went back to the first record although the query stood at its end.
    EXPECT_EQ(book.sheets[0].cells.size(), 6);
    // Hidden files are listed too, so a temporary file left behind, or a second file with an added
    // extension, would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saldo")});
}

TEST_P(ExportOnEngines, AFailedWorkbookLeavesTheOldFileAndSaysWhy)
{
    const QString path = dir.filePath(QStringLiteral("saldo.xlsx"));
    ASSERT_TRUE(writeAll(path, "antigo"));
    // The second record's text does not fit in a cell: the export fails halfway.
    query.close();
    // Assigning replaces the whole text of the statement, where << would add to it. The dialog
    // keeps its pointer to the same query and so exports the new rows.
    query.sql() = QStringList{QStringLiteral("select 'curto' \"NOME\" from dual union all select :longo from dual")};
    // An Excel cell holds at most 32,767 characters, so 40,000 do not fit.
    query.paramByName(QStringLiteral("longo")).setAsString(QString(40000, u'x'));
    query.open();
    const QList<BoxSeen> boxes = save(path, 0, {QMessageBox::Ok});
    ASSERT_EQ(boxes.size(), 1);
    const BoxSeen& failed = boxes[0];
    EXPECT_EQ(failed.icon, QMessageBox::Information);
    EXPECT_TRUE(failed.text.startsWith(
        QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.\n\n")))
        << failed.text.toStdString();
    // The message names the failing cell: the column name is in A1, 'curto' in A2 and the long
    // text in A3.
    EXPECT_TRUE(failed.text.contains(QStringLiteral("A3"))) << failed.text.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saldo.xlsx")});
}

TEST_F(Export, APdfGetsItsExtensionOnlyWhenItHasNoneAsksBeforeReplacingAndLeavesTheDeviceAsItWas)
{
    vorta::report::Report& report = smallReport();
    // The report is shared between tests, so the two values the export could leave changed are
    // first set to known ones and then compared after each case.
    report.deviceType = vorta::report::DeviceType::Printer;
    report.pdfFileName.clear();
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // A name without extension gets .pdf, and .xlsx counts as no PDF extension, giving
    // saldo.xlsx.pdf. An upper-case .PDF is accepted as it is. The third case has another base
    // name, since saldo.PDF would match saldo.pdf on a file system that ignores case.
    const Case cases[] = {{"saldo", "saldo.pdf"}, {"saldo.xlsx", "saldo.xlsx.pdf"}, {"outro.PDF", "outro.PDF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QList<BoxSeen> boxes = save(dir.filePath(QString::fromLatin1(c.typed)), 1, {QMessageBox::Ok});
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Relatório exportado com sucesso"));
        EXPECT_TRUE(readAll(dir.filePath(QString::fromLatin1(c.written))).startsWith("%PDF"));
        EXPECT_EQ(report.deviceType, vorta::report::DeviceType::Printer);
        EXPECT_TRUE(report.pdfFileName.isEmpty());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // Over an existing file: No keeps it; Yes replaces it.
    const QString existing = dir.filePath(QStringLiteral("saldo.pdf"));
    ASSERT_TRUE(writeAll(existing, "antigo"));
    // The typed name has no extension, yet the question comes because of saldo.pdf: the check for
    // an existing file is made on the completed name.
    QList<BoxSeen> boxes = save(dir.filePath(QStringLiteral("saldo")), 1, {QMessageBox::No});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("O Arquivo informado já existe. \nDeseja sobrescrever o arquivo existente?"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(readAll(existing), QByteArray("antigo"));
    boxes = save(dir.filePath(QStringLiteral("saldo")), 1, {QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, QStringLiteral("Relatório exportado com sucesso"));
    EXPECT_TRUE(readAll(existing).startsWith("%PDF"));
}

// The opener chain with no desktop opener (the offscreen platform has none) and a PATH of our own.
class Opener : public Export
{
protected:
    void SetUp() override
    {
        Export::SetUp();
        oldPath = qgetenv("PATH");
        // PATH now holds a single directory that starts empty, so a program looked up by name is
        // found just when a test has put it there.
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    // The environment belongs to the whole process, so the old PATH must come back or later tests
    // would not find their programs.
    void TearDown() override { qputenv("PATH", oldPath); }

    QTemporaryDir bin;
    QByteArray oldPath;
};

TEST_F(Opener, WithoutAnyProgramTheWarningShowsAndTheWorkbookStays)
{
    const QString path = dir.filePath(QStringLiteral("saldo.xlsx"));
    // Yes asks to view the workbook, which starts the search for a program; Ok then answers the
    // warning that none was found.
    const QList<BoxSeen> boxes = save(path, 0, {QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_EQ(boxes.size(), 2);
    const BoxSeen& warning = boxes[1];
    EXPECT_EQ(warning.title, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(warning.text, QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\n"
                                           "Verifique se algum destes softwares estão instalado!"));
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(readXlsx(path).sheets.size(), 2);
}

TEST_F(Opener, LibreOfficeGetsTheFilesAbsolutePathAsItsOneArgumentWithNoShell)
{
    const QString log = bin.filePath(QStringLiteral("args.log"));
    const QString fake = bin.filePath(QStringLiteral("libreoffice"));
    ASSERT_TRUE(writeAll(fake, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") + QFile::encodeName(log)
                                   + "'\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A name a shell would act on.
    const QString path = dir.filePath(QStringLiteral("saldo $(touch invadido); x.xlsx"));
    EXPECT_EQ(save(path, 0, {QMessageBox::Yes}).size(), 1);
    // The started program may still be running when save() returns, so its log is given up to
    // about three seconds to fill.
    for (int i = 0; i < 300 && readAll(log).isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(QString::fromUtf8(readAll(log)), QFileInfo(path).absoluteFilePath() + u'\n');
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("invadido"))));
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// The desktop's opener starts whether or not a program takes the file: the chain asks xdg-mime first, so
// that a desktop without a spreadsheet program moves on to LibreOffice.
TEST_F(Opener, TheDesktopIsAskedWhetherAProgramTakesTheWorkbook)
{
    // No file exists under this name until the save at the end, so the answers before that cannot
    // come from the file's content.
    const QString path = dir.filePath(QStringLiteral("saldo.xlsx"));
    EXPECT_TRUE(office::desktopHasProgramFor(path)); // nothing to ask
    const QString log = bin.filePath(QStringLiteral("mime.log"));
    const QString fake = bin.filePath(QStringLiteral("xdg-mime"));
    // Both conditions count: a name printed with exit code 0 is a yes, while no name with 0, or a
    // name with exit code 4, is a no.
    struct Case
    {
        const char* script;
        bool has;
    } cases[] = {
        {"printf 'libreoffice-calc.desktop\\n'; exit 0", true},
        {"exit 0", false},
        {"printf 'x.desktop\\n'; exit 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(writeAll(fake, QByteArray("#!/bin/sh\necho \"$@\" > '") + QFile::encodeName(log) + "'\n" + c.script + "\n"));
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(office::desktopHasProgramFor(path), c.has);
        EXPECT_EQ(readAll(log).trimmed(), QByteArray("query default application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    }
    // Without a program the chain goes on to LibreOffice, then to the warning.
    const QList<BoxSeen> boxes = save(path, 0, {QMessageBox::Yes, QMessageBox::Ok});
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].title, QStringLiteral(".:: Advertência ::."));
}

TEST(ExportOperations, TheAutomationExportIsAClearErrorAndTheColumnCountStaysWithinTheFields)
{
    Connection connection;
    DataBaseAlias alias(connection);
    data::Query query;
    query.sql() << QStringLiteral("select 1 \"A\", 2 \"B\", 3 \"C\" from dual");
    query.open();
    TF_Print_Form5 form;
    // The call has to throw. Coming back normally reaches ADD_FAILURE, since otherwise a silent
    // return would pass.
    try {
        form.exportar_excel(&query, QStringLiteral("/tmp/nada.xlsx"), 0);
        ADD_FAILURE() << "no error";
    } catch (const vorta::Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("automação"))) << e.message().toStdString();
    }

    // The query has three columns: 99 is cut to 3, -4 is raised to 0, and 2 is within the range
    // and kept.
    for (const auto& [given, kept] : {std::pair{99, 3}, std::pair{-4, 0}, std::pair{2, 2}}) {
        // No expected count is negative, so -1 left in place means that the dialog was not the
        // window that came up.
        int seen = -1;
        ModalAnswer reply([&](QWidget* w) {
            if (F_RelatorioExportar && w == F_RelatorioExportar)
                seen = F_RelatorioExportar->NumeroTotalColunas;
            // Closing the window is what lets exportar_relatorio return. The global pointer is set
            // while the dialog is open and is expected to be null again afterwards.
            w->close();
        });
        form.exportar_relatorio(&query, nullptr, given);
        EXPECT_EQ(seen, kept);
        EXPECT_EQ(F_RelatorioExportar, nullptr);
    }
}

VORTA_ON_EACH_ENGINE(ExportOnEngines);

} // namespace
