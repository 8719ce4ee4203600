// Printing from the report preview: the set-up choices reach the job; a failed job is reported.
#include "platform/report/bandreport.h"
#include "platform/ui/reportpreview.h"

#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv::report;
using kv::ui::TJQPreviewForm;

namespace {

// Sixty rows of one text each in the default layout; printing pages 2 to 3 of it is expected to
// give a two-page PDF.
PreparedReport threePages()
{
    BandReport r;
    r.reportTitle = QStringLiteral("Proef");
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    c.text(mm, QStringLiteral("Roos %1").arg(ctx.row));
                }};
    return r.prepare(60);
}

TEST(ReportPreviewPrint, TheChosenRangeIsPrintedAndAFailureIsReported)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo missing";
    QTemporaryDir dir;
    TJQPreviewForm form(threePages());
    // Records every dialog instead of showing it, so what was said can be read without blocking.
    kv::test::ScriptedDialogs dialogs;
    QToolButton* print = form.findChild<QToolButton*>(QStringLiteral("Print"));
    ASSERT_NE(print, nullptr);

    const QString file = dir.filePath(QStringLiteral("afdruk.pdf"));
    // Printing pages 2 to 3 to a PDF file must succeed with no dialog, and pdfinfo must count two
    // pages.
    form.printer().setOutputFileName(file);
    form.printer().setPrintRange(QPrinter::PageRange);
    form.printer().setFromTo(2, 3);
    print->click();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("Pages:           2")));

    // The folder geen-map does not exist: printing fails, one error says so, no folder is created
    // and Print is enabled again.
    form.printer().setOutputFileName(dir.filePath(QStringLiteral("geen-map/afdruk.pdf")));
    print->click();
    const QStringList errors = dialogs.texts(kv::ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Het rapport kon niet worden afgedrukt.\r\nKan het bestand ")));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("geen-map"))).exists());
    EXPECT_TRUE(print->isEnabled());

    // No printer chosen and no file: said in Dutch, before anything is made.
    form.printer().setOutputFileName(QString());
    // With neither a file nor a printer name, the refusal comes before any output; the assertion
    // makes sure no default printer was filled in.
    form.printer().setPrinterName(QString());
    ASSERT_TRUE(form.printer().printerName().isEmpty());
    // Earlier dialogs are cleared, so the list below holds only this click's message.
    dialogs.clear();
    print->click();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              QStringList{QStringLiteral("Het rapport kon niet worden afgedrukt.\r\n"
                                         "Er is geen printer gekozen. Kies een printer bij Printer instellingen.")});
}

} // namespace
