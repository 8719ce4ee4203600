/*
 * Builds, for each test, a fresh copy of the full-schema database in a temporary directory, one
 * delivery list, a grower row and a buyer row, and delivery settings that point sending and
 * fetching at the loopback mail servers. Tests call postbus() to build the mailbox logic over that
 * connection, settings and registry, and addNote() to put notes and their lots in the outbox.
 * status() and ref() then read back what a run left on a note. SetUp must run before any helper,
 * because every helper uses the connection it opens and the list ID it stores.
 */
#pragma once

#include "core/settings/deliverysettings.h"
#include "messaging/eabpostbus.h"
#include "platform/db/connection.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/fullschema.h"
#include "tests/messaging/edifactcheck.h"
#include "tests/messaging/mailboxfixture.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::test {

// An embedded database with the full schema, the loopback mail servers in the delivery settings
// and helpers that store notes as the note editor leaves them in the outbox.
class EABPostbusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database file lies inside the temporary directory, so it is removed along with the
        // fixture.
        params.database = dir.filePath(QStringLiteral("test.fdb"));
        // A failed copy is fatal, so SetUp returns here before the connection is opened and gtest
        // does not run the test body.
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        // Owner read and write are set on the copy so it can be opened for writing, whatever
        // permissions it came with.
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        // RETURNING ID gives the new list's key. addNote stores it as IDSCHED on every note, so
        // all test notes belong to this one list.
        list = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 19') RETURNING ID")).toLongLong();
        // A grower row with auction and grower number 0 whose e-mail address is the one set as
        // EDIfrom below.
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREMAIL, BEDREAN) "
                                    "VALUES (0, 0, 'kweker@example.nl', 8719876543210)"));
        // The buyer whose EAN addNote writes to EANBUYER when buyer is true. EMAIL_EKT is bound to
        // a null QVariant, so by default this buyer has no EKT address; a send test fills it in
        // with an UPDATE.
        conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, EMAIL, EMAIL_EKT, FHNR) "
                                    "VALUES (8711111111111, 'Bloem & Co', 'inkoop@koper.example', :EKT, 4321)"),
                     {{QStringLiteral("EKT"), QVariant()}});
        // Each key is written as given through the delivery settings. Ports, user and password
        // come from the MailServers fixture, so every send and fetch in these tests goes through
        // the loopback servers.
        auto set = [this](const char* key, const QVariant& v) { delivery.setValue(QLatin1String(key), v); };
        set("EDIhost", QStringLiteral("localhost"));
        set("SMTPportnr", servers.smtpPort);
        set("SMTPTLS", false);
        set("SMTPauth", false);
        set("EDIpop", QStringLiteral("localhost"));
        set("POPportnr", servers.popPort);
        set("EDIUserID", servers.popUser);
        set("EDIPassword", servers.popPassword);
        set("ReadMessages", false);
        set("EDIfrom", QStringLiteral("kweker@example.nl"));
        set("EDIadresVBA", QStringLiteral("eab@veiling.example"));
        set("EDIadresVON", QStringLiteral("edi@plantion.example"));
        set("FLOWAVversionFHA", 212);
        set("FLOWAVversionPlantion", 28);
    }

    // Each call builds a new EABPostbus over the fixture's connection, delivery settings and
    // registry, with its UIDL file in the temporary directory. The caller owns the result.
    std::unique_ptr<kv::messaging::EABPostbus> postbus()
    {
        auto box = std::make_unique<kv::messaging::EABPostbus>(conn, delivery, &reg, dir.filePath(QStringLiteral("received.uidl")));
        // The clock is fixed at 08:00 on the day addNote uses as SELLDATE, so anything the mailbox
        // derives from the current time is the same on every run.
        box->setClock([] { return QDateTime(QDate(2026, 5, 4), QTime(8, 0)); });
        return box;
    }

    // A note of auction veilingnr in the outbox (position 2 '1') with lots of the given product codes.
    qint64 addNote(int veilingnr, const QString& avbnr, const QStringList& products = {QStringLiteral("1234")},
                   const QString& status = QStringLiteral(" 1"), int abtype = 0, bool buyer = false)
    {
        // STATUS is padded to ten characters with leftJustified(10). The default " 1" is stored as
        // " 1" plus eight spaces, which is the form status() returns and the tests compare
        // against. With buyer false, EANBUYER is a null QVariant.
        const qint64 id =
            conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, VEILVESTNR, ABTYPE, "
                                       "STATUS, SELLDATE, DELIVERYDATETIME, NWAGENS, LADINGDRAGER, EANBUYER) "
                                       "VALUES (:L, 1234, :NR, :V, 1, :T, :S, :D, :DT, 1, 0, :B) RETURNING ID"),
                        {{QStringLiteral("L"), list},
                         {QStringLiteral("NR"), avbnr},
                         {QStringLiteral("V"), veilingnr},
                         {QStringLiteral("T"), abtype},
                         {QStringLiteral("S"), status.leftJustified(10)},
                         {QStringLiteral("D"), QDate(2026, 5, 4)},
                         {QStringLiteral("DT"), QDateTime(QDate(2026, 5, 4), QTime(6, 30))},
                         {QStringLiteral("B"), buyer ? QVariant(qint64(8711111111111)) : QVariant()}})
                .toLongLong();
        // Lots are numbered 1, 2, … in the order of products. Each code goes through toInt, so
        // "4711" is stored as 4711 and a non-numeric code as 0. Every lot gets 30 containers of
        // code 575, 10 per container, and a remark containing an apostrophe.
        int nr = 0;
        for (const QString& product : products) {
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                        "AANTALPERFUST, OPM) VALUES (:A, :P, :C, 30, 575, 10, :O)"),
                         {{QStringLiteral("A"), id},
                          {QStringLiteral("P"), ++nr},
                          {QStringLiteral("C"), product.toInt()},
                          {QStringLiteral("O"), QStringLiteral("Mooi's rood")}});
        }
        // The note's ID, which tests pass to status() and ref() and compare with the mailbox's
        // current note.
        return id;
    }

    QString status(qint64 id)
    {
        // The whole ten-character column, trailing spaces included. Tests that care about one
        // position take it with mid().
        return conn.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    }
    QVariant ref(qint64 id)
    {
        // Returned as the raw QVariant, without conversion.
        return conn.scalar(QStringLiteral("SELECT EABBERICHTID FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    }

    // Declared first, so the directory exists before reg and the rest are built from paths inside
    // it, and it is destroyed after them.
    QTemporaryDir dir;
    // Both settings roots of the registry lie inside the temporary directory, so settings written
    // in one test do not reach another.
    kv::settings::TYqRegistry reg{
        kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))}};
    MailServers servers;
    kv::test::ScriptedDialogs dialogs;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    kv::core::DeliverySettings delivery;
    // ID of the list made in SetUp; 0 until SetUp has run.
    qint64 list = 0;
};

} // namespace kv::test
