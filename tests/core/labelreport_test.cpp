// Container labels on a real database: how many labels a note gives, the sheet geometry with its fit
// warnings and stored pitch, and where the labels stand in the PDF.
#include "core/report/labelreport.h"
#include "platform/report/reportexport.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/pdfcheck.h"

#include <cmath>

using namespace kv;

namespace {

// Each test adds rows through this fixture and builds the report from whatever layout row is
// current in `layouts` and the partijen the server filter selects; conn, dialogs, scalar, m_dir
// and the base addNote come from AflevDModTest.
class LabelReportTest : public test::AflevDModTest
{
protected:
    void SetUp() override
    {
        // The base runs first; when it failed or was skipped, the datasets are left unconfigured
        // and the test body does not run.
        AflevDModTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        layouts.setTableName(QStringLiteral("LEVFUSTLABELS"));
        partijen.setTableName(QStringLiteral("AVPARTIJEN"));
        // Partijen come back in PARTIJNR order, the order in which addNote numbers them.
        partijen.setOrderBy(QStringLiteral("PARTIJNR"));
    }

    // A layout with these columns set (others their defaults), current in `layouts`.
    void addLayout(const QList<QPair<QString, QVariant>>& values)
    {
        // FLABELNAME is always given, as "Test", so the INSERT has a column even for an empty
        // list; columns left out take their table defaults.
        QStringList names{QStringLiteral("FLABELNAME")};
        QStringList params{QStringLiteral(":FLABELNAME")};
        db::Params p{{QStringLiteral("FLABELNAME"), QStringLiteral("Test")}};
        for (const auto& [name, value] : values) {
            names << name;
            params << u':' + name;
            p.insert(name, value);
        }
        // Column names go into the SQL text while values are bound by name, so a null QVariant
        // stores NULL; RETURNING ID hands back the new key for the locate below.
        const QVariant id = conn.scalar(
            QStringLiteral("INSERT INTO LEVFUSTLABELS (%1) VALUES (%2) RETURNING ID").arg(names.join(u','), params.join(u',')),
            p);
        conn.commitRetaining();
        // The first call opens the dataset; later calls refresh it so the new row is in it.
        if (layouts.isActive())
            layouts.refresh();
        else
            layouts.open();
        // labels() reads the current row, so a second addLayout in one test replaces the first for
        // every later report.
        ASSERT_TRUE(layouts.locate({QStringLiteral("ID")}, {id}));
    }

    // A note of auction 3 whose partijen have these container counts.
    void addNote(const QList<int>& fustCounts)
    {
        const qint64 id = AflevDModTest::addNote(3, QStringLiteral("77"), 0);
        int nr = 0;
        // Partijen are numbered 1, 2, ... in list order, each with FUSTCOUNT from the list, 50 per
        // container and SK1VALUE 060, which the PDF test counts on every label.
        for (int count : fustCounts)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, "
                                        "SK1, SK1VALUE) VALUES (:A, :P, 100, :F, 50, 'S20', '060')"),
                         {{QStringLiteral("A"), id}, {QStringLiteral("P"), ++nr}, {QStringLiteral("F"), count}});
        conn.commitRetaining();
        // The filter holds only this note's partijen; refreshing an already open dataset is left
        // to the caller.
        partijen.setServerFilter(QStringLiteral("IDAVB = :ID"), {{QStringLiteral("ID"), id}});
        if (!partijen.isActive())
            partijen.open();
    }

    // A fresh report on each call, so it picks up the layout row that is current at that moment.
    core::TLevFustLabelReportForm labels() { return {layouts, dialogs, partijen, QStringLiteral("Kwekerij Jansen")}; }

    db::Dataset layouts{conn};
    db::Dataset partijen{conn};
};

// A4 in millimetres, passed to every SetupSheet.
const QSizeF kA4(210, 297);

TEST_F(LabelReportTest, countsLabelsPerPartijUpToTheMaximum)
{
    struct Case
    {
        QList<int> fust;
        QVariant max;
        int labels;
    };
    // With max above 0 each partij gives min(fust, max) labels: {5, 1, 3} with max 2 gives 2 + 1 +
    // 2 = 5; 0 or null means no cap, 5 + 1 + 3 = 9.
    const Case cases[] = {
        {{5, 1, 3}, 2, 5},
        {{5, 1, 3}, 0, 9},
        {{5, 1, 3}, QVariant(), 9},
        {{0, 2, 0}, QVariant(), 2}, // a partij without containers gets none, first or not
        {{}, 2, 0},
    };
    for (const Case& c : cases) {
        // Notes of earlier rounds are removed before the new note is added.
        conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN"));
        addNote(c.fust);
        // From the second round on, partijen is already open and addNote does not reopen it, so
        // the new filter needs a refresh.
        partijen.refresh();
        addLayout({{QStringLiteral("MAXLABELSPARTIJ"), c.max}});
        auto report = labels();
        ASSERT_TRUE(report.SetupSheet(kA4));
        EXPECT_EQ(report.CountLabels(), c.labels) << c.fust.size() << " partijen, max " << c.max.toInt();
        report::PreparedReport pages = report.emptyReport();
        report.prepareInto(pages);
        EXPECT_EQ(pages.pageCount(), c.labels) << "one label a page on a 1 x 1 sheet";
    }
}

TEST_F(LabelReportTest, columnsThatDoNotFitAreNarrowedAndStoredAfterTheWarning)
{
    addNote({1});
    // The expected bands put a 200 mm usable width from x = 10, which cannot hold three columns of
    // 80 (240), so the pitch becomes 200 / 3 = 66.67.
    addLayout({{QStringLiteral("PAPERSIZE"), 1}, {QStringLiteral("COLCOUNT"), 3}, {QStringLiteral("HORPITCH"), 80},
               {QStringLiteral("BETWEENMARGIN"), 5}});
    const qint64 id = layouts.value(QStringLiteral("ID")).toLongLong();
    {
        // Cancel prints nothing and keeps the pitch.
        dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("66.67"));
        auto report = labels();
        EXPECT_FALSE(report.SetupSheet(kA4));
        dialogs.verifyDone();
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT HORPITCH FROM LEVFUSTLABELS WHERE ID = %1").arg(id)).toDouble(), 80);
    }
    // The warning gives the old and new width in eight places with two decimals; OK accepts the
    // narrower pitch and writes it to the row.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok,
                   QStringLiteral("Colombreedte (   80.00) te groot voor 3 colommen\r\ncolombreedte aangepast naar    66.67"));
    auto report = labels();
    ASSERT_TRUE(report.SetupSheet(kA4));
    dialogs.verifyDone();
    // FLOAT is single precision: 200 / 3 as it comes back.
    EXPECT_NEAR(scalar(QStringLiteral("SELECT HORPITCH FROM LEVFUSTLABELS WHERE ID = %1").arg(id)).toDouble(), 200.0 / 3,
                1e-4);
    EXPECT_NEAR(report.sheet().colPitch, 200.0 / 3, 1e-4);
    // Column 2 starts two pitches past the 10 mm margin: 10 + 2 × 66.67 = 143.33.
    EXPECT_NEAR(report.sheet().band(2).left(), 10 + 2 * 200.0 / 3, 1e-4);
}

TEST_F(LabelReportTest, rowsOnAPageOfItsOwnLength)
{
    addNote({1});
    // PAPERSIZE 4 takes the page height from PAGELENGTH; two rows of 70 fit in 160, so no box is
    // shown.
    addLayout({{QStringLiteral("PAPERSIZE"), 4}, {QStringLiteral("PAGELENGTH"), 160}, {QStringLiteral("ROWCOUNT"), 2},
               {QStringLiteral("VERTPITCH"), 70}});
    auto report = labels();
    ASSERT_TRUE(report.SetupSheet(kA4));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_DOUBLE_EQ(report.sheet().paperMm.height(), 160);
    EXPECT_DOUBLE_EQ(report.sheet().bandHeight, 70);
    EXPECT_DOUBLE_EQ(report.sheet().footerHeight, 8);

    // Rows that do not fit: the pitch becomes H / rows.
    addLayout({{QStringLiteral("PAPERSIZE"), 4}, {QStringLiteral("PAGELENGTH"), 160}, {QStringLiteral("ROWCOUNT"), 3},
               {QStringLiteral("VERTPITCH"), 70}});
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("rijhoogte aangepast naar    50.00"));
    auto adjusted = labels();
    ASSERT_TRUE(adjusted.SetupSheet(kA4));
    EXPECT_DOUBLE_EQ(adjusted.sheet().rowPitch, 50);
    EXPECT_DOUBLE_EQ(adjusted.sheet().footerHeight, 0) << "never below 0";
}

TEST_F(LabelReportTest, aPitchOfZeroWithSeveralColumnsIsRefused)
{
    addNote({1});
    // Two columns at pitch 0 stop SetupSheet with exactly one error box.
    addLayout({{QStringLiteral("COLCOUNT"), 2}, {QStringLiteral("HORPITCH"), 0}});
    auto report = labels();
    EXPECT_FALSE(report.SetupSheet(kA4));
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
}

TEST_F(LabelReportTest, nineLabelsOnAThreeByFourSheetInPdf)
{
    // 5 + 1 + 3 = 9 labels with no cap, on a sheet of 3 × 4 = 12 places, so all of them land on
    // one page.
    addNote({5, 1, 3});
    // Each round adds its own layout, first with frames on and then off; the PDF checks run only
    // in the framed round.
    for (int frames : {1, 0}) {
        addLayout({{QStringLiteral("PAPERSIZE"), 1}, {QStringLiteral("COLCOUNT"), 3}, {QStringLiteral("ROWCOUNT"), 4},
                   {QStringLiteral("HORPITCH"), 63}, {QStringLiteral("VERTPITCH"), 70}, {QStringLiteral("XHEADER"), 2},
                   {QStringLiteral("YHEADER"), 3}, {QStringLiteral("LARGEFONTSIZE"), 14},
                   {QStringLiteral("SMALLFONTSIZE"), 9}, {QStringLiteral("SHOWFRAMES"), frames},
                   {QStringLiteral("OPM"), QStringLiteral("Houd droog")}});
        auto report = labels();
        ASSERT_TRUE(report.SetupSheet(kA4));
        report::PreparedReport pages = report.emptyReport();
        report.prepareInto(pages);
        ASSERT_EQ(pages.pageCount(), 1);
        int frameOps = 0;
        // Each label draws one Frame op when SHOWFRAMES is 1, and none when it is 0.
        for (const report::PageOp& op : pages.page(0).ops)
            frameOps += op.kind == report::PageOp::Frame;
        EXPECT_EQ(frameOps, frames ? 9 : 0);
        if (!frames)
            continue;

        const QString pdf = m_dir.filePath(QStringLiteral("labels.pdf"));
        report::exportPdf(pages, pdf);
        const QList<test::PdfWord> words = test::pdfWords(pdf);
        QList<test::PdfWord> names;
        // The first word of the grower's name appears once per label, so its position marks where
        // each label is.
        for (const test::PdfWord& w : words)
            if (w.text == QStringLiteral("Kwekerij"))
                names.append(w);
        ASSERT_EQ(names.size(), 9);
        // Sorting by top, then left, puts the names in the order in which the bands are numbered.
        std::sort(names.begin(), names.end(), [](const test::PdfWord& a, const test::PdfWord& b) {
            return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0);
        });
        // Across, then down: from the page's margin, the frame's offset and the inner margin.
        const core::LabelSheet& s = report.sheet();
        for (int i = 0; i < 9; ++i) {
            const QRectF band = s.band(i);
            // Comparing offsets from label 0 with band offsets cancels whatever the frame and
            // inner margins add, leaving only the pitches.
            EXPECT_NEAR(names[i].x0 - names[0].x0, band.left() - s.band(0).left(), 0.5) << i;
            EXPECT_NEAR(names[i].y0 - names[0].y0, band.top() - s.band(0).top(), 0.5) << i;
        }
        // Label 0's name lies past the 10 mm margin plus XHEADER 2 and YHEADER 3, and within 3 and
        // 4 more.
        EXPECT_GT(names[0].x0, 10 + 2);
        EXPECT_LT(names[0].x0, 10 + 2 + 3);
        EXPECT_GT(names[0].y0, 10 + 3);
        EXPECT_LT(names[0].y0, 10 + 3 + 4);
        // The lines of each label's own partij.
        EXPECT_EQ(pages.findText(QStringLiteral("Partij 3"), Qt::CaseSensitive), QList<int>{1});
        const QString text = report::pagesAsText(pages);
        // Partij 1 has five containers, so it gets five labels; the lines below appear on all
        // nine: 50 per fust, SK1VALUE 060 and the OPM remark.
        EXPECT_EQ(text.count(QStringLiteral("Partij 1")), 5);
        EXPECT_EQ(text.count(QStringLiteral("per fust: 50")), 9);
        EXPECT_EQ(text.count(QStringLiteral("060")), 9);
        EXPECT_EQ(text.count(QStringLiteral("Houd droog")), 9);
    }
}

} // namespace
