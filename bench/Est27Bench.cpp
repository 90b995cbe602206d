// The EST27 report end to end, as the user gets it: on the stock balance screen, filled as a user fills
// it, the print command with the print dialog answered "to a PDF file" (the checks, the preparation,
// both report queries, the report with its logo read for every page header, the summary), on the plant
// of bench_est06 (2 000 000 movements, the measured warehouse holding 500 000, 20 000 products).
//
// The floor is the sum of the two floors of bench_est06 and bench_report_pdf for the same rows and
// strings: the cheapest plain read of the warehouse's movements and orders with a hash aggregation,
// plus the report's strings, rules, boxes and logo drawn straight with QPdfWriter. Both run in one
// process, warmed, interleaved, at least 7 rounds; the ratio is of the medians of the time the (single)
// working thread had the processor, which is the stable measure on a machine shared with other work (the
// wall-clock ratio is printed too).
//
// Also: the time from the view command until the preview has painted page 1; the peak resident memory
// of a print at this size and at a quarter of it (a quarter of the movements and of the products, so a
// quarter of the pages), each in a process of its own; the logo stored once in the PDF.
//
// Usage: bench_est27 [rounds]

#include "StockBench.h"
#include "forms/U_Preview.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/report/Viewer.h"
#include "platform/widgets/ToolbarButton.h"
#include "reports/U_RFechamentoEstoqueV2.h"
#include "sqlite/EmbeddedDatabase.h"
#include "controls/NumEdit.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <stdexcept>

extern char** environ;

using namespace vorta;
using namespace vorta::bench;

namespace {

constexpr int CostBasis = 1; // "Custo Médio Ponderado"

QImage companyLogo()
{
    // A company mark of the usual size, with some drawing in it so that it does not compress to nothing.
    QImage logo(480, 150, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(24, 48, 112));
    p.drawEllipse(QRectF(10, 10, 130, 130));
    p.setPen(QColor(160, 20, 30));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(150, 20, 320, 110), Qt::AlignCenter, QStringLiteral("FRIGO"));
    return logo;
}

// Answers the modal windows the commands open: the print dialog with a PDF file, and the preview once it
// has painted page 1. Any message box is a failure.
class Answers : public QObject
{
public:
    Answers()
    {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
        qApp->installEventFilter(this);
    }
    ~Answers() override { qApp->removeEventFilter(this); }

    QString pdfFile;
    QElapsedTimer clock;     // started by the caller with the command
    double firstPageMs = -1; // the preview's page 1 painted
    QStringList failures;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && firstPageMs < 0 && !paintSeen_) {
            auto* viewer = qobject_cast<report::Viewer*>(watched->parent());
            if (viewer && viewer->viewport() == watched && viewer->pageCount() >= 1) {
                paintSeen_ = true;
                // Right after this paint has been done.
                QTimer::singleShot(0, this, [this] {
                    firstPageMs = double(clock.nsecsElapsed()) / 1e6;
                    if (F_Preview)
                        F_Preview->close();
                });
            }
        }
        return false;
    }

private:
    void answer()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto* dialog = qobject_cast<QPrintDialog*>(w)) {
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdfFile);
            dialog->done(QDialog::Accepted);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            failures << box->text();
            box->close();
        }
    }

    QTimer timer_;
    bool paintSeen_ = false;
};

struct Screen
{
    std::unique_ptr<TF_RFechamentoEstoqueV2> form;

    Screen()
    {
        data::Query company;
        company.sql() << QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;");
        company.execSql();
        form = std::make_unique<TF_RFechamentoEstoqueV2>();
        form->show();
        QApplication::setActiveWindow(form.get());
        settle();
        // As a user fills it: the warehouse, the base date, the cost basis; all lines, groups and products.
        form->NumEdit1->setValue(MeasuredWarehouse);
        form->NumEdit1Exit(form->NumEdit1);
        form->DataBase->setDate(EndDate);
        form->RadioGroup1->setItemIndex(CostBasis);
        form->RadioGroup1Click(form->RadioGroup1);
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        if (QApplication::activeWindow() != form.get() && !QApplication::activeModalWidget())
            QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    // The print command, its dialog answered with the file.
    void print(const QString& file)
    {
        Answers answers;
        answers.pdfFile = file;
        QFile::remove(file);
        form->B_Imprime->click();
        settle();
        if (!answers.failures.isEmpty())
            throw std::runtime_error(answers.failures.join(u'\n').toStdString());
        if (!QFileInfo::exists(file))
            throw std::runtime_error("the print wrote no file");
    }

    // The view command, until the preview has painted its first page; the preview is then closed.
    double view()
    {
        Answers answers;
        answers.clock.start();
        form->B_Visualiza->click();
        settle();
        if (!answers.failures.isEmpty())
            throw std::runtime_error(answers.failures.join(u'\n').toStdString());
        return answers.firstPageMs;
    }
};

void openPlant(const QString& dataDir)
{
    openEmbeddedDatabase(QStringLiteral("bench"), dataDir, QString::fromLatin1(BenchUser), QString::fromLatin1(BenchPassword));
}

// A child's whole life: open the plant, show the screen, print once. Its peak resident memory is the
// print's at that size.
int printInChild(const QString& dataDir, const QString& pdf, bool print)
{
    openPlant(dataDir);
    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));
    Screen screen;
    if (print)
        screen.print(pdf);
    screen.form.reset();
    db.close();
    return 0;
}

// Peak resident memory (MB) of a child printing on the plant (or only getting ready to). The child is
// this very program, whatever happens to its file meanwhile.
double childPeakMb(const QString& dataDir, const QString& pdf, bool print)
{
    static const char* const self = "/proc/self/exe";
    const QByteArray dir = dataDir.toUtf8(), file = pdf.toUtf8();
    const char* args[] = {"bench_est27", print ? "--print" : "--ready", dir.constData(), file.constData(), nullptr};
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, self, nullptr, nullptr, const_cast<char* const*>(args), environ); rc != 0)
        throw std::runtime_error(std::string("cannot start the measuring child: ") + std::strerror(rc));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child failed");
    return double(usage.ru_maxrss) / 1024.0;
}

qsizetype imagesIn(const QString& pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count("/Subtype /Image");
}

int pagesIn(const QString& pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    return int(all.count("/Type /Page\n") + all.count("/Type /Page ") + all.count("/Type /Page/") + all.count("/Type /Page>"));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    try {
        if (argc == 4 && (std::strcmp(argv[1], "--print") == 0 || std::strcmp(argv[1], "--ready") == 0))
            return printInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argv[1][2] == 'p');
        const int rounds = std::max(7, argc > 1 ? std::atoi(argv[1]) : 7);

        QTemporaryDir tmp;
        qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
        const QString fullDir = tmp.path() + QStringLiteral("/full");
        const QString quarterDir = tmp.path() + QStringLiteral("/quarter");
        const QImage logo = companyLogo();
        QElapsedTimer timer;
        timer.start();
        buildPlant(fullDir, FullMovements, FullProducts);
        storeCompanyLogo(fullDir, logo);
        buildPlant(quarterDir, FullMovements / 4, FullProducts / 4);
        storeCompanyLogo(quarterDir, logo);
        std::printf("data: %d movements and %d products (a quarter: %d and %d), built in %.1f s\n", FullMovements, FullProducts,
                    FullMovements / 4, FullProducts / 4, timer.elapsed() / 1000.0);

        // Memory first, each size in a process of its own.
        const QString childPdf = tmp.path() + QStringLiteral("/child.pdf");
        const double readyMb = childPeakMb(fullDir, childPdf, false);
        const double peakMb = childPeakMb(fullDir, childPdf, true);
        const double readyQuarterMb = childPeakMb(quarterDir, childPdf, false);
        const double peakQuarterMb = childPeakMb(quarterDir, childPdf, true);
        std::printf("peak resident memory: print %.1f MB (screen ready %.1f MB); a quarter: print %.1f MB (ready %.1f MB)\n", peakMb,
                    readyMb, peakQuarterMb, readyQuarterMb);
        // What the print itself adds: its rows (four times as many products) and its pages (four times as many).
        std::printf("added by the print: %.1f MB; a quarter: %.1f MB (ratio %.2f)\n", peakMb - readyMb, peakQuarterMb - readyQuarterMb,
                    (peakMb - readyMb) / std::max(0.1, peakQuarterMb - readyQuarterMb));

        openPlant(fullDir);
        data::Database db(QStringLiteral("Data_Base"));
        db.adopt(QStringLiteral("bench"));
        sqlite3* floorDb = openPlantFiles(fullDir);
        MovementFloor movementFloor(floorDb);
        std::printf("movement floor: %s\n", qPrintable(movementFloor.choice()));

        Screen screen;
        const QString printed = tmp.path() + QStringLiteral("/est27.pdf");
        const QString floorPdf = tmp.path() + QStringLiteral("/floor.pdf");
        screen.print(printed); // warm: fonts, glyph caches, the allocator, the engine's pages

        // The report's floor draws what this print drew: the same pages of the same rows (the queries stay
        // open after a print).
        DrawList drawList;
        int pages = 0;
        const int rows = [] {
            data::Query count;
            count.sql() << QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
            count.open();
            return count.field(0).asInteger();
        }();
        {
            report::Generator generator(screen.form->ppReport1);
            generator.runToEnd();
            pages = generator.model().pageCount();
            drawList = drawListOf(generator.model());
        }
        movementFloor.run();
        drawFloor(drawList, logo, floorPdf);

        std::vector<double> printWall, printCpu, printProcessCpu, floorWall, floorCpu, firstPage;
        for (int r = 0; r < rounds; ++r) {
            Times pt{}, ft{};
            auto runPrint = [&] { pt = timed([&] { screen.print(printed); }); };
            auto runFloor = [&] {
                ft = timed([&] {
                    movementFloor.run();
                    drawFloor(drawList, logo, floorPdf);
                });
            };
            if (r % 2 == 0) {
                runPrint();
                runFloor();
            } else {
                runFloor();
                runPrint();
            }
            const double shown = screen.view();
            printWall.push_back(pt.wallMs);
            printCpu.push_back(pt.cpuMs);
            printProcessCpu.push_back(pt.processCpuMs);
            floorWall.push_back(ft.wallMs);
            floorCpu.push_back(ft.cpuMs);
            firstPage.push_back(shown);
            std::printf("round %d: print %.0f ms (cpu %.0f), floor %.0f ms (cpu %.0f), view to page 1 %.0f ms\n", r + 1, pt.wallMs,
                        pt.cpuMs, ft.wallMs, ft.cpuMs, shown);
        }
        const qsizetype images = imagesIn(printed);
        std::printf("rows: %d detail, %d pages (%d in the PDF), %zu strings; images stored in the PDF: %lld\n",
                    rows, pages, pagesIn(printed),
                    drawList.strings, static_cast<long long>(images));
        std::printf("print: wall median %.0f ms, min %.0f ms; cpu median %.0f ms, min %.0f ms; %.0f KB\n", median(printWall),
                    minimum(printWall), median(printCpu), minimum(printCpu), QFileInfo(printed).size() / 1024.0);
        std::printf("floor: wall median %.0f ms, min %.0f ms; cpu median %.0f ms, min %.0f ms; %.0f KB\n", median(floorWall),
                    minimum(floorWall), median(floorCpu), minimum(floorCpu), QFileInfo(floorPdf).size() / 1024.0);
        std::printf("wall-clock ratio of medians: %.2f (the print also waits for its file to reach the disk)\n",
                    median(printWall) / median(floorWall));
        std::printf("print: processor time of the whole process median %.0f ms (of its working thread %.0f ms)\n", median(printProcessCpu),
                    median(printCpu));
        std::printf("view to page 1 painted: median %.0f ms, min %.0f ms\n", median(firstPage), minimum(firstPage));
        if (images != 1)
            std::printf("the logo is stored %lld times in the PDF\n", static_cast<long long>(images));
        screen.form.reset();
        sqlite3_close(floorDb);
        db.close();
        std::printf("est27 ratio=%.2f first_page_ms=%.0f pages=%d peak_mb=%.0f peak_mb_quarter=%.0f rounds=%d target=1.3\n",
                    median(printCpu) / median(floorCpu), median(firstPage), pages, peakMb, peakQuarterMb, rounds);
        return images == 1 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_est27: %s\n", e.what());
        return 1;
    }
}
