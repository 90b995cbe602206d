/*
 * Runs the report preview on generated rows and checks its paging, zoom list, shortcuts, page
 * field, painting and change of language. Execute blocks until the window closes, so a test that
 * runs a report first sets up a ModalAnswer; its code works inside the open window and has to end
 * by closing it. The report is made while the event loop runs, so checks on finished pages wait
 * for it first. Where a test has a ran flag, it proves that the code inside the answer was reached
 * at all. The zoom list test needs no report and just shows the window.
 */
#include "controls/NumEdit.h"
#include "forms/U_Preview.h"
#include "platform/report/Viewer.h"
#include "platform/widgets/ExitCheck.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"
#include "support/RowsPipeline.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::report;
using vorta::test::MessageSeen;
using vorta::test::ModalAnswer;
using vorta::test::readMessageAndClose;
using vorta::test::RowsPipeline;

namespace {

// A report printing one text line per row. The report points to pipe, and its callback holds this
// object's address, so an instance must stay where it was made and outlive the preview that shows
// it.
struct SimpleReport
{
    explicit SimpleReport(int rows)
    {
        for (int i = 0; i < rows; ++i)
            pipe.rows().push_back({{QStringLiteral("NOME"), QStringLiteral("linha %1").arg(i)}});
        report.pipeline = &pipe;
        report.pageHeader.height = 20;
        // At this height about 50 rows take 250 of a page, besides the 20 of the header. That is
        // where the six pages for 300 rows come from.
        report.detail.height = 5;
        Item item;
        item.kind = Item::Kind::DataText;
        item.field = QStringLiteral("NOME");
        item.width = 50;
        item.height = 4;
        report.detail.add(item);
        // Counts how often the report is made, so a test can notice a needless second run.
        report.beforePrint = [this] { ++generations; };
    }
    // Declared before the report that points to it, so it is destroyed after it.
    RowsPipeline pipe;
    Report report;
    int generations = 0;
};

// Gives the event loop up to 500 turns of 5 ms, about 2.5 seconds, in which the report can be
// made. It returns without complaint when the time is up, so the checks that follow have to catch
// an unfinished report.
void waitUntilMade(Viewer* viewer)
{
    for (int i = 0; i < 500 && viewer->generating(); ++i)
        QTest::qWait(5);
}

TEST(Preview, PagesZoomsAndKeysFromThePageField)
{
    SimpleReport r(300); // about 50 rows a page: 6 pages
    TF_Preview preview;
    bool ran = false;
    ModalAnswer answer([&](QWidget*) {
        ran = true;
        Viewer* viewer = preview.ppViewer1;
        TNumEdit* page = preview.NumEdit1;
        waitUntilMade(viewer);
        EXPECT_EQ(viewer->pageCount(), 6);
        EXPECT_EQ(viewer->absolutePageNo(), 1);
        EXPECT_EQ(page->text(), QStringLiteral("1"));
        EXPECT_EQ(preview.ComboZoom->currentText(), QStringLiteral("Largura da Página"));
        EXPECT_TRUE(page->hasFocus());

        // Selects the number already there, so the typed digit replaces it; otherwise the 3 would
        // be added to the 1.
        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("3"));
        QTest::keyClick(page, Qt::Key_Return);
        EXPECT_EQ(viewer->absolutePageNo(), 3);
        EXPECT_TRUE(page->hasFocus());
        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("2"));
        // Leaving the field with Tab goes to the typed page just as Enter does, but Enter keeps
        // the focus in the field.
        QTest::keyClick(page, Qt::Key_Tab);
        EXPECT_EQ(viewer->absolutePageNo(), 2);
        QTest::keyClick(&preview, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(page->hasFocus());
        EXPECT_EQ(r.generations, 1); // entering the field again makes nothing anew

        QScrollBar* v = viewer->verticalScrollBar();
        // The page must be taller than the viewport, or the scroll positions compared below would
        // all be 0 and prove nothing.
        ASSERT_GT(v->maximum(), 0);
        v->setValue(v->maximum());
        // From the bottom of page 2, Page Down shows the top of page 3. Page Up from there goes
        // back to the bottom of page 2, so reading on in either direction skips nothing.
        QTest::keyClick(page, Qt::Key_PageDown);
        EXPECT_EQ(viewer->absolutePageNo(), 3);
        EXPECT_EQ(v->value(), 0);
        QTest::keyClick(page, Qt::Key_PageUp);
        EXPECT_EQ(viewer->absolutePageNo(), 2);
        EXPECT_EQ(v->value(), v->maximum());
        // Now away from the top, Page Up stays on the page and scrolls up by ten single steps.
        QTest::keyClick(page, Qt::Key_PageUp);
        EXPECT_EQ(v->value(), v->maximum() - 10 * v->singleStep());

        QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        EXPECT_EQ(page->text(), QStringLiteral("6"));
        // Without Ctrl, Home goes to the top of the current page and does not change the page.
        QTest::keyClick(page, Qt::Key_Home);
        EXPECT_EQ(v->value(), 0);
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        v->setValue(v->maximum());
        QTest::keyClick(page, Qt::Key_PageDown); // at the bottom of the last page: its top
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        EXPECT_EQ(v->value(), 0);
        // With Shift held as well, the key is not the jump to the first page, so page 6 stays.
        QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(viewer->absolutePageNo(), 1);
        QTest::keyClick(page, Qt::Key_PageUp); // at the top of the first page: its bottom
        EXPECT_EQ(viewer->absolutePageNo(), 1);
        EXPECT_EQ(v->value(), v->maximum());

        preview.ComboZoom->setCurrentIndex(2); // "Tamanho Normal"
        const double normal = viewer->pixelsPerMm();
        EXPECT_TRUE(page->hasFocus());
        // Entries 2 and 7 must give the same scale, while entry 0, which fits the page width, must
        // give another.
        preview.ComboZoom->setCurrentIndex(7); // "100%"
        EXPECT_DOUBLE_EQ(viewer->pixelsPerMm(), normal);
        preview.ComboZoom->setCurrentIndex(0);
        EXPECT_NE(viewer->pixelsPerMm(), normal);
        QTest::keyClick(&preview, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(preview.ComboZoom->hasFocus());
        EXPECT_TRUE(preview.L_Status->text().contains(QStringLiteral("de 6")));
        // Esc closes the window even from the zoom list; this is what lets Execute return.
        QTest::keyClick(preview.ComboZoom, Qt::Key_Escape);
    });
    preview.Execute(&r.report);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(preview.isVisible());
}

// A page number too large for the viewer is refused as any field's failed check is: the message, the
// focus kept in the field, the viewer on its page, and the focus move that left the field told of it.
TEST(Preview, APageBeyondTheWholeNumbersIsRefusedByTheFieldsCheck)
{
    SimpleReport r(300);
    TF_Preview preview;
    bool ran = false;
    ModalAnswer answer([&](QWidget*) {
        ran = true;
        waitUntilMade(preview.ppViewer1);
        TNumEdit* page = preview.NumEdit1;
        ASSERT_TRUE(page->hasFocus());
        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        // Ten nines exceed 2147483647, the largest 32-bit int, so the text cannot be converted to
        // a page number.
        QTest::keyClicks(page, QStringLiteral("9999999999"));
        MessageSeen seen;
        bool moved = true;
        {
            // This second answer, nested in the one driving the preview, reads and closes the
            // refusal message that moveFocus opens before it returns.
            ModalAnswer box(readMessageAndClose(seen));
            moved = widgets::moveFocus(preview.ComboZoom);
        }
        QApplication::setActiveWindow(&preview); // the window manager's part, once the box has closed
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
        EXPECT_FALSE(moved);
        EXPECT_EQ(seen.text, QStringLiteral("'9999999999' não é um valor inteiro válido"));
        EXPECT_TRUE(page->hasFocus());
        EXPECT_EQ(preview.ppViewer1->absolutePageNo(), 1);
        QTest::keyClick(page, Qt::Key_Escape);
    });
    preview.Execute(&r.report);
    EXPECT_TRUE(ran);
}

TEST(Preview, ALongReportShowsItsFirstPageWhileTheRestIsMadeAndClosingStopsIt)
{
    // At about 50 rows a page this makes some 8000 pages, far more than can be ready when the
    // window is first looked at.
    SimpleReport r(400000);
    TF_Preview preview;
    int pagesWhenShown = 0;
    bool stillMaking = false;
    QString status;
    ModalAnswer answer([&](QWidget*) {
        // The values are copied while the window is open, because closing it ends the generation
        // they describe.
        pagesWhenShown = preview.ppViewer1->pageCount();
        stillMaking = preview.ppViewer1->generating();
        status = preview.L_Status->text();
        QTest::keyClick(&preview, Qt::Key_Escape);
    }, 10000, ModalAnswer::Activation::NotAwaited);
    preview.Execute(&r.report);
    EXPECT_GT(pagesWhenShown, 0);
    EXPECT_TRUE(stillMaking);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Gerando página"))) << status.toStdString();
    EXPECT_FALSE(preview.ppViewer1->generating());
    // No longer generating and yet not complete: the work was broken off by the closing, not
    // finished.
    EXPECT_FALSE(preview.ppViewer1->model()->complete);
}

// The window's shortcuts act while the page field has the focus, as it nearly always has: Ctrl+Z is
// the zoom list, not the field's undo.
TEST(Preview, ItsShortcutsWinInThePageField)
{
    SimpleReport r(300);
    TF_Preview preview;
    bool ran = false;
    ModalAnswer answer([&](QWidget*) {
        ran = true;
        waitUntilMade(preview.ppViewer1);
        TNumEdit* page = preview.NumEdit1;
        ASSERT_TRUE(page->hasFocus());
        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("4"));
        // Sent to the field itself, where a line edit would normally take Ctrl+Z as undo; undo
        // would lose the 4 and leave the focus where it was.
        QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(preview.ComboZoom->hasFocus());
        EXPECT_EQ(preview.ppViewer1->absolutePageNo(), 4); // leaving the field went to the page typed
        QTest::keyClick(preview.ComboZoom, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(page->hasFocus());
        QTest::keyClick(page, Qt::Key_Escape);
    });
    preview.Execute(&r.report);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(preview.isVisible());
}

// Grey about the page, the page white, its shadow below and to the right.
TEST(Preview, ThePageStandsOutFromTheBackground)
{
    SimpleReport r(10);
    TF_Preview preview;
    ModalAnswer answer([&](QWidget*) {
        Viewer* viewer = preview.ppViewer1;
        waitUntilMade(viewer);
        // Image pixels are used below as viewport coordinates, which holds at a device pixel ratio
        // of 1.
        const QImage shot = viewer->viewport()->grab().toImage();
        const QPalette& pal = viewer->palette();
        const int pageWidth = int(r.report.page.paper.width() * viewer->pixelsPerMm());
        // The page is centred, but never closer to the left edge than DeadSpace. In a viewport 800
        // pixels wide, a page of 600 starts at 100, unless DeadSpace is larger.
        const int left = std::max(Viewer::DeadSpace, (shot.width() - pageWidth) / 2);
        const int top = Viewer::DeadSpace;
        auto at = [&](int x, int y) { return shot.pixel(x, y); };
        auto colour = [&](QPalette::ColorRole role) { return pal.color(role).rgb(); };
        // If the palette gave both roles the same colour, the comparisons below could not tell
        // page from background.
        EXPECT_NE(colour(QPalette::Dark), colour(QPalette::Base));
        EXPECT_EQ(at(5, 5), colour(QPalette::Dark));
        EXPECT_EQ(at(left + pageWidth / 2, top - 5), colour(QPalette::Dark));
        EXPECT_EQ(at(left + 5, top + 5), colour(QPalette::Base));
        // Two pixels beyond the right edge and 50 below the top, so the probe falls on the shadow
        // beside the page.
        EXPECT_EQ(at(left + pageWidth + 2, top + 50), colour(QPalette::Shadow));
        preview.close();
    });
    preview.Execute(&r.report);
}

// A language whose zoom items are longer than the Portuguese ones.
class LongZoomTexts : public QTranslator
{
public:
    // A QTranslator that has loaded no file counts as empty, and Qt announces no language change
    // when an empty one is installed.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "TF_Preview") == 0
            && QString::fromUtf8(source) == QStringLiteral("Largura da Página"))
            return QStringLiteral("Ancho completo de la página del informe");
        // A null string means not translated, so Qt goes on to other translators and finally to
        // the source text; the remaining captions stay as they are.
        return {};
    }
};

// Every zoom item fits the list whole, in Portuguese and after the language changes.
TEST(Preview, TheZoomListFitsItsLongestItem)
{
    TF_Preview preview;
    preview.show();
    QApplication::processEvents();
    // Asks the style for the text area of the list as drawn now, without arrow and frame, and
    // compares each item's width with it. The second check keeps the list from growing past the
    // panel it stands in.
    auto expectWhole = [&](const char* language) {
        QComboBox* zoom = preview.ComboZoom;
        QStyleOptionComboBox option;
        option.initFrom(zoom);
        option.editable = false;
        option.frame = true;
        const QRect field
            = zoom->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, zoom);
        for (int i = 0; i < zoom->count(); ++i)
            EXPECT_LE(zoom->fontMetrics().horizontalAdvance(zoom->itemText(i)), field.width())
                << language << ": " << zoom->itemText(i).toStdString();
        EXPECT_LE(zoom->geometry().right(), preview.Panel3->contentsRect().right()) << language;
    };
    expectWhole("pt");
    LongZoomTexts translator;
    QCoreApplication::installTranslator(&translator);
    QApplication::processEvents();
    EXPECT_EQ(preview.ComboZoom->itemText(0), QStringLiteral("Ancho completo de la página del informe"));
    expectWhole("long");
    // Removing the translator changes the language once more, so the original texts must come back
    // and still fit.
    QCoreApplication::removeTranslator(&translator);
    QApplication::processEvents();
    EXPECT_EQ(preview.ComboZoom->itemText(0), QStringLiteral("Largura da Página"));
    expectWhole("pt again");
}

} // namespace

