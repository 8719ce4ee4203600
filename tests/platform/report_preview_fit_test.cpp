// The preview's "whole page" and "page width" zooms follow the page area as the window is shown and resized.

#include "platform/report/bandreport.h"
#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv::report;
using kv::ui::TJQPreviewForm;

namespace {

PreparedReport landscapePage()
{
    BandReport r(QPageSize(QPageSize::A4), QPageLayout::Landscape);
    r.reportTitle = QStringLiteral("Aanvoerbrieven");
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    c.text(mm, QStringLiteral("Roos %1").arg(ctx.row));
                }};
    return r.prepare(4);
}

// Lets the window settle: pending show, resize and layout events.
void settle(QWidget& w)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(ReportPreviewFit, WholePageAndPageWidthFillTheAreaWhenShownAndResized)
{
    TJQPreviewForm form(landscapePage());
    ASSERT_EQ(form.zoomKind(), TJQPreviewForm::ZoomKind::Fit);
    auto* view = form.findChild<QScrollArea*>(QStringLiteral("QRPreview"));
    ASSERT_NE(view, nullptr);
    QWidget* page = view->widget();
    ASSERT_NE(page, nullptr);

    // Shown as the program shows it: at the window's own size, without a resize first.
    form.show();
    settle(form);
    for (const QSize size : {QSize(), QSize(1300, 900), QSize(700, 500)}) {
        if (size.isValid()) {
            form.resize(size);
            settle(form);
        }
        const QSize area = view->viewport()->size();
        SCOPED_TRACE(QStringLiteral("area %1x%2").arg(area.width()).arg(area.height()).toStdString());
        EXPECT_LE(page->width(), area.width() + 1);
        EXPECT_LE(page->height(), area.height() + 1);
        // One side of the page takes the area's whole length, give or take a zoom step of one percent.
        const double filled = qMax(double(page->width()) / area.width(), double(page->height()) / area.height());
        EXPECT_GT(filled, 0.95);
    }

    form.setZoomKind(TJQPreviewForm::ZoomKind::Width);
    settle(form);
    form.resize(1000, 700);
    settle(form);
    const int width = view->viewport()->width();
    EXPECT_LE(page->width(), width + 1);
    EXPECT_GT(double(page->width()) / width, 0.9);
}
