/*
 * Books parsed EDA settlements with EDABooking and checks what lands in AANKOPEN, AVPARTIJEN and
 * the note status in AVBRIEVEN. The fixture, built on AflevDModTest, holds one settled note 00123
 * with two lots, an EDAReader and an EDABooking that shares the reader's state. Each test writes
 * EDIFACT lines with the edaMessage helpers, lets book() read and book them, and then queries the
 * database and the booking's log. Scripted dialogs answer the questions, PickLot stands in for the
 * over-auction chooser, and ReceivedLedger files and the VERWERKTEEDADELEN table record which
 * messages and lots were booked. Later tests count records read and cancel or interleave runs
 * through StoppingDialogs' progress hook.
 */
#include "messaging/edabooking.h"
#include "messaging/edareader.h"
#include "messaging/edipostbus.h"
#include "platform/db/dataset.h"
#include "platform/progress.h"
#include "tests/support/recordstats.h"

#include <QScopeGuard>
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/edafixture.h"

using namespace kv;
using namespace kv::messaging;
using kv::test::buy;
using kv::test::EdaLot;
using ui::Button;

namespace {

// Short QString to std::string conversion for gtest comparisons and messages.
inline std::string s(const QString& q)
{
    return q.toStdString();
}

// Picks the candidate lot with this ID (or cancels with 0).
class PickLot : public OverVeilAVBChooser
{
public:
    // Records each request and fills the candidate query with the request's auction number,
    // quantity and date. It accepts only when lotId is set and that ID is found; with lotId 0 it
    // declines without searching.
    bool choose(const OverVeilRequest& r, db::Dataset& query) override
    {
        requests << r;
        RefreshOverVeilQuery(query, 2, true, r.EDAVeilingNrField, r.EDAQtyField, r.EDADateField);
        return lotId != 0 && query.locate({QStringLiteral("ID")}, {lotId});
    }
    qint64 lotId = 0;
    QList<OverVeilRequest> requests;
};

class EdaBookingTest : public kv::test::AflevDModTest
{
protected:
    // Stops when the base set-up failed or skipped. The booking is built on the reader's state, so
    // whatever ReadEDA parsed last is what BookEDA books; its log lines go to log and
    // over-auctioned lots to chooser.
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        noteId = addSettledNote(QStringLiteral("00123"), 2);
        lot1 = lotId(noteId, 1);
        reader = std::make_unique<EDAReader>(dialogs);
        reader->useDataModule(*mod, conn);
        booking = std::make_unique<EDABooking>(reader->state(), *mod, conn, delivery, dialogs);
        booking->setLog([this](const QString& l) { log << l; });
        booking->setOverVeilChooser(&chooser);
    }

    void TearDown() override
    {
        // The booking goes first, since it was built on the reader's state.
        booking.reset();
        reader.reset();
        AflevDModTest::TearDown();
    }

    // A note of supplier 1234 sold on 12-12-2026 whose lots hold 40 pieces each, inspection code C.
    qint64 addSettledNote(const QString& nr, int lots, int veiling = 1)
    {
        // Adds the note through the base fixture, then sets supplier, sale date and product type,
        // and every lot's piece counts and inspection code. commitRetaining commits them for later
        // queries and other connections.
        const qint64 id = addNote(veiling, nr, lots);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, SELLDATE = '2026-12-12', PRODUCTTYPE = 2 "
                                    "WHERE ID = :ID"),
                     {{QStringLiteral("ID"), id}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET AANTALPERFUST = 10, PERBOS = 10, KEURCODE1 = 'C' WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), id}});
        conn.commitRetaining();
        return id;
    }

    qint64 lotId(qint64 note, int partijnr)
    {
        return scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = %2").arg(note).arg(partijnr))
            .toLongLong();
    }

    bool book(QStringList lines, bool fromFile = false)
    {
        // Clears log first, so log.last and logHas see only this call's lines. A failed read or a
        // message without lots gives false without booking. fromFile true is the file case in
        // which, for example, a negative correction is asked about instead of refused.
        log.clear();
        if (!reader->ReadEDA(lines) || reader->EDAs().isEmpty())
            return false;
        return booking->BookEDA(fromFile);
    }

    QVariant lotValue(const char* column, qint64 lot = 0)
    {
        // A lot of 0 stands for lot1; the same holds for status.
        return scalar(QStringLiteral("SELECT %1 FROM AVPARTIJEN WHERE ID = %2").arg(QLatin1String(column)).arg(lot ? lot : lot1));
    }

    QString status(qint64 note = 0)
    {
        return scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = %1").arg(note ? note : noteId)).toString();
    }

    // "AANTAL/TOTAANTAL/TOTPRIJS/KOOPTYPEINDEX/KOPERNR" of every purchase of the lot, by ID.
    QStringList purchases(qint64 lot = 0)
    {
        // Rows in insertion order; QString::arg prints whole-number prices without decimals, e.g.
        // 60 rather than 60.0.
        db::Statement st(conn, QStringLiteral("SELECT AANTAL, TOTAANTAL, TOTPRIJS, KOOPTYPEINDEX, KOPERNR FROM AANKOPEN "
                                              "WHERE IDPARTIJ = :L ORDER BY ID"));
        st.bind(QStringLiteral("L"), lot ? lot : lot1);
        st.execute();
        QStringList out;
        while (st.next())
            out << QStringLiteral("%1/%2/%3/%4/%5")
                       .arg(st.value(0).asInt())
                       .arg(st.value(1).asInt())
                       .arg(st.value(2).asDouble())
                       .arg(st.value(3).asInt())
                       .arg(st.value(4).asInt());
        return out;
    }

    bool logHas(const QString& fragment) const
    {
        for (const QString& l : log)
            if (l.contains(fragment))
                return true;
        return false;
    }

    qint64 noteId = 0;
    qint64 lot1 = 0;
    std::unique_ptr<EDAReader> reader;
    std::unique_ptr<EDABooking> booking;
    PickLot chooser;
    QStringList log;
};

EdaLot lot(const char* partij = "1", std::initializer_list<kv::test::EdaPurchase> kopers = {})
{
    // Without purchases given, a lot gets two: 10 at 1.00 for buyer 1001 and 30 at 2.00 for buyer
    // 1002. They book as rows 10/10/10 and 30/30/60, a lot price of 70 for 40 pieces.
    EdaLot l;
    l.partij = QLatin1String(partij);
    if (kopers.size() > 0)
        l.purchases = kopers;
    else
        l.purchases = {buy(10, QStringLiteral("1.00")), buy(30, QStringLiteral("2.00"), QStringLiteral("1"),
                                                           QStringLiteral("1"), 1002, QStringLiteral("Plant BV"))};
    return l;
}

} // namespace

TEST_F(EdaBookingTest, finalSettlementReplacesTheProvisionalOneAndACorrectionAdds)
{
    const QStringList provisional = kv::test::edaMessage({lot()}, kv::test::edaHeader(kv::test::kEdaUnb, QStringLiteral("1234"),
                                                                                      QStringLiteral("BGM+492+77+46'")));
    ASSERT_TRUE(book(provisional));
    EXPECT_EQ(purchases(), (QStringList{QStringLiteral("10/10/10/0/1001"), QStringLiteral("30/30/60/0/1002")}));
    EXPECT_DOUBLE_EQ(lotValue("PARTIJPRIJS").toDouble(), 70);
    EXPECT_EQ(lotValue("EDAQTY").toInt(), 40);
    EXPECT_EQ(lotValue("EDAQTYUNIT").toInt(), 1);
    EXPECT_EQ(lotValue("EDAQTYERROR").toInt(), 0);
    EXPECT_DOUBLE_EQ(lotValue("EDAAVGVEILINGPRICE").toDouble(), 1.5);
    EXPECT_EQ(s(lotValue("EDA_REFNR_INT").toString()), "REF1");
    EXPECT_NE(lotValue("EDAMEMO").toString().indexOf(QStringLiteral("Status : Voorlopig")), -1);
    // The fifth status character is "1" after this booking; the correction below turns it to "2".
    EXPECT_EQ(status().mid(4, 1), QStringLiteral("1"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(s(log.last()), "Elektronisch dagafschrift (EDA) ontvangen van FH Aalsmeer\r\nvoor partij 1 in aanvoerbrief 00123\r\n"
                             "is verwerkt in 00123 partij 1 (FH Aalsmeer, Lijst Week 1)\r\n.");

    ASSERT_TRUE(book(kv::test::edaMessage({lot()})));
    EXPECT_EQ(purchases().size(), 2);
    EXPECT_DOUBLE_EQ(lotValue("PARTIJPRIJS").toDouble(), 70);
    const QString memo = lotValue("EDAMEMO").toString();
    EXPECT_EQ(memo.indexOf(QStringLiteral("Voorlopig")), -1);
    EXPECT_NE(memo.indexOf(QStringLiteral("Status : Definitief")), -1);

    // A correction keeps what was booked, adds its own rows and leaves the auction's averages alone.
    EdaLot corr = lot("1", {buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("prijs"))});
    QStringList correction = kv::test::edaMessage({corr});
    // The correction's message carries an average price of 9.99, which must not reach the lot.
    correction.replaceInStrings(QStringLiteral("PRI+AAD:1.50"), QStringLiteral("PRI+AAD:9.99"));
    ASSERT_TRUE(book(correction));
    EXPECT_EQ(purchases().size(), 3);
    EXPECT_EQ(s(purchases().last()), "5/5/5/1/1001");
    // The correction adds 5 at 1.00 as purchase type 1. The price becomes 70 + 5 = 75 and the
    // quantity 40 + 5 = 45, so the quantity error is 40 − 45 = −5.
    EXPECT_DOUBLE_EQ(lotValue("PARTIJPRIJS").toDouble(), 75);
    EXPECT_EQ(lotValue("EDAQTY").toInt(), 45);
    EXPECT_EQ(lotValue("EDAQTYERROR").toInt(), -5);
    EXPECT_DOUBLE_EQ(lotValue("EDAAVGVEILINGPRICE").toDouble(), 1.5);
    EXPECT_TRUE(lotValue("EDAMEMO").toString().startsWith(QStringLiteral("Correctie EDA(s) toegevoegd aan einde bericht!")));
    EXPECT_EQ(status().mid(4, 1), QStringLiteral("2"));
    EXPECT_TRUE(log.last().contains(QStringLiteral(" (CORRECTIE EDA!).")));
}

// A note corrected by an earlier message: its corrections in a new one are asked about once, and the answer holds
// for every lot of the note in that message.
TEST_F(EdaBookingTest, aNoteCorrectedBeforeIsAskedAboutOnceForAllItsLots)
{
    const qint64 lot2 = lotId(noteId, 2);
    // Counts type-1 purchases, the corrections, on each of the note's two lots.
    auto corrections = [&] {
        return QList<int>{
            scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1 AND KOOPTYPEINDEX = 1").arg(lot1)).toInt(),
            scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1 AND KOOPTYPEINDEX = 1").arg(lot2)).toInt()};
    };
    for (const Button answer : {Button::Cancel, Button::Ok}) {
        SCOPED_TRACE(answer == Button::Ok ? "Ok" : "Annuleer");
        conn.execute(QStringLiteral("DELETE FROM AANKOPEN"));
        // A fifth status character of "2" marks the note as corrected before, the same state a
        // correction leaves.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = '    2' WHERE ID = :ID"), {{QStringLiteral("ID"), noteId}});
        conn.commitRetaining();
        dialogs.clear();
        const auto correction = [](const char* partij) {
            return lot(partij, {buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                    QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("prijs"))});
        };
        // One expected box for two corrected lots, so verifyDone fails if a second is shown.
        // Cancel books neither lot and logs each refusal; Ok books one correction on each.
        dialogs.expect(Button::Ok | Button::Cancel, answer, QStringLiteral("welke reeds een of meer maal gecorrigeerd is"));
        book(kv::test::edaMessage({correction("1"), correction("2")}), true);
        dialogs.verifyDone();
        EXPECT_EQ(corrections(), answer == Button::Ok ? (QList<int>{1, 1}) : (QList<int>{0, 0}));
        EXPECT_EQ(log.filter(QStringLiteral("reeds gecorrigeerd en door u afgewezen")).size(), answer == Button::Ok ? 0 : 2)
            << s(log.join(u'|'));
    }
}

TEST_F(EdaBookingTest, negativeCorrectionBelowZeroIsRefused)
{
    // Buyer 1001 has 3, so a correction of −5 would leave −2.
    ASSERT_TRUE(book(kv::test::edaMessage({lot("1", {buy(3)})})));
    const QString settled = status();
    const EdaLot minus5 = lot("1", {buy(-5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                        QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("aantal"))});
    // From a mail without manual handling: refused without a question, and then nothing of the lot changes.
    EXPECT_FALSE(book(kv::test::edaMessage({minus5})));
    EXPECT_EQ(purchases(), QStringList{QStringLiteral("3/3/3/0/1001")});
    EXPECT_EQ(lotValue("EDAQTY").toInt(), 3);
    EXPECT_EQ(status(), settled);
    EXPECT_TRUE(logHas(QStringLiteral("Negatieve correctie met -5 eenheden op\r\nEDA van aanvoerbrief 00123 leidt tot negatief "
                                      "totaal -2 van\r\nKoper \"Bloem BV\" met nummer 1001.")));
    EXPECT_TRUE(logHas(QStringLiteral("Correctie genegeerd")));
    EXPECT_FALSE(logHas(QStringLiteral("(CORRECTIE EDA!)")));

    // From a file the user is asked; No keeps it out, Yes books it.
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Wilt u deze correctie toch doorvoeren?"));
    EXPECT_FALSE(book(kv::test::edaMessage({minus5}), true));
    EXPECT_EQ(purchases().size(), 1);
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Negatieve correctie"));
    // Yes books it as a second row, and EDAQTY becomes 3 − 5 = −2.
    EXPECT_TRUE(book(kv::test::edaMessage({minus5}), true));
    EXPECT_EQ(purchases().size(), 2);
    EXPECT_EQ(lotValue("EDAQTY").toInt(), -2);
    EXPECT_TRUE(logHas(QStringLiteral("Correctie toch ingevoerd")));

    // Cancel at the second correction's question leaves the lot alone.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Warning EDI 8"));
    // Now corrected, the note draws the Warning EDI 8 question first.
    EXPECT_FALSE(book(kv::test::edaMessage({minus5}), true));
    EXPECT_TRUE(logHas(QStringLiteral("is niet verwerkt (reeds gecorrigeerd en door u afgewezen)")));
    EXPECT_EQ(purchases().size(), 2);
    dialogs.verifyDone();
}

TEST_F(EdaBookingTest, overAuctionedLotThroughTheDialogAndItsDuplicateRefused)
{
    // Note 999 does not exist, and chooser points at lot 2 of note 00123. The first box asks
    // whether to treat the lot as over-auctioned; the second confirms the chosen lot.
    EdaLot unknown = lot("1", {buy(7, QStringLiteral("2.00"))});
    unknown.avbnr = QStringLiteral("999");
    chooser.lotId = lotId(noteId, 2);
    dialogs.expect(Button::Yes | Button::No | Button::Abort, Button::Yes,
                   QStringLiteral("Aanvoerbrief 00999 (Partij 1)\r\nuit EDA van FH Aalsmeer niet gevonden."));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                   QStringLiteral("Aanvoerbrief 00999 (Partij 1)\r\nuit EDA van FH Aalsmeer als overgeveild verwerken in\r\n"
                                  "Aanvoerbrief 00123 Partij 2 (FH Aalsmeer)?"));
    ASSERT_TRUE(book(kv::test::edaMessage({unknown})));
    ASSERT_EQ(chooser.requests.size(), 1);
    // The request carries the note number padded to five digits, the note's date and the lot's
    // quantity of 7.
    EXPECT_EQ(s(chooser.requests[0].AVBnrText), "00999");
    EXPECT_EQ(s(chooser.requests[0].VeilDatumText), "12-12-2026");
    EXPECT_EQ(chooser.requests[0].EDAQtyField, 7);
    // Booked as purchase type 2 at 7 × 2.00 = 14; the note's fifth status character becomes "3".
    EXPECT_EQ(purchases(chooser.lotId), QStringList{QStringLiteral("7/7/14/2/1001")});
    EXPECT_EQ(lotValue("EDAQTY", chooser.lotId).toInt(), 7);
    EXPECT_EQ(status().mid(4, 1), QStringLiteral("3"));
    EXPECT_TRUE(log.last().contains(QStringLiteral(" (OVERGEVEILD!).")));

    // The same purchase again is taken for one already booked: refused, it changes nothing.
    const int logged = int(log.size());
    dialogs.expect(Button::Yes | Button::No | Button::Abort, Button::Yes, QStringLiteral("niet gevonden"));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("als overgeveild verwerken"));
    // The same answers again, but the purchase matches the one already booked on the chosen lot,
    // so it is refused with a log line and nothing changes.
    EXPECT_FALSE(book(kv::test::edaMessage({unknown})));
    EXPECT_EQ(purchases(chooser.lotId).size(), 1);
    EXPECT_EQ(lotValue("EDAQTY", chooser.lotId).toInt(), 7);
    for (qsizetype i = logged; i < log.size(); ++i)
        EXPECT_FALSE(log.at(i).contains(QStringLiteral("(OVERGEVEILD!)"))) << log.at(i).toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Overveil aankoop van koper \"Bloem BV\" met nummer 1001\r\nvoor 7 eenheden op EDA van "
                                      "aanvoerbrief 00123\r\nlijkt reeds ingevoerd.\r\nOverveil aankoop genegeerd")));

    // Cancel in the dialog books nothing.
    chooser.lotId = 0;
    // With lotId 0 the chooser declines, so only the not-found box is shown and the lot is logged
    // as aborted.
    dialogs.expect(Button::Yes | Button::No | Button::Abort, Button::Yes, QStringLiteral("niet gevonden"));
    EXPECT_FALSE(book(kv::test::edaMessage({unknown})));
    EXPECT_TRUE(logHas(QStringLiteral("Verwerken overgeveilde partij afgebroken\r\nWarning EDI 5\r\nAanvoerbriefnummer 00999")));
    dialogs.verifyDone();
}

TEST_F(EdaBookingTest, unknownNoteWithoutQuestionOrAborted)
{
    EdaLot unknown = lot();
    unknown.avbnr = QStringLiteral("999");
    // With UnknownOverveilen off, the unknown note is logged as Warning EDI 5 without a question.
    // The known lot in the same message is still booked, although BookEDA returns false.
    delivery.setValue(QStringLiteral("UnknownOverveilen"), false);
    EXPECT_FALSE(book(kv::test::edaMessage({unknown, lot()})));
    EXPECT_EQ(s(log.last()), "Warning EDI 5\r\nAanvoerbriefnummer 00999 (Partij 1)\r\n(van FH Aalsmeer) niet gevonden,\r\n"
                              "geen EDA gegevens verwerkt");
    EXPECT_EQ(purchases().size(), 2); // the known lot is still booked

    delivery.setValue(QStringLiteral("UnknownOverveilen"), true);
    conn.execute(QStringLiteral("DELETE FROM AANKOPEN"));
    conn.commitRetaining();
    // Sorted, the unknown note 000999 comes after 000123: put an unknown one first.
    unknown.avbnr = QStringLiteral("100");
    // Abort at the first, unknown note ends the message before the known lot is reached, so
    // nothing is booked.
    dialogs.expect(Button::Yes | Button::No | Button::Abort, Button::Abort, QStringLiteral("Wilt u deze als overgeveild"));
    EXPECT_FALSE(book(kv::test::edaMessage({unknown, lot()})));
    EXPECT_TRUE(logHas(QStringLiteral("Verwerken EDA bericht afgebroken")));
    EXPECT_TRUE(purchases().isEmpty());
    dialogs.verifyDone();
}

TEST_F(EdaBookingTest, purchaseUnitsAndBuyers)
{
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR) VALUES ('8712345000017', 'Koper Uit Lijst', 1003)"));
    // A second note with five lots; lot 2 gets PERBOS 0, so it has no bunch size.
    const qint64 note = addSettledNote(QStringLiteral("00124"), 5);
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET PERBOS = 0 WHERE ID = :L"), {{QStringLiteral("L"), lotId(note, 2)}});
    conn.commitRetaining();
    // Lots of 4 containers of 10 pieces, 10 a bunch (lot 2: no bunches); one purchase of 3 at 2.00 each.
    const struct { const char* qtyUnit; const char* priceUnit; int buyer; const char* name; const char* row; } cases[] = {
        {"2", "1", 1003, "", "3/30/60/0/1003"}, // bunches; name and GLN from the company list
        {"1", "2", 0, "", "3/3/0/0/0"},         // price per bunch without PerBos: no price, no warning
        {"1", "4", 0, "", "3/3/0/0/0"},         // Warning EDI 2
        {"3", "3", 9999, "X", "3/30/6/0/9999"}, // containers; unknown buyer
        {"4", "1", 1003, "Eigen", "3/0/0/0/1003"}, // Warning EDI 2.1
    };
    // Per case: quantity unit, price unit, buyer, name and expected row. Case 1 orders 3 bunches
    // of 10 at 2.00 a piece, giving 30 pieces and 60. Case 4 orders 3 containers at 2.00 each,
    // giving 30 pieces and 6.
    QList<EdaLot> lots;
    for (int i = 0; i < 5; ++i) {
        // Lot numbers 1 to 5 in turn, all on note 124.
        EdaLot l = lot(QByteArray::number(i + 1).constData());
        l.avbnr = QStringLiteral("124");
        l.purchases = {buy(3, QStringLiteral("2.00"), QLatin1String(cases[i].qtyUnit), QLatin1String(cases[i].priceUnit),
                           cases[i].buyer, QLatin1String(cases[i].name))};
        lots << l;
    }
    // BookEDA returns false for this message, yet every lot gets its one row.
    EXPECT_FALSE(book(kv::test::edaMessage({lots[0], lots[1], lots[2], lots[3], lots[4]})));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(purchases(lotId(note, i + 1)), QStringList{QLatin1String(cases[i].row)}) << i + 1;
        // Only lots 3 and 5 (i == 2 and i == 4) get EDA messages stored.
        EXPECT_EQ(lotValue("EDAMESSAGES", lotId(note, i + 1)).toString().isEmpty(), i != 2 && i != 4) << i + 1;
    }
    EXPECT_EQ(s(scalar(QStringLiteral("SELECT KOPERNAAM || '/' || KOPEREAN FROM AANKOPEN WHERE IDPARTIJ = %1").arg(lotId(note, 1)))
                    .toString()),
              "Koper Uit Lijst/8712345000017");
    EXPECT_EQ(s(scalar(QStringLiteral("SELECT KOPERNAAM FROM AANKOPEN WHERE IDPARTIJ = %1").arg(lotId(note, 5))).toString()),
              "Eigen");
    // Buyers 0 and 9999 get EAN 0 (three rows); the two buyer-0 rows also get no name.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE KOPERNR IN (0, 9999) AND KOPEREAN = 0")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE KOPERNR = 0 AND COALESCE(KOPERNAAM, '') = ''")).toInt(), 2);
    EXPECT_TRUE(lotValue("EDAMESSAGES", lotId(note, 3)).toString().startsWith(QStringLiteral("Warning EDI 2\r\nKan gegevens met eenheid Laag (tableaus)")));
    EXPECT_TRUE(lotValue("EDAMESSAGES", lotId(note, 5)).toString().startsWith(QStringLiteral("Warning EDI 2.1\r\nKan gegevens met eenheid Laag (tableaus)")));
    // Lot 1 booked 3 of 4 bunches: a quantity deviation; the other lots leave the state alone.
    EXPECT_EQ(lotValue("EDAQTYERROR", lotId(note, 1)).toInt(), 1);
    EXPECT_EQ(status(note).mid(4, 1), QStringLiteral("4"));
}

// A buyer's name in the settlement with characters the database lacks is stored with "?" for them; the log names
// the lot and the buyer.
TEST_F(EdaBookingTest, aBuyerNameWithCharactersTheDatabaseLacksIsStoredAndItsLotNamed)
{
    // Two of the name's three non-ASCII letters lie outside the database's character set and come
    // back as "?"; the third is kept.
    ASSERT_TRUE(book(kv::test::edaMessage(
        {lot("1", {buy(10, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                       QStringLiteral("Hurtownia \u0141\u00f3d\u017a"))})})));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KOPERNAAM FROM AANKOPEN WHERE IDPARTIJ = %1").arg(lot1)).toString(),
              QStringLiteral("Hurtownia ?\u00f3d?"));
    EXPECT_TRUE(logHas(QStringLiteral("Aanvoerbrief 00123 partij 1, koper 1001: de tekens \"\u0141\", \"\u017a\" zijn "
                                      "opgeslagen als \"?\".")))
        << s(log.join(u'\n'));
}

TEST_F(EdaBookingTest, failingPurchaseInsertLeavesTheLotAsItWas)
{
    ASSERT_TRUE(book(kv::test::edaMessage({lot()})));
    const QString memo = lotValue("EDAMEMO").toString();
    const QString noteStatus = status();
    // The check constraint makes every purchase insert for buyer 666 fail.
    conn.execute(QStringLiteral("ALTER TABLE AANKOPEN ADD CONSTRAINT CHK_TEST_KOPER CHECK (KOPERNR <> 666)"));
    conn.commitRetaining();

    const qint64 lot2 = lotId(noteId, 2);
    EdaLot failing = lot("1", {buy(1, QStringLiteral("9.00")), buy(2, QStringLiteral("9.00"), QStringLiteral("1"),
                                                                  QStringLiteral("1"), 666)});
    // The first lot fails on its second purchase and is rolled back to its earlier booking: rows,
    // price, memo and note status. One error box is shown, and the second lot is still booked.
    EXPECT_FALSE(book(kv::test::edaMessage({failing, lot("2")})));
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    EXPECT_EQ(s(dialogs.texts(ui::Icon::Error)[0]),
              "Fout bij toevoegen kopers aan EDA gegevens\r\n\r\nMeld deze foutmelding bij Ostrevan SVP");
    EXPECT_EQ(purchases().size(), 2);
    EXPECT_DOUBLE_EQ(lotValue("PARTIJPRIJS").toDouble(), 70);
    EXPECT_EQ(lotValue("EDAMEMO").toString(), memo);
    EXPECT_EQ(status(), noteStatus);
    // The next lot is booked all the same, and stays so after a rollback of the session.
    EXPECT_EQ(purchases(lot2).size(), 2);
    // The second lot survives a rollback, so it was committed on its own.
    conn.rollbackRetaining();
    EXPECT_EQ(purchases(lot2).size(), 2);
}

TEST_F(EdaBookingTest, aLotFailingInTheMiddleOfAMailLeavesTheOthersBookedAndTheMailIsBookedOnce)
{
    // A register file of booked messages, so the same mail read again is recognised.
    ReceivedLedger ledger(m_dir.filePath(QStringLiteral("booked.txt")));
    booking->setBookedMessages(&ledger);
    const qint64 other = addSettledNote(QStringLiteral("00124"), 1);
    conn.execute(QStringLiteral("ALTER TABLE AANKOPEN ADD CONSTRAINT CHK_TEST_KOPER CHECK (KOPERNR <> 666)"));
    conn.commitRetaining();

    EdaLot failing = lot("2", {buy(1, QStringLiteral("9.00")), buy(2, QStringLiteral("9.00"), QStringLiteral("1"),
                                                                  QStringLiteral("1"), 666)});
    EdaLot last = lot();
    last.avbnr = QStringLiteral("124");
    // Message reference MID7; the middle lot fails on buyer 666, and the last lot belongs to note
    // 00124.
    const QStringList mail = kv::test::edaMessage({lot(), failing, last}, kv::test::edaHeader(kv::test::edaUnb(QStringLiteral("MID7"))));
    EXPECT_FALSE(book(mail));
    // Some lots of the mail were booked and one was not.
    EXPECT_TRUE(booking->bookedInPart());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    // Both other lots are booked and committed; the failing one has nothing.
    conn.rollbackRetaining();
    EXPECT_EQ(purchases().size(), 2);
    EXPECT_TRUE(purchases(lotId(noteId, 2)).isEmpty());
    EXPECT_EQ(purchases(lotId(other, 1)).size(), 2);
    EXPECT_DOUBLE_EQ(lotValue("PARTIJPRIJS", lotId(other, 1)).toDouble(), 70);

    // The same mail again is refused as a whole: no lot of it is booked a second time.
    EXPECT_FALSE(book(mail));
    // The repeat is refused as a whole, with no new error box and no new rows.
    EXPECT_TRUE(logHas(QStringLiteral("is al eerder verwerkt")));
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    EXPECT_EQ(purchases().size(), 2);
}

// The register of booked settlements cannot be saved: nothing of the mail is booked, so that it can never be
// booked twice; once the register can be saved again, the mail is booked, and once only.
TEST_F(EdaBookingTest, aRegisterThatCannotBeSavedBooksNothing)
{
    const QString path = m_dir.filePath(QStringLiteral("booked.txt"));
    // A directory at the register's path keeps the register file from being written.
    ASSERT_TRUE(QDir().mkpath(path));
    ReceivedLedger ledger(path);
    booking->setBookedMessages(&ledger);
    const QStringList mail = kv::test::edaMessage({lot()}, kv::test::edaHeader(kv::test::edaUnb(QStringLiteral("MID8"))));
    EXPECT_FALSE(book(mail));
    EXPECT_FALSE(booking->bookedInPart());
    EXPECT_TRUE(purchases().isEmpty());
    EXPECT_TRUE(logHas(QStringLiteral("kan niet worden opgeslagen")));

    // Once the path is free the mail books in full, and a third reading is refused.
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(book(mail));
    EXPECT_EQ(purchases().size(), 2);
    EXPECT_FALSE(book(mail));
    EXPECT_EQ(purchases().size(), 2);
}

TEST_F(EdaBookingTest, skippedRefusedAndUnbookableSettlements)
{
    // Still in the outbox: skipped without a box, but named in the log.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 1' WHERE ID = :ID"), {{QStringLiteral("ID"), noteId}});
    conn.commitRetaining();
    // Status " 1" makes the lot skipped with one log line and no box.
    EXPECT_FALSE(book(kv::test::edaMessage({lot()}))); // nothing booked
    EXPECT_TRUE(purchases().isEmpty());
    EXPECT_EQ(log, QStringList{QStringLiteral("EDA van partij 1 in aanvoerbrief 00123 (FH Aalsmeer) is niet verwerkt:\r\n"
                                              "de aanvoerbrief staat nog in de postbus of het verzenden ervan is mislukt.")});
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // A NULL status lets the note be booked again.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = NULL WHERE ID = :ID"), {{QStringLiteral("ID"), noteId}});
    conn.commitRetaining();

    // Eight days away from the sale date: asked; Cancel refuses with both dates.
    EdaLot late = lot();
    late.date = QStringLiteral("20261220");
    // Cancel refuses the lot, and the log names both dates.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Veildatum 20-12-2026 in dagafschrift"));
    EXPECT_FALSE(book(kv::test::edaMessage({late})));
    EXPECT_TRUE(logHas(QStringLiteral("Warning EDI 9\r\nElektronisch dagafschrift van partij 1 in aanvoerbriefnummer 00123\r\n"
                                      "van FH Aalsmeer is niet verwerkt\r\nomdat veildatum in dagafschrift 20-12-2026 afwijkt\r\n"
                                      "van veildatum in aanvoerbrief: 12-12-2026")));
    EXPECT_TRUE(purchases().isEmpty());

    // A lot the note does not have.
    EXPECT_FALSE(book(kv::test::edaMessage({lot("5")})));
    // The note has only lots 1 and 2.
    EXPECT_TRUE(logHas(QStringLiteral("Warning EDI 7\r\nPartij 5 in aanvoerbriefnummer 00123\r\nvan FH Aalsmeer niet gevonden")));

    // Without a supplier number nothing is matched.
    EXPECT_FALSE(book(kv::test::edaMessage({lot()}, kv::test::edaHeader(kv::test::kEdaUnb, QString()))));
    // An empty supplier number in the header matches no note.
    EXPECT_TRUE(logHas(QStringLiteral("zonder aanvoerdernummer")));
    EXPECT_TRUE(purchases().isEmpty());

    // With no auction number in the reader's state, BookEDA returns false.
    reader->state().EDAVeilingNr = 0;
    EXPECT_FALSE(booking->BookEDA(false));
    dialogs.verifyDone();
}

TEST_F(EdaBookingTest, inspectionCodeChangeMarksTheNoteCorrected)
{
    // Inspection code A on the note against C in the settlement: the note is marked corrected
    // ("2") and the change logged.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET KEURCODE1 = 'A' WHERE IDAVB = :ID"), {{QStringLiteral("ID"), noteId}});
    conn.commitRetaining();
    ASSERT_TRUE(book(kv::test::edaMessage({lot()})));
    EXPECT_EQ(status().mid(4, 1), QStringLiteral("2"));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("\r\nWaarschuwing! K01 gewijzigd van A naar   C.")));
}

TEST_F(EdaBookingTest, followCarts)
{
    // A note with one lot whose follow cart 00555 arrives as lot A of its own number: one lot.
    const qint64 single = addSettledNote(QStringLiteral("00130"), 1);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET ABVOLGNRS_VOLGWAGENS = '00555' WHERE ID = :ID"),
                 {{QStringLiteral("ID"), single}});
    conn.commitRetaining();
    EdaLot main = lot("1", {buy(10)});
    main.avbnr = QStringLiteral("130");
    EdaLot cart = lot("A", {buy(5)});
    cart.avbnr = QStringLiteral("555");
    // The cart's 5 pieces join the main lot's 10 in one EDA (TotAantal 15), booked as two rows on
    // the single lot.
    ASSERT_TRUE(book(kv::test::edaMessage({main, cart})));
    ASSERT_EQ(reader->EDAs().size(), 1);
    EXPECT_EQ(reader->EDAs()[0].TotAantal, 15);
    EXPECT_EQ(purchases(lotId(single, 1)).size(), 2);

    // With more lots on the main note the cart stays a lot of its own, booked after the carts' lots.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET ABVOLGNRS_VOLGWAGENS = NULL WHERE ID = :ID"), {{QStringLiteral("ID"), single}});
    // The first note's follow-cart link was cleared, so cart 00555 now belongs only to this
    // five-lot note.
    const qint64 five = addSettledNote(QStringLiteral("00140"), 5);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET ABVOLGNRS_VOLGWAGENS = '00555' WHERE ID = :ID"),
                 {{QStringLiteral("ID"), five}});
    conn.commitRetaining();
    main.avbnr = QStringLiteral("140");
    ASSERT_TRUE(book(kv::test::edaMessage({main, cart})));
    // Two EDAs now: the main purchase goes to lot 1 and the cart's to lot 5.
    ASSERT_EQ(reader->EDAs().size(), 2);
    EXPECT_EQ(purchases(lotId(five, 1)).size(), 1);
    EXPECT_EQ(purchases(lotId(five, 5)), QStringList{QStringLiteral("5/5/5/0/1001")}); // A + 4 lots a cart
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("(uit volgbrief EDA: 000555 partij A).")));
}

TEST_F(EdaBookingTest, unattendedRunAndUnexpectedErrors)
{
    // A scheduled run answers its questions itself: the unknown note and the distant date are declined.
    ui::UnattendedDialogs unattended;
    // Same reader state, but UnattendedDialogs answers every question itself, and the run keeps
    // its own log.
    EDABooking run(reader->state(), *mod, conn, delivery, unattended);
    QStringList runLog;
    run.setLog([&](const QString& l) { runLog << l; });
    EdaLot unknown = lot();
    unknown.avbnr = QStringLiteral("999");
    EdaLot late = lot("2");
    late.date = QStringLiteral("20261220");
    QStringList lines = kv::test::edaMessage({unknown, late, lot("1")});
    // Read without book(), so log is untouched; of the three lots only lot 1 of note 00123 is
    // booked.
    ASSERT_TRUE(reader->ReadSettlement(lines));
    EXPECT_FALSE(run.BookEDA(false));
    EXPECT_EQ(runLog.filter(QStringLiteral("Warning EDI 5")).size(), 1);
    EXPECT_EQ(runLog.filter(QStringLiteral("Warning EDI 9")).size(), 1);
    EXPECT_EQ(purchases().size(), 2);
    EXPECT_TRUE(purchases(lotId(noteId, 2)).isEmpty());

    // A supplier number that is no number ends the run with Error EDI 10; lots booked before stay.
    QStringList bad = kv::test::edaMessage({lot()}, kv::test::edaHeader(kv::test::kEdaUnb, QStringLiteral("12A4")));
    // A supplier number with a letter ends the run with one error box, and the two rows booked
    // above stay.
    EXPECT_FALSE(book(bad));
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error)[0].startsWith(
        QStringLiteral("Error EDI 10\r\nFout tijdens verwerken EDA bericht beginnend met ABnr. 000123,\r\n\r\nFoutmelding: \"")));
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error)[0].endsWith(QStringLiteral("\r\rMeld deze foutmelding bij Ostrevan SVP")));
    EXPECT_EQ(purchases().size(), 2);
}

TEST_F(EdaBookingTest, aListedBuyerIsNamedInEveryLotAndReadAgainNextRun)
{
    // Buyer 1003 is in the company list; the message gives it no name.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR) VALUES ('8712345000017', 'Koper Uit Lijst', 1003)"));
    conn.commitRetaining();
    auto message = [] {
        return kv::test::edaMessage({lot("1", {buy(10, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1003, QString())}),
                                     lot("2", {buy(20, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1003, QString())})});
    };
    // Names and EANs of all purchases in lot order, joined with ";".
    auto buyers = [this] {
        return scalar(QStringLiteral("SELECT LIST(TRIM(KOPERNAAM) || '/' || KOPEREAN, ';') FROM "
                                     "(SELECT KOPERNAAM, KOPEREAN FROM AANKOPEN ORDER BY IDPARTIJ)"))
            .toString();
    };
    EXPECT_TRUE(book(message()));
    EXPECT_EQ(s(buyers()), "Koper Uit Lijst/8712345000017;Koper Uit Lijst/8712345000017");

    // After the rename, the next run stores the new name in both rows.
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET COMPANY_NAME = 'Nieuwe Naam' WHERE FHNR = 1003"));
    conn.commitRetaining();
    EXPECT_TRUE(book(message()));
    EXPECT_EQ(s(buyers()), "Nieuwe Naam/8712345000017;Nieuwe Naam/8712345000017");
}

TEST_F(EdaBookingTest, aBuyerAmongTheAuctionsCompaniesIsFoundByItsNumberWithoutReadingTheList)
{
    // The auction's list: the buyer is the last one, found by its index on the auction's number.
    constexpr int kCompanies = 5000;
    // Inserts 5000 companies numbered 20000 to 24999, with EANs 8710000000000 to 8710000004999, in
    // one server-side block.
    conn.executeScript(QStringLiteral("SET TERM ^ ;\n"
                                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                      "WHILE (I < %1) DO BEGIN "
                                      "  INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR) VALUES (8710000000000 + :I, "
                                      "  'Handel ' || :I, 20000 + :I); "
                                      "  I = I + 1; "
                                      "END END^\n"
                                      "SET TERM ; ^\n")
                           .arg(kCompanies));
    conn.commitRetaining();
    // 24999, the last company inserted.
    const int last = 20000 + kCompanies - 1;
    const qint64 before = recordsRead();
    EXPECT_TRUE(book(kv::test::edaMessage(
        {lot("1", {buy(10, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), last, QString())})})));
    // Fewer than 500 records read for a buyer at the end of a 5000-row list.
    EXPECT_LT(recordsRead() - before, kCompanies / 10);
    EXPECT_EQ(s(scalar(QStringLiteral("SELECT TRIM(KOPERNAAM) || '/' || KOPEREAN FROM AANKOPEN")).toString()),
              "Handel 4999/8710000004999");
}

namespace {

// The test's boxes, whose progress the test stops once the run reached a lot.
class StoppingDialogs : public ui::Dialogs
{
public:
    explicit StoppingDialogs(ui::Dialogs& target) : m_target(target) {}
    // Questions and input boxes go to the wrapped dialogs; only progress is replaced.
    ui::Button show(const ui::Message& message) override { return m_target.show(message); }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        return m_target.inputBox(caption, prompt, defaultText);
    }
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        // Each progress is headless. On every poll it notes whether it became visible, reports its
        // position, and cancels once the position reaches stopAt.
        auto p = std::make_unique<kv::HeadlessProgress>(caption);
        p->setPollHook([this](kv::HeadlessProgress& h) {
            shown = shown || h.isVisible();
            if (atPosition)
                atPosition(h.position());
            if (stopAt >= 0 && h.position() >= stopAt)
                h.cancel();
        });
        return p;
    }
    // Position at which progress is cancelled; a negative value never cancels.
    double stopAt = -1;
    bool shown = false;
    // Called with the position on each poll, before the stop check.
    std::function<void(double)> atPosition;

private:
    ui::Dialogs& m_target;
};

QStringList message(const QList<EdaLot>& lots)
{
    // Header, the lots and a fixed trailer, built directly from the fixture's parts.
    QStringList l = kv::test::edaHeader();
    for (const EdaLot& lot : lots)
        l << kv::test::edaLot(lot);
    l << QStringLiteral("UNT+99+1'") << QStringLiteral("UNZ+1+1'");
    return l;
}

} // namespace

TEST_F(EdaBookingTest, aLongRunShowsItsBoxAndStopsBetweenNotesEachNoteBookedWhole)
{
    // A box delay of 0 shows the progress at once; the scope guard restores the default at the end
    // of the test.
    kv::DelayedProgress::setBoxDelay(std::chrono::milliseconds(0));
    const auto delay = qScopeGuard([] { kv::DelayedProgress::setBoxDelay(kv::DelayedProgress::kBoxDelay); });
    const qint64 second = addSettledNote(QStringLiteral("00124"), 2);
    const qint64 third = addSettledNote(QStringLiteral("00125"), 2);
    QList<EdaLot> lots;
    for (const char* nr : {"123", "124", "125"})
        for (const char* partij : {"1", "2"}) {
            EdaLot l = lot(partij, {buy(10)});
            l.avbnr = QLatin1String(nr);
            lots << l;
        }
    StoppingDialogs boxes(dialogs);
    EDABooking run(reader->state(), *mod, conn, delivery, boxes);
    QStringList runLog;
    run.setLog([&](const QString& l) { runLog << l; });
    QStringList lines = message(lots);
    ASSERT_TRUE(reader->ReadSettlement(lines));
    ASSERT_EQ(reader->EDAs().size(), 6);
    // Stopped during the second note's last lot: that note ends, the third is left alone.
    boxes.stopAt = 3;
    // Returns true although cancelled. Notes 00123 and 00124 get one row per lot, and 00125 is
    // untouched; the count of 4 rows is read through another query as well.
    EXPECT_TRUE(run.BookEDA(false));
    EXPECT_TRUE(boxes.shown);
    EXPECT_TRUE(runLog.contains(QStringLiteral("Verwerken EDA bericht afgebroken")));
    for (qint64 note : {noteId, second})
        for (int partij : {1, 2})
            EXPECT_EQ(purchases(lotId(note, partij)).size(), 1) << note << "/" << partij;
    for (int partij : {1, 2})
        EXPECT_TRUE(purchases(lotId(third, partij)).isEmpty());
    // What was booked is committed: another attachment's view.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")).toInt(), 4);
}

// Two workstations reading one settlement at the same moment: what the other one recorded as booked while this one
// reads (a lot, or the whole message) is not booked again here.
TEST_F(EdaBookingTest, aLotTheOtherWorkstationBookedMeanwhileIsNotBookedAgain)
{
    // The booking's box steps from the first lot on, so that the other workstation can come in between.
    kv::DelayedProgress::setBoxDelay(std::chrono::milliseconds(0));
    const auto delay = qScopeGuard([] { kv::DelayedProgress::setBoxDelay(kv::DelayedProgress::kBoxDelay); });
    const qint64 second = addSettledNote(QStringLiteral("00124"), 2);
    const qint64 third = addSettledNote(QStringLiteral("00125"), 2);
    // The six lots of the three notes in message order; corrections counts type-1 rows on each.
    const QList<qint64> lots{lot1, lotId(noteId, 2), lotId(second, 1), lotId(second, 2), lotId(third, 1), lotId(third, 2)};
    auto corrections = [&] {
        QList<int> counts;
        for (const qint64 lot : lots)
            counts << scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1 AND KOOPTYPEINDEX = 1").arg(lot)).toInt();
        return counts;
    };
    struct Case
    {
        const char* name;
        bool whole; // the other one booked the whole message, else the third lot only
        // Expected correction count per lot: 0 for the lot the other side recorded, or for every
        // lot from it on.
        QList<int> booked;
    };
    // Gives each case its own register file and message reference.
    int reference = 0;
    for (const Case& c : {Case{"a lot", false, {1, 1, 0, 1, 1, 1}}, Case{"the whole message", true, {1, 1, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM AANKOPEN"));
        // Clears every note's status so all six lots can be booked.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = NULL"));
        conn.commitRetaining();
        ReceivedLedger ledger(m_dir.filePath(QStringLiteral("verwerkt%1.ref").arg(++reference)));
        StoppingDialogs boxes(dialogs);
        EDABooking here(reader->state(), *mod, conn, delivery, boxes);
        here.setBookedMessages(&ledger);
        QStringList hereLog;
        here.setLog([&](const QString& l) { hereLog << l; });
        QList<EdaLot> message;
        for (const char* nr : {"123", "124", "125"})
            for (const char* partij : {"1", "2"}) {
                EdaLot l = lot(partij, {buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                            QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("prijs"))});
                l.avbnr = QLatin1String(nr);
                message << l;
            }
        QStringList lines = kv::test::edaHeader(kv::test::edaUnb(QStringLiteral("SAMETIME%1").arg(reference)));
        for (const EdaLot& l : message)
            lines << kv::test::edaLot(l);
        lines << QStringLiteral("UNT+99+1'") << QStringLiteral("UNZ+1+1'");
        ASSERT_TRUE(reader->ReadEDA(lines));
        ASSERT_EQ(reader->EDAs().size(), 6);
        // As this one comes to the third lot, the other workstation records what it booked, and commits.
        auto there = connect();
        bool recorded = false;
        boxes.atPosition = [&](double position) {
            // Acts once, at the first poll at position 2 or more.
            if (recorded || position < 2)
                return;
            recorded = true;
            // The message key comes from the row this run already wrote in VERWERKTEEDADELEN for
            // this reference. The other connection then records "*" for the whole message, or "2:"
            // plus note and lot of the third EDA, and commits.
            const QString key = conn.scalar(QStringLiteral("SELECT FIRST 1 BERICHT FROM VERWERKTEEDADELEN WHERE BERICHT LIKE :R"),
                                            {{QStringLiteral("R"), QStringLiteral("%/SAMETIME%1").arg(reference)}})
                                    .toString();
            const TEDA& eda = reader->EDAs().at(2);
            there->execute(QStringLiteral("INSERT INTO VERWERKTEEDADELEN (BERICHT, DEEL, VERWERKT) VALUES (:B, :D, CURRENT_DATE)"),
                           {{QStringLiteral("B"), key},
                            {QStringLiteral("D"), c.whole ? QStringLiteral("*")
                                                          : QStringLiteral("2:%1/%2").arg(eda.AVBnr.trimmed(), eda.Partijnr.trimmed())}});
            there->commit();
        };
        // Its result is not checked, only which lots gained a correction.
        here.BookEDA(false);
        ASSERT_TRUE(recorded);
        conn.commitRetaining();
        EXPECT_EQ(corrections(), c.booked) << hereLog.join(u'|').toStdString();
        // Either way the run logs that lot 1 of note 000124 was booked elsewhere and skips it.
        EXPECT_TRUE(hereLog.contains(QStringLiteral("Het EDA van partij 1 in aanvoerbrief 000124 is al verwerkt op een andere werkplek "
                                                    "en wordt overgeslagen.")))
            << hereLog.join(u'|').toStdString();
    }
}

TEST_F(EdaBookingTest, unknownNumbersAreLookedUpAsFollowCartsWithoutReadingEveryNoteForEach)
{
    // The supplier's notes, one of them listing follow cart 00777.
    constexpr int kNotes = 300;
    // Inserts 300 notes for supplier 1234, numbered 50000 to 50299, with a sale date other than
    // the fixture's.
    conn.executeScript(QStringLiteral("SET TERM ^ ;\n"
                                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                      "WHILE (I < %1) DO BEGIN "
                                      "  INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
                                      "  VALUES (%2, 1234, LPAD(50000 + :I, 5, '0'), 1, '2026-11-01', 0); "
                                      "  I = I + 1; "
                                      "END END^\n"
                                      "SET TERM ; ^\n")
                           .arg(kNotes)
                           .arg(listId));
    const qint64 main = addSettledNote(QStringLiteral("00126"), 5);
    // The note that lists 00777 as a follow cart.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET ABVOLGNRS_VOLGWAGENS = '00777' WHERE ID = :ID"),
                 {{QStringLiteral("ID"), main}});
    conn.commitRetaining();
    // Numbers no note has, each a lot A read as a possible follow cart and booked as unknown, and the follow
    // cart itself.
    delivery.setValue(QStringLiteral("UnknownOverveilen"), false);
    // Books a message of n unknown numbers, each as lot A, plus cart 00777, and returns the
    // records read.
    auto readsFor = [&](int unknown) {
        QList<EdaLot> lots;
        for (int i = 0; i < unknown; ++i) {
            EdaLot l = lot("A", {buy(10)});
            l.avbnr = QString::number(900 + i);
            lots << l;
        }
        EdaLot cart = lot("A", {buy(5)});
        cart.avbnr = QStringLiteral("777");
        lots << cart;
        const qint64 before = recordsRead();
        EXPECT_FALSE(book(message(lots)));
        // Each unknown number logs one Warning EDI 5 and is not booked.
        EXPECT_EQ(log.filter(QStringLiteral("Warning EDI 5")).size(), unknown);
        return recordsRead() - before;
    };
    const qint64 few = readsFor(5);
    const qint64 many = readsFor(35);
    EXPECT_EQ(purchases(lotId(main, 5)).size(), 1); // lot A of the first cart: after the note's own 4
    // Reading the supplier's notes for each lookup (reading and booking) would read them 60 times more.
    EXPECT_LT(many - few, kNotes) << few << " " << many;

    // A settlement of notes that are there reads the notes of its dates, not the supplier's others.
    const qint64 before = recordsRead();
    EXPECT_TRUE(book(message({lot("1", {buy(10)})})));
    EXPECT_EQ(purchases().size(), 1);
    // Only lot 1 of 00123 is booked, with fewer than 100 records read.
    EXPECT_LT(recordsRead() - before, kNotes / 3);
}

// A settlement is processed once for the database, whichever workstation reads it: each keeps its own register of
// booked messages, so the one that did not book it learns it from the database.
TEST_F(EdaBookingTest, aSettlementBookedOnOneWorkstationIsRefusedOnAnother)
{
    auto correction = [] {
        return kv::test::edaMessage({lot("1", {buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                                   QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("prijs"))})},
                                    kv::test::edaHeader(kv::test::edaUnb(QStringLiteral("TWOWS1"))));
    };
    auto corrections = [&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1 AND KOOPTYPEINDEX = 1").arg(lot1)).toInt();
    };
    // Each workstation keeps its own register file in its own folder.
    ReceivedLedger packingShed(m_dir.filePath(QStringLiteral("schuur/verwerkte-dagafschriften.ref")));
    booking->setBookedMessages(&packingShed);
    EXPECT_TRUE(book(correction()));
    conn.commitRetaining();
    EXPECT_EQ(corrections(), 1);

    ReceivedLedger office(m_dir.filePath(QStringLiteral("kantoor/verwerkte-dagafschriften.ref")));
    booking->setBookedMessages(&office);
    // This register has never seen TWOWS1, yet the message is refused, so the refusal comes from
    // the database; the correction count stays 1.
    EXPECT_FALSE(book(correction()));
    EXPECT_TRUE(logHas(QStringLiteral("EDA bericht met referentie TWOWS1 van FH Aalsmeer is al eerder verwerkt")))
        << s(log.join(u'|'));
    EXPECT_EQ(corrections(), 1);
}

// A lot whose note another workstation holds is left, named in Dutch, and the message is not processed: read again
// once the note is free, only that lot is booked, and the message is then processed.
TEST_F(EdaBookingTest, aLotOfANoteInUseElsewhereIsLeftForTheNextReadingOfTheMessage)
{
    const qint64 other = addSettledNote(QStringLiteral("00124"), 1);
    ReceivedLedger ledger(m_dir.filePath(QStringLiteral("verwerkt.ref")));
    booking->setBookedMessages(&ledger);
    auto correction = [] {
        QList<EdaLot> lots;
        for (const char* nr : {"123", "124"}) {
            EdaLot l = lot("1", {buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                     QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("prijs"))});
            l.avbnr = QLatin1String(nr);
            lots << l;
        }
        QStringList lines = kv::test::edaHeader(kv::test::edaUnb(QStringLiteral("INUSE1")));
        for (const EdaLot& l : lots)
            lines << kv::test::edaLot(l);
        return lines << QStringLiteral("UNT+99+1'") << QStringLiteral("UNZ+1+1'");
    };
    auto corrections = [&](qint64 lot) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1 AND KOOPTYPEINDEX = 1").arg(lot)).toInt();
    };
    {
        // The note window of the other workstation holds note 00123.
        auto there = connect();
        // The other connection edits the row of note 00123 and holds it for the length of this
        // block.
        db::Dataset open(*there);
        open.setTableName(QStringLiteral("AVBRIEVEN"));
        open.setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), noteId}});
        open.open();
        ASSERT_TRUE(open.edit());
        // Of the two notes' lots, 00123's is left with one error box naming the user, not a
        // deadlock, while 00124's is booked.
        book(correction());
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        ASSERT_EQ(errors.size(), 1) << s(dialogs.allTexts().join(u'|'));
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Aanvoerbrief 00123 is op dit moment in gebruik door gebruiker")))
            << s(errors[0]);
        EXPECT_FALSE(errors[0].contains(QStringLiteral("deadlock"), Qt::CaseInsensitive)) << s(errors[0]);
        EXPECT_EQ(corrections(lot1), 0);
        EXPECT_EQ(corrections(lotId(other, 1)), 1);
        // Cancelling the edit releases the note.
        open.cancel();
    }
    dialogs.clear();
    // Now only lot 1 of 00123 is booked, with no box, and 00124's lot keeps its single correction.
    book(correction());
    EXPECT_TRUE(dialogs.shown().isEmpty()) << s(dialogs.allTexts().join(u'|'));
    EXPECT_EQ(corrections(lot1), 1);
    EXPECT_EQ(corrections(lotId(other, 1)), 1);
    // Processed now: the same message again is refused.
    book(correction());
    // With all lots booked the message counts as processed and is refused.
    EXPECT_TRUE(logHas(QStringLiteral("is al eerder verwerkt")));
    EXPECT_EQ(corrections(lot1), 1);
}
