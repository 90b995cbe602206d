// Files the system writes (PDF, printing to a file, a file filled by an outside writer, the settings) go
// to a temporary file beside the target and replace it only when complete; a failure leaves the old
// file as it was, nothing else behind, and says why.

#include "platform/base/AtomicFile.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/xlsx/XlsxWriter.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

enum class Trouble { MissingFolder, ReadOnlyFolder, FullDisk, FileSizeLimit, NotAFile };

const char* nameOf(Trouble t)
{
    switch (t) {
    case Trouble::MissingFolder: return "MissingFolder";
    case Trouble::ReadOnlyFolder: return "ReadOnlyFolder";
    case Trouble::FullDisk: return "FullDisk";
    case Trouble::FileSizeLimit: return "FileSizeLimit";
    case Trouble::NotAFile: return "NotAFile";
    }
    return "";
}

// A target where writing fails, holding an old file (but for a missing folder and a device).
class TroubledPlace
{
public:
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
            writeFile(target, OldContent);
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
            none.rlim_cur = 0;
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

} // namespace
