/*
 * Tests the note-number series store, the hand-out of numbers from it and the series fetch, all
 * against an embedded database, with the SOAP transport replaced by lambdas that count calls and
 * return canned replies. Series are added through the store, and used states are set by rewriting
 * LASTUSEDVNR directly. GetBriefnrs draws numbers across series in insertion order and writes only
 * when its last argument is true. GetNewAVbriefnrRange checks the supplier number before any call
 * and the whole reply before storing anything.
 */
#include "supplynotes/fhbriefnrs.h"
#include "supplynotes/fhbriefnrsservice.h"

#include "platform/db/statement.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace kv::supplynotes;
using kv::ui::Button;
using kv::ui::Icon;
namespace soap = kv::soap;

namespace {

const QString kTable = QStringLiteral(
    "CREATE TABLE FHBRIEFNRS (REEKSID INTEGER NOT NULL PRIMARY KEY, DATEOBTAINED DATE, REEKS CHAR(4), "
    "AANVOERDERNUMMER VARCHAR(10), BEGINVOLGNUMMER CHAR(3), LASTUSEDVNR CHAR(3), LASTUSEDDATE DATE, MAXVOLGNR CHAR(3), "
    "STATUS INTEGER, EXPIREDATE DATE);\n"
    "CREATE GENERATOR FHBRIEFNRS_REEKSID_GEN;\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER BI_FHBRIEFNRS_REEKSID FOR FHBRIEFNRS ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.REEKSID IS NULL) THEN NEW.REEKSID = GEN_ID(FHBRIEFNRS_REEKSID_GEN, 1); END^\n"
    "SET TERM ; ^\n");

QByteArray reply(const QByteArray& inner)
{
    // Wraps a result fragment in the envelope and response elements the service answers with, so
    // each test writes only the series part.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><FHOpvragenBriefnrsResponse xmlns=\"https://fh.test/brieven11\"><FHOpvragenBriefnrsResult>"
           + inner + "</FHOpvragenBriefnrsResult></FHOpvragenBriefnrsResponse></soap:Body></soap:Envelope>";
}

class FHBriefnrsDb : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(kTable));
        conn->commit();
        store = std::make_unique<FHBriefnrsStore>(*conn);
    }
    // A new series starts with last used "0@", so its first number handed out is 0A. Any other
    // lastUsed is written over it; "ZX", for example, leaves ZY and ZZ. The update matches on
    // REEKS, so the codes must differ between calls.
    void addSeries(const char* reeks, const char* lastUsed)
    {
        store->addSeries({QString::fromLatin1(reeks), QDate(2027, 12, 31)}, QStringLiteral("012345"));
        if (QByteArray(lastUsed) != "0@")
            conn->execute(QStringLiteral("UPDATE FHBRIEFNRS SET LASTUSEDVNR = :V WHERE REEKS = :R"),
                          {{QStringLiteral("V"), QString::fromLatin1(lastUsed)}, {QStringLiteral("R"), QString::fromLatin1(reeks)}});
    }
    QStringList rows()
    {
        kv::db::Statement st(*conn, QStringLiteral("SELECT REEKS, LASTUSEDVNR, STATUS FROM FHBRIEFNRS ORDER BY REEKSID"));
        st.execute();
        QStringList out;
        while (st.next())
            out << st.value(0).asString().trimmed() + u'/' + st.value(1).asString().trimmed() + u'/' + st.value(2).asString();
        return out;
    }
    std::unique_ptr<FHBriefnrsStore> store;
};

QStringList numbersOf(const TBriefNrDataArray& a)
{
    QStringList out;
    for (const auto& d : a)
        out << d.Briefnr;
    return out;
}

} // namespace

TEST_F(FHBriefnrsDb, HandOutOverTwoSeries)
{
    kv::test::ScriptedDialogs dialogs;
    addSeries("K7B3", "ZX");
    addSeries("Q1", "0@");
    // "ZX" leaves 2 numbers in K7B3 and a fresh Q1 holds 759, so 761 in all. lastUsed() joins
    // K7B3's code with its last used number.
    EXPECT_EQ(store->AvailableFHBriefnrsCount(true), 2 + 759);
    EXPECT_EQ(store->lastUsed(), QStringLiteral("K7B3ZX"));

    FHBriefnrsHooks hooks;
    // With margin 0 the stock of 761 cannot fall short of the margin, so no fetch hook is set.
    hooks.margin = 0;
    TBriefNrDataArray numbers;
    bool marginAsked = false;
    ASSERT_TRUE(GetBriefnrs(*store, hooks, numbers, 3, marginAsked, false));
    // Numbers are taken from K7B3 until it runs out at ZZ, then from Q1, starting at 0A.
    EXPECT_EQ(numbersOf(numbers), (QStringList{"K7B3ZY", "K7B3ZZ", "Q10A"}));
    EXPECT_EQ(rows(), (QStringList{"K7B3/ZX/0", "Q1/0@/0"})); // a preview writes nothing

    ASSERT_TRUE(GetBriefnrs(*store, hooks, numbers, 3, marginAsked, true));
    EXPECT_EQ(numbersOf(numbers), (QStringList{"K7B3ZY", "K7B3ZZ", "Q10A"}));
    EXPECT_EQ(numbers.first().Aanvoerdernr, QStringLiteral("012345"));
    // Written: K7B3 ends at ZZ with status 1 as used up, and Q1 moves to 0A. 759 - 1 = 758 numbers
    // remain, and deleteUsed removes only the used-up K7B3.
    EXPECT_EQ(rows(), (QStringList{"K7B3/ZZ/1", "Q1/0A/0"}));
    EXPECT_EQ(store->AvailableFHBriefnrsCount(true), 758);
    EXPECT_EQ(store->deleteUsed(), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FHBriefnrsDb, TooFewNumbersAndMargin)
{
    kv::test::ScriptedDialogs dialogs;
    addSeries("AB", "ZX");
    int fetches = 0;
    FHBriefnrsHooks hooks;
    hooks.margin = 200;
    // A fetch that adds nothing ends the hand-out instead of fetching forever.
    hooks.autoFetchBriefnrs = [&] { ++fetches; return true; };
    TBriefNrDataArray numbers;
    bool marginAsked = false;
    // Three numbers are asked while only two are held. The fetch reports success but adds nothing,
    // so after exactly one fetch the call gives false and writes nothing.
    EXPECT_FALSE(GetBriefnrs(*store, hooks, numbers, 3, marginAsked, true));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(rows(), QStringList{"AB/ZX/0"});

    // The margin warning after a failed automatic fetch comes once per edit.
    hooks.autoFetchBriefnrs = [&] { ++fetches; return false; };
    // One number fits the stock of 2, so the call succeeds. The failed fetch leaves the stock
    // under the margin, which is warned about and recorded in marginAsked.
    ASSERT_TRUE(GetBriefnrs(*store, hooks, numbers, 1, marginAsked, false));
    EXPECT_TRUE(marginAsked);
    ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1);
    EXPECT_TRUE(dialogs.texts(Icon::Warning).first().startsWith(
        QStringLiteral("Het aantal beschikbare aanvoerbrief nummers (2) is minder dan marge (200).")));
    // marginAsked is still true from the call before, so no second warning appears.
    ASSERT_TRUE(GetBriefnrs(*store, hooks, numbers, 1, marginAsked, false));
    EXPECT_EQ(dialogs.texts(Icon::Warning).size(), 1);

    // Without automatic fetching: Cancel of the question gives false.
    hooks.autoFetch = false;
    // Five numbers against two, without fetching: the user is asked, and the scripted answer is
    // Cancel.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Geen/te weinig aanvoerbrief nummers"));
    EXPECT_FALSE(GetBriefnrs(*store, hooks, numbers, 5, marginAsked, false));
    dialogs.verifyDone();
}

TEST_F(FHBriefnrsDb, FetchAddsSeriesFromReply)
{
    kv::test::ScriptedDialogs dialogs;
    // The host ends with a slash; the URL checked below shows that it is not doubled.
    FHServiceConfig config{QStringLiteral("https://fh.test/"), {}, 5};
    soap::SoapCall sent;
    int calls = 0;
    QStringList log;
    auto transport = [&](const soap::SoapCall& c) {
        ++calls;
        sent = c;
        // The second series sits in another namespace, with a prefix, a wrapper and an extra
        // element, and is still stored; none of these stop it being read.
        return reply("<Briefnummers><Reeks>K7B3</Reeks><Einddatum>20271231</Einddatum></Briefnummers>"
                     "<x:Wrap xmlns:x=\"urn:other\"><x:Briefnummers><x:Reeks>Z9</x:Reeks><x:Extra/>"
                     "<x:Einddatum>20280229</x:Einddatum></x:Briefnummers></x:Wrap>");
    };
    EXPECT_TRUE(GetNewAVbriefnrRange(*store, config, QStringLiteral("012345"), transport,
                                     [&](const QString& l) { log << l; }));
    EXPECT_EQ(sent.url, QStringLiteral("https://fh.test/ws/brieven11/fhbriefnrs.asmx"));
    EXPECT_EQ(sent.action, QStringLiteral("https://fh.test/brieven11/FHOpvragenBriefnrs"));
    pugi::xml_document req;
    ASSERT_TRUE(req.load_buffer(sent.envelope.constData(), size_t(sent.envelope.size())));
    const auto op = req.child("soap:Envelope").child("soap:Body").child("FHOpvragenBriefnrs");
    EXPECT_STREQ(op.attribute("xmlns").value(), "https://fh.test/brieven11");
    // The supplier number goes out as 12345 without its leading zero, while the access code keeps
    // "012345".
    EXPECT_STREQ(op.child_value("Aanvoerdernr"), "12345");
    EXPECT_STREQ(op.child_value("Softwarecode"), "OVK");
    EXPECT_STREQ(op.child_value("Toegangscode"), "012345");
    EXPECT_EQ(log, (QStringList{"Nrs. K7B300A t/m K7B30ZZ toegevoegd", "Nrs. Z900A t/m Z90ZZ toegevoegd"}));
    EXPECT_EQ(rows(), (QStringList{"K7B3/0@/0", "Z9/0@/0"}));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // 1518 held: refused without a call, as "enough".
    EXPECT_TRUE(GetNewAVbriefnrRange(*store, config, QStringLiteral("012345"), transport, {}));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dialogs.texts(Icon::Warning).first().startsWith(QStringLiteral("Het aantal beschibare aanvoerbrief nummers mag niet groter zijn dan 1518.")));
}

TEST_F(FHBriefnrsDb, FetchFailuresAddNothing)
{
    // A missing or non-digit supplier number fails before any call. The other cases reach the
    // transport and fail on the reply: no series, month 13 in the date, a five-character code next
    // to a valid series, malformed XML, and a DTD.
    const struct { const char* number; QByteArray body; const char* fragment; bool call; } cases[] = {
        {"", {}, "Geen aanvoernummer ingevuld  in FloraHolland", false},
        {"12a4", {}, "Ongeldig aanvoernummer 12a4 in FloraHolland", false},
        {"1234", reply(""), "Onverwachte foutmelding: Geen extra briefnummers ontvangen.", true},
        {"1234", reply("<Briefnummers><Reeks>K7B3</Reeks><Einddatum>20271340</Einddatum></Briefnummers>"),
         "Melding :Ongeldige einddatum \"20271340\" ontvangen.", true},
        {"1234", reply("<Briefnummers><Reeks>K7B3</Reeks><Einddatum>20271231</Einddatum></Briefnummers>"
                       "<Briefnummers><Reeks>K7B35</Reeks><Einddatum>20271231</Einddatum></Briefnummers>"),
         "Melding :Ongeldige reekscode \"K7B35\" ontvangen.", true},
        {"1234", "<a><b></a>", "Melding :Ongeldig antwoord van de server", true},
        {"1234", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "DTD niet toegestaan", true},
    };
    for (const auto& c : cases) {
        kv::test::ScriptedDialogs dialogs;
        int calls = 0;
        auto transport = [&](const soap::SoapCall&) { ++calls; return c.body; };
        EXPECT_FALSE(GetNewAVbriefnrRange(*store, {QStringLiteral("https://fh.test"), {}, 5}, QString::fromLatin1(c.number),
                                          transport, {}));
        EXPECT_EQ(calls, c.call ? 1 : 0) << c.fragment;
        ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1) << c.fragment;
        EXPECT_TRUE(dialogs.texts(Icon::Error).first().contains(QString::fromUtf8(c.fragment)))
            << dialogs.texts(Icon::Error).first().toStdString();
        // Even the case with one valid series stores nothing, so a reply is taken whole or not at
        // all.
        EXPECT_TRUE(rows().isEmpty());
    }
    // No host configured: nothing leaves.
    kv::test::ScriptedDialogs dialogs;
    int calls = 0;
    // A default config has no host, so the fetch fails before the transport is called.
    EXPECT_FALSE(GetNewAVbriefnrRange(*store, {}, QStringLiteral("1234"),
                                      [&](const soap::SoapCall&) { ++calls; return QByteArray(); }, {}));
    EXPECT_EQ(calls, 0);
}
