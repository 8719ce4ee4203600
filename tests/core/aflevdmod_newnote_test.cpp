/*
 * Tests how NewAVB creates a delivery note per auction number: the defaults taken from delivery
 * settings and SETTINGS, and the number continued from the last note with fields repeated under
 * the HH options. It also covers the cases where numbering yields nothing or creation is
 * cancelled, the note window kind created per auction, and that cancelling an edit session reads
 * only the touched note again. NewAVB is called after OpenWorkDatasets and setCurrentVeilingNr. It
 * leaves the note in edit within a session, which each test closes with EndEditSession.
 */
#include "tests/core/aflevdmod_fixture.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Every note is created on this Friday, so the shifts of the sell and delivery dates per auction
// show.
const QDate kFriday(2026, 12, 11);

} // namespace

TEST_F(AflevDModTest, newNoteDefaultsPerAuction)
{
    delivery.setValue(QStringLiteral("VBAstdQcode"), QStringLiteral("A1"));
    delivery.setValue(QStringLiteral("VBAstdprod"), 2);
    delivery.setValue(QStringLiteral("BVFstdprod"), 3);
    delivery.setValue(QStringLiteral("VONstdQcode"), QStringLiteral("B2"));
    delivery.setValue(QStringLiteral("VONstdprod"), 4);
    delivery.setValue(QStringLiteral("PrintA4FH"), false);
    delivery.setValue(QStringLiteral("DirLevStdVakhefperc"), 2.5);
    reg->writeBool(QStringLiteral("StandaardFotodienstFHA"), true);
    conn.execute(QStringLiteral("UPDATE SETTINGS SET BTWPERC = 9, FUSTBTWPERC = 21, ARBEIDBTWPERC = 21, OVERIGBTWPERC = 0"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();

    // Auction 0 sells on the Friday and delivers at 21:00 that day, with container price 8.5,
    // vakhef 2.5 and BTW 9. The others sell on Monday 14 December and deliver at 21:00 the day
    // before. Auction 1 takes A1, product 2, veilvestnr 1 and fotodienst 1, auction 3 takes
    // product 3 with fotodienst 0, and auction 4 takes B2, product 4 and veilvestnr 6.
    const QDate monday(2026, 12, 14);
    const struct
    {
        int veiling;
        QDate sell;
        QDateTime delivery;
        QVariant qcode, producttype, veilvestnr, fotodienst, fustprijs, vakhef, btw;
    } cases[] = {
        {0, kFriday, QDateTime(kFriday, QTime(21, 0)), {}, 0, {}, {}, 8.5, 2.5, 9.0},
        {1, monday, QDateTime(monday.addDays(-1), QTime(21, 0)), QStringLiteral("A1"), 2, 1, 1, 0.0, {}, {}},
        {3, monday, QDateTime(monday.addDays(-1), QTime(21, 0)), {}, 3, {}, 0, 0.0, {}, {}},
        {4, monday, QDateTime(monday.addDays(-1), QTime(21, 0)), QStringLiteral("B2"), 4, 6, {}, 0.0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.veiling);
        mod->setCurrentVeilingNr(c.veiling);
        // NewAVB returns the new note's id, or nothing when creation is refused.
        const std::optional<qint64> id = mod->NewAVB(kFriday);
        ASSERT_TRUE(id);
        db::Dataset& note = mod->tbEditAVbrieven();
        ASSERT_EQ(note.state(), db::DatasetState::Edit);
        ASSERT_TRUE(note.post());
        // Ending with true keeps the note, which is then read back from the table for the checks.
        mod->EndEditSession(true);

        db::Statement st(conn, QStringLiteral("SELECT * FROM AVBRIEVEN WHERE ID = :ID"));
        st.bind(QStringLiteral("ID"), *id);
        st.execute();
        ASSERT_TRUE(st.next());
        auto v = [&st](const char* f) { return st.value(QLatin1String(f)); };
        EXPECT_EQ(v("IDSCHED").asInt64(), listId);
        EXPECT_EQ(v("JQVEILINGNR").asInt(), c.veiling);
        EXPECT_EQ(v("AANVOERDERNR").asInt(), 0);
        EXPECT_EQ(v("CURRENCYUNIT").asInt(), 1);
        EXPECT_EQ(v("AVBPAPERTYPE").asInt(), 0);
        EXPECT_EQ(v("REKENEENHEID").asInt(), 0);
        EXPECT_FALSE(v("ZELFKEUREN").asBool());
        EXPECT_EQ(v("SELLDATE").asDate(), c.sell);
        EXPECT_EQ(v("DELIVERYDATETIME").asDateTime(), c.delivery);
        EXPECT_EQ(v("QCODE").variant().toString(), c.qcode.toString());
        EXPECT_EQ(v("PRODUCTTYPE").asInt(), c.producttype.toInt());
        // The null test and the value are checked separately, because a null and a 0 would
        // otherwise look alike.
        EXPECT_EQ(v("VEILVESTNR").variant().isNull(), c.veilvestnr.isNull());
        EXPECT_EQ(v("VEILVESTNR").asInt(), c.veilvestnr.toInt());
        EXPECT_EQ(v("FOTODIENST").variant().isNull(), c.fotodienst.isNull());
        EXPECT_EQ(v("FOTODIENST").asInt(), c.fotodienst.toInt());
        EXPECT_DOUBLE_EQ(v("FUSTPRIJS").asDouble(), c.fustprijs.toDouble());
        EXPECT_EQ(v("VAKHEFPERC").variant().isNull(), c.vakhef.isNull());
        EXPECT_DOUBLE_EQ(v("VAKHEFPERC").asDouble(), c.vakhef.toDouble());
        EXPECT_DOUBLE_EQ(v("BTWPERC").asDouble(), c.btw.toDouble());
        // Closed before the next case opens a new statement.
        st.close();
    }
    // No dialog appeared for any auction.
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
}

TEST_F(AflevDModTest, newNoteContinuesTheNumberAndTakesTheRepeatOptions)
{
    // The last note of auction 4 is number 000120, delivered on 30 November at 05:30, with its
    // repeatable fields filled.
    conn.execute(QStringLiteral(
        "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, DELIVERYDATETIME, ABTYPE, "
        "GPCODE, CARRIER, AVBSPRINTED, NWAGENS, EABBERICHTID, QCODE) VALUES (:L, 4711, '000120', 4, '2026-12-01', "
        "'2026-11-30 05:30:00', 2, 'GP', 8712345678906, 1, 1, 'MSG1', 'Q9')"),
        {{QStringLiteral("L"), listId}});
    conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, SK5, "
                                "SK5VALUE, PKB) SELECT ID, 1, 100, 1, 1, 'S33', '012', 'B1' FROM AVBRIEVEN"));
    conn.commitRetaining();
    // Turns on HH options 0, 6, 9 and 21; GPCODE below shows that option 4 stays off.
    for (int n : {0, 6, 9, 21})
        delivery.setValue(QStringLiteral("HH_%1").arg(n), true);
    mod->OpenWorkDatasets();
    mod->setCurrentVeilingNr(4);

    const std::optional<qint64> id = mod->NewAVB(kFriday);
    ASSERT_TRUE(id);
    db::Dataset& note = mod->tbEditAVbrieven();
    // 000120 continues as 000121, keeping the six-digit width.
    EXPECT_EQ(note.value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("000121"));
    EXPECT_EQ(note.value(QStringLiteral("AANVOERDERNR")).toInt(), 4711);
    EXPECT_EQ(note.value(QStringLiteral("ABTYPE")).toInt(), 2);
    EXPECT_EQ(note.value(QStringLiteral("CARRIER")).toLongLong(), 8712345678906LL);
    // The delivery keeps its 05:30 time but moves to Sunday 13 December, the day before the Monday
    // sell date.
    EXPECT_EQ(note.value(QStringLiteral("DELIVERYDATETIME")).toDateTime(),
              QDateTime(QDate(2026, 12, 13), QTime(5, 30)));
    EXPECT_TRUE(note.value(QStringLiteral("GPCODE")).isNull());       // option 4 off
    EXPECT_TRUE(note.value(QStringLiteral("EABBERICHTID")).isNull()); // never repeated
    EXPECT_TRUE(note.value(QStringLiteral("QCODE")).toString().isEmpty());

    // The first partij of the new note takes the sort codes of the last note's first partij (option 6) only.
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_TRUE(p.append());
    EXPECT_EQ(p.value(QStringLiteral("PARTIJNR")).toInt(), 1);
    EXPECT_EQ(p.value(QStringLiteral("SK5")).toString(), QStringLiteral("S33"));
    EXPECT_EQ(p.value(QStringLiteral("SK5VALUE")).toString(), QStringLiteral("012"));
    // PKB is not copied, because option 6 brings only the sort codes.
    EXPECT_TRUE(p.value(QStringLiteral("PKB")).isNull());
    mod->EndEditSession(false);
    // Ending without saving removes the new note; only the seeded one remains.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 1);
}

TEST_F(AflevDModTest, numberingStopsOnANumberWithoutDigitsAndOnACancelledSeries)
{
    conn.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, "
                                "AVBSPRINTED) VALUES (:L, 1, 'ABCDEF', 4, CURRENT_DATE, 1)"),
                 {{QStringLiteral("L"), listId}});
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    mod->setCurrentVeilingNr(4);
    // A last number with no digits gives an empty number rather than none, and LastAVBValues still
    // shows that last note.
    const std::optional<QString> nr = mod->NextAVBvolgnr();
    ASSERT_TRUE(nr);
    EXPECT_TRUE(nr->isEmpty());
    EXPECT_EQ(mod->LastAVBValues().value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("ABCDEF"));

    // FloraHolland on A4 takes its number from the series of the note window; cancelled there, no note.
    mod->setCurrentVeilingNr(3);
    EXPECT_FALSE(mod->NewAVB(kFriday));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 1);
}

TEST_F(AflevDModTest, editorFactoryPerAuction)
{
    struct Factory : core::NoteWindowFactory
    {
        std::unique_ptr<core::NoteWindow> create(core::NoteWindowKind kind) override
        {
            kinds << int(kind);
            return std::make_unique<kv::test::FakeNoteWindow>();
        }
        QList<int> kinds;
    } factory;
    mod->setNoteWindowFactory(&factory);
    for (int veiling : {0, 1, 2, 3, 4})
        EXPECT_TRUE(mod->CreateAVBForm(veiling)) << veiling;
    // Auction 5 has no window kind, so creation fails.
    EXPECT_FALSE(mod->CreateAVBForm(5));
    using K = core::NoteWindowKind;
    // Auctions 2 and 3 both get the BVF window.
    EXPECT_EQ(factory.kinds, (QList<int>{int(K::DirectLevering), int(K::VBA), int(K::BVF), int(K::BVF), int(K::VON)}));
    // The window that was kept read its options once.
    EXPECT_EQ(static_cast<kv::test::FakeNoteWindow*>(mod->AVBForm())->readOptions, 1);
}

// Annuleer reads again only the note it touched: the list shows it as stored (a new note is gone) without reading
// every note again.
TEST_F(AflevDModTest, cancelledEditReadsOnlyItsNoteAgain)
{
    // Three notes for auction 4, with numbers 101 to 103, fill the list.
    for (int n = 1; n <= 3; ++n)
        conn.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE) "
                                    "VALUES (:L, :N, :N, 4, '2026-12-01')"),
                     {{QStringLiteral("L"), listId}, {QStringLiteral("N"), 100 + n}});
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    mod->setCurrentVeilingNr(4);
    db::Dataset& list = mod->tbListAVbrieven();
    ASSERT_TRUE(list.isActive());
    ASSERT_EQ(list.recordCount(), 3);
    auto listed = [&list](qint64 id) {
        return list.locate({QStringLiteral("ID")}, {id}) ? list.value(QStringLiteral("AANVOERDERNR")) : QVariant();
    };

    // Runs once on an existing note put into edit and once on a note made by NewAVB.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing note" : "new note");
        qint64 id = 0;
        if (existing) {
            id = scalar(QStringLiteral("SELECT MIN(ID) FROM AVBRIEVEN")).toLongLong();
            ASSERT_TRUE(list.locate({QStringLiteral("ID")}, {id}));
            mod->BeginEditSession(true);
        } else {
            const std::optional<qint64> made = mod->NewAVB(kFriday);
            ASSERT_TRUE(made);
            id = *made;
        }
        db::Dataset& note = mod->tbEditAVbrieven();
        // BeginEditSession can leave an existing note in browse, whereas NewAVB leaves its note in
        // edit.
        if (note.state() == db::DatasetState::Browse)
            ASSERT_TRUE(mod->EditRecord(note));
        note.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(999);
        ASSERT_TRUE(note.post());
        // The list shows the unfinished edit (one transaction).
        list.refresh();
        ASSERT_EQ(listed(id).toInt(), 999);

        // The count is taken after the refresh, so it measures only what EndEditSession reads. It
        // stays the same, yet the list shows the stored 101 again or drops the new note.
        const quint64 reads = list.readCount();
        mod->EndEditSession(false);
        EXPECT_EQ(list.readCount(), reads);
        EXPECT_EQ(list.recordCount(), 3);
        if (existing)
            EXPECT_EQ(listed(id).toInt(), 101);
        else
            EXPECT_FALSE(listed(id).isValid());
    }
}
