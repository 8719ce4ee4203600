/*
 * Checks the history page of TAflevAnalyseForm on a database prepared by the AflevDModTest
 * fixture. Each test writes notes and partijen for one or more lists through partij and addList,
 * opens the form on the fixture's list with openOnHistory, and drives the page's widgets by object
 * name. It then checks what the HistoryChart reports through drawnSeries, pageCount and
 * currentPage, or what it draws, previews and prints. Helpers turn dates into the chart's x
 * values, read point values and extract PDF text.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/ui/aflevanalyseform.h"
#include "core/settings/generalkeys.h"
#include "core/ui/historychart.h"
#include "platform/report/preparedreport.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/progressbox.h"

#include "core/notes/partijrules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>

using namespace kv;
using kv::test::AflevDModTest;
using kv::ui::Button;

namespace {

class AflevAnalyseHistoryTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // A skipped or failed fixture setup leaves the inserts out.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Product codes 100 and 200, which partij refers to; their names become the article
        // series' titles.
        conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Roos Avalanche')"));
        conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (200, 'Tulp Strong Gold')"));
        conn.commitRetaining();
    }

    // A note of `list` sold on `date` with one partij of `stems` stems of `product` for `price` in all.
    void partij(qint64 list, const QDate& date, int product, int stems, double price, double auctionAverage = 0)
    {
        // Each note takes the next ABVOLGNR from m_noteNr, so notes of one test never share a
        // number.
        const qint64 note = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                                       "JQVEILINGNR, SELLDATE) VALUES (:L, 1, :N, 1, :D) RETURNING ID"),
                                        {{QStringLiteral("L"), list}, {QStringLiteral("N"), QString::number(++m_noteNr)},
                                         {QStringLiteral("D"), date}})
                                .toLongLong();
        // FUSTCOUNT is stems / 50 at 50 a fust, so 1000 stems give 20 fust and stems should be a
        // multiple of 50. PARTIJPRIJS is the total: 200 for 1000 stems is 0.20 a stem.
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, "
                                    "PARTIJPRIJS, EDAAVGVEILINGPRICE) VALUES (:A, 1, :P, :F, 50, :PR, :AV)"),
                     {{QStringLiteral("A"), note}, {QStringLiteral("P"), product}, {QStringLiteral("F"), stems / 50},
                      {QStringLiteral("PR"), price}, {QStringLiteral("AV"), auctionAverage}});
        conn.commitRetaining();
    }

    qint64 addList(const QString& descr)
    {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (:D) RETURNING ID"),
                                      {{QStringLiteral("D"), descr}})
                              .toLongLong();
        conn.commitRetaining();
        return id;
    }

    std::unique_ptr<core::TAflevAnalyseForm> openOnHistory()
    {
        // Refreshed so the query sees lists the test added, then positioned on the fixture's list,
        // which the form opens on.
        lists->refresh();
        EXPECT_TRUE(lists->locate({QStringLiteral("ID")}, {listId}));
        auto form = std::make_unique<core::TAflevAnalyseForm>(conn, *mod, *reg, dialogs);
        form->show();
        form->pages()->setCurrentIndex(core::TAflevAnalyseForm::HistoriePage);
        return form;
    }

    template <typename T>
    static T* child(QWidget& w, const char* name)
    {
        // EXPECT rather than ASSERT: a missing widget is reported by name and the caller still
        // gets null.
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    static const core::HistoryChart::DrawnSeries* series(const QList<core::HistoryChart::DrawnSeries>& all,
                                                         const QString& title)
    {
        // The pointer points into `all`, so it is valid only while that list lives; the tests keep
        // drawnSeries() in a local.
        for (const auto& s : all)
            if (s.title == title)
                return &s;
        return nullptr;
    }

    // Milliseconds since the epoch at the local start of the day, compared exactly by yAt.
    static qreal x(const QDate& date) { return qreal(date.startOfDay().toMSecsSinceEpoch()); }

    // The value of the series' point at `date`; NaN when it has none.
    static qreal yAt(const core::HistoryChart::DrawnSeries& s, const QDate& date)
    {
        for (const QPointF& p : s.points)
            if (p.x() == x(date))
                return p.y();
        return std::numeric_limits<qreal>::quiet_NaN();
    }

    static QString pdfText(const QString& pdf)
    {
        QProcess p;
        // -layout keeps the page layout and "-" sends the text to stdout; without pdftotext the
        // result is empty and the text checks fail.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    int m_noteNr = 0;
    const QDate day1{2026, 3, 2};
    const QDate day2{2026, 3, 9};
};

} // namespace

TEST_F(AflevAnalyseHistoryTest, PointsAverageTheirDateWeightedAndWithoutZeros)
{
    // One date: 1000 stems at 0.20 and 3000 at 0.40; a week later a partij of another article at 0.
    partij(listId, day1, 100, 1000, 200);
    // Day 1 weighted: (1000·0.20 + 3000·0.40) / 4000 = 1400 / 4000 = 0.35; unweighted: (0.20 +
    // 0.40) / 2 = 0.30.
    partij(listId, day1, 100, 3000, 1200);
    // The only point of day 2 and of the Tulp article is 0, the value NoZeroCBox drops.
    partij(listId, day2, 200, 500, 0);
    auto form = openOnHistory();
    core::HistoryChart* chart = form->historyChart();
    EXPECT_EQ(chart->title(), QStringLiteral("Prijzen [%1]").arg(QLocale().currencySymbol()));
    EXPECT_EQ(chart->subtitle(),
              QStringLiteral("Gewogen gemiddelden (naar aantallen)  -  Gemiddelden per Artikel/Cultivar"));

    struct Case
    {
        bool weighted, noZero;
        double point;     // the average of day 1
        int pointsOfAll;  // "Alles gemiddeld": day 2 stands at 0 without "Geen 0"
    };
    // The day-1 point depends only on weighting; the number of "Alles gemiddeld" points depends
    // only on noZero, since keeping day 2's zero adds a second point.
    const Case cases[] = {{true, true, 0.35, 1}, {false, true, 0.30, 1}, {false, false, 0.30, 2}, {true, false, 0.35, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weighted " << c.weighted << " noZero " << c.noZero);
        child<QCheckBox>(*form, "WAvgCbox")->setChecked(c.weighted);
        child<QCheckBox>(*form, "NoZeroCBox")->setChecked(c.noZero);
        // Read after each checkbox change, so each case sees the chart built with that case's
        // settings.
        const auto drawn = chart->drawnSeries();
        const auto* all = series(drawn, QStringLiteral("Alles gemiddeld"));
        const auto* roos = series(drawn, QStringLiteral("Roos Avalanche"));
        const auto* tulp = series(drawn, QStringLiteral("Tulp Strong Gold"));
        ASSERT_TRUE(all && roos && tulp);
        ASSERT_EQ(all->points.size(), c.pointsOfAll);
        EXPECT_NEAR(yAt(*all, day1), c.point, 1e-9);
        if (c.pointsOfAll == 2)
            EXPECT_EQ(yAt(*all, day2), 0.0);
        ASSERT_EQ(roos->points.size(), 1);
        EXPECT_NEAR(roos->points[0].y(), c.point, 1e-9);
        // Tulp has only the zero partij, so "Geen 0" leaves it no point.
        EXPECT_EQ(tulp->points.size(), c.noZero ? 0 : 1);
    }
    // Articles count for the pages, the averaged line stands beside them.
    EXPECT_EQ(chart->seriesTotal(), 2);
    // Two article series fit on one page, so "Pagina 1 van 1" shows and Next is disabled.
    EXPECT_EQ(chart->pageCount(), 1);
    EXPECT_EQ(child<QLabel>(*form, "Label5")->text(), QStringLiteral("Pagina 1 van 1"));
    EXPECT_FALSE(child<QToolButton>(*form, "HistNextButton")->isEnabled());

    // Stems: no weighing to choose, and a plain title.
    auto* measure = child<QComboBox>(*form, "HistoryCBox");
    measure->setCurrentIndex(core::HistoryChart::Aantallen);
    // setCurrentIndex does not emit activated, which Qt emits only on a user choice, so the test
    // emits it to make the form react.
    emit measure->activated(core::HistoryChart::Aantallen);
    EXPECT_EQ(chart->title(), QStringLiteral("Historie geleverde aantallen"));
    EXPECT_FALSE(child<QCheckBox>(*form, "WAvgCbox")->isEnabled());
    // Stems per partij, averaged over the date's partijen.
    EXPECT_NEAR(series(chart->drawnSeries(), QStringLiteral("Roos Avalanche"))->points[0].y(), 2000, 1e-9);
}

// The price axis of stem prices of a few cents reads as stem prices do everywhere: four decimals, each tick
// its own value; pieces stay whole numbers.
TEST_F(AflevAnalyseHistoryTest, PriceAxisShowsStemPricesWithFourDecimals)
{
    // 123 for 10000 stems is 0.0123 a stem and 410 is 0.041, so the ticks lie a few cents apart.
    partij(listId, day1, 100, 10000, 123, 150);
    partij(listId, day2, 100, 10000, 410, 380);
    auto form = openOnHistory();
    auto* view = form->findChild<QGraphicsView*>(QStringLiteral("Chart1"));
    ASSERT_NE(view, nullptr);
    // The numbers the value axis shows (the date axis reads "02 Mar 26" and the like).
    const auto axisNumbers = [view] {
        // Pending events run first so the scene holds the labels of the measure just chosen.
        QApplication::processEvents();
        QStringList numbers;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            bool number = false;
            if (text && text->isVisible()) {
                // Only texts that parse as numbers in the locale count; the date labels do not
                // parse.
                QLocale().toDouble(text->toPlainText(), &number);
                if (number)
                    numbers << text->toPlainText();
            }
        }
        return numbers;
    };
    auto* measure = child<QComboBox>(*form, "HistoryCBox");
    for (const int m : {int(core::HistoryChart::Prijzen), int(core::HistoryChart::PrijzenGemVeiling),
                        int(core::HistoryChart::PrijzenVsVeiling)}) {
        SCOPED_TRACE(m);
        measure->setCurrentIndex(m);
        emit measure->activated(m);
        const QStringList labels = axisNumbers();
        ASSERT_GE(labels.size(), 3) << labels.join(u' ').toStdString();
        for (const QString& label : labels)
            EXPECT_EQ(label, core::StemPriceText(QLocale().toDouble(label))) << label.toStdString();
        // No two ticks may show the same text, as labels rounded too coarsely on close ticks
        // would.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << labels.join(u' ').toStdString();
    }
    measure->setCurrentIndex(core::HistoryChart::Aantallen);
    emit measure->activated(core::HistoryChart::Aantallen);
    for (const QString& label : axisNumbers())
        EXPECT_FALSE(label.contains(QLocale().decimalPoint())) << label.toStdString();
}

TEST_F(AflevAnalyseHistoryTest, AllListsPageTheListsOldestFirstOverTheYear2000)
{
    // Five lists on dates that do not overlap; the oldest sold on 29 February.
    const QDate dates[] = {QDate(2024, 2, 29), QDate(2025, 1, 6), QDate(2025, 5, 5), QDate(2026, 1, 5), QDate(2026, 3, 2)};
    for (int i = 0; i < 5; ++i) {
        // Lists 1 to 4 are added; the fifth date goes to the fixture's list, whose series is
        // titled "Week 1".
        const qint64 list = i == 4 ? listId : addList(QStringLiteral("Lijst %1").arg(i + 1));
        partij(list, dates[i], 100, 1000, 300);
    }
    auto form = openOnHistory();
    core::HistoryChart* chart = form->historyChart();
    child<QSpinBox>(*form, "PerPageSpinEdit")->setValue(2);
    form->findChildren<QRadioButton*>()[1]->click(); // "Alle Lijsten"

    auto* avgAll = child<QCheckBox>(*form, "AvgAllCBox");
    EXPECT_TRUE(avgAll->isChecked());
    EXPECT_FALSE(avgAll->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(*form, "PerArtikelCBox")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(*form, "ArtikelAvgCBox")->isEnabled());
    EXPECT_TRUE(chart->subtitle().startsWith(QStringLiteral("Gemiddeld per schema")));
    // Five lists at two a page give three pages.
    EXPECT_EQ(chart->pageCount(), 3);

    auto titles = [chart] {
        QStringList t;
        for (const auto& s : chart->drawnSeries())
            t << s.title;
        return t;
    };
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Lijst 1"), QStringLiteral("Lijst 2")}));
    // The first point lies in 2000, so lists of different years share one axis; 2000 being a leap
    // year keeps the 29 February sale on its own day.
    EXPECT_EQ(chart->drawnSeries()[0].points[0].x(), x(QDate(2000, 2, 29)));
    child<QToolButton>(*form, "HistLastButton")->click();
    // The last page holds the fifth list alone.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Week 1")});
    EXPECT_FALSE(child<QToolButton>(*form, "HistNextButton")->isEnabled());
    // Page Up from whatever control has the focus.
    // The window has the keys again once the chart's progress box is gone.
    form->activateWindow();
    // Waits until the form is the active window again, after the progress box has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }));
    auto* perPage = child<QSpinBox>(*form, "PerPageSpinEdit");
    perPage->setFocus();
    // Page Up on the spin box turns the page instead of changing the value: it stays 2, and the
    // chart goes from page 3 to 2.
    QTest::keyClick(perPage, Qt::Key_PageUp);
    EXPECT_EQ(perPage->value(), 2);
    EXPECT_EQ(chart->currentPage(), 2);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Lijst 3"), QStringLiteral("Lijst 4")}));

    // Own price against the auction's: one list a page, the auction line out of the legend.
    auto* measure = child<QComboBox>(*form, "HistoryCBox");
    measure->setCurrentIndex(core::HistoryChart::PrijzenVsVeiling);
    emit measure->activated(core::HistoryChart::PrijzenVsVeiling);
    // PrijzenVsVeiling sets one list a page, so five lists give five pages.
    EXPECT_EQ(child<QSpinBox>(*form, "PerPageSpinEdit")->value(), 1);
    EXPECT_EQ(chart->pageCount(), 5);
    const auto drawn = chart->drawnSeries();
    ASSERT_EQ(drawn.size(), 2);
    // Both series carry the list's title; only the second shows in the legend.
    EXPECT_FALSE(drawn[0].inLegend);
    EXPECT_TRUE(drawn[1].inLegend);
    EXPECT_EQ(drawn[0].title, drawn[1].title);
}

// The history reads its own partijen, not the rows of the partijen page; "Annuleer" on its box stops a read
// over all lists, and the chart then has no lines until it is built again.
TEST_F(AflevAnalyseHistoryTest, AllListsAreReadOnTheirOwnAndAnnuleerStopsTheRead)
{
    partij(addList(QStringLiteral("Lijst 2")), day1, 100, 1000, 300);
    partij(listId, day2, 100, 1000, 200);
    auto form = openOnHistory();
    core::HistoryChart* chart = form->historyChart();
    // The fixture's list alone: its average and its Roos series.
    EXPECT_EQ(chart->drawnSeries().size(), 2); // the list's average and its one article
    // The history reads its own data, so the partijen page's query stays closed.
    EXPECT_FALSE(form->partijenQuery().isActive());

    bool stopped = false;
    auto* box = form->findChild<ui::TProgressBox*>();
    ASSERT_TRUE(box);
    // Runs once the event loop turns, which happens while the all-lists read shows its progress
    // box, and clicks Annuleer there.
    QTimer::singleShot(0, form.get(), [&] {
        ASSERT_TRUE(box->isVisible());
        ASSERT_TRUE(box->cancelButton()->isVisible());
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        stopped = true;
    });
    form->findChildren<QRadioButton*>()[1]->click(); // "Alle Lijsten"
    // Shows the click only returned after the timer had run during the read.
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(chart->drawnSeries().isEmpty());
    EXPECT_EQ(chart->pageCount(), 0);
    EXPECT_FALSE(box->isVisible());
    // Cancelling shows no message.
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    // Built again, it reads both lists.
    child<QCheckBox>(*form, "NoZeroCBox")->click();
    const auto drawn = chart->drawnSeries();
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn[0].title, QStringLiteral("Lijst 2"));
    EXPECT_EQ(drawn[1].title, QStringLiteral("Week 1"));
    EXPECT_FALSE(form->partijenQuery().isActive());
    // The partijen grid stays empty after the history read.
    EXPECT_EQ(form->partijenGrid()->shownRowCount(), 0);
}

TEST_F(AflevAnalyseHistoryTest, AListWithoutPartijenHasNoPages)
{
    auto form = openOnHistory();
    // Without partijen there are no pages; the label still reads "Pagina 1 van 0" and both forward
    // buttons are disabled.
    EXPECT_EQ(form->historyChart()->pageCount(), 0);
    EXPECT_EQ(child<QLabel>(*form, "Label5")->text(), QStringLiteral("Pagina 1 van 0"));
    EXPECT_FALSE(child<QToolButton>(*form, "HistNextButton")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(*form, "HistLastButton")->isEnabled());
}

TEST_F(AflevAnalyseHistoryTest, PrintingPreviewsOnePageAndPrintsEveryAskedPage)
{
    const QDate dates[] = {QDate(2025, 1, 6), QDate(2025, 5, 5), QDate(2026, 3, 2)};
    for (int i = 0; i < 3; ++i)
        partij(i == 2 ? listId : addList(QStringLiteral("Lijst %1").arg(i + 1)), dates[i], 100, 1000, 300);
    std::vector<report::PreparedReport> shown;
    // Collects every previewed report instead of showing it; the earlier shower comes back at the
    // end.
    const auto previous = ui::setPreviewShower([&shown](const report::PreparedReport& r, QWidget*) { shown.push_back(r); });
    auto form = openOnHistory();
    core::HistoryChart* chart = form->historyChart();
    auto* print = child<QAction>(*form, "StdPrintAction");
    EXPECT_TRUE(print->isEnabled());

    // One page: previewed without a question.
    print->trigger();
    // A single page goes straight to preview with no question.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].pageCount(), 1);
    EXPECT_TRUE(shown[0].findText(QStringLiteral("Afleveringsanalyse-grafiek"), Qt::CaseSensitive).size() == 1);
    ASSERT_EQ(shown[0].page(0).drawings.size(), 1);
    // The drawing holds the chart: its title, its lines' legend and its axes.
    const QByteArray drawing = shown[0].page(0).drawings[0];
    for (const char* text : {"Prijzen [", "Alles gemiddeld", "Roos Avalanche", "Stuksprijs"})
        EXPECT_TRUE(drawing.contains(text)) << text;

    // Three pages of one list each, the second skipped.
    form->findChildren<QRadioButton*>()[1]->click();
    child<QSpinBox>(*form, "PerPageSpinEdit")->setValue(1);
    child<QToolButton>(*form, "HistNextButton")->click();
    // One list a page gives three pages; Next leaves page 2 current for printing.
    ASSERT_EQ(chart->pageCount(), 3);
    QTemporaryDir out;
    form->directPrint().outputFile = out.filePath(QStringLiteral("grafiek.pdf"));
    // Answers in order: print all 3 pages directly, Yes; page 2, No; page 3, Yes.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Alle 3 Pagina's direct printen"));
    dialogs.expect(Button::Yes | Button::No | Button::Cancel | Button::YesToAll, Button::No,
                   QStringLiteral("Volgende pagina (2 van 3) printen?"));
    dialogs.expect(Button::Yes | Button::No | Button::Cancel | Button::YesToAll, Button::Yes,
                   QStringLiteral("Volgende pagina (3 van 3) printen?"));
    print->trigger();
    dialogs.verifyDone();
    EXPECT_EQ(shown.size(), 1u);
    // Printing returns the chart to the page it showed before.
    EXPECT_EQ(chart->currentPage(), 2); // back where it was

    // One sheet a page: the second sheet of the run gets "-2".
    const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    // Pages 1 and 3 give two sheets: the first keeps the name, the second gets "-2"; the list is
    // sorted by name.
    ASSERT_EQ(files, (QStringList{QStringLiteral("grafiek-2.pdf"), QStringLiteral("grafiek.pdf")}));
    const QString first = pdfText(out.filePath(QStringLiteral("grafiek.pdf")));
    const QString third = pdfText(out.filePath(QStringLiteral("grafiek-2.pdf")));
    for (const QString& text : {first, third}) {
        EXPECT_TRUE(text.contains(QStringLiteral("Afleveringsanalyse-grafiek")));
        EXPECT_TRUE(text.contains(QStringLiteral("Alle Lijsten")));
    }
    // Each page with its own number in the footer.
    EXPECT_TRUE(first.contains(QStringLiteral("Pagina 1")));
    EXPECT_TRUE(third.contains(QStringLiteral("Pagina 3")));
    ui::setPreviewShower(previous);
}

TEST_F(AflevAnalyseHistoryTest, BlackAndWhiteLeavesNoColouredPixel)
{
    partij(listId, day1, 100, 1000, 200);
    partij(listId, day2, 200, 500, 300);
    // The largest gap between the colour channels of any pixel of the drawn chart.
    auto colourfulness = [&](bool blackWhite) {
        // Written before the form opens, so each call opens a fresh form drawn with that setting.
        reg->write(keys::PrintBlackWhite, blackWhite);
        auto form = openOnHistory();
        const QImage image = form->historyChart()->chartView()->grab().toImage();
        int most = 0;
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px) {
                const QColor c = image.pixelColor(px, py);
                // A gray pixel has equal channels and a gap of 0.
                most = std::max(most, std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}));
            }
        return most;
    };
    EXPECT_GT(colourfulness(false), 100); // the lines in their colours
    // Gaps of up to 8 still count as uncoloured.
    EXPECT_LE(colourfulness(true), 8);
}
