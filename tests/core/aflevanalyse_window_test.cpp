#include "tests/core/aflevdmod_fixture.h"

#include "core/settings/analysiskeys.h"
#include "platform/settings/storekeys.h"
#include "core/ui/aflevanalyseform.h"
#include "core/ui/toptienchart.h"
#include "platform/report/reportexport.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/progressbox.h"
#include "platform/ui/reportpreview.h"
#include "platform/ui/grid/gridmodel.h"
#include "toolkit/ui/numfld.h"
#include "tests/support/gridcells.h"
#include "tests/support/windowsystem.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class AflevAnalyseWindowTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two buyers of FH Aalsmeer roses and one of Plantion in the list; a second list with one more.
        const qint64 rozen = addNote(1, QStringLiteral("101"), 1);
        const qint64 plantion = addNote(4, QStringLiteral("102"), 1);
        const qint64 other =
            conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 2') RETURNING ID")).toLongLong();
        const qint64 elsewhere =
            conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE) "
                                       "VALUES (:L, 1, '201', 1, CURRENT_DATE) RETURNING ID"),
                        {{QStringLiteral("L"), other}})
                .toLongLong();
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                    "VALUES (:A, 1, 100, 2, 50)"),
                     {{QStringLiteral("A"), elsewhere}});
        buy(rozen, 10, "Jansen", 100, 20.0);
        buy(rozen, 10, "Jansen", 300, 120.0);
        buy(rozen, 20, "Pietersen", 50, 5.0);
        buy(plantion, 30, "Plantkoper", 40, 8.0);
        buy(elsewhere, 40, "Verweg", 10, 1.0);
        conn.commitRetaining();
        lists->refresh();
        ASSERT_TRUE(lists->locate({QStringLiteral("ID")}, {listId}));
    }

    void buy(qint64 noteId, int koper, const char* naam, int stuks, double prijs)
    {
        conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, KOPERNAAM, AANTAL, AANTALEENHEID, "
                                    "TOTAANTAL, TOTPRIJS) SELECT ID, :K, :N, 1, 1, :T, :P FROM AVPARTIJEN "
                                    "WHERE IDAVB = :B"),
                     {{QStringLiteral("K"), koper}, {QStringLiteral("N"), QLatin1String(naam)},
                      {QStringLiteral("T"), stuks}, {QStringLiteral("P"), prijs}, {QStringLiteral("B"), noteId}});
    }

    std::unique_ptr<core::TAflevAnalyseForm> open()
    {
        auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
        form->show();
        return form;
    }

    // Runs start and clicks "Annuleer" on box as soon as it shows with it; true when it was clicked.
    static bool annuleerDuring(ui::TProgressBox* box, const std::function<void()>& start)
    {
        bool stopped = false;
        QTimer::singleShot(0, box, [&] {
            if (!box->isVisible() || !box->cancelButton()->isVisible())
                return;
            QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
            stopped = true;
        });
        start();
        return stopped;
    }

    template <typename T>
    static T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

} // namespace

TEST_F(AflevAnalyseWindowTest, PagesShowTheirRowsAndFollowTheChoices)
{
    auto form = open();
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("Week 1")));
    ui::DataGrid* kopers = form->kopersGrid();
    EXPECT_EQ(kopers->shownRowCount(), 3);
    EXPECT_EQ(kopers->footerText(QStringLiteral("KOPERNAAM")), QStringLiteral("3 Kopers"));
    EXPECT_FALSE(kopers->isColumnVisible(QStringLiteral("ABTYPE")));

    // FH Aalsmeer only, then all lists.
    auto* veiling = child<QComboBox>(*form, "VeilingSelectcxImageComboBox");
    veiling->setCurrentIndex(veiling->findData(1));
    EXPECT_EQ(kopers->shownRowCount(), 2);
    EXPECT_FALSE(kopers->isColumnVisible(QStringLiteral("JQVEILINGNR")));
    const auto radios = form->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    radios[1]->click();
    EXPECT_EQ(kopers->shownRowCount(), 3); // Jansen, Pietersen and Verweg

    // Purchases: the price footer weighs by pieces.
    radios[0]->click();
    veiling->setCurrentIndex(0);
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::AankopenPage);
    ui::DataGrid* aankopen = form->aankopenGrid();
    veiling->setCurrentIndex(veiling->findData(1));
    EXPECT_EQ(aankopen->shownRowCount(), 3);
    EXPECT_NEAR(aankopen->footerValue(QStringLiteral("PRIJS")).toDouble(), 145.0 / 450, 1e-9);
    EXPECT_FALSE(aankopen->isColumnVisible(QStringLiteral("LISTDESCR")));
    // Captions of the sort characteristics, not their field names.
    const QStringList captions = aankopen->table().captions;
    for (const char* caption : {"SK1 Omschr", "SK1 Waarde", "SK4 Omschr", "SK4 Waarde"})
        EXPECT_TRUE(captions.contains(QLatin1String(caption))) << caption;
    EXPECT_FALSE(captions.contains(QStringLiteral("SK1OMSCHR")) || captions.contains(QStringLiteral("SK1VALUE")));

    // Partijen: every auction of the selected list, the auction choice set back and disabled.
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::PartijenPage);
    EXPECT_EQ(veiling->currentIndex(), 0);
    EXPECT_FALSE(veiling->isEnabled());
    EXPECT_EQ(form->partijenGrid()->shownRowCount(), 2);
    EXPECT_EQ(form->partijenQuery().value(QStringLiteral("BloemCount")).toInt(), 200);
    EXPECT_FALSE(child<QAction>(*form, "StdPrintAction")->isEnabled());
    EXPECT_TRUE(child<QAction>(*form, "FitKolommenAction")->isEnabled());
}

TEST_F(AflevAnalyseWindowTest, ChoicesComeBackTheNextTime)
{
    {
        auto form = open();
        auto* veiling = child<QComboBox>(*form, "VeilingSelectcxImageComboBox");
        veiling->setCurrentIndex(veiling->findData(4));
        child<QComboBox>(*form, "ProductTypeCBox")->setCurrentIndex(4);
        child<toolkit::TNumFld>(*form, "PrintMax")->setValue(25);
        child<QCheckBox>(*form, "CaseSensCheckBox")->setChecked(false);
        form->accept();
    }
    auto form = open();
    EXPECT_EQ(child<QComboBox>(*form, "VeilingSelectcxImageComboBox")->currentData().toInt(), 4);
    EXPECT_EQ(child<QComboBox>(*form, "ProductTypeCBox")->currentIndex(), 4);
    EXPECT_EQ(form->printMax(), 25);
    EXPECT_FALSE(child<QCheckBox>(*form, "CaseSensCheckBox")->isChecked());

    // An empty maximum prints every row and keeps the stored one.
    child<toolkit::TNumFld>(*form, "PrintMax")->setText(QString());
    EXPECT_EQ(form->printMax(), std::nullopt);
    form->accept();
    EXPECT_EQ(open()->printMax(), 25);
}

TEST_F(AflevAnalyseWindowTest, BuyersReportPrintsUpToTheMaximumAndCountsAll)
{
    // 25 buyers in the list, the biggest first.
    const qint64 note = addNote(3, QStringLiteral("103"), 1);
    for (int k = 1; k <= 22; ++k)
        buy(note, 100 + k, QStringLiteral("Koper%1").arg(k, 2, 10, QLatin1Char('0')).toLatin1().constData(), 10,
            double(100 - k));
    conn.commitRetaining();

    std::vector<report::PreparedReport> shown;
    const auto previous = ui::setPreviewShower([&shown](const report::PreparedReport& r, QWidget*) { shown.push_back(r); });
    auto form = open();
    child<toolkit::TNumFld>(*form, "PrintMax")->setValue(10);
    form->kopersGrid()->sortBy(QStringLiteral("OPBRENGST"), Qt::DescendingOrder); // the query follows the grid
    child<QAction>(*form, "StdPrintAction")->trigger();
    child<QAction>(*form, "DesignerPrintAction")->trigger();
    ui::setPreviewShower(previous);
    ASSERT_EQ(shown.size(), 2u);

    QTemporaryDir dir;
    auto text = [&dir](const report::PreparedReport& r) {
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        report::exportPdf(r, pdf);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString buyers = text(shown[0]);
    EXPECT_TRUE(buyers.contains(QStringLiteral("Koperslijst")));
    EXPECT_TRUE(buyers.contains(QStringLiteral("Week 1")));
    EXPECT_TRUE(buyers.contains(QStringLiteral("Totaal 25 Kopers")));
    EXPECT_TRUE(buyers.contains(QStringLiteral("Max. print aantal = 10")));
    EXPECT_EQ(buyers.count(QRegularExpression(QStringLiteral("Koper\\d\\d"))), 9); // Jansen, then Koper01..09
    EXPECT_TRUE(buyers.contains(QStringLiteral("Jansen")));
    EXPECT_FALSE(buyers.contains(QStringLiteral("Koper10")));

    // The grid's own table prints every row.
    EXPECT_EQ(text(shown[1]).count(QRegularExpression(QStringLiteral("Koper\\d\\d"))), 22);
}

// The printer chosen under "Printer instellingen" (here a file) is where the window's prints go, also the ones
// printed from their preview: the buyers report and the grid's table of the report designer.
TEST_F(AflevAnalyseWindowTest, PrintsFromThePreviewGoToThePrinterChosen)
{
    const qint64 note = addNote(3, QStringLiteral("104"), 1);
    buy(note, 101, "Koperzon", 10, 50.0);
    conn.commitRetaining();
    auto form = open();
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("gekozen.pdf"));
    form->directPrint().outputFile = chosen;
    form->directPrint().printer.clear();

    for (const char* action : {"StdPrintAction", "DesignerPrintAction"}) {
        SCOPED_TRACE(action);
        QFile::remove(chosen);
        // Print in the preview once its pages are there, then close it.
        QTimer poll;
        QDeadlineTimer deadline(60000);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* preview = qobject_cast<ui::TJQPreviewForm*>(w); preview && preview->isVisible()) {
                    if (preview->complete() || deadline.hasExpired()) {
                        poll.stop();
                        if (preview->complete())
                            preview->print();
                        preview->close();
                    }
                    return;
                }
        });
        poll.start(20);
        child<QAction>(*form, action)->trigger();
        ASSERT_TRUE(QFileInfo::exists(chosen));
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chosen, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("Koperzon")));
    }
    EXPECT_EQ(dialogs.allTexts(), QStringList{});
}

TEST_F(AflevAnalyseWindowTest, GridLayoutsComeBackOnlyFromALaterVersion)
{
    const QString folder = m_dir.filePath(QStringLiteral("gridviews"));
    QDir().mkpath(folder);
    auto openIn = [&] {
        auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
        form->setGridViewsFolder(folder);
        form->show();
        return form;
    };
    {
        auto form = openIn();
        form->kopersGrid()->setColumnVisible(QStringLiteral("KOPERNR"), false);
        form->accept();
    }
    const struct { const char* version; bool restored; } cases[] = {
        {nullptr, true}, {"10.1.1.8", false}, {"10.1.1.10", true}, {"", false},
    };
    for (const auto& c : cases) {
        if (c.version)
            reg->write(keys::AflAnalyseViewVersion, QLatin1String(c.version));
        auto form = openIn();
        EXPECT_EQ(form->kopersGrid()->isColumnVisible(QStringLiteral("KOPERNR")), !c.restored) << c.version;
        form->kopersGrid()->setColumnVisible(QStringLiteral("KOPERNR"), false);
        form->accept();
    }
}

TEST_F(AflevAnalyseWindowTest, TopTenBarsTenAPageWithPageButtonsAndKeys)
{
    const qint64 note = addNote(3, QStringLiteral("103"), 1);
    for (int k = 1; k <= 22; ++k)
        buy(note, 100 + k, QStringLiteral("Koper%1").arg(k, 2, 10, QLatin1Char('0')).toLatin1().constData(), 10,
            double(100 - k));
    conn.commitRetaining();
    auto form = open();
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::TopTienPage);
    core::TopTienChart* chart = form->topTienChart();
    EXPECT_EQ(chart->pageCount(), 3); // 25 buyers
    EXPECT_EQ(chart->pageText(), QStringLiteral("Pagina 1 van 3"));
    child<QToolButton>(*form, "LastPageBtn")->click();
    EXPECT_EQ(chart->page(), 3);
    child<QToolButton>(*form, "NextPageBtn")->click();
    EXPECT_EQ(chart->page(), 3);
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(chart, &pageUp);
    EXPECT_EQ(chart->pageText(), QStringLiteral("Pagina 2 van 3"));
    child<QToolButton>(*form, "FirstPageBtn")->click();
    child<QToolButton>(*form, "PriorPageBtn")->click();
    EXPECT_EQ(chart->page(), 1);

    // Another measure reorders the buyers; leaving the page and coming back starts at page 1.
    child<QComboBox>(*form, "ParameterCBox")->setCurrentIndex(1);
    EXPECT_EQ(form->kopersGrid()->shownRowCount(), 25);
    chart->setPage(2);
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::KopersPage);
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::TopTienPage);
    EXPECT_EQ(chart->page(), 1);

    // Printing three pages, answered "only the page shown": its preview, with its page in the footer.
    chart->setPage(2);
    std::vector<report::PreparedReport> shown;
    const auto previous = ui::setPreviewShower([&shown](const report::PreparedReport& r, QWidget*) { shown.push_back(r); });
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("Alle 3 Pagina's direct printen"));
    child<QAction>(*form, "StdPrintAction")->trigger();
    ui::setPreviewShower(previous);
    dialogs.verifyDone();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].page(0).drawings.size(), 1);
    EXPECT_EQ(shown[0].findText(QStringLiteral("Pagina 2"), Qt::CaseSensitive), QList<int>{1});
    EXPECT_EQ(shown[0].findText(QStringLiteral("Afleveringsanalyse-grafiek"), Qt::CaseSensitive), QList<int>{1});
}

TEST_F(AflevAnalyseWindowTest, TableReportLayoutsAreKeptAndGoBackToTheirDesign)
{
    const QString folder = m_dir.filePath(QStringLiteral("layouts/gridviews"));
    QDir().mkpath(folder);
    reg->write(keys::FileVersionString, QStringLiteral("10.2.0.1"));
    auto openIn = [&] {
        auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
        form->setGridViewsFolder(folder);
        form->show();
        return form;
    };
    {
        auto form = openIn();
        form->tableReport(core::TAflevAnalyseForm::PartijenPage).fontPoints = 11;
        form->accept();
    }
    // Saved with all three layouts: this version reads them back.
    EXPECT_EQ(reg->read(keys::AflAnalyseViewVersion), QStringLiteral("10.2.0.1"));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("layouts/AnalysePartijentabelSettings.ini"))));
    auto form = openIn();
    EXPECT_EQ(form->tableReport(core::TAflevAnalyseForm::PartijenPage).fontPoints, 11);
    EXPECT_EQ(form->tableReport(core::TAflevAnalyseForm::KopersPage).title, QStringLiteral("Koperslijst"));

    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::PartijenPage);
    child<QAction>(*form, "DesignerRevertAction")->trigger();
    EXPECT_EQ(form->tableReport(core::TAflevAnalyseForm::PartijenPage).fontPoints, 8);
    EXPECT_EQ(form->tableReport(core::TAflevAnalyseForm::PartijenPage).title, QStringLiteral("Aanvoerbriefpartijentabel"));
}

TEST_F(AflevAnalyseWindowTest, ARefreshThatFailsSaysSoInDutch)
{
    auto form = open();
    ASSERT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty());
    // Another session ends this window's attachment: the next refresh cannot read.
    const qint64 own = conn.scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    {
        auto admin = connect();
        admin->execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"),
                       {{QStringLiteral("ID"), own}});
        admin->commit();
    }
    auto* veiling = child<QComboBox>(*form, "VeilingSelectcxImageComboBox");
    veiling->setCurrentIndex(veiling->findData(1));
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("De analyse kon niet worden bijgewerkt.\r\n"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("De verbinding met de database is verbroken"))) << errors[0].toStdString();
}

// Millions over all lists: no footer or cell of the buyers list cuts digits off.
TEST_F(AflevAnalyseWindowTest, FiguresInMillionsShowWhole)
{
    const qint64 note = addNote(1, QStringLiteral("103"), 1);
    buy(note, 50, "Grootkoper", 2700000, 24996125.5);
    buy(note, 60, "Tweede Koper", 950000, 1500000.25);
    conn.commitRetaining();
    auto form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->findChildren<QRadioButton*>()[1]->click();
    ui::DataGrid* kopers = form->kopersGrid();
    QCoreApplication::processEvents();
    kopers->view()->viewport()->repaint();
    QCoreApplication::processEvents();

    const QFontMetrics fm(kopers->findChild<QWidget*>(QStringLiteral("footer"))->font());
    EXPECT_EQ(kopers->footerText(QStringLiteral("STUKS")), QLocale().toString(3650000 + 100 + 300 + 50 + 40 + 10));
    for (const QString& field : kopers->visibleFields()) {
        const QString text = kopers->footerText(field);
        EXPECT_LE(fm.horizontalAdvance(text) + 6, kopers->columnWidth(field)) << field.toStdString() << " " << text.toStdString();
    }
    EXPECT_EQ(test::cutNumbers(*kopers->view()), QStringList());
}

// Over all lists a page reads on the cancellable path: its box shows "Annuleer", which stops the read and leaves
// the page empty, without a message; read again, the rows of every list show.
TEST_F(AflevAnalyseWindowTest, AReadOfAllListsShowsItsBoxAndAnnuleerStopsIt)
{
    auto form = open();
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::AankopenPage);
    ui::DataGrid* aankopen = form->aankopenGrid();
    EXPECT_EQ(aankopen->shownRowCount(), 4);
    auto* box = form->findChild<ui::TProgressBox*>();
    ASSERT_TRUE(box);

    // "Alle Lijsten"
    ASSERT_TRUE(annuleerDuring(box, [&] { form->findChildren<QRadioButton*>()[1]->click(); }));
    EXPECT_EQ(aankopen->shownRowCount(), 0);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::KopersPage);
    EXPECT_EQ(form->kopersGrid()->shownRowCount(), 4); // the buyers of both lists
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::AankopenPage);
    EXPECT_EQ(aankopen->shownRowCount(), 5);
    EXPECT_TRUE(aankopen->isColumnVisible(QStringLiteral("LISTDESCR")));
    EXPECT_FALSE(box->isVisible());

    // Printing the buyers list reads every list again: stopped, it previews nothing and says nothing.
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::KopersPage);
    bool previewed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != box) {
            previewed = true;
            modal->close();
        }
    });
    closer.start(20);
    EXPECT_TRUE(annuleerDuring(box, [&] { child<QAction>(*form, "StdPrintAction")->trigger(); }));
    closer.stop();
    EXPECT_FALSE(previewed);
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
}

// "Alle Lijsten" on the partijen page reads on the cancellable path as the other pages do: its box shows
// "Annuleer", which leaves the page empty without a message; read again, the partijen of every list show.
// No list of every company is read on the window's thread for the names.
TEST_F(AflevAnalyseWindowTest, PartijenOfAllListsShowTheBoxAndAnnuleerStopsThem)
{
    auto form = open();
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::PartijenPage);
    ui::DataGrid* partijen = form->partijenGrid();
    EXPECT_EQ(partijen->shownRowCount(), 2);
    // The names of buyers and carriers come with the rows: no list of every company is read for them.
    EXPECT_FALSE(mod->tbEANkopersLU().isActive());
    EXPECT_FALSE(mod->tbEANcom().isActive());
    auto* box = form->findChild<ui::TProgressBox*>();
    ASSERT_TRUE(box);
    const auto radios = form->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);

    ASSERT_TRUE(annuleerDuring(box, [&] { radios[1]->click(); })); // "Alle Lijsten"
    EXPECT_EQ(partijen->shownRowCount(), 0);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    radios[0]->click();
    EXPECT_EQ(partijen->shownRowCount(), 2);
    radios[1]->click();
    EXPECT_EQ(partijen->shownRowCount(), 3);
    EXPECT_FALSE(box->isVisible());
}

// Shown modally, as the main window shows it: while a read of all lists runs, the window takes no clicks (its
// connection is the read's), and closing it from its title bar asks whether to stop the read; "Ja" stops it and
// the window stays.
TEST_F(AflevAnalyseWindowTest, DuringAReadTheModalWindowTakesNoInputButItsCloseAsks)
{
    auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
    auto* box = form->findChild<ui::TProgressBox*>();
    ASSERT_TRUE(box);
    const auto radios = form->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    QTabBar* tabs = form->pages()->tabBar();

    bool seen = false;
    bool shownAfterClose = false;
    int pageAfterClick = -1;
    // Once the window is up and its first page read (on the cancellable path too, its box handling events).
    QTimer idle;
    idle.setInterval(10);
    QObject::connect(&idle, &QTimer::timeout, form.get(), [&] {
        if (!form->isVisible() || box->isVisible())
            return;
        idle.stop();
        form->pages()->setCurrentIndex(core::TAflevAnalyseForm::PartijenPage);
        QTimer::singleShot(0, form.get(), [&] {
            if (!box->isVisible())
                return;
            seen = true;
            test::clickAsUser(tabs, tabs->tabRect(core::TAflevAnalyseForm::KopersPage).center());
            pageAfterClick = form->pages()->currentIndex();
            dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("afbreken"));
            test::closeAsUser(form.get());
            shownAfterClose = form->isVisible();
        });
        radios[1]->click(); // "Alle Lijsten"
        form->reject();
    });
    idle.start();
    form->exec();
    ASSERT_TRUE(seen) << "the read ended before it was seen running";
    dialogs.verifyDone();
    EXPECT_EQ(pageAfterClick, int(core::TAflevAnalyseForm::PartijenPage));
    EXPECT_TRUE(shownAfterClose);
    EXPECT_EQ(form->partijenGrid()->shownRowCount(), 0);
}

namespace {

// Counts the progress boxes that come up.
struct BoxShows : QObject
{
    BoxShows() { qApp->installEventFilter(this); }
    ~BoxShows() override { qApp->removeEventFilter(this); }
    int shows = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("kv::ui::TProgressBox"))
            ++shows;
        return false;
    }
};

} // namespace

// "Partijen tabel" (the page chosen, then the window shown as the main window does) reads its rows once, as the
// window comes up, and builds its grid once with them: expanding every group of a grid with none collapsed does
// not sort the list again.
TEST_F(AflevAnalyseWindowTest, APageChosenBeforeTheWindowShowsIsReadOnce)
{
    auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
    int builds = 0; // of the grid with the rows
    ui::GridModel* model = form->partijenGrid()->gridModel();
    QObject::connect(model, &QAbstractItemModel::modelReset, form.get(), [&] { builds += model->rowCount() > 0; });
    BoxShows boxes;
    form->pages()->setCurrentIndex(core::TAflevAnalyseForm::PartijenPage);
    form->show();
    EXPECT_EQ(form->partijenGrid()->shownRowCount(), 2);
    EXPECT_EQ(boxes.shows, 1);
    EXPECT_EQ(builds, 1);
}

// Escape pressed in the box of that read (a real key event to the box's window) stops it as "Annuleer" does:
// one box only, the page left empty, nothing read again behind it.
TEST_F(AflevAnalyseWindowTest, EscapeInTheBoxOfTheFirstReadStopsIt)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Annuleer");
        auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
        auto* box = form->findChild<ui::TProgressBox*>();
        ASSERT_TRUE(box);
        BoxShows boxes;
        bool pressed = false;
        QTimer::singleShot(0, box, [&] {
            if (!box->isVisible())
                return;
            pressed = true;
            if (escape)
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            else
                QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        });
        QTimer idle;
        idle.setInterval(10);
        QObject::connect(&idle, &QTimer::timeout, form.get(), [&] {
            if (form->isVisible() && !box->isVisible()) {
                idle.stop();
                form->reject();
            }
        });
        idle.start();
        // As the main window opens it.
        form->pages()->setCurrentIndex(core::TAflevAnalyseForm::PartijenPage);
        form->exec();
        ASSERT_TRUE(pressed) << "the read ended before its box was seen";
        EXPECT_EQ(boxes.shows, 1);
        EXPECT_EQ(form->partijenGrid()->shownRowCount(), 0);
        EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    }
}
