/*
 * BankTest extends the picture store fixture for tests against a fake picture bank. SetUp skips
 * unless both KV_TEST_BANK_HOST and KV_TEST_BANK_DIR are set; it then builds settings in the
 * fixture's folder, stores the company GLN, registers a new random login for both banks and points
 * both hosts and the CA file at the fake. The fake is driven through a per-login JSON scenario
 * file in the bank folder, and it leaves a call log and numbered request and reply files there,
 * which calls, logged and expectLoggedMessagesValid read back. bankEnvironment fills what sending
 * and fetching share, with a fixed clock; sendEnvironment adds a beep counter, syncEnvironment a
 * wait recorder, and syncer routes its memo callbacks into the memo list. waiting seeds a picture
 * row with its file, and bankRow reads back that row's state and upload count for one bank.
 */
#pragma once

// The picture store's fixture with the fake picture bank of the test servers: a login of the test's own
// (its scenario file in KV_TEST_BANK_DIR), the bank's host and the test CA in the settings, the company GLN,
// and helpers for archive rows with picture files and for what the fake logged.

#include "core/settings/picturekeys.h"
#include "pictures/beeldsend.h"
#include "pictures/beeldsync.h"
#include "pictures/picturesettings.h"
#include "platform/settings/appsettings.h"
#include "tests/pictures/picturesfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace kv::test {

// SetUp stores this as BEDREAN of the AANVOERDERNRS row keyed 0/0.
inline const QString kCompanyGln = QStringLiteral("8712345678901");

class BankTest : public PictureStoreTest
{
protected:
    void SetUp() override
    {
        // Checked before the base SetUp, so a run without the fake skips before any database work.
        if (qEnvironmentVariableIsEmpty("KV_TEST_BANK_HOST") || qEnvironmentVariableIsEmpty("KV_TEST_BANK_DIR"))
            GTEST_SKIP() << "KV_TEST_BANK_HOST is not set: no picture-bank fake";
        PictureStoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Both settings roots lie under the base fixture's m_dir, so each test writes settings of
        // its own.
        app = std::make_unique<settings::AppSettings>(
            settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        app->setUp();
        // UPDATE OR INSERT with MATCHING leaves exactly one 0/0 row whether or not it already
        // existed.
        conn.execute(QStringLiteral("UPDATE OR INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                    "VALUES (0, 0, :G) MATCHING (JQVEILINGNR, AANVOERDERNR)"),
                     {{QStringLiteral("G"), kCompanyGln}});
        conn.commitRetaining();
        // "t" plus 12 hex digits of a new UUID names this test's scenario, log and picture files.
        // Tests sharing the bank folder therefore never read each other's calls.
        user = QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        bankDir = qEnvironmentVariable("KV_TEST_BANK_DIR") + u'/';
        login(0, user, QStringLiteral("geheim"));
        login(1, user, QStringLiteral("geheim"));
        app->Reg().write(keys::BeeldbankHostFH, qEnvironmentVariable("KV_TEST_BANK_HOST"));
        app->Reg().write(keys::BeeldbankHostPlantion, qEnvironmentVariable("KV_TEST_BANK_HOST"));
        app->Reg().write(keys::BeeldbankCAfile, qEnvironmentVariable("KV_TEST_SOAP_CA"));
        scenario(QJsonObject{});
        kv::pictures::BeeldSender::resetBankConnection();
    }

    // Bank 1 writes the second bank's keys and any other number writes bank 0's. An empty password
    // is stored as a plain empty string instead of being encrypted.
    void login(int bank, const QString& name, const QString& password)
    {
        namespace pk = kv::keys;
        app->Reg().writeString(bank == 1 ? pk::BeeldUNPlantion.name() : pk::BeeldUNNLD.name(), name);
        if (password.isEmpty())
            app->Reg().writeString(bank == 1 ? pk::BeeldPWPlantion.name() : pk::BeeldPWNLD.name(), QString());
        else
            app->writeEncryptedSetting(password, bank == 1 ? pk::BeeldPWPlantion.name() : pk::BeeldPWNLD.name());
    }

    // The fake's scenario for this test's login (the password is added).
    void scenario(QJsonObject s)
    {
        // Overwrites any password the caller put in s, so the scenario always carries the password
        // SetUp logged in with.
        s.insert(QStringLiteral("password"), QStringLiteral("geheim"));
        QFile f(bankDir + user + QStringLiteral(".json"));
        // Truncate makes a later scenario replace the earlier one completely.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(s).toJson());
    }

    // What the upload and the fetch share: the database, settings, dialogs, picture folder and a fixed clock.
    template <typename Environment>
    Environment bankEnvironment()
    {
        Environment env;
        env.connection = &conn;
        env.settings = app.get();
        env.dialogs = &dialogs;
        const QString f = folder;
        // Captures a copy of folder taken now, so a later change to the member does not reach this
        // environment.
        env.picturesFolder = [f] { return f; };
        // This fixed now lies between the taken and end dates that waiting and line use.
        env.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); };
        return env;
    }

    kv::pictures::BeeldSendEnvironment sendEnvironment()
    {
        auto env = bankEnvironment<kv::pictures::BeeldSendEnvironment>();
        // Counts the sender's beeps so a test can check how many there were.
        env.beep = [this] { ++beeps; };
        return env;
    }

    // An auction picture waiting for the bank (state 1) with a picture file of its own colour.
    void waiting(const QString& id, int uploadCount, int category = 4, int subject = 4, int productCode = 123,
                 int bank = 0)
    {
        // Bank 1 uses the second bank's columns and any other number uses bank 0's.
        const QString state = bank == 1 ? QStringLiteral("STATUSPLANTION") : QStringLiteral("STATUSNLD");
        const QString count = bank == 1 ? QStringLiteral("UPLOADCOUNTPLANTION") : QStringLiteral("UPLOADCOUNTFH");
        const QString path = id.toLower() + QStringLiteral(".jpg");
        // Column names are spliced in with arg because they cannot be bound, while the values are
        // bound. The other bank's state and count columns stay null.
        conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX, PRODUCTCODE, CATEGORYINDEX, "
                                    "SUBJECTINDEX, IMAGEPATH, %1, %2, SK1, SK1VALUE, PKA, DATETAKEN, ENDDATE) "
                                    "VALUES (:I, 0, :P, :C, :S, :F, 1, :U, 'S20', '60', '12', "
                                    "'2026-12-01 08:30:00', '2027-01-31 00:00:00')")
                         .arg(state, count),
                     {{QStringLiteral("I"), id},
                      {QStringLiteral("P"), productCode},
                      {QStringLiteral("C"), category},
                      {QStringLiteral("S"), subject},
                      {QStringLiteral("F"), path},
                      {QStringLiteral("U"), uploadCount}});
        conn.commitRetaining();
        // qHash(id) % 360 keeps the hue within QColor's 0 to 359 range.
        solidFile(path, QSize(40, 30), QColor::fromHsv((qHash(id) % 360), 200, 200));
    }

    // STATE, UPLOADCOUNT of a picture for bank 0, e.g. "2 1".
    QString bankRow(const QString& id, int bank = 0)
    {
        const QString state = bank == 1 ? QStringLiteral("STATUSPLANTION") : QStringLiteral("STATUSNLD");
        const QString count = bank == 1 ? QStringLiteral("UPLOADCOUNTPLANTION") : QStringLiteral("UPLOADCOUNTFH");
        // COALESCE turns a null count into 0, so state 2 with no uploads reads "2 0". A null state
        // makes the whole text null, which comes back as an empty string.
        return conn
            .scalar(QStringLiteral("SELECT %1 || ' ' || COALESCE(%2, 0) FROM IMAGES WHERE IMAGEID = :I").arg(state, count),
                    {{QStringLiteral("I"), id}})
            .toString();
    }

    // The calls the fake received for this login: "<bank> <operation> <lines>".
    QStringList calls() const
    {
        QFile f(bankDir + user + QStringLiteral(".log"));
        // No log file means the fake received no call for this login, so the list is empty.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty entry after the last newline.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString loggedFile(int n, const char* kind) const
    {
        // For call 2 and kind "reply", this gives "<user>-2.reply.xml" in the bank folder.
        return bankDir + QStringLiteral("%1-%2.%3.xml").arg(user).arg(n).arg(QLatin1String(kind));
    }

    QByteArray logged(int n, const char* kind) const
    {
        QFile f(loggedFile(n, kind));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every request and non-empty reply the fake logged passes our schema of the message set.
    void expectLoggedMessagesValid()
    {
        // Logged files are numbered from 1, one number per line of the call log.
        const int n = int(calls().size());
        for (int i = 1; i <= n; ++i) {
            for (const char* kind : {"request", "reply"}) {
                // Missing or empty files are skipped, so a call without a reply validates only its
                // request.
                if (logged(i, kind).isEmpty())
                    continue;
                QProcess p;
                // --noout keeps xmllint from echoing the document, so a non-zero exit and its
                // stderr carry only the schema errors.
                p.start(QStringLiteral("xmllint"),
                        {QStringLiteral("--noout"), QStringLiteral("--schema"),
                         qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/imagebank.xsd"), loggedFile(i, kind)});
                // Waits up to 60 seconds for each file's check.
                p.waitForFinished(60000);
                EXPECT_EQ(p.exitCode(), 0) << kind << " " << i << ": " << p.readAllStandardError().toStdString();
            }
        }
    }

    // The fetch from the fake for bank 0; the memo's lines go to memo.
    kv::pictures::BeeldSyncEnvironment syncEnvironment()
    {
        auto env = bankEnvironment<kv::pictures::BeeldSyncEnvironment>();
        // Records each requested wait and the memo length at that moment instead of sleeping, so a
        // test can see which lines came before the last wait.
        env.wait = [this](int ms) {
            waits << ms;
            linesBeforeWait = memo.size();
        };
        return env;
    }

    std::unique_ptr<kv::pictures::BeeldSyncer> syncer()
    {
        // The fetch is built for bank 0.
        auto s = std::make_unique<kv::pictures::BeeldSyncer>(syncEnvironment(), 0);
        s->addLine = [this](const QString& l) { memo << l; };
        // lastLine gives an empty string for an empty memo, and replaceLastLine then does nothing.
        s->lastLine = [this] { return memo.isEmpty() ? QString() : memo.last(); };
        s->replaceLastLine = [this](const QString& l) {
            if (!memo.isEmpty())
                memo.last() = l;
        };
        return s;
    }

    // A scenario line; file names a picture the fake sends (in its folder).
    static QJsonObject line(const QString& id, int product = 123)
    {
        // The product goes in as a string, with one characteristic, S20 = 060, and ISO date-times.
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("product"), QString::number(product)},
                           {QStringLiteral("category"), 4},
                           {QStringLiteral("subject"), 4},
                           {QStringLiteral("taken"), QStringLiteral("2026-12-01T08:30:00")},
                           {QStringLiteral("start"), QStringLiteral("2026-12-01T09:00:00")},
                           {QStringLiteral("end"), QStringLiteral("2027-01-31T00:00:00")},
                           {QStringLiteral("chars"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("S20")},
                                                                            {QStringLiteral("value"), QStringLiteral("060")}}}}};
    }

    // A picture file for the fake to send; returns its name there.
    QString bankFile(const QString& name, const QColor& color, QSize size = QSize(64, 48), int dpiX = 96, int dpiY = 96)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        // Converts dots per inch to dots per metre: 96 / 0.0254 ≈ 3779.5, rounded to 3780.
        image.setDotsPerMeterX(qRound(dpiX / 0.0254));
        image.setDotsPerMeterY(qRound(dpiY / 0.0254));
        // The user prefix keeps tests that share the bank folder from overwriting each other's
        // files.
        const QString file = user + u'-' + name;
        EXPECT_TRUE(image.save(bankDir + file, "JPG"));
        return file;
    }

    void lines(const QJsonArray& list)
    {
        // Writes a scenario in which the fake's get operation returns these lines.
        scenario(QJsonObject{{QStringLiteral("get"), QJsonObject{{QStringLiteral("lines"), list}}}});
    }

    std::unique_ptr<settings::AppSettings> app;
    QString user;
    QString bankDir;
    // Raised once by each beep callback of sendEnvironment.
    int beeps = 0;
    QStringList memo;
    QList<int> waits;
    // Stays -1 until the sync's first wait.
    qsizetype linesBeforeWait = -1;
};

} // namespace kv::test
