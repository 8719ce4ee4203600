// The shared page design of the program's reports, read back from the PDF by poppler.

#include "core/ui/reportforms.h"
#include "platform/report/reportexport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The report is written to a PDF in a temporary directory and its text is read back with pdftotext
// -layout, in which a form feed separates the pages. When info is given, it receives the pdfinfo
// output. The directory is removed when the function returns, after both tools have finished.
QString pdfText(const report::PreparedReport& r, QString* info = nullptr)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    report::exportPdf(r, pdf);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished();
    if (info) {
        QProcess i;
        i.start(QStringLiteral("pdfinfo"), {pdf});
        i.waitForFinished();
        *info = QString::fromUtf8(i.readAllStandardOutput());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

void addRows(report::BandReport& r)
{
    // The detail band draws "Regel n" for each row, counting from 1. Row 60 therefore reads "Regel
    // 60".
    r.detail = {6, [](report::PageCanvas& c, const QRectF& mm, const report::BandContext& ctx) {
                    c.text(mm, QStringLiteral("Regel %1").arg(ctx.row + 1));
                }};
}

} // namespace

// The test runs with the page footer both on and off. Sixty detail rows fill two pages. The title
// band shows only on the first page, while the print time and page number appear only when the
// footer is on.
TEST(ReportForms, TitleBandOnTheFirstPageAndTheFooterOnlyWithDoPageFooter)
{
    for (const bool footer : {true, false}) {
        SCOPED_TRACE(footer);
        core::TJQrepForm form({QStringLiteral("Overzicht aanvoer"), QStringLiteral("10.1"), footer,
                               QDateTime(QDate(2026, 5, 6), QTime(14, 30))});
        addRows(form.report());
        const report::PreparedReport r = form.report().prepare(60);
        ASSERT_EQ(r.pageCount(), 2);
        QString info;
        const QString text = pdfText(r, &info);
        // A page of 595 x 842 points is portrait A4.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.[0-9]+)? x 842"))));
        const QStringList pages = text.split(QLatin1Char('\f'));
        EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Kolvanta EAB 10.1")));
        EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Overzicht aanvoer")));
        EXPECT_FALSE(pages.at(1).contains(QStringLiteral("Overzicht aanvoer")));
        EXPECT_EQ(pages.at(0).contains(QStringLiteral("Afgedrukt op: 06-05-2026 14:30")), footer);
        EXPECT_EQ(pages.at(1).contains(QStringLiteral("Pagina 2")), footer);
        EXPECT_TRUE(pages.at(1).contains(QStringLiteral("Regel 60")));
        // The first page carries exactly one image.
        EXPECT_EQ(r.page(0).images.size(), 1);
    }
}

// A page of 842 x 595 points is landscape. The list name appears after "Lijst:" with its ampersand
// kept, and no season line is printed.
TEST(ReportForms, ScheduleFormIsLandscapeWithTheListInTheBox)
{
    core::TJQSchedRepForm form({QStringLiteral("Aanvoerbrieven"), QStringLiteral("10.1"), true, QDateTime::currentDateTime()},
                               QStringLiteral("Week 12 & rozen"));
    addRows(form.report());
    const report::PreparedReport r = form.report().prepare(3);
    QString info;
    const QString text = pdfText(r, &info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595")))) << info.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Lijst:\\s+Week 12 & rozen")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Seizoen")));
}
