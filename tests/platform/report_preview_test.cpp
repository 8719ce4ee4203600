// The report preview window: zoom steps, going to pages, keys while pages are still being made,
// search, export types and the mail hand-off.

#include "platform/report/bandreport.h"
#include "platform/report/previewlogic.h"
#include "platform/report/qrpfile.h"
#include "platform/report/reportexport.h"
#include "platform/ui/reportpreview.h"

#include "tests/support/recordedmail.h"
#include "tests/support/scripteddialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv::report;
using kv::ui::TJQPreviewForm;

namespace {

// Returns the layout unprepared, so a test can prepare it at once or hand it to a form that
// prepares it step by step. Row 30 is the only "Tulp" row; at 27 rows a page, rows 27 to 53 make
// page 2.
BandReport rowsReport()
{
    BandReport r;
    r.reportTitle = QStringLiteral("Proef");
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    c.text(mm, ctx.row == 30 ? QStringLiteral("Tulp %1").arg(ctx.row) : QStringLiteral("Roos %1").arg(ctx.row));
                }};
    return r; // 27 rows a page: 60 rows give three pages, "Tulp" on page 2
}

// Finds a child by object name and records a non-fatal failure when it is absent; the pointer is
// returned either way.
template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The file chooser is set on TJQPreviewForm as a whole, not on one form, so this scope installs it
// and resets it to an empty chooser when it ends, keeping it out of later tests.
struct ChooserScope
{
    explicit ChooserScope(TJQPreviewForm::FileChooser c) { TJQPreviewForm::setFileChooser(std::move(c)); }
    ~ChooserScope() { TJQPreviewForm::setFileChooser({}); }
};

} // namespace

TEST(ReportPreview, ZoomStepsFollowTheList)
{
    // Each case is a starting zoom and the expected result of one step in and one out. They follow
    // the steps 25, 50, 75, 100, 150 and 200: in goes to the next step above, out to the next
    // below, held at 200 and 25; 51 gives 75 and 50, 250 gives 200 and 200.
    struct Case { int from; int in; int out; };
    const Case cases[] = {{10, 25, 25}, {25, 50, 25}, {26, 50, 25}, {49, 50, 25}, {50, 75, 25}, {51, 75, 50},
                          {99, 100, 75}, {100, 150, 75}, {101, 150, 100}, {149, 150, 100}, {150, 200, 100},
                          {151, 200, 150}, {200, 200, 150}, {250, 200, 200}};
    for (const Case& c : cases) {
        EXPECT_EQ(zoomInStep(c.from), c.in) << c.from;
        EXPECT_EQ(zoomOutStep(c.from), c.out) << c.from;
    }

    TJQPreviewForm form(rowsReport().prepare(60));
    auto* in = child<QToolButton>(form, "ZoomInBtn");
    auto* out = child<QToolButton>(form, "ZoomOutBtn");
    // From 149 one click reaches 150 and a second 200, the top, where the in button is disabled.
    form.setZoomPercent(149);
    in->click();
    EXPECT_EQ(form.zoom(), 150);
    in->click();
    EXPECT_EQ(form.zoom(), 200);
    EXPECT_FALSE(in->isEnabled());
    // From 26 one step out reaches 25, the bottom, disabling out and enabling in again.
    form.setZoomPercent(26);
    out->click();
    EXPECT_EQ(form.zoom(), 25);
    EXPECT_FALSE(out->isEnabled());
    EXPECT_TRUE(in->isEnabled());
    form.setZoomPercent(100);
    EXPECT_TRUE(child<QToolButton>(form, "Zoom100")->isChecked());
    auto* list = child<QComboBox>(form, "ComboBoxZoom");
    // setCurrentIndex alone does not emit activated, which QComboBox sends only for user choices,
    // so the signal is emitted by hand; entries 6 and 7 pick whole page and page width.
    list->setCurrentIndex(6);
    emit list->activated(6);
    EXPECT_TRUE(child<QToolButton>(form, "ZoomFit")->isChecked());
    EXPECT_EQ(form.zoomKind(), TJQPreviewForm::ZoomKind::Fit);
    emit list->activated(7);
    EXPECT_TRUE(child<QToolButton>(form, "ZoomToWidth")->isChecked());

    // No help file on this platform: no "?" in the tool bar.
    form.show();
    EXPECT_FALSE(child<QToolButton>(form, "HelpButton")->isVisible());
}

TEST(ReportPreview, GoToPageTakesOnlyAPageThatExists)
{
    TJQPreviewForm form(rowsReport().prepare(60));
    ASSERT_EQ(form.preparedReport().pageCount(), 3);
    kv::test::ScriptedDialogs dialogs;
    // Each entry is empty, not a number, or outside 1 to 3; starting from page 3, each one leaves
    // the form on page 1, as the check expects.
    for (const char* entry : {"", "0", "x", "4"}) {
        form.goToPage(3);
        dialogs.expectInput(QString::fromLatin1(entry), QStringLiteral("Geef pagina nummer"));
        child<QToolButton>(form, "GotoPageButton")->click();
        EXPECT_EQ(form.currentPage(), 1) << entry;
    }
    dialogs.expectInput(QStringLiteral("2"), QStringLiteral("Selecteer pagina van 1 tot 3"));
    child<QToolButton>(form, "GotoPageButton")->click();
    EXPECT_EQ(form.currentPage(), 2);
    // Thumbnail rows count from 0 and pages from 1, so page 2 is row 1; the status bar's second
    // label names the page and the count.
    EXPECT_EQ(child<QTableWidget>(form, "ThumbGrid")->currentRow(), 1);
    EXPECT_TRUE(form.findChild<QStatusBar*>(QStringLiteral("StatusBar"))
                    ->findChildren<QLabel*>()
                    .at(1)
                    ->text() == QStringLiteral("Pagina 2 van 3"));
    // Fails if a scripted input was never asked for.
    dialogs.verifyDone();
}

TEST(ReportPreview, KeysWhilePreparingAndScrollingAcrossPages)
{
    const BandReport r = rowsReport();
    int pagesAtKey = 0;
    int pageAfterKey = 0;
    bool printEnabledWhileBusy = true;
    TJQPreviewForm* self = nullptr;
    // The form starts from an empty report and a preparer that fills it through prepareInto; each
    // step's result goes back to prepareInto, so what the form decides after a row reaches the
    // preparation.
    TJQPreviewForm form(r.emptyReport(), [&](PreparedReport& into, const std::function<bool(int, int)>& step) {
        // 150 rows at 27 a page make six pages; when 100 rows are done, rows 81 to 99 sit on a
        // fourth page, so four pages exist at the key press.
        r.prepareInto(into, 150, [&](int done, int total) {
            if (done == 100) {
                pagesAtKey = into.pageCount();
                // Ctrl+PageDown while preparing is expected to land on page 3 of those four, with
                // Print disabled and Cancel enabled.
                QTest::keyClick(self, Qt::Key_PageDown, Qt::ControlModifier);
                pageAfterKey = self->currentPage();
                printEnabledWhileBusy = child<QToolButton>(*self, "Print")->isEnabled();
                EXPECT_TRUE(child<QToolButton>(*self, "CancelButton")->isEnabled());
            }
            return step(done, total);
        });
    });
    // The preparer needs the form, which exists only after construction, so the pointer is set
    // here, before prepare runs the preparer.
    self = &form;
    form.resize(900, 700);
    form.show();
    // prepare returns when preparation ends; then the form is complete, Print enabled, Cancel
    // disabled and there is one thumbnail per page.
    form.prepare();
    EXPECT_EQ(pagesAtKey, 4);
    EXPECT_EQ(pageAfterKey, 3);
    EXPECT_FALSE(printEnabledWhileBusy);
    EXPECT_TRUE(form.complete());
    EXPECT_TRUE(child<QToolButton>(form, "Print")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(form, "CancelButton")->isEnabled());
    EXPECT_EQ(child<QTableWidget>(form, "ThumbGrid")->rowCount(), 6);

    // With all six pages made, Ctrl+PageDown reaches the last page and Home the first.
    QTest::keyClick(&form, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form.currentPage(), 6);
    QTest::keyClick(&form, Qt::Key_Home);
    EXPECT_EQ(form.currentPage(), 1);

    // Up at the top of page 2 shows the foot of page 1.
    form.setZoomPercent(100);
    form.goToPage(2);
    QScrollBar* bar = child<QScrollArea>(form, "QRPreview")->verticalScrollBar();
    // The bar's maximum must exceed 43, so that maximum minus 43 is a value it can take.
    ASSERT_GT(bar->maximum(), 43);
    bar->setValue(0);
    // At the top of page 2, Up switches to page 1 with the bar 43 short of its maximum.
    QTest::keyClick(&form, Qt::Key_Up);
    EXPECT_EQ(form.currentPage(), 1);
    EXPECT_EQ(bar->value(), bar->maximum() - 43);
    // Down at the foot goes on to the next page.
    bar->setValue(bar->maximum());
    // At the bottom, Down moves on to the next page and puts the bar back at the top.
    QTest::keyClick(&form, Qt::Key_Down);
    EXPECT_EQ(form.currentPage(), 2);
    EXPECT_EQ(bar->value(), 0);
    // Up at the top of page 1 stays there.
    form.goToPage(1);
    bar->setValue(0);
    QTest::keyClick(&form, Qt::Key_Up);
    EXPECT_EQ(form.currentPage(), 1);
}

TEST(ReportPreview, CancelStopsThePreparationWithThePagesMadeSoFar)
{
    const BandReport r = rowsReport();
    TJQPreviewForm* self = nullptr;
    TJQPreviewForm form(r.emptyReport(), [&](PreparedReport& into, const std::function<bool(int, int)>& step) {
        r.prepareInto(into, 1000, [&](int done, int total) {
            // Cancel is clicked when 40 rows are done; rows 27 to 39 already sit on page 2, so two
            // pages are kept and the form still counts as complete.
            if (done == 40) {
                child<QToolButton>(*self, "CancelButton")->click();
            }
            return step(done, total);
        });
    });
    self = &form;
    form.prepare();
    EXPECT_EQ(form.preparedReport().pageCount(), 2);
    EXPECT_TRUE(form.complete());
}

TEST(ReportPreview, SearchListsThePagesOrSaysNothingWasFound)
{
    TJQPreviewForm form(rowsReport().prepare(60));
    auto* results = child<QListWidget>(form, "SearchResultBox");
    // The search ignores case: "tulp" finds "Tulp 30" on page 2; clicking the hit goes there and
    // the label shows the text as typed.
    form.search(QStringLiteral("tulp"));
    ASSERT_EQ(results->count(), 1);
    EXPECT_EQ(results->item(0)->text(), QStringLiteral("Pagina 2"));
    EXPECT_TRUE(results->isEnabled());
    emit results->itemClicked(results->item(0));
    EXPECT_EQ(form.currentPage(), 2);
    EXPECT_EQ(child<QLabel>(form, "SearchTextLabel")->text(), QStringLiteral("tulp"));

    // With no hit the list holds a single disabled line saying so, which cannot be clicked.
    form.search(QStringLiteral("Anjer"));
    ASSERT_EQ(results->count(), 1);
    EXPECT_EQ(results->item(0)->text(), QStringLiteral("Geen tekst gevonden"));
    EXPECT_FALSE(results->isEnabled());
}

TEST(ReportPreview, ExportTakesTheTypeOfTheNameOrOfTheChosenFilter)
{
    QTemporaryDir dir;
    const PreparedReport report = rowsReport().prepare(60);
    TJQPreviewForm form(report);
    kv::test::ScriptedDialogs dialogs;

    struct Case { QString name; int type; QString written; };
    // A name without an extension gets the chosen filter's extension in capitals: index 0 PDF, 1
    // QRP, 2 HTML, 3 TXT. A name with a known extension keeps it whatever the filter, as "e.pdf"
    // does with the QRP filter.
    const Case cases[] = {
        {QStringLiteral("a"), 0, QStringLiteral("a.PDF")},
        {QStringLiteral("b"), 1, QStringLiteral("b.QRP")},
        {QStringLiteral("c"), 2, QStringLiteral("c.HTML")},
        {QStringLiteral("d"), 3, QStringLiteral("d.TXT")},
        {QStringLiteral("e.pdf"), 1, QStringLiteral("e.pdf")},
        {QStringLiteral("f.txt"), 0, QStringLiteral("f.txt")},
    };
    for (const Case& c : cases) {
        // The chooser returns the path and filter index, after checking the title and filter list
        // it is given.
        ChooserScope chooser([&](QWidget*, const QString& title, const QStringList& filters) {
            EXPECT_EQ(title, QStringLiteral("Exporteer"));
            EXPECT_EQ(filters, exportFilters());
            return std::make_optional(std::make_pair(dir.filePath(c.name), c.type));
        });
        child<QToolButton>(form, "SaveReport")->click();
        EXPECT_TRUE(QFile::exists(dir.filePath(c.written))) << c.written.toStdString();
        // lastExport gives the path actually written, extension included.
        EXPECT_EQ(form.lastExport(), dir.filePath(c.written));
    }
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("a.PDF"))});
    info.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("Pages:           3")));
    // The QRP file read back keeps pages, title and text: "Tulp" is found, case-sensitive, only on
    // page 2, and page 1 renders to the same image at 200.
    const PreparedReport back = loadQrp(dir.filePath(QStringLiteral("b.QRP")));
    ASSERT_EQ(back.pageCount(), 3);
    EXPECT_EQ(back.title(), QStringLiteral("Proef"));
    EXPECT_EQ(back.findText(QStringLiteral("Tulp"), Qt::CaseSensitive), QList<int>{2});
    EXPECT_EQ(back.render(1, 200), report.render(1, 200));

    // An extension no type has writes nothing and says so.
    ChooserScope chooser([&](QWidget*, const QString&, const QStringList&) {
        return std::make_optional(std::make_pair(dir.filePath(QStringLiteral("g.doc")), 0));
    });
    EXPECT_FALSE(form.saveToFile(QStringLiteral("Exporteer")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("g.doc"))));
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Onbekend bestandstype")));
}

TEST(ReportPreview, AForeignOrDamagedQrpFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.qrp"));
    saveQrp(rowsReport().prepare(60), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // Cut to half its length the file is damaged, and loadQrp must throw ExportError instead of
    // returning part of it.
    file.resize(whole.size() / 2);
    file.close();
    EXPECT_THROW(loadQrp(path), ExportError);
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // A file starting with "QRP" but with none of the format's content is refused too.
    other.write("QRP foreign file");
    other.close();
    EXPECT_THROW(loadQrp(path), ExportError);
}

TEST(ReportPreview, MailHandsTheExportedFileToTheMailProgram)
{
    QTemporaryDir dir;
    TJQPreviewForm form(rowsReport().prepare(60));
    // Records calls to the mail program instead of starting one.
    kv::test::RecordedMail mail;
    {
        // This chooser lives only in the inner block, so the cancelling one below replaces it.
        ChooserScope chooser([&](QWidget*, const QString& title, const QStringList&) {
            EXPECT_EQ(title, QStringLiteral("Bewaar en e-mail rapport"));
            return std::make_optional(std::make_pair(dir.filePath(QStringLiteral("rapport")), 0));
        });
        child<QToolButton>(form, "EmailBtn")->click();
    }
    ASSERT_EQ(mail.calls().size(), 1);
    // Type 0 turns "rapport" into rapport.PDF, passed after --attach as the mail program's
    // arguments.
    EXPECT_EQ(mail.calls().first().arguments,
              (QStringList{QStringLiteral("--attach"), dir.filePath(QStringLiteral("rapport.PDF"))}));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("rapport.PDF"))));

    // A cancelled export hands nothing over.
    ChooserScope cancel([](QWidget*, const QString&, const QStringList&) { return std::optional<std::pair<QString, int>>(); });
    child<QToolButton>(form, "EmailBtn")->click();
    EXPECT_EQ(mail.calls().size(), 1);
}

TEST(ReportPreview, EveryControlIsThereByName)
{
    TJQPreviewForm form(rowsReport().prepare(60));
    // The title is "Print voorbeeld : " followed by the report's title.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Print voorbeeld : Proef"));
    for (const char* name : {"FirstPage", "PreviousPage", "nextPage", "LastPage", "GotoPageButton", "FindButton", "CopyButton",
                             "ZoomFit", "ZoomToWidth", "Zoom100", "ZoomInBtn", "ZoomOutBtn", "Print", "PrintSetup",
                             "SaveReport", "EmailBtn", "CancelButton", "ExitButton"}) {
        EXPECT_NE(form.findChild<QToolButton*>(QString::fromLatin1(name)), nullptr) << name;
    }
    for (const char* name : {"QRPreview", "Tabs", "TabThumbs", "ThumbGrid", "TabSearchResult", "SearchResultBox",
                             "SearchTextLabel", "StatusBar", "ToolBar1", "ComboBoxZoom"}) {
        EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(child<QToolButton>(form, "ExitButton")->text(), QStringLiteral("&Sluiten"));
    EXPECT_EQ(child<QTableWidget>(form, "ThumbGrid")->rowCount(), 3);
}

TEST(ReportPreview, AMailProgramThatCannotStartIsReported)
{
    // The real starter: first without any xdg-email on the path, then with one that notes its arguments.
    QTemporaryDir dir;
    // The old PATH is kept so it can be put back.
    const QByteArray path = qgetenv("PATH");
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // PATH points only at an empty folder, so no xdg-email can be found.
    qputenv("PATH", QFile::encodeName(bin));
    TJQPreviewForm form(rowsReport().prepare(60));
    kv::test::ScriptedDialogs dialogs;
    ChooserScope chooser([&](QWidget*, const QString&, const QStringList&) {
        return std::make_optional(std::make_pair(dir.filePath(QStringLiteral("rapport")), 0));
    });
    child<QToolButton>(form, "EmailBtn")->click();
    // The error names the file that was still saved, so the report is kept even when mailing
    // fails.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              QStringList{QStringLiteral("Het e-mailprogramma kon niet worden gestart (xdg-email ontbreekt of werkt niet).\r\n"
                                         "Het rapport is bewaard als %1; verstuur het zelf als bijlage.")
                              .arg(dir.filePath(QStringLiteral("rapport.PDF")))});

    const QString noted = dir.filePath(QStringLiteral("arguments"));
    QFile script(QDir(bin).filePath(QStringLiteral("xdg-email")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line into the noted file, so the exact arguments
    // can be compared.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(noted) + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    dialogs.clear();
    child<QToolButton>(form, "EmailBtn")->click();
    // PATH is restored right after the click, before any assertion can end the test early.
    qputenv("PATH", path);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    QFile args(noted);
    // Up to 500 waits of 10 ms give the script time to write its file.
    for (int i = 0; i < 500 && !(args.exists() && args.size() > 0); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("--attach\n%1\n").arg(dir.filePath(QStringLiteral("rapport.PDF"))));
}

TEST(ReportPreview, AStoppedExportLeavesNoFile)
{
    QTemporaryDir dir;
    TJQPreviewForm form(rowsReport().prepare(60));
    kv::test::ScriptedDialogs dialogs;
    auto* stop = child<QToolButton>(form, "CancelButton");
    auto* save = child<QToolButton>(form, "SaveReport");
    // Seven export types, each stopped at once; the filter index is 0 and the extension decides
    // the type.
    for (const char* name : {"r.pdf", "r.qrp", "r.html", "r.txt", "r.xlsx", "r.rtf", "r.svg"}) {
        SCOPED_TRACE(name);
        ChooserScope chooser([&](QWidget*, const QString&, const QStringList&) {
            return std::make_optional(std::make_pair(dir.filePath(QLatin1String(name)), 0));
        });
        // Stop is offered while the export runs, and the rest is not.
        bool stopOffered = false;
        bool saveOffered = true;
        // The zero-delay timer runs when events are next processed; the checks expect that to
        // happen during the export, with Stop enabled and Save disabled, before Stop is clicked.
        QTimer::singleShot(0, &form, [&] {
            stopOffered = stop->isEnabled();
            saveOffered = save->isEnabled();
            stop->click();
        });
        EXPECT_FALSE(form.saveToFile(QStringLiteral("Exporteer")));
        EXPECT_TRUE(stopOffered);
        EXPECT_FALSE(saveOffered);
        // Hidden files are counted too, so no partial or temporary file may remain.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
        // After the stop, Stop is disabled and Save enabled again, and no dialog reports the stop.
        EXPECT_FALSE(stop->isEnabled());
        EXPECT_TRUE(save->isEnabled());
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST(ReportPreview, SvgPagesAskBeforeReplacingFilesOfTheSet)
{
    QTemporaryDir dir;
    TJQPreviewForm form(rowsReport().prepare(60));
    kv::test::ScriptedDialogs dialogs;
    // The SVG export writes one file per page: proef.svg for page 1, then proef-2.svg and
    // proef-3.svg.
    ChooserScope chooser([&](QWidget*, const QString&, const QStringList&) {
        return std::make_optional(std::make_pair(dir.filePath(QStringLiteral("proef.svg")), 0));
    });
    // An earlier proef-3.svg is part of that set, so saving must ask before replacing it.
    QFile earlier(dir.filePath(QStringLiteral("proef-3.svg")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("eerder");
    earlier.close();

    // Answering No to the question naming proef-3.svg writes nothing and keeps the earlier
    // content.
    dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No, kv::ui::Button::No, QStringLiteral("proef-3.svg"));
    EXPECT_FALSE(form.saveToFile(QStringLiteral("Exporteer")));
    dialogs.verifyDone();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("proef-3.svg")});
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("eerder"));
    earlier.close();

    // Answering Yes writes all three pages and replaces the earlier file with SVG content.
    dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No, kv::ui::Button::Yes, QStringLiteral("Wilt u ze vervangen?"));
    EXPECT_TRUE(form.saveToFile(QStringLiteral("Exporteer")));
    dialogs.verifyDone();
    // QDir sorts by name, and '-' comes before '.', so proef-2.svg and proef-3.svg precede
    // proef.svg.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("proef-2.svg"), QStringLiteral("proef-3.svg"), QStringLiteral("proef.svg")}));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_TRUE(earlier.readAll().contains("<svg"));
}

TEST(ReportPreview, TheWholeToolBarShowsAtTheDefaultSizeAndThumbnailsFollowTheGrid)
{
    TJQPreviewForm form(rowsReport().prepare(60));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // At the default size the form is at least 900 wide and exactly 700 high.
    EXPECT_GE(form.width(), 900);
    EXPECT_EQ(form.height(), 700);
    auto* bar = child<QToolBar>(form, "ToolBar1");
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QLatin1String("qt_")))
            continue; // the bar's own extension button
        if (b->objectName() == QLatin1String("HelpButton"))
            continue; // hidden: the program has no help
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(b->isVisible());
        // Each button must lie within the bar's width, so none is cut off.
        EXPECT_LE(b->geometry().right(), bar->width());
    }
    auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    // The extension button is absent or hidden, so no button overflowed into it.
    EXPECT_TRUE(!extension || !extension->isVisible());

    // The thumbnails fill the grid's width and get taller with it.
    auto* thumbs = child<QTableWidget>(form, "ThumbGrid");
    const auto check = [&] {
        // A thumbnail takes the viewport width less 4, and its height keeps A4's 297 by 210
        // proportion on that width less 20, plus 20; a 204-wide viewport gives width 200 and
        // height 255 + 20 = 275.
        const int width = thumbs->viewport()->width() - 4;
        EXPECT_EQ(thumbs->columnWidth(0), width);
        EXPECT_EQ(thumbs->rowHeight(0), qRound((width - 20) * 297.0 / 210.0) + 20);
    };
    check();
    auto* splitter = form.findChild<QSplitter*>();
    ASSERT_TRUE(splitter);
    const int before = thumbs->viewport()->width();
    // Widening the thumbnail pane by 150 changes its width; qWait(0) lets the resize reach the
    // grid before the check runs again.
    splitter->setSizes({before + 150, 900 - before - 150});
    QTest::qWait(0);
    ASSERT_NE(thumbs->viewport()->width(), before);
    check();
}
