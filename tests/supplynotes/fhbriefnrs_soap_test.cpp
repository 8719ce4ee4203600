// The series fetch against the fake note-number service of scripts/test-soap-server.py (HTTPS on loopback,
// started by scripts/test-servers.sh); skipped when KV_TEST_SOAP_HOST is not set.
#include "supplynotes/fhbriefnrs.h"
#include "supplynotes/fhbriefnrsservice.h"

#include "platform/db/statement.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::supplynotes;
using kv::ui::Icon;

namespace {

// Builds the series table the store works on. The trigger fills REEKSID from the generator when an
// insert leaves it empty, so rows() can list series in insertion order. SET TERM swaps the
// script's terminator so the semicolons inside the trigger body stay part of it.
const QString kTable = QStringLiteral(
    "CREATE TABLE FHBRIEFNRS (REEKSID INTEGER NOT NULL PRIMARY KEY, DATEOBTAINED DATE, REEKS CHAR(4), "
    "AANVOERDERNUMMER VARCHAR(10), BEGINVOLGNUMMER CHAR(3), LASTUSEDVNR CHAR(3), LASTUSEDDATE DATE, MAXVOLGNR CHAR(3), "
    "STATUS INTEGER, EXPIREDATE DATE);\n"
    "CREATE GENERATOR FHBRIEFNRS_REEKSID_GEN;\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER BI_FHBRIEFNRS_REEKSID FOR FHBRIEFNRS ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.REEKSID IS NULL) THEN NEW.REEKSID = GEN_ID(FHBRIEFNRS_REEKSID_GEN, 1); END^\n"
    "SET TERM ; ^\n");

// Advice text that ends most failure messages. The timeout, invalid-reply and certificate cases
// below leave it out and are matched by fragment instead.
const QString kAdvice = QStringLiteral(
    "\r\n\r\nControleer of uw aanvoernummer in de FloraHolland\r\n"
    "aanvoerbriefnummer ophaalinstellingen (Aflevering/EAB instellingen,\r\n"
    "FloraHolland tabblad, \"Briefnrs.\" knop) correct is ingevuld.\r\n\r\n"
    "Controleer of u een werkende internetverbinding heeft.\r\n"
    "Controleer of er geen Firewall de verbinding onmogelijk maakt.");
// Prefix of every connection-failure message; the reason follows directly after "Melding :".
const QString kFailed = QStringLiteral("Kan geen briefnummers ophalen of geen internet verbinding maken.\r\nMelding :");

class FHBriefnrsSoap : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        host = qEnvironmentVariable("KV_TEST_SOAP_HOST");
        // GTEST_SKIP in SetUp stops each test before its body runs, so without a configured host
        // nothing here reaches the network.
        if (host.isEmpty())
            GTEST_SKIP() << "KV_TEST_SOAP_HOST not set";
        ASSERT_TRUE(setUpWithScript(kTable));
        conn->commit();
        store = std::make_unique<FHBriefnrsStore>(*conn);
    }
    QStringList rows()
    {
        // Flattens each stored series into "REEKS/supplier/begin/last used/max/status/expiry",
        // e.g. "K7B3/1001/0A/0@/ZZ/0/2027-12-31" for a fresh series. The CHAR columns are trimmed
        // because they come back space-padded, and DATEOBTAINED is checked to be today rather than
        // put in the string.
        kv::db::Statement st(*conn, QStringLiteral("SELECT REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, "
                                                   "MAXVOLGNR, STATUS, EXPIREDATE, DATEOBTAINED FROM FHBRIEFNRS ORDER BY REEKSID"));
        st.execute();
        QStringList out;
        while (st.next()) {
            QStringList f;
            for (int i = 0; i < 6; ++i)
                f << st.value(i).asString().trimmed();
            f << st.value(6).asDate().toString(Qt::ISODate);
            EXPECT_EQ(st.value(7).asDate(), QDate::currentDate());
            out << f.join(u'/');
        }
        return out;
    }
    // Builds the service settings from the fixture's host with the given CA file and timeout; the
    // cases use 10, and 1 only for the slow reply.
    FHServiceConfig config(const QString& ca, int timeout = 10) const { return {host, ca, timeout}; }

    QString host;
    std::unique_ptr<FHBriefnrsStore> store;
};

} // namespace

TEST_F(FHBriefnrsSoap, Scenarios)
{
    const QString ca = qEnvironmentVariable("KV_TEST_SOAP_CA");
    const QString foreign = qEnvironmentVariable("KV_TEST_SOAP_FOREIGN_CA");
    // Each case gives the supplier number the fake server answers for, the CA file to trust, the
    // timeout, the expected return value, the rows left in the table and the single error box, if
    // any.
    const struct {
        const char* number;
        QString caFile;
        int timeout;
        bool result;
        QStringList rows;
        QString error; // exact text, or a fragment after kFailed
    } cases[] = {
        {"1001", ca, 10, true, {"K7B3/1001/0A/0@/ZZ/0/2027-12-31"}, {}},
        {"001002", ca, 10, true, {"A1/001002/0A/0@/ZZ/0/2027-12-31", "B2/001002/0A/0@/ZZ/0/2028-02-29"}, {}},
        {"1000", ca, 10, false, {}, QStringLiteral("Onverwachte foutmelding: Geen extra briefnummers ontvangen.")},
        {"1003", ca, 10, false, {}, kFailed + QStringLiteral("Ongeldige einddatum \"20271340\" ontvangen.") + kAdvice},
        {"1004", ca, 10, false, {}, kFailed + QStringLiteral("Ongeldige reekscode \"K7B3X\" ontvangen.") + kAdvice},
        {"1005", ca, 10, false, {}, kFailed + QStringLiteral("Aanvoerder onbekend") + kAdvice},
        {"1006", ca, 10, false, {}, kFailed + QStringLiteral("HTTP-fout 503 van de server.") + kAdvice},
        {"1007", ca, 10, false, {}, kFailed + QStringLiteral("Ongeldig antwoord van de server")},
        {"1009", ca, 10, false, {}, kFailed + QStringLiteral("Antwoord van de server is te groot.") + kAdvice},
        {"1008", ca, 1, false, {}, kFailed + QStringLiteral("De server antwoordt niet op tijd.")},
        {"1001", foreign, 10, false, {}, kFailed + QStringLiteral("Het certificaat van de server wordt niet vertrouwd.")},
    };
    for (const auto& c : cases) {
        // "1001" is tried with two CA files, so the trace carries both to tell those cases apart.
        SCOPED_TRACE(std::string(c.number) + " " + c.caFile.toStdString());
        kv::test::ScriptedDialogs dialogs;
        QStringList log;
        const bool ok = GetNewAVbriefnrRange(*store, config(c.caFile, c.timeout), QString::fromLatin1(c.number),
                                             kv::soap::post, [&](const QString& l) { log << l; });
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(rows(), c.rows);
        // One log line is expected per stored series, so a failure logs nothing.
        EXPECT_EQ(log.size(), c.rows.size());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(dialogs.shown().isEmpty());
        } else {
            ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
            const QString text = dialogs.texts(Icon::Error).first();
            // An expected message that starts with kFailed but lacks kAdvice only fixes a
            // fragment. The shown text must still start with kFailed, contain the fragment and end
            // with kAdvice, and other text may stand between them. All other expectations must
            // match exactly.
            if (c.error.startsWith(kFailed) && !c.error.endsWith(kAdvice))
                EXPECT_TRUE(text.startsWith(kFailed) && text.contains(c.error.mid(kFailed.size())) && text.endsWith(kAdvice))
                    << text.toStdString();
            else
                EXPECT_EQ(text, c.error);
        }
        // Empties the table after each case, because rows() is compared with each case's own list.
        conn->execute(QStringLiteral("DELETE FROM FHBRIEFNRS"));
    }
}

// A series is stored once: one the table holds or the reply repeats is refused, and no reply takes the stock
// above two full series. The user is told which series were refused.
TEST_F(FHBriefnrsSoap, RepeatedAndSurplusSeriesAreRefused)
{
    const QString ca = qEnvironmentVariable("KV_TEST_SOAP_CA");
    // Seeds a fully used series A1: last used equals max and status is 1. It adds no free numbers
    // to the count (1518 below is two fresh series alone), but it still keeps A1 from being added
    // again.
    conn->execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                 "STATUS, EXPIREDATE, DATEOBTAINED) VALUES ('A1', '1010', '0A', 'ZZ', 'ZZ', 1, "
                                 "'2027-12-31', CURRENT_DATE)"));
    const struct
    {
        const char* number;
        QStringList rows;
        QString warning;
        int logLines;
    } cases[] = {
        {"1010",
         {"A1/1010/0A/ZZ/ZZ/1/2027-12-31", "K7B3/1010/0A/0@/ZZ/0/2027-12-31"},
         QStringLiteral("De volgende ontvangen reeksen zijn niet toegevoegd:\r\nK7B3: dubbel in het antwoord\r\nA1: al aanwezig"),
         3},
        {"1011",
         {"A1/1010/0A/ZZ/ZZ/1/2027-12-31", "K7B3/1010/0A/0@/ZZ/0/2027-12-31", "0000/1011/0A/0@/ZZ/0/2027-12-31"},
         QStringLiteral("De volgende ontvangen reeksen zijn niet toegevoegd:\r\n0001: meer dan 1518 beschikbare nummers"),
         12},
    };
    // The table is not cleared between cases. After "1010" the stock is 759, since A1 counts none.
    // The "0000" series from "1011" brings it to 1518, and "0001" would pass 1518, so it is
    // refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        kv::test::ScriptedDialogs dialogs;
        QStringList log;
        EXPECT_TRUE(GetNewAVbriefnrRange(*store, config(ca), QString::fromLatin1(c.number), kv::soap::post,
                                         [&](const QString& l) { log << l; }));
        EXPECT_EQ(rows(), c.rows);
        ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1);
        // Only the start of the warning is fixed, so text after the listed series may vary.
        EXPECT_TRUE(dialogs.texts(Icon::Warning).first().startsWith(c.warning)) << dialogs.texts(Icon::Warning).first().toStdString();
        EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty());
        EXPECT_EQ(log.size(), c.logLines) << log.join(u'|').toStdString();
    }
    // With two series available, the last: refused before any call.
    kv::test::ScriptedDialogs dialogs;
    // Two fresh series of 759 numbers each reach the 1518 ceiling. This fetch therefore still
    // returns true, but it stores nothing and warns once; no log callback is passed.
    EXPECT_EQ(store->AvailableFHBriefnrsCount(false), 1518);
    EXPECT_TRUE(GetNewAVbriefnrRange(*store, config(ca), QStringLiteral("1001"), kv::soap::post, {}));
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(dialogs.texts(Icon::Warning).size(), 1);
}

// zeep, given the fake's WSDL, builds the same request as ours (compared namespace-aware).
TEST_F(FHBriefnrsSoap, RequestMatchesZeep)
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import zeep")});
    probe.waitForFinished(20000);
    if (probe.exitCode() != 0)
        GTEST_SKIP() << "python3-zeep not installed";
    // An empty CA is enough here, because only the envelope and action are taken from the call;
    // the script fetches the WSDL itself, with the CA from the environment.
    const kv::soap::SoapCall call = FHOpvragenBriefnrsCall(config({}), QStringLiteral("012345"));
    // zeep builds its message for the same operation with supplier 12345, software code OVK and
    // access code "012345", matching our request, which drops the leading zero from the number.
    // Only the SOAP Body of each is compared, as trees of namespace-qualified tag, stripped text
    // and children in order, so prefixes and whitespace don't count. The script then prints the
    // operation's SOAP action. Proxy variables are ignored, and the given CA verifies the WSDL
    // download.
    const QString script = QStringLiteral(R"PY(
import sys, zeep, requests
import xml.etree.ElementTree as ET
s = requests.Session(); s.trust_env = False; s.verify = sys.argv[2]
c = zeep.Client(sys.argv[1] + "/ws/brieven11/fhbriefnrs.asmx?wsdl", transport=zeep.Transport(session=s))
m = c.create_message(c.service, "FHOpvragenBriefnrs", Aanvoerdernr=12345, Softwarecode="OVK", Toegangscode="012345")
ours = ET.fromstring(sys.stdin.buffer.read())
def canon(e):
    return (e.tag, (e.text or "").strip(), [canon(x) for x in e])
body = lambda r: r.find("{http://schemas.xmlsoap.org/soap/envelope/}Body")
theirs = ET.fromstring(ET.tostring(m))
op = c.service._binding._operations["FHOpvragenBriefnrs"]
assert canon(body(ours)) == canon(body(theirs)), (canon(body(ours)), canon(body(theirs)))
print(op.soapaction)
)PY");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, host, qEnvironmentVariable("KV_TEST_SOAP_CA")});
    ASSERT_TRUE(py.waitForStarted());
    py.write(call.envelope);
    // Closing stdin lets the script's read of our envelope return.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // The SOAP action zeep prints must equal the action our call sends.
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), call.action);
}
