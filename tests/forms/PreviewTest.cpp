#include "controls/NumEdit.h"
#include "forms/U_Preview.h"
#include "platform/report/Viewer.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"
#include "support/RowsPipeline.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::report;
using vorta::test::ModalAnswer;
using vorta::test::RowsPipeline;

namespace {

struct SimpleReport
{
    explicit SimpleReport(int rows)
    {
        for (int i = 0; i < rows; ++i)
            pipe.rows().push_back({{QStringLiteral("NOME"), QStringLiteral("linha %1").arg(i)}});
        report.pipeline = &pipe;
        report.pageHeader.height = 20;
        report.detail.height = 5;
        Item item;
        item.kind = Item::Kind::DataText;
        item.field = QStringLiteral("NOME");
        item.width = 50;
        item.height = 4;
        report.detail.add(item);
        report.beforePrint = [this] { ++generations; };
    }
    RowsPipeline pipe;
    Report report;
    int generations = 0;
};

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

        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("3"));
        QTest::keyClick(page, Qt::Key_Return);
        EXPECT_EQ(viewer->absolutePageNo(), 3);
        EXPECT_TRUE(page->hasFocus());
        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("2"));
        QTest::keyClick(page, Qt::Key_Tab);
        EXPECT_EQ(viewer->absolutePageNo(), 2);
        QTest::keyClick(&preview, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(page->hasFocus());
        EXPECT_EQ(r.generations, 1); // entering the field again makes nothing anew

        QScrollBar* v = viewer->verticalScrollBar();
        ASSERT_GT(v->maximum(), 0);
        v->setValue(v->maximum());
        QTest::keyClick(page, Qt::Key_PageDown);
        EXPECT_EQ(viewer->absolutePageNo(), 3);
        EXPECT_EQ(v->value(), 0);
        QTest::keyClick(page, Qt::Key_PageUp);
        EXPECT_EQ(viewer->absolutePageNo(), 2);
        EXPECT_EQ(v->value(), v->maximum());
        QTest::keyClick(page, Qt::Key_PageUp);
        EXPECT_EQ(v->value(), v->maximum() - 10 * v->singleStep());

        QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        EXPECT_EQ(page->text(), QStringLiteral("6"));
        QTest::keyClick(page, Qt::Key_Home);
        EXPECT_EQ(v->value(), 0);
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        v->setValue(v->maximum());
        QTest::keyClick(page, Qt::Key_PageDown); // at the bottom of the last page: its top
        EXPECT_EQ(viewer->absolutePageNo(), 6);
        EXPECT_EQ(v->value(), 0);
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
        preview.ComboZoom->setCurrentIndex(7); // "100%"
        EXPECT_DOUBLE_EQ(viewer->pixelsPerMm(), normal);
        preview.ComboZoom->setCurrentIndex(0);
        EXPECT_NE(viewer->pixelsPerMm(), normal);
        QTest::keyClick(&preview, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(preview.ComboZoom->hasFocus());
        EXPECT_TRUE(preview.L_Status->text().contains(QStringLiteral("de 6")));
        QTest::keyClick(preview.ComboZoom, Qt::Key_Escape);
    });
    preview.Execute(&r.report);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(preview.isVisible());
}

TEST(Preview, ALongReportShowsItsFirstPageWhileTheRestIsMadeAndClosingStopsIt)
{
    SimpleReport r(200000);
    TF_Preview preview;
    int pagesWhenShown = 0;
    bool stillMaking = false;
    QString status;
    ModalAnswer answer([&](QWidget*) {
        QTest::qWait(50);
        pagesWhenShown = preview.ppViewer1->pageCount();
        stillMaking = preview.ppViewer1->generating();
        status = preview.L_Status->text();
        QTest::keyClick(&preview, Qt::Key_Escape);
    });
    preview.Execute(&r.report);
    EXPECT_GT(pagesWhenShown, 0);
    EXPECT_TRUE(stillMaking);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Gerando página"))) << status.toStdString();
    EXPECT_FALSE(preview.ppViewer1->generating());
    EXPECT_FALSE(preview.ppViewer1->model()->complete);
}

} // namespace
