// The FloraHolland note window's own rules on a real note.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/noteedit.h"
#include "supplynotes/ui/fhbriefnummers.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// Adds bvf() for calls that only the FloraHolland window has. The dynamic_cast to a reference
// throws std::bad_cast if the fixture's form is some other window.
class BVFabformTest : public AVBriefFormTest
{
protected:
    supplynotes::TBVFabform& bvf() { return dynamic_cast<supplynotes::TBVFabform&>(*form); }
};

} // namespace

TEST_F(BVFabformTest, CartNumbersAndSampleRules)
{
    // The cart-number check is switched on in the delivery settings before openNew, so the note
    // opened next runs that check on the KARNRS memo.
    delivery.setValue(QStringLiteral("BVFkarnrscontrole"), true);
    openNew(3);
    fillValid(3);
    // Two carts means the memo must hold two cart numbers; a row with fewer gives "Vul 2
    // karnummers in".
    setNote("NWAGENS", 2);
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("KARNRS"));
    ASSERT_TRUE(memo);
    // Each row pairs the memo text with the start of the expected message; null means the rules
    // must pass. Two six-digit numbers pass, and a trailing newline adds no empty entry. "-1" is
    // refused. An empty line between two numbers is refused as the empty number "". Seven digits
    // are refused. A single valid number with two carts gives the shortage message.
    const struct { const char* lines; const char* startsWith; } rows[] = {
        {"123456\n654321\n", nullptr},
        {"123456\n-1", "Ongeldig karnummer \"-1\""},
        {"123456\n\n7", "Ongeldig karnummer \"\""},
        {"1234567\n1", "Ongeldig karnummer \"1234567\""},
        {"123456", "Tekort Karnummers ingevuld\r\nVul 2 karnummers in"},
    };
    for (const auto& r : rows) {
        memo->setPlainText(QString::fromLatin1(r.lines));
        QString msg;
        const bool ok = bvf().CheckAuctionRules(msg);
        if (!r.startsWith) {
            EXPECT_TRUE(ok) << r.lines << msg.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << r.lines;
        EXPECT_TRUE(msg.startsWith(QString::fromLatin1(r.startsWith))) << msg.toStdString();
        // A failed cart-number rule leaves the window on the Fust tab, so the user lands where the
        // numbers are typed.
        EXPECT_EQ(form->currentTab(), supplynotes::NoteTab::Fust);
    }
    // No carts typed counts as one: one cart number is asked.
    setNote("NWAGENS", 0);
    // With NWAGENS at 0 and an empty memo, the check still asks for one number, as the message
    // text shows.
    memo->clear();
    QString noCarts;
    EXPECT_FALSE(bvf().CheckAuctionRules(noCarts));
    EXPECT_TRUE(noCarts.startsWith(QStringLiteral("Tekort Karnummers ingevuld\r\nVul 1 karnummers in"))) << noCarts.toStdString();
    setNote("NWAGENS", 2);
    // Two short numbers count as valid here, so the only rule left to fail is the related note
    // number set next. Its message starts with the quoted caption of that field.
    memo->setPlainText(QStringLiteral("1\n2"));
    setNote("RELATEDAVBNR", QStringLiteral("AB12C"));
    QString msg;
    EXPECT_FALSE(bvf().CheckAuctionRules(msg));
    EXPECT_TRUE(msg.startsWith(QStringLiteral("\"Hoort bij .... aanvoerbrief\""))) << msg.toStdString();
}

// A note number with I, O or U is refused unless blank-A4 printing is on. AB1O2 holds an O and
// throws; AB1C2 passes.
TEST_F(BVFabformTest, ForbiddenLettersUnlessSeriesNumbers)
{
    openNew(3);
    try {
        bvf().CheckNoteNumber(QStringLiteral("AB1O2"));
        // Reached only if CheckNoteNumber returns without throwing.
        ADD_FAILURE() << "no error";
    } catch (const supplynotes::NoteCheckError& e) {
        // failure().message carries the full text, with a CR LF between the number line and the
        // letter rule.
        EXPECT_EQ(e.failure().message, QStringLiteral("Aanvoerbriefnr.: AB1O2 is ongeldig\r\n- letters \"IOU\" niet gebruiken !"));
    }
    EXPECT_NO_THROW(bvf().CheckNoteNumber(QStringLiteral("AB1C2")));
    delivery.setValue(QStringLiteral("PrintA4FH"), true);
    // PrintA4FH is set after the note is open and the same number now passes, so the check reads
    // the setting each time it runs rather than once at open.
    EXPECT_NO_THROW(bvf().CheckNoteNumber(QStringLiteral("AB1O2")));
}

TEST_F(BVFabformTest, NoteNumberFromTheSeries)
{
    // One series row K7B3 for supplier 012345. The number shown is the series followed by the
    // sequence number, so the first one handed out is K7B3 + 0A = K7B30A.
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    openNew(3);
    bool asked = false;
    QString nr;
    // The calls show what the first argument does. The false call gives K7B30A and the true call
    // gives it again. The next false call moves on to K7B30B, yet LASTUSEDVNR ends at 0A. So the
    // true call wrote the number it returned, and the false calls left the table as it was.
    ASSERT_TRUE(form->GetFHBriefnr(false, asked, nr));
    EXPECT_EQ(nr, QStringLiteral("K7B30A"));
    ASSERT_TRUE(form->GetFHBriefnr(true, asked, nr));
    EXPECT_EQ(nr, QStringLiteral("K7B30A"));
    ASSERT_TRUE(form->GetFHBriefnr(false, asked, nr));
    EXPECT_EQ(nr, QStringLiteral("K7B30B"));
    // None of the three calls asked the user anything.
    EXPECT_FALSE(asked);
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS")).toString().trimmed(), QStringLiteral("0A"));
}

namespace {

// Opens a blank-A4 FloraHolland note whose first number is K7B30A. It has 12 containers at 4 per
// cart, so 3 carts: the note's own number plus two follow-cart numbers.
class BVFSeriesTest : public BVFabformTest
{
protected:
    void SetUp() override
    {
        BVFabformTest::SetUp();
        // Stops when the base SetUp failed fatally or skipped, so no series is inserted and no
        // note is opened without a working fixture.
        if (HasFatalFailure() || IsSkipped())
            return;
        conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, "
                                    "MAXVOLGNR, STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
        delivery.setValue(QStringLiteral("PrintA4FH"), true);
        openNew(3);
        fillValid(3);
        // Keeps the cart count as fillValid left it, before it is changed to 3, so the
        // cancelled-fetch test can check that the window puts that count back.
        cartsAtShow = mod->tbEditAVbrieven().value(QStringLiteral("NWAGENS")).toInt();
        setNote("AVBPAPERTYPE", 1);
        setNote("ABVOLGNR", QStringLiteral("K7B30A"));
        setNote("FUSTENPERKAR", 4);
        setPartij("FUSTCOUNT", 12);
        setNote("NWAGENS", 3);
    }
    // The follow-cart numbers of the note, one per line with CR LF between them.
    QString follow() { return mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(); }
    int cartsAtShow = 0;
    // Trimmed because the stored sequence number may come back with trailing blanks.
    QString lastUsed() { return sql(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS")).toString().trimmed(); }
};

} // namespace

TEST_F(BVFSeriesTest, PreviewThenConsumeOnce)
{
    // The preview fills the two follow numbers after K7B30A without writing the series:
    // LASTUSEDVNR stays at 0@.
    bvf().FillFollowCartNumbers();
    EXPECT_EQ(follow(), QStringLiteral("K7B30B\r\nK7B30C"));
    EXPECT_EQ(lastUsed(), QStringLiteral("0@"));
    // The note's check consumes all three numbers, 0A to 0C, and marks them as consumed.
    ASSERT_TRUE(bvf().CheckNote()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(bvf().BriefnrsConsumed);
    EXPECT_EQ(lastUsed(), QStringLiteral("0C"));
    // A second check consumes nothing more.
    ASSERT_TRUE(bvf().CheckNote());
    EXPECT_EQ(lastUsed(), QStringLiteral("0C"));
}

TEST_F(BVFSeriesTest, NumbersTakenElsewhereGoIntoTheNote)
{
    bvf().FillFollowCartNumbers();
    // Another workstation consumed two numbers after the preview.
    conn.execute(QStringLiteral("UPDATE FHBRIEFNRS SET LASTUSEDVNR = '0B'"));
    // Clears the recorded boxes so the information box checked below can only come from CheckNote.
    dialogs.clear();
    ASSERT_TRUE(bvf().CheckNote());
    // The note moves to the first free run of three after 0B. Its own number becomes K7B30C, its
    // follow carts K7B30D and K7B30E, and the series is written up to 0E.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString().trimmed(), QStringLiteral("K7B30C"));
    EXPECT_EQ(follow(), QStringLiteral("K7B30D\r\nK7B30E"));
    EXPECT_EQ(lastUsed(), QStringLiteral("0E"));
    EXPECT_EQ(dialogs.texts(ui::Icon::Information),
              QStringList{QStringLiteral("De aanvoerbriefnummers K7B30A, K7B30B, K7B30C zijn inmiddels elders gebruikt.\r\n"
                                         "Deze aanvoerbrief krijgt de nummers K7B30C, K7B30D, K7B30E.")});
}

TEST_F(BVFSeriesTest, CancelledFetchRestoresTheCartCount)
{
    // Turns automatic fetching off and reloads the series window's settings so the change takes
    // effect before the fetch runs.
    reg->writeBool(QStringLiteral("FHautoophalen"), false);
    bvf().FHbriefnrsForm().LoadSettings();
    // With every series at STATUS 1, the preview finds no numbers and asks whether to fetch them.
    conn.execute(QStringLiteral("UPDATE FHBRIEFNRS SET STATUS = 1"));
    // Answers Cancel to the OK/Cancel box with that text; verifyDone then checks that this box
    // came.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("Geen/te weinig aanvoerbrief nummers"));
    bvf().FillFollowCartNumbers();
    dialogs.verifyDone();
    // After the cancelled fetch, the cart count is back to what it was at show time instead of the
    // 3 set in SetUp.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("NWAGENS")).toInt(), cartsAtShow);
    EXPECT_FALSE(bvf().BriefnrsConsumed);
}

// The series of a new blank-A4 note is deleted before the note is filled in and no numbers can be fetched (no
// service address): OK stops with the mismatch of the numbers in a box and the note stays open; with a new series
// the next OK gives the note its numbers.
TEST_F(BVFabformTest, NumbersThatCannotBeHadKeepTheNoteOpen)
{
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    delivery.setValue(QStringLiteral("PrintA4FH"), true);
    openNew(3);
    // A new note on blank A4 already shows the series' first number when it opens.
    ASSERT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString().trimmed(), QStringLiteral("K7B30A"));
    // Deleting the series after the number is shown leaves nothing to consume when OK is pressed.
    conn.execute(QStringLiteral("DELETE FROM FHBRIEFNRS"));
    fillValid(3);
    dialogs.clear();
    click("OKBtn");
    EXPECT_TRUE(form->isVisible());
    // The box compares the number in the note's number edit with the first entry of the fetched
    // numbers, which is empty here.
    const QString mismatch = QStringLiteral("Unexpected FHnrs error:\r\nABvnredit.Text (K7B30A)<>BriefNrDataArray[0].Briefnr ()");
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), mismatch) << errors.join(u'|').toStdString();
    // The mismatch box comes only once for this OK.
    EXPECT_EQ(errors.count(mismatch), 1);
    EXPECT_FALSE(bvf().BriefnrsConsumed);

    // A fresh series K8C4. The next OK replaces the number shown at open with K8C40A and writes 0A
    // as its last used number.
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, "
                                "MAXVOLGNR, STATUS) VALUES ('K8C4', '012345', '0A', '0@', 'ZZ', 0)"));
    dialogs.clear();
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN")).toString().trimmed(), QStringLiteral("K8C40A"));
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS")).toString().trimmed(), QStringLiteral("0A"));
}

// The margin question of the numbering comes once for the editor, not again when the note takes its numbers.
TEST_F(BVFabformTest, MarginQuestionOncePerEditor)
{
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    // Automatic fetching is off and the margin is 1000, so a series with fewer free numbers than
    // that makes the window ask at open.
    reg->writeBool(QStringLiteral("FHautoophalen"), false);
    reg->writeInteger(QStringLiteral("FHnrsmargin"), 1000);
    delivery.setValue(QStringLiteral("PrintA4FH"), true);
    // Cancel on the margin question still lets the note open; verifyDone then checks that the
    // question came once during openNew.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel,
                   QStringLiteral("Het aantal beschikbare aanvoerbrief nummers (759) is minder dan 1000"));
    openNew(3);
    dialogs.verifyDone();
    fillValid(3);
    setNote("AVBPAPERTYPE", 1);
    setNote("FUSTENPERKAR", 4);
    // 8 containers at 4 per cart gives 2 carts, so there is one follow number, K7B30B.
    setPartij("FUSTCOUNT", 8);
    setNote("NWAGENS", 2);
    bvf().FillFollowCartNumbers();
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(), QStringLiteral("K7B30B"));
    // No second margin question (an unexpected one fails the test) when the note consumes its numbers.
    ASSERT_TRUE(bvf().CheckNote()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(bvf().BriefnrsConsumed);
}

// The series window opened from a note ("-" on a series) leaves the note's transaction to the note: Cancel
// leaves neither a note nor a deleted series behind. A series with numbers left goes only after a yes.
TEST_F(BVFabformTest, SeriesWindowCommitsNothingOfTheNote)
{
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    // Commits the series row, so only changes made after this point can be undone by the note's
    // Cancel.
    conn.commitRetaining();
    const int notesBefore = sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt();
    openNew(3);
    supplynotes::TfFHbriefnummers& series = bvf().FHbriefnrsForm();
    series.show();
    auto* minus = series.findChild<QToolButton*>(QStringLiteral("NavDelete"));
    ASSERT_TRUE(minus);
    // The first press on "-" is answered No: the series with unused numbers stays, as the count of
    // 1 shows.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No,
                   QStringLiteral("Reeks K7B3 heeft nog 759 ongebruikte aanvoerbriefnummers."));
    minus->click();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")).toInt(), 1);
    // The second press is answered Yes and the series is deleted, but only inside the note's open
    // transaction.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Reeks K7B3"));
    minus->click();
    dialogs.verifyDone();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")).toInt(), 0);
    series.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();

    // The note's Cancel undoes the deletion too: the series row is back and no note was added.
    form->CancelBtnClick();
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), notesBefore);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")).toInt(), 1);
}

namespace {

// Records the sheets instead of printing them.
class CopyRecorder : public supplynotes::TBVFabform
{
public:
    using TBVFabform::TBVFabform;
    // One entry per PrintAVB call, in call order, as "cart/note/copy kind/kopie or -".
    QStringList sheets;
    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override
    {
        sheets << QStringLiteral("%1/%2/%3/%4").arg(cartIndex).arg(noteIndex).arg(copyKind).arg(isCopy ? "kopie" : "-");
    }
};

} // namespace

TEST_F(BVFabformTest, CopiesOnBlankA4)
{
    // Rows give paper type, location, the ExtraCopyVRM, PrintBBCopyFH and PrintCopyFH settings,
    // and the sheets expected. Paper 0 always prints one sheet. On paper 1 with no setting one
    // sheet prints. At location 24 ExtraCopyVRM adds a kind-1 sheet not marked as a copy. At
    // location 2, PrintBBCopyFH with PrintCopyFH gives two kind-1 copies. At location 24,
    // PrintCopyFH alone gives one kind-1 copy.
    const struct { int paper, vest; bool vrm, bb, own; QStringList sheets; } rows[] = {
        {0, 24, true, true, true, {"1/1/0/-"}},
        {1, 2, false, false, false, {"1/1/0/-"}},
        {1, 24, true, false, false, {"1/1/0/-", "1/1/1/-"}},
        {1, 2, true, true, true, {"1/1/0/-", "1/1/1/kopie", "1/1/1/kopie"}},
        {1, 24, false, false, true, {"1/1/0/-", "1/1/1/kopie"}},
    };
    for (const auto& r : rows) {
        delivery.setValue(QStringLiteral("ExtraCopyVRM"), r.vrm);
        delivery.setValue(QStringLiteral("PrintBBCopyFH"), r.bb);
        delivery.setValue(QStringLiteral("PrintCopyFH"), r.own);
        mod->setCurrentVeilingNr(3);
        // A new recorder for each row, so sheets starts empty and ReadOptions picks up the
        // settings just written.
        auto* f = new CopyRecorder(environment());
        form.reset(f);
        mod->setNoteWindow(f);
        f->ReadOptions();
        mod->setEditingExisting(false);
        ASSERT_TRUE(mod->NewAVB());
        f->show();
        setNote("AVBPAPERTYPE", r.paper);
        setNote("VEILVESTNR", r.vest);
        f->PrintAVBCopies(1, 1);
        EXPECT_EQ(f->sheets, r.sheets) << r.paper << " " << r.vest;
        f->CancelBtnClick();
        endEdit();
        // Clears the note window held by mod before form.reset destroys it.
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(BVFabformTest, CartCountSetsGP)
{
    openNew(3);
    fillValid(3);
    // Rows give location, carts, containers and the GP code expected. At location 3, one cart with
    // 17 containers gets no code, 18 gets GP, two carts get GP and three get GP+. At location 2,
    // one cart with 30 containers gets no code and two carts get GP.
    const struct { int vest, carts, fust; const char* gp; } rows[] = {
        {3, 1, 17, ""}, {3, 1, 18, "GP"}, {3, 2, 1, "GP"}, {3, 3, 1, "GP+"}, {2, 1, 30, ""}, {2, 2, 1, "GP"},
    };
    for (const auto& r : rows) {
        // Clears GPCODE first, so a code left by the previous row cannot pass as this row's
        // result.
        setNote("GPCODE", QVariant());
        setNote("VEILVESTNR", r.vest);
        setNote("NWAGENS", r.carts);
        setPartij("FUSTCOUNT", r.fust);
        // CartCountChanged fills the code only while automatic filling is on, so the test is
        // skipped when it is off.
        if (!form->AutoFill())
            GTEST_SKIP() << "auto fill off";
        form->CartCountChanged();
        EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("GPCODE")).toString(), QString::fromLatin1(r.gp))
            << r.vest << " " << r.carts << " " << r.fust;
    }
}
