// The FloraHolland note window's own rules on a real note.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/noteedit.h"

#include <QPlainTextEdit>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

class BVFabformTest : public AVBriefFormTest
{
protected:
    supplynotes::TBVFabform& bvf() { return dynamic_cast<supplynotes::TBVFabform&>(*form); }
};

} // namespace

TEST_F(BVFabformTest, CartNumbersAndSampleRules)
{
    delivery.setValue(QStringLiteral("BVFkarnrscontrole"), true);
    openNew(3);
    fillValid(3);
    setNote("NWAGENS", 2);
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("KARNRS"));
    ASSERT_TRUE(memo);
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
        EXPECT_EQ(form->currentTab(), supplynotes::NoteTab::Fust);
    }
    memo->setPlainText(QStringLiteral("1\n2"));
    setNote("RELATEDAVBNR", QStringLiteral("AB12C"));
    QString msg;
    EXPECT_FALSE(bvf().CheckAuctionRules(msg));
    EXPECT_TRUE(msg.startsWith(QStringLiteral("\"Hoort bij .... aanvoerbrief\""))) << msg.toStdString();
}

TEST_F(BVFabformTest, ForbiddenLettersUnlessSeriesNumbers)
{
    openNew(3);
    try {
        bvf().CheckNoteNumber(QStringLiteral("AB1O2"));
        ADD_FAILURE() << "no error";
    } catch (const supplynotes::NoteCheckError& e) {
        EXPECT_EQ(e.failure().message, QStringLiteral("Aanvoerbriefnr.: AB1O2 is ongeldig\r\n- letters \"IOU\" niet gebruiken !"));
    }
    EXPECT_NO_THROW(bvf().CheckNoteNumber(QStringLiteral("AB1C2")));
    delivery.setValue(QStringLiteral("PrintA4FH"), true);
    EXPECT_NO_THROW(bvf().CheckNoteNumber(QStringLiteral("AB1O2")));
}

TEST_F(BVFabformTest, NoteNumberFromTheSeries)
{
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    openNew(3);
    bool asked = false;
    QString nr;
    ASSERT_TRUE(form->GetFHBriefnr(false, asked, nr));
    EXPECT_EQ(nr, QStringLiteral("K7B30A"));
    ASSERT_TRUE(form->GetFHBriefnr(true, asked, nr));
    EXPECT_EQ(nr, QStringLiteral("K7B30A"));
    ASSERT_TRUE(form->GetFHBriefnr(false, asked, nr));
    EXPECT_EQ(nr, QStringLiteral("K7B30B"));
    EXPECT_FALSE(asked);
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS")).toString().trimmed(), QStringLiteral("0A"));
}
