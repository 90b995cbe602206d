// Files the system writes (PDF, printing to a file, a file filled by an outside writer, the settings) go
// to a temporary file beside the target and replace it only when complete; a failure leaves the old
// file as it was, nothing else behind, and says why.

#include "platform/base/AtomicFile.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/xlsx/XlsxWriter.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"
#include "support/XlsxReader.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace vorta;
using namespace vorta::report;

namespace {

const QByteArray OldContent = "[database]\ndataDir=/dados/antigos\n";

// The model points into its report: both live as long as the tests.
Report& twoPagesReport()
{
    static Report report;
    if (!report.title.items.empty())
        return report;
    report.page.paper = QSizeF(100, 60);
    Item caption;
    caption.text = QStringLiteral("Relatório de teste com texto suficiente para encher o arquivo");
    caption.width = 90;
    caption.height = 4;
    report.title.height = 50;
    report.title.add(caption);
    report.summary.height = 50;
    report.summary.add(caption);
    return report;
}

const PageModel& twoPages()
{
    static PageModel model;
    if (model.complete)
        return model;
    Generator generator(twoPagesReport());
    generator.runToEnd();
    model = generator.model();
    return model;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class Trouble { MissingFolder, ReadOnlyFolder, FullDisk, FileSizeLimit, NotAFile, SmallDisk };

const char* nameOf(Trouble t)
{
    switch (t) {
    case Trouble::MissingFolder: return "MissingFolder";
    case Trouble::ReadOnlyFolder: return "ReadOnlyFolder";
    case Trouble::FullDisk: return "FullDisk";
    case Trouble::FileSizeLimit: return "FileSizeLimit";
    case Trouble::NotAFile: return "NotAFile";
    case Trouble::SmallDisk: return "SmallDisk";
    }
    return "";
}

// A target where writing fails, holding an old file (but for a missing folder and a device). A small
// disk holds `limit` bytes in all; a file size limit lets no file grow past `limit` bytes.
class TroubledPlace
{
public:
    explicit TroubledPlace(qint64 limit = 0, QByteArray old = OldContent)
        : limit_(limit)
        , old_(std::move(old))
    {}

    ~TroubledPlace()
    {
        if (!mounted_.isEmpty())
            ::umount2(QFile::encodeName(mounted_).constData(), MNT_DETACH);
        if (!chmodded_.isEmpty())
            QFile::setPermissions(chmodded_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Empty, or why the place cannot be made here.
    QString prepare(Trouble trouble, const QString& fileName)
    {
        trouble_ = trouble;
        const QString folder = dir_.filePath(QStringLiteral("pasta"));
        target = folder + u'/' + fileName;
        switch (trouble) {
        case Trouble::MissingFolder:
            return {};
        case Trouble::NotAFile:
            target = QStringLiteral("/dev/full");
            return {};
        case Trouble::FileSizeLimit:
            QDir().mkpath(folder);
            writeFile(target, old_);
            return {};
        case Trouble::SmallDisk:
            QDir().mkpath(folder);
            if (!mount(folder, QStringLiteral("size=%1").arg(limit_).toLatin1().constData()))
                return QStringLiteral("mounting a tmpfs is not permitted here");
            writeFile(target, old_);
            return {};
        case Trouble::ReadOnlyFolder:
            QDir().mkpath(folder);
            if (::geteuid() != 0) {
                writeFile(target, OldContent);
                chmodded_ = folder;
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
                return {};
            }
            // Permissions do not stop the superuser: a read-only file system does.
            if (!mount(folder, "size=64k"))
                return QStringLiteral("mounting a tmpfs is not permitted here");
            writeFile(target, OldContent);
            if (::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return QStringLiteral("remounting read-only is not permitted here");
            return {};
        case Trouble::FullDisk: {
            QDir().mkpath(folder);
            if (!mount(folder, "size=48k"))
                return QStringLiteral("mounting a tmpfs is not permitted here");
            writeFile(target, OldContent);
            QFile filler(folder + QStringLiteral("/enchimento"));
            filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
            return {};
        }
        }
        return {};
    }

    // Runs the write (under a file size limit of 0 for that case); the message it failed with, or
    // empty when it did not fail.
    QString run(const std::function<void(const QString&)>& write)
    {
        rlimit old {};
        auto oldHandler = SIG_DFL;
        if (trouble_ == Trouble::FileSizeLimit) {
            ::getrlimit(RLIMIT_FSIZE, &old);
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit none = old;
            none.rlim_cur = rlim_t(limit_);
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        QString error;
        try {
            write(target);
        } catch (const Exception& e) {
            error = e.message();
        }
        if (trouble_ == Trouble::FileSizeLimit) {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
        return error;
    }

    QStringList folderEntries() const
    {
        return QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString target;

private:
    bool mount(const QString& folder, const char* options)
    {
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) != 0)
            return false;
        mounted_ = folder;
        return true;
    }

    QTemporaryDir dir_;
    qint64 limit_;
    QByteArray old_;
    Trouble trouble_ = Trouble::MissingFolder;
    QString mounted_;
    QString chmodded_;
};

struct Writer
{
    const char* name;
    const char* fileName;
    std::function<void(const QString&)> write;
    bool createsItsFolder = false;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> list{
        {"Pdf", "saldo.pdf", [](const QString& target) { writePdf(twoPages(), target); }},
        // Generated and written page by page.
        {"PdfStreamed", "saldo.pdf", [](const QString& target) { writePdf(twoPagesReport(), target); }},
        {"PrintToFile", "saldo.pdf",
         [](const QString& target) {
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(target);
             printPages(twoPages(), printer, 1, 2);
         }},
        {"OutsideWriterByPath", "saldo.xlsx",
         [](const QString& target) {
             // The way a library that opens the file by name (a workbook writer) uses it.
             AtomicFile file(target);
             if (!writeFile(file.temporaryPath(), QByteArray(200000, 'w')))
                 file.abandon(file.incompleteReason());
             file.commit();
         }},
        {"Workbook", "saldo.xlsx",
         [](const QString& target) {
             // Rows enough to pass the disk's room before the workbook is put together.
             xlsx::Writer writer(target);
             xlsx::Sheet& sheet = writer.addSheet(QStringLiteral("Relatório"));
             for (int row = 0; row < 4000; ++row)
                 for (int column = 0; column < 8; ++column)
                     sheet.writeString(row, column, QStringLiteral("linha %1 coluna %2 de um relatório").arg(row).arg(column));
             writer.commit();
         }},
        {"Settings", "vorta.conf",
         [](const QString& target) {
             const QByteArray before = qgetenv("VORTA_CONFIG");
             qputenv("VORTA_CONFIG", target.toUtf8());
             try {
                 Settings::store({{QStringLiteral("database/dataDir"), QStringLiteral("/dados/novos")}});
             } catch (...) {
                 qputenv("VORTA_CONFIG", before);
                 throw;
             }
             qputenv("VORTA_CONFIG", before);
         },
         true},
    };
    return list;
}

class FailedWrite : public ::testing::TestWithParam<std::tuple<int, Trouble>>
{};

TEST_P(FailedWrite, KeepsTheOldFileLeavesNothingBehindAndSaysWhy)
{
    const Writer& writer = writers()[size_t(std::get<0>(GetParam()))];
    const Trouble trouble = std::get<1>(GetParam());
    if (trouble == Trouble::MissingFolder && writer.createsItsFolder)
        GTEST_SKIP() << "this writer creates its folder";
    TroubledPlace place;
    const QString skip = place.prepare(trouble, QString::fromLatin1(writer.fileName));
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    const QStringList before = place.folderEntries();

    const QString error = place.run(writer.write);

    ASSERT_FALSE(error.isEmpty()) << "the write was reported as done";
    EXPECT_TRUE(error.contains(place.target)) << error.toStdString();
    EXPECT_EQ(place.folderEntries(), before);
    switch (trouble) {
    case Trouble::MissingFolder:
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(place.target).absolutePath()));
        break;
    case Trouble::NotAFile: {
        struct stat st {};
        ASSERT_EQ(::stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        break;
    }
    default:
        EXPECT_EQ(readFile(place.target), OldContent);
        break;
    }
    if (std::string(writer.name) == "Pdf" || std::string(writer.name) == "Workbook") {
        // Through the file's own device every reason is known.
        const std::map<Trouble, QString> reasons{
            {Trouble::MissingFolder, QStringLiteral("não existe")},
            {Trouble::ReadOnlyFolder, ::geteuid() == 0 ? QStringLiteral("somente para leitura") : QStringLiteral("sem permissão")},
            {Trouble::FullDisk, QStringLiteral("não há espaço livre no disco")},
            {Trouble::FileSizeLimit, QStringLiteral("tamanho permitido")},
            {Trouble::NotAFile, QStringLiteral("não é um arquivo comum")},
        };
        EXPECT_TRUE(error.contains(reasons.at(trouble))) << error.toStdString();
        if (trouble != Trouble::MissingFolder && trouble != Trouble::NotAFile) {
            EXPECT_TRUE(error.contains(QStringLiteral("O arquivo existente não foi alterado"))) << error.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FailedWrite,
                         ::testing::Combine(::testing::Range(0, 6),
                                            ::testing::Values(Trouble::MissingFolder, Trouble::ReadOnlyFolder, Trouble::FullDisk,
                                                              Trouble::FileSizeLimit, Trouble::NotAFile)),
                         [](const auto& info) {
                             return std::string(writers()[size_t(std::get<0>(info.param))].name) + "_" + nameOf(std::get<1>(info.param));
                         });

TEST(AtomicFile, ACompleteFileReplacesTheTargetKeepingItsPermissionsAndAnAbandonedOneLeavesIt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saldo.pdf"));
    ASSERT_TRUE(writeFile(target, OldContent));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    writePdf(twoPages(), target);
    EXPECT_TRUE(readFile(target).startsWith("%PDF-"));
    EXPECT_TRUE(readFile(target).trimmed().endsWith("%%EOF"));
    EXPECT_EQ(QFile::permissions(target) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saldo.pdf")});

    const QByteArray pdf = readFile(target);
    {
        AtomicFile file(target);
        const QString temporary = file.temporaryPath();
        EXPECT_EQ(QFileInfo(temporary).absolutePath(), dir.path());
        EXPECT_TRUE(temporary.endsWith(QStringLiteral(".pdf")));
        ASSERT_TRUE(writeFile(temporary, "meio arquivo"));
        // not committed: dropped
    }
    EXPECT_EQ(readFile(target), pdf);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saldo.pdf")});

    const QString created = dir.filePath(QStringLiteral("novo.conf"));
    AtomicFile owned(created, QFile::ReadOwner | QFile::WriteOwner);
    owned.device().write("x=1\n");
    owned.commit();
    EXPECT_EQ(readFile(created), QByteArray("x=1\n"));
    EXPECT_EQ(QFile::permissions(created) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // Through a link, the file it points to is replaced and the link stays.
    const QString link = dir.filePath(QStringLiteral("atalho.conf"));
    ASSERT_TRUE(QFile::link(created, link));
    AtomicFile linked(link);
    linked.device().write("x=2\n");
    linked.commit();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(created), QByteArray("x=2\n"));
}

// ---- A workbook on a nearly full disk

constexpr int SweepRows = 600;

// A workbook shaped like the stock balance: outlined detail rows, a SUBTOTAL row, a second sheet.
void writeBalanceWorkbook(const QString& target)
{
    xlsx::Writer writer(target);
    const xlsx::Format money = writer.format({QStringLiteral("#,##0.00;-#,##0.00")});
    xlsx::Sheet& detail = writer.addSheet(QStringLiteral("Saldo Estoque"));
    xlsx::Sheet& summary = writer.addSheet(QStringLiteral("Resumo"));
    detail.writeString(0, 0, QStringLiteral("Saldo Estoque"));
    double sum = 0;
    for (int row = 1; row <= SweepRows; ++row) {
        detail.setRowLevel(row, 1);
        detail.writeString(row, 0, QStringLiteral("Produto %1 - corte resfriado de exportação").arg(row));
        for (int column = 1; column <= 6; ++column)
            detail.writeNumber(row, column, row * 10.25 + column, money);
        sum += row * 10.25 + 1;
    }
    detail.writeFormula(SweepRows + 1, 1, QStringLiteral("SUBTOTAL(9,B2:B%1)").arg(SweepRows + 1), sum, money);
    summary.writeString(0, 0, QStringLiteral("Resumo"));
    summary.writeNumber(1, 1, sum, money);
    writer.commit();
}

// Empty when the file holds the whole workbook, else what it lacks.
QString wholeBalanceWorkbook(const QString& path)
{
    const test::XlsxBook book = test::readXlsx(path);
    if (!book.error.isEmpty())
        return book.error;
    const test::XlsxSheet* detail = book.sheet(QStringLiteral("Saldo Estoque"));
    const test::XlsxSheet* summary = book.sheet(QStringLiteral("Resumo"));
    if (!detail || !summary)
        return QStringLiteral("a sheet is missing");
    if (detail->cells.size() != 1 + SweepRows * 7 + 1 || detail->rows.size() != SweepRows)
        return QStringLiteral("%1 cells and %2 outlined rows").arg(detail->cells.size()).arg(detail->rows.size());
    for (int row = 1; row <= SweepRows; ++row)
        if (detail->cells.value(xlsx::cellName(row, 0)).value != QStringLiteral("Produto %1 - corte resfriado de exportação").arg(row))
            return QStringLiteral("row %1 differs").arg(row + 1);
    if (detail->cells.value(xlsx::cellName(SweepRows + 1, 1)).formula.isEmpty() || summary->cells.size() != 2)
        return QStringLiteral("the totals are missing");
    return {};
}

// From a disk (or a file size limit) too small for anything to one with room for all: every size gives
// either the whole workbook, read back, or a failure that says why, keeps the old file byte for byte and
// leaves nothing else behind.
TEST(WorkbookSweep, EverySizeGivesTheWholeWorkbookOrAFailureThatKeepsTheOldFile)
{
    QByteArray old(8192, Qt::Uninitialized);
    for (int i = 0; i < old.size(); ++i)
        old[i] = char((i * 7919) >> 3);
    const struct
    {
        Trouble trouble;
        QList<int> kilobytes;
        const char* reason;
    } sweeps[] = {
        {Trouble::SmallDisk, {16, 48, 80, 104, 120, 136, 152, 168, 184, 200, 232, 264, 296, 328, 392, 456, 520, 640, 800}, "não há espaço livre no disco"},
        {Trouble::FileSizeLimit, {4, 16, 32, 48, 64, 96, 128, 160, 192, 256, 320, 384, 512}, "tamanho permitido"},
    };
    for (const auto& sweep : sweeps) {
        QStringList outcomes;
        int written = 0, failed = 0;
        for (const int kb : sweep.kilobytes) {
            SCOPED_TRACE(std::string(nameOf(sweep.trouble)) + " " + std::to_string(kb) + " KB");
            TroubledPlace place(qint64(kb) * 1024, old);
            const QString skip = place.prepare(sweep.trouble, QStringLiteral("saldo.xlsx"));
            if (!skip.isEmpty())
                break;
            const QString error = place.run(writeBalanceWorkbook);
            if (error.isEmpty()) {
                ++written;
                const QString lacks = wholeBalanceWorkbook(place.target);
                EXPECT_TRUE(lacks.isEmpty()) << "reported as done but " << lacks.toStdString();
                outcomes << QStringLiteral("%1 KB: whole workbook").arg(kb);
            } else {
                ++failed;
                EXPECT_TRUE(error.contains(place.target) && error.contains(QString::fromUtf8(sweep.reason))
                            && error.contains(QStringLiteral("O arquivo existente não foi alterado")))
                    << error.toStdString();
                EXPECT_EQ(readFile(place.target), old);
                outcomes << QStringLiteral("%1 KB: failed, old file kept").arg(kb);
            }
            EXPECT_EQ(place.folderEntries(), QStringList{QStringLiteral("saldo.xlsx")});
        }
        if (outcomes.isEmpty())
            continue; // no tmpfs here
        // The sweep reaches both ends.
        EXPECT_GT(written, 0) << outcomes.join(u'\n').toStdString();
        EXPECT_GT(failed, 0) << outcomes.join(u'\n').toStdString();
    }
}

// ---- What a write that dies leaves

// A writer killed halfway through leaves the target as it was and nothing beside it: the file being
// written has no name until it is complete.
TEST(AtomicFileDeathTest, AWriterKilledHalfwayLeavesNothingBesideTheTarget)
{
    const struct
    {
        const char* name;
        const char* fileName;
        std::function<void(const QString&)> writeAndDie;
    } writers[] = {
        {"Pdf", "saldo.pdf",
         [](const QString& target) {
             AtomicFile file(target);
             file.device().write(QByteArray(300000, 'p')); // past its buffer: on the disk
             ::kill(::getpid(), SIGKILL);
         }},
        {"Workbook", "saldo.xlsx",
         [](const QString& target) {
             xlsx::Writer writer(target);
             xlsx::Sheet& sheet = writer.addSheet(QStringLiteral("Saldo Estoque"));
             for (int row = 0; row < 3000; ++row)
                 sheet.writeString(row, 0, QStringLiteral("linha %1 de um relatório").arg(row));
             ::kill(::getpid(), SIGKILL);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QString::fromLatin1(writer.fileName));
        ASSERT_TRUE(writeFile(target, OldContent));
        EXPECT_EXIT(writer.writeAndDie(target), ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QString::fromLatin1(writer.fileName)});
        EXPECT_EQ(readFile(target), OldContent);
    }
}

// Where a folder cannot hold a file without a name, the file being written has our own hidden name; one
// that a write which died left behind goes at the next write to that target. Only that: no other name,
// nothing a live write holds, nothing touched within the last minute.
TEST(AtomicFile, TheNextWriteClearsOnlyOurOwnLeftovers)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saldo.pdf"));
    ASSERT_TRUE(writeFile(target, OldContent));
    const struct
    {
        const char* name;
        bool old;
        bool held;
        bool stays;
    } files[] = {
        {".saldo.Ab12Cd.pdf", true, false, false},
        {".saldo.Zz99Yy.pdf", true, true, true},   // a write still going on
        {".saldo.Qq11Ww.pdf", false, false, true}, // just made: perhaps not yet held
        {".saldo.Ab12C.pdf", true, false, true},
        {".saldo.Ab12Cd.xlsx", true, false, true},
        {"saldo.Ab12Cd.pdf", true, false, true},
        {".saldo.Ab-2Cd.pdf", true, false, true},
    };
    std::vector<int> held;
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(writeFile(path, "meio arquivo"));
        if (f.old) {
            const timeval times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
        }
        if (f.held) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            held.push_back(fd);
        }
    }
    writePdf(twoPages(), target);
    for (const int fd : held)
        ::close(fd);
    EXPECT_TRUE(readFile(target).startsWith("%PDF-"));
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(f.name))), f.stays) << f.name;
}

// ---- Printing to a file named by the print dialog

// Off X11 Qt's print dialog offers a folder as the file to print to. A folder chosen there gets the
// report's own file name in it; the folder itself is never written over.
TEST(PrintToFile, AFolderChosenInThePrintDialogGetsTheReportsOwnFileName)
{
    const struct
    {
        QString documentName;
        bool trailingSlash;
        QString expected;
    } cases[] = {
        {QStringLiteral("Saldo Estoque"), false, QStringLiteral("Saldo Estoque.pdf")},
        {QString(), true, QStringLiteral("Report.pdf")},
        {QStringLiteral("Saldo 12/2026.pdf"), false, QStringLiteral("Saldo 12_2026.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QTemporaryDir dir;
        Report& report = twoPagesReport();
        const QString documentName = report.page.documentName;
        report.page.documentName = c.documentName;
        report.allowPrintToFile = true;
        QString offered;
        test::ModalAnswer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            auto* printers = w->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = w->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!dialog || !printers || !file) {
                w->close();
                return;
            }
            offered = file->text();
            printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)"
            file->setText(dir.path() + (c.trailingSlash ? QStringLiteral("/") : QString()));
            dialog->accept();
        });
        QString error;
        bool printed = false;
        try {
            printed = printWithDialog(twoPages(), report, nullptr);
        } catch (const Exception& e) {
            error = e.message();
        }
        report.page.documentName = documentName;
        ASSERT_TRUE(answer.answered());
        EXPECT_TRUE(printed) << error.toStdString();
        EXPECT_FALSE(QFileInfo(offered).isDir()) << offered.toStdString();
        EXPECT_TRUE(QFileInfo(dir.path()).isDir());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.expected});
        EXPECT_TRUE(readFile(dir.filePath(c.expected)).startsWith("%PDF-"));
    }
}

} // namespace
