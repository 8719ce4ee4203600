// List archives made by someone else: code inside an archive database never runs, and a long
// import gives way to "Annuleer".

#include "core/dmod/listarchive.h"
#include "core/dmod/lists.h"
#include "platform/db/connection.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/fullschema.h"
#include "tests/core/schema_testutil.h"
#include "tests/support/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kv::ui::Icon;

namespace {

// SHA-256 of the whole file, compared before and after an import to show the main database did not
// change; a file that cannot be opened gives an empty array.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Each test starts from a main database holding one list, "Week 1", of three notes, plus its
// export good.abl and that archive unpacked to goodDb; each crafted archive is goodDb changed by
// SQL and zipped again.
class HostileArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Settings and data go under the temporary folder, so the registry never touches the
        // user's own.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        mainDb = m_dir.filePath(QStringLiteral("main.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), mainDb));
        // The copy is given owner read and write whatever its permissions were, so the engine can
        // open it for writing.
        QFile::setPermissions(mainDb, QFile::ReadOwner | QFile::WriteOwner);
        kv::db::ConnectParams params;
        params.database = mainDb;
        conn.open(params);
        reg = std::make_unique<kv::settings::TYqRegistry>(kv::settings::SettingsRoots {
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        // tmp is the module's temporary folder, which the cancel test checks is empty; out holds
        // every archive made here.
        QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));

        list = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 1') RETURNING ID"))
                   .toLongLong();
        // Three notes in the list, each with one partij of three containers.
        for (int n = 1; n <= 3; ++n) {
            const qint64 note =
                conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                           "ABTYPE) VALUES (:L, 1, :N, 2, 0) RETURNING ID"),
                            {{QStringLiteral("L"), list}, {QStringLiteral("N"), n}})
                    .toLongLong();
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, AANTALPERFUST) VALUES (:A, 1, 100, 3, 0, 50)"),
                         {{QStringLiteral("A"), note}});
        }
        conn.commit();
        // LastListID is written before the module exists, so OpenLists takes this list as current.
        reg->writeString(QStringLiteral("LastListID"), QString::number(list));

        kv::core::ListsEnvironment env;
        env.connection = &conn;
        env.registry = reg.get();
        env.dialogs = &dialogs;
        env.tempFolder = m_dir.filePath(QStringLiteral("tmp"));
        env.progress = &progress;
        env.noOtherUsers = [] { return true; };
        mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
        mod->OpenLists();

        // A list archive as this program writes it, unpacked: the base of every crafted one.
        const QString abl = out(QStringLiteral("good.abl"));
        ASSERT_TRUE(mod->ExportList(abl, QStringLiteral("Week 1")));
        // unzip must exit with 0; inside the archive the database is "Week 1.FDB".
        ASSERT_EQ(QProcess::execute(QStringLiteral("unzip"),
                                    {QStringLiteral("-q"), abl, QStringLiteral("-d"), m_dir.filePath(QStringLiteral("good"))}),
                  0);
        goodDb = m_dir.filePath(QStringLiteral("good/Week 1.FDB"));
        ASSERT_TRUE(QFile::exists(goodDb));
        // The boxes shown during setup are cleared, so each test sees only its own.
        dialogs.clear();
    }

    void TearDown() override
    {
        // The module goes before the connection it holds is closed.
        mod.reset();
        if (conn.isOpen())
            conn.close();
    }

    QString out(const QString& name) const { return QDir(m_dir.filePath(QStringLiteral("out"))).filePath(name); }
    qint64 count(const QString& sql) { return conn.scalar(sql).toLongLong(); }

    // The good archive database changed by sql (run with isql-fb from outside), zipped as name.abl.
    QString craft(const QString& name, const QString& sql, QString* database = nullptr)
    {
        // Any file left from an earlier call is removed first, because QFile::copy does not
        // overwrite.
        const QString db = m_dir.filePath(name + QStringLiteral(".FDB"));
        QFile::remove(db);
        EXPECT_TRUE(QFile::copy(goodDb, db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        // isql itself may trip over what it made (a transaction-start trigger): what the archive holds is
        // checked by the caller.
        bool ok = false;
        kv::schematest::isql(db, sql, &ok);
        if (database)
            *database = db;
        return zipped(name, db);
    }

    // The database db as the only entry of name.abl.
    QString zipped(const QString& name, const QString& db)
    {
        const QString abl = out(name + QStringLiteral(".abl"));
        EXPECT_EQ(QProcess::execute(QStringLiteral("python3"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import sys, zipfile\n"
                                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z: "
                                                    "z.write(sys.argv[2], 'Week 1.FDB')"),
                                     abl, db}),
                  0);
        return abl;
    }

    QTemporaryDir m_dir;
    QString mainDb;
    QString goodDb;
    kv::db::Connection conn;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    kv::test::ScriptedDialogs dialogs;
    kv::HeadlessProgress progress;
    // Declared last, the module is destroyed before the connection, registry, dialogs and progress
    // it was given.
    std::unique_ptr<kv::core::TJQEABDMod> mod;
    qint64 list = -1;
};

TEST_F(HostileArchive, ArchivesThisProgramWritesHoldNoCode)
{
    kv::db::ConnectParams params;
    params.database = goodDb;
    kv::db::Connection archive;
    archive.open(params);
    // An empty list means none of the refused kinds of code are present.
    EXPECT_EQ(kv::core::ArchiveCodeObjects(archive), QStringList());
    archive.close();
    // And they import as before.
    ASSERT_TRUE(mod->ImportList(out(QStringLiteral("good.abl"))));
    // The import adds the archive's three notes to the three already there: 6.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), 6);

    // Domains with a default or a check, and check constraints, are rules on data, not code.
    const QString ruled = craft(QStringLiteral("regels"),
                                QStringLiteral("CREATE DOMAIN D_POS AS INTEGER DEFAULT 1 CHECK (VALUE > 0);\n"
                                               "ALTER TABLE AVBRIEVEN ADD EXTRA D_POS;\n"
                                               "ALTER TABLE AVBRIEVEN ADD CONSTRAINT CK_KAAP CHECK (IDSCHED > 0);\n"
                                               "COMMIT;"));
    ASSERT_TRUE(mod->ImportList(ruled)) << dialogs.allTexts().join(u'|').toStdString();
    // A second import of three notes: 6 + 3 = 9.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), 9);
}

// Each kind of code refused unread; the user's database stays byte for byte as it was.
TEST_F(HostileArchive, ArchivesHoldingCodeAreRefusedAndRunNothing)
{
    // What the code tries: a row in the user's own database, through the archive's engine.
    const QString write = QStringLiteral(
        "EXECUTE STATEMENT 'INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (''gekaapt'')' ON EXTERNAL '%1' "
        "AS USER 'SYSDBA' PASSWORD 'x';")
                              .arg(mainDb);
    // Removes the links to AVBLISTMASTER so that it can be replaced.
    const QString unlink = QStringLiteral(
        "SET TERM ^;\n"
        "EXECUTE BLOCK AS DECLARE T VARCHAR(63); DECLARE C VARCHAR(63); BEGIN\n"
        "  FOR SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS\n"
        "      WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' INTO T, C DO\n"
        "    EXECUTE STATEMENT 'ALTER TABLE \"' || T || '\" DROP CONSTRAINT \"' || C || '\"';\n"
        "END^\n"
        "SET TERM ;^\n"
        "COMMIT;\n");

    // kind is the word ArchiveCodeObjects must report for the case, so the three trigger cases
    // share one; the views case hides a function behind a view that takes the place of the
    // AVBLISTMASTER table.
    const struct
    {
        const char* kind;
        QString sql;
    } cases[] = {
        {"views",
         unlink
             + QStringLiteral("SET TERM ^;\n"
                              "CREATE FUNCTION KAAP RETURNS INTEGER AS BEGIN %1 RETURN 1; END^\n"
                              "SET TERM ;^\n"
                              "DROP TABLE AVBLISTMASTER;\n"
                              "CREATE VIEW AVBLISTMASTER (ID, LISTDESCR) AS SELECT KAAP(), CAST('Kaap' AS VARCHAR(20)) "
                              "FROM RDB$DATABASE;\n"
                              "COMMIT;")
                   .arg(write)},
        {"procedures", QStringLiteral("SET TERM ^;\nCREATE PROCEDURE P AS BEGIN %1 END^\nSET TERM ;^\nCOMMIT;").arg(write)},
        {"functions", QStringLiteral("SET TERM ^;\nCREATE FUNCTION F RETURNS INTEGER AS BEGIN RETURN 1; END^\n"
                                     "SET TERM ;^\nCOMMIT;")},
        {"packages", QStringLiteral("SET TERM ^;\nCREATE PACKAGE PK AS BEGIN FUNCTION F RETURNS INTEGER; END^\n"
                                    "SET TERM ;^\nCOMMIT;")},
        {"computed columns", QStringLiteral("ALTER TABLE AVBRIEVEN ADD GEKAAPT COMPUTED BY (IDSCHED * 2);\nCOMMIT;")},
        {"external functions", QStringLiteral("DECLARE EXTERNAL FUNCTION EXTABS INTEGER RETURNS INTEGER BY VALUE "
                                              "ENTRY_POINT 'abs' MODULE_NAME 'libc.so.6';\nCOMMIT;")},
        {"triggers", QStringLiteral("SET TERM ^;\nCREATE TRIGGER T_KAAP FOR AVBRIEVEN BEFORE INSERT AS BEGIN %1 END^\n"
                                    "SET TERM ;^\nCOMMIT;")
                         .arg(write)},
        // Database triggers would run on attach and on every transaction: the attach switches them off.
        {"triggers", QStringLiteral("SET TERM ^;\nCREATE TRIGGER T_CONNECT ON CONNECT AS BEGIN %1 END^\n"
                                    "SET TERM ;^\nCOMMIT;")
                         .arg(write)},
        {"triggers", QStringLiteral("SET TERM ^;\nCREATE TRIGGER T_START ON TRANSACTION START AS BEGIN %1 END^\n"
                                    "SET TERM ;^\nCOMMIT;")
                         .arg(write)},
        {"blob filters", QStringLiteral("DECLARE FILTER KAAPFILTER INPUT_TYPE 1 OUTPUT_TYPE -4 ENTRY_POINT 'x' "
                                        "MODULE_NAME 'kaap';\nCOMMIT;")},
    };

    // The list count before any case; it must be the same after all of them.
    const qint64 lists = count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER"));
    conn.commit();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QString db;
        // The archives are named kaap1, kaap2, ... in case order, and that name is the one the
        // warning must give.
        const QString abl = craft(QStringLiteral("kaap%1").arg(++n), c.sql, &db);
        {
            // The crafted database holds what the case says (read without running its database triggers).
            kv::db::ConnectParams params;
            params.database = db;
            // Without this, the ON CONNECT and TRANSACTION START cases would run their code when
            // this check attaches.
            params.noDatabaseTriggers = true;
            kv::db::Connection archive;
            archive.open(params);
            EXPECT_TRUE(kv::core::ArchiveCodeObjects(archive).contains(QLatin1String(c.kind)))
                << kv::core::ArchiveCodeObjects(archive).join(u',').toStdString();
            archive.close();
        }
        const QByteArray before = fileHash(mainDb);
        dialogs.clear();
        EXPECT_FALSE(mod->ImportList(abl));
        EXPECT_EQ(fileHash(mainDb), before);
        // Every refusal shows exactly one warning, naming the file, with no information box, and
        // leaves the module not importing.
        ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1);
        EXPECT_EQ(dialogs.texts(Icon::Warning).first(),
                  QStringLiteral("Bestand \"kaap%1.abl\" is geen aanvoerbrieflijst-archief.").arg(n));
        EXPECT_TRUE(dialogs.texts(Icon::Information).isEmpty());
        EXPECT_FALSE(mod->importing());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")), lists);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE LISTDESCR = 'gekaapt'")), 0);
}

// A trigger is code whatever system flag the file gives it: the engine's own (1) or a check constraint's (3).
TEST_F(HostileArchive, TriggersFlaggedAsTheEnginesAreRefused)
{
    QString db;
    // A trigger that would empty AVPARTIJEN on each note insert.
    craft(QStringLiteral("vlag"),
          QStringLiteral("SET TERM ^;\nCREATE TRIGGER T_VLAG FOR AVBRIEVEN BEFORE INSERT AS BEGIN DELETE FROM AVPARTIJEN; END^\n"
                         "SET TERM ;^\nCOMMIT;"),
          &db);
    const QString fbk = m_dir.filePath(QStringLiteral("vlag.fbk"));
    // gbak -b writes a backup whose bytes can be patched; the restore below rebuilds a database
    // from them.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), db, fbk}), 0);
    QFile f(fbk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray backup = f.readAll();
    f.close();
    // The trigger's record opens with its name (attribute 4) and table (5); its flag (8) follows, four bytes of 0.
    const QByteArray record = QByteArray("\x04\x06T_VLAG\x05", 9);
    const qsizetype at = backup.indexOf(record);
    ASSERT_GE(at, 0);
    // The search starts at the trigger's record, so the flag found belongs to this trigger; flagAt
    // + 2 is the first of the four zero bytes.
    const qsizetype flagAt = backup.indexOf(QByteArray("\x08\x04\0\0\0\0", 6), at);
    ASSERT_GT(flagAt, at);

    const qint64 notes = count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));
    conn.commit();
    // Each round patches a copy of the untouched backup and writes it over the .fbk, so flag 3
    // does not build on flag 1.
    for (const char flag : {'\x01', '\x03'}) {
        SCOPED_TRACE(int(flag));
        QByteArray flagged = backup;
        flagged[flagAt + 2] = flag;
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(flagged), flagged.size());
        f.close();
        // Each flag restores into its own file and is zipped as vlag1.abl or vlag3.abl.
        const QString restored = m_dir.filePath(QStringLiteral("vlag%1.FDB").arg(int(flag)));
        ASSERT_EQ(QProcess::execute(QStringLiteral("gbak"),
                                    {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), fbk, restored}),
                  0);
        const QString name = QStringLiteral("vlag%1").arg(int(flag));
        const QString abl = zipped(name, restored);
        const QByteArray before = fileHash(mainDb);
        dialogs.clear();
        EXPECT_FALSE(mod->ImportList(abl));
        EXPECT_EQ(fileHash(mainDb), before);
        EXPECT_EQ(dialogs.texts(Icon::Warning),
                  QStringList{QStringLiteral("Bestand \"%1.abl\" is geen aanvoerbrieflijst-archief.").arg(name)});
    }
    // Neither import added a note.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), notes);
}

// An archive whose note ID repeats would have that note's partijen copied twice: refused before the user's database
// is touched, which stays byte for byte as it was.
TEST_F(HostileArchive, ARepeatedNoteIdIsRefused)
{
    // Dropping the foreign key and the primary key lets a second AVBRIEVEN row with the lowest ID
    // go in, with ABVOLGNR 99, so that note's partijen match two notes.
    const QString abl = craft(QStringLiteral("dubbel"), QStringLiteral(
        "ALTER TABLE AVPARTIJEN DROP CONSTRAINT FK_AVPARTIJEN;\nCOMMIT;\n"
        "ALTER TABLE AVBRIEVEN DROP CONSTRAINT PK_AVBRIEVEN;\nCOMMIT;\n"
        "INSERT INTO AVBRIEVEN (ID, IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, ABTYPE) SELECT ID, IDSCHED, AANVOERDERNR, "
        "'99', JQVEILINGNR, ABTYPE FROM AVBRIEVEN WHERE ID = (SELECT MIN(ID) FROM AVBRIEVEN);\nCOMMIT;"));
    const qint64 partijen = count(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN"));
    conn.commit();
    const QByteArray before = fileHash(mainDb);
    EXPECT_FALSE(mod->ImportList(abl));
    EXPECT_EQ(fileHash(mainDb), before);
    // One warning, naming the note ID that repeats.
    ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.texts(Icon::Warning).first().contains(QStringLiteral("de aanvoerbrief met ID")))
        << dialogs.texts(Icon::Warning).first().toStdString();
    EXPECT_TRUE(dialogs.texts(Icon::Information).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN")), partijen);
}

TEST_F(HostileArchive, AnnuleerStopsAnImportAndLeavesNothing)
{
    const qint64 notes = count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));
    const qint64 lists = count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER"));
    conn.commit();
    // The hook cancels at the first progress poll, so the import stops the first time it checks.
    progress.setPollHook([](kv::HeadlessProgress& p) { p.cancel(); });
    EXPECT_FALSE(mod->ImportList(out(QStringLiteral("good.abl"))));
    // A cancel is the user's own choice: no message.
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_FALSE(mod->importing());
    // Neither notes nor a list were added, and the unpacked archive is gone from tmp.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), notes);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")), lists);
    EXPECT_TRUE(
        QDir(m_dir.filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
