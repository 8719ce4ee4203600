// The lists module on real embedded databases: the current list, the delete guard and list archives.

#include "core/dmod/listarchive.h"
#include "core/dmod/lists.h"
#include "core/schema/firstrun.h"
#include "core/schema/schema.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/text/cp1252.h"
#include "tests/core/fullschema.h"
#include "tests/support/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kv::ui::Button;
using kv::ui::Icon;

namespace {

// Hashes the whole file with SHA-256, or returns an empty array if the file cannot be opened, so
// two unreadable paths compare equal. Used to show that a failed export left the earlier archive
// byte for byte.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Rows of a table as text per column, without the given columns, in ID order.
QList<QStringList> rowsOf(kv::db::Connection& c, const QString& sql, const QStringList& skip)
{
    // Each row becomes one "NAME=value" string per kept column, with SQL null written as "<null>",
    // so a failed comparison names the column that differs. The skip test ignores case. Rows come
    // in whatever order the statement returns, so the ORDER BY of the caller sets it.
    kv::db::Statement st(c, sql);
    st.execute();
    QList<QStringList> rows;
    while (st.next()) {
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i)
            if (!skip.contains(st.column(i).name, Qt::CaseInsensitive))
                row << st.column(i).name + u'='
                        + (st.value(i).isNull() ? QStringLiteral("<null>") : st.value(i).asString());
        rows << row;
    }
    return rows;
}

// Each test gets a fresh temporary folder holding a copy of the full-schema database, the settings
// roots, a "tmp" work folder and an "out" folder for archives. makeModule builds the module on
// these, and TearDown destroys it before the connection is closed.
class ListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, the test stops here rather than writing
        // elsewhere.
        ASSERT_TRUE(m_dir.isValid());
        // The XDG roots are pointed into the temporary folder, so anything that resolves standard
        // locations through these variables stays inside the test's own folder.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        params.database = m_dir.filePath(QStringLiteral("test.fdb"));
        // A copy, so every test starts from the same schema and can change its database freely.
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        // The copy is made writable for the owner, whatever permissions it carried, so the
        // connection can write to it.
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        reg = std::make_unique<kv::settings::TYqRegistry>(kv::settings::SettingsRoots {
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
    }

    void TearDown() override
    {
        // The module holds a pointer to the connection, so it goes first; its destruction also
        // does its exit work, such as storing the current list.
        mod.reset();
        if (conn.isOpen())
            conn.close();
    }

    // The environment is filled, then moved into a new module that replaces any earlier one. The
    // new module is built before the old one is destroyed, so the old module's exit work runs
    // after the new one's construction.
    kv::core::TJQEABDMod& makeModule()
    {
        kv::core::ListsEnvironment env;
        env.connection = &conn;
        env.registry = reg.get();
        env.dialogs = &dialogs;
        env.tempFolder = m_dir.filePath(QStringLiteral("tmp"));
        // Captures the fixture, so a test can flip otherUser after the module exists and the next
        // check sees it.
        env.noOtherUsers = [this] { return !otherUser; };
        mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
        return *mod;
    }

    // The module opened on the given list, as on a later start.
    kv::core::TJQEABDMod& openModule(qint64 listId)
    {
        // Stored before the module is built, so OpenLists finds this ID as the last used list.
        reg->writeString(QStringLiteral("LastListID"), QString::number(listId));
        auto& m = makeModule();
        m.OpenLists();
        return m;
    }

    qint64 addList(const QString& name)
    {
        // RETURNING ID gives the new row's key. commitRetaining commits while keeping the
        // transaction, so a module or a second connection sees the row.
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (:N) RETURNING ID"),
                                  {{QStringLiteral("N"), name}})
                              .toLongLong();
        conn.commitRetaining();
        return id;
    }

    // A note with partijen, each with purchases; the upgrade columns carry values.
    qint64 addNote(qint64 listId, const QString& nr, int partijen, int purchasesEach)
    {
        // The note number also sets EIGENKARVOLGNR to seven times its value, so note "3" gets 21.
        // A number that is not numeric gives 0 there.
        const qint64 id =
            conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                       "JQVEILINGNR, SELLDATE, ABTYPE, EIGENKARVOLGNR) VALUES (:L, 1, :N, "
                                       "2, '2026-03-04', 0, :K) RETURNING ID"),
                    {{QStringLiteral("L"), listId}, {QStringLiteral("N"), nr}, {QStringLiteral("K"), nr.toInt() * 7}})
                .toLongLong();
        // Partij p gets IDCDATA 40 + p, so partijen 1, 2 and 3 carry 41, 42 and 43. The sum check
        // in the round-trip test depends on this.
        for (int p = 1; p <= partijen; ++p) {
            const qint64 pid =
                conn.scalar(
                        QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                       "AANTALPERFUST, PFUSTPRIJS, IDCDATA) VALUES (:A, :P, 100, 3, 0, 50, 1.25, :C) "
                                       "RETURNING ID"),
                        {{QStringLiteral("A"), id}, {QStringLiteral("P"), p}, {QStringLiteral("C"), 40 + p}})
                    .toLongLong();
            // Buyers are numbered 501, 502 and so on within each partij. The price 0.333 and the
            // doubled quote in 'O''Brien' let the comparisons catch lost decimals or a broken
            // quote.
            for (int k = 1; k <= purchasesEach; ++k)
                conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL, PRIJS, KOPERNAAM, "
                                            "VEILDATUM) VALUES (:P, :K, 10, 0.333, 'O''Brien', '2026-03-05')"),
                    {{QStringLiteral("P"), pid}, {QStringLiteral("K"), 500 + k}});
        }
        conn.commitRetaining();
        return id;
    }

    qint64 count(const QString& sql, const kv::db::Params& p = {}) { return conn.scalar(sql, p).toLongLong(); }
    qint64 listCount() { return count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")); }
    // Path of a file in the "out" folder, where the archives of a test are written.
    QString out(const QString& name) const { return QDir(m_dir.filePath(QStringLiteral("out"))).filePath(name); }

    // The notes, partijen and purchases of a list as text, IDs and links left out.
    QList<QStringList> listContents(qint64 listId)
    {
        // Three groups are joined into one list: the notes, then the partijen tagged with their
        // note number, then the purchases tagged with note and partij number. With the keys and
        // links dropped, a copy under new IDs still compares equal, and each child row stays tied
        // to its parent through the numbers.
        const QString l = QString::number(listId);
        const QStringList skip {
            QStringLiteral("ID"), QStringLiteral("IDSCHED"), QStringLiteral("IDAVB"), QStringLiteral("IDPARTIJ")};
        QList<QStringList> all =
            rowsOf(conn, QStringLiteral("SELECT * FROM AVBRIEVEN WHERE IDSCHED = %1 ORDER BY ABVOLGNR").arg(l), skip);
        all += rowsOf(conn,
            QStringLiteral("SELECT B.ABVOLGNR AS NOTE_NR, P.* FROM AVPARTIJEN P JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                           "WHERE B.IDSCHED = %1 ORDER BY B.ABVOLGNR, P.PARTIJNR")
                .arg(l),
            skip);
        all += rowsOf(conn,
            QStringLiteral("SELECT B.ABVOLGNR AS NOTE_NR, P.PARTIJNR AS P_NR, A.* FROM AANKOPEN A "
                           "JOIN AVPARTIJEN P ON P.ID = A.IDPARTIJ JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                           "WHERE B.IDSCHED = %1 ORDER BY B.ABVOLGNR, P.PARTIJNR, A.KOPERNR")
                .arg(l),
            skip);
        return all;
    }

    // Declared first, so it is destroyed last, after the connection, the registry and the module
    // that use files inside it.
    QTemporaryDir m_dir;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    kv::test::ScriptedDialogs dialogs;
    // Reset it to run the module's exit work, such as storing LastListID.
    std::unique_ptr<kv::core::TJQEABDMod> mod;
    // Read by the noOtherUsers hook on each call.
    bool otherUser = false;
};

// --- OpenLists and LastListID ---

TEST_F(ListsTest, OpenListsRestoresStoredListByIdOrOldNameForm)
{
    addList(QStringLiteral("Lijst2014"));
    const qint64 second = addList(QStringLiteral("Lijst2015"));
    const qint64 third = addList(QStringLiteral("Week 3"));
    // A stored value may be a list ID or a list name. An expected value of -2 means "the first
    // row", checked by the name Lijst2014 rather than by an ID.
    struct Case
    {
        QString stored;
        qint64 expected;
    } cases[] = {
        {QString::number(third), third}, {QStringLiteral("Lijst2015"), second}, // name form of earlier versions
        {QString::number(third + 100), -2},                                     // deleted list: first row
        {QStringLiteral("Geen lijst"), -2},                                     // unknown name: first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        reg->writeString(QStringLiteral("LastListID"), c.stored);
        auto& m = makeModule();
        m.OpenLists();
        // For the -2 cases, an ID that no longer exists or a name that matches no list both fall
        // back to the first list.
        if (c.expected == -2)
            EXPECT_EQ(m.currentListName(), QStringLiteral("Lijst2014"));
        else
            EXPECT_EQ(m.currentListId(), c.expected);
        // Whatever form the value was read in, switching to the second list and exiting stores
        // that list's ID in number form.
        m.selectList(second);
        mod.reset(); // stores the current list on exit
        EXPECT_EQ(reg->readString(QStringLiteral("LastListID"), {}), QString::number(second));
    }
    // Restoring a list never asks the user anything in these cases.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ListsTest, FirstStartOffersFirstList)
{
    // The offered name is "Lijst" followed by the current year, e.g. Lijst2026, so the expected
    // dialog input follows the clock.
    const QString proposed = QStringLiteral("Lijst") + QString::number(QDate::currentDate().year());
    {
        // Cancel: no list, nothing stored.
        dialogs.expectInput(std::nullopt, QStringLiteral("Nieuwe aanvoerbrievenlijst"));
        auto& m = makeModule();
        m.OpenLists();
        EXPECT_EQ(listCount(), 0);
        // -1 is the current ID when no list is open.
        EXPECT_EQ(m.currentListId(), -1);
        mod.reset();
        EXPECT_FALSE(reg->valueExists(QStringLiteral("LastListID")));
        dialogs.verifyDone();
    }
    {
        // Blank name: error, no list.
        dialogs.expectInput(QStringLiteral("   "));
        makeModule().OpenLists();
        EXPECT_EQ(listCount(), 0);
        EXPECT_TRUE(dialogs.texts(Icon::Error).join(u'|').contains(QStringLiteral("Ongeldige Lijst naam")));
        mod.reset();
        dialogs.verifyDone();
    }
    {
        // OK: the list is made and becomes current and stored.
        dialogs.expectInput(proposed);
        auto& m = makeModule();
        m.OpenLists();
        EXPECT_EQ(listCount(), 1);
        EXPECT_EQ(m.currentListName(), proposed);
        EXPECT_EQ(reg->readString(QStringLiteral("LastListID"), {}), QString::number(m.currentListId()));
        dialogs.verifyDone();
    }
    {
        // A name that exists: warning, that list becomes current, no second row.
        mod.reset();
        reg->deleteValue(QStringLiteral("LastListID"));
        // A second list exists, but with nothing stored the module still offers a new list.
        addList(QStringLiteral("Andere"));
        // Clears earlier dialog texts, so the warning check sees only this start.
        dialogs.clear();
        dialogs.expectInput(proposed);
        auto& m = makeModule();
        m.OpenLists();
        // Two rows: the list made in the OK case and Andere. The duplicate name adds none.
        EXPECT_EQ(listCount(), 2);
        EXPECT_EQ(m.currentListName(), proposed);
        EXPECT_TRUE(dialogs.texts(Icon::Warning).join(u'|').contains(QStringLiteral("Deze naam bestaat reeds")));
    }
}

TEST_F(ListsTest, NewListRefusesDuplicateName)
{
    auto& m = openModule(addList(QStringLiteral("Week 1")));
    EXPECT_FALSE(m.newList(QStringLiteral("Week 1")));
    EXPECT_TRUE(dialogs.texts(Icon::Error).contains(QStringLiteral("Lijst naam bestaat reeds, vul unieke naam in.")));
    // After the refusal the dataset is back in Browse, with no insert left open.
    EXPECT_EQ(m.tbAVBlistmaster().state(), kv::db::DatasetState::Browse);
    qint64 changed = 0;
    // The signal carries the ID of the new current list.
    QObject::connect(&m, &kv::core::TJQEABDMod::currentListChanged, [&](qint64 id) { changed = id; });
    ASSERT_TRUE(m.newList(QStringLiteral("Week 2")));
    EXPECT_EQ(m.currentListName(), QStringLiteral("Week 2"));
    EXPECT_EQ(changed, m.currentListId());
    EXPECT_EQ(listCount(), 2);
}

// --- Delete guard ---

TEST_F(ListsTest, DeleteGuard)
{
    const qint64 empty = addList(QStringLiteral("Leeg"));
    const qint64 full = addList(QStringLiteral("Vol"));
    addNote(full, QStringLiteral("1"), 1, 1);
    auto& m = openModule(full);

    // Another user attached: refused with the message, nothing asked.
    otherUser = true;
    // Selecting a list is allowed while another user is attached; only the deletion is refused.
    ASSERT_TRUE(m.selectList(empty));
    EXPECT_FALSE(m.deleteCurrentList());
    EXPECT_TRUE(dialogs.texts(Icon::Error).join(u'|').contains(QStringLiteral("geen andere gebruikers actief")));
    otherUser = false;

    // A list with notes: the long question; Cancel keeps it.
    ASSERT_TRUE(m.selectList(full));
    // Offers OK and Cancel, answers Cancel, and expects a question containing the given text.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("inclusief aanvoerbrieven"));
    EXPECT_FALSE(m.deleteCurrentList());
    EXPECT_EQ(listCount(), 2);

    // An empty list: the short question; OK deletes.
    ASSERT_TRUE(m.selectList(empty));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Aanvoerbrieflijst \"Leeg\" verwijderen?"));
    EXPECT_TRUE(m.deleteCurrentList());
    EXPECT_EQ(listCount(), 1);
    dialogs.verifyDone();

    // The last list: refused without a question.
    EXPECT_FALSE(m.deleteCurrentList());
    EXPECT_TRUE(dialogs.texts(Icon::Error).join(u'|').contains(QStringLiteral("Laatste Lijst kan niet verwijderd")));
    EXPECT_EQ(listCount(), 1);
    // The note of the remaining list is untouched by the refused deletes.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), 1);
}

TEST_F(ListsTest, DeleteRefusedWhileAnotherAttachmentIsOpen)
{
    addList(QStringLiteral("Eerste"));
    const qint64 second = addList(QStringLiteral("Tweede"));
    reg->writeString(QStringLiteral("LastListID"), QString::number(second));
    // No noOtherUsers hook and no temporary folder are set, so the module relies on the connection
    // to see other attachments.
    kv::core::ListsEnvironment env; // no hook: the connection's own view of the attachments
    env.connection = &conn;
    env.registry = reg.get();
    env.dialogs = &dialogs;
    mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
    mod->OpenLists();
    {
        // A second attachment to the same database file. Once it is gone at the end of the block,
        // the same delete is asked and succeeds.
        kv::db::Connection other;
        other.open(params);
        EXPECT_FALSE(mod->deleteCurrentList());
        EXPECT_TRUE(dialogs.texts(Icon::Error).join(u'|').contains(QStringLiteral("geen andere gebruikers actief")));
        EXPECT_EQ(listCount(), 2);
    }
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("\"Tweede\" verwijderen?"));
    EXPECT_TRUE(mod->deleteCurrentList());
    EXPECT_EQ(listCount(), 1);
}

// --- Archives ---

// A list archive an earlier version made may hold texts it wrote as UTF-8 in the binary text columns: they come in
// converted, once, as the upgrade converts those of a database; an archive of this version comes in as it stands.
TEST_F(ListsTest, AnArchiveOfAnEarlierVersionHasItsUtf8TextsConvertedOnTheWayIn)
{
    // The memo holds characters in the Windows-1252 range, including a typographic apostrophe,
    // stored as UTF-8 bytes in the earlier-version case.
    const QString memo = QStringLiteral("Groeten, 2\u00d7\u00bd doos extra voor CAF\u00c9\u2019S");
    // Text whose Windows-1252 bytes also form valid UTF-8. In an archive of this version it must
    // come in unchanged, not be decoded a second time.
    const QString looksLikeUtf8 = QStringLiteral("Kwekerij R\u00c3\u00b6sli \u00c3\u00a9");
    const struct
    {
        bool earlier;
        QByteArray stored;
        QString read;
    } cases[] = {{true, memo.toUtf8(), memo},
                 {false, kv::toCp1252(looksLikeUtf8), looksLikeUtf8},
                 // Windows-1252 whose bytes read as UTF-8 only with characters the code page lacks ("\u0252"): as it is.
                 {true, kv::toCp1252(QStringLiteral("CAF\u00c9\u2019S")), QStringLiteral("CAF\u00c9\u2019S")}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlier ? "earlier version" : "this version");
        const QString file = m_dir.filePath(QStringLiteral("archive%1.fdb").arg(++n));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        kv::db::ConnectParams archiveParams;
        archiveParams.database = file;
        kv::db::Connection archive;
        archive.open(archiveParams);
        // Dropping SETTINGS.TEXTENCODING turns the fresh copy into an archive as the earlier
        // version made it. That missing column is what marks it as earlier here.
        if (c.earlier)
            archive.execute(QStringLiteral("EXECUTE PROCEDURE DROP_COLUMN('SETTINGS', 'TEXTENCODING')"));
        archive.commitRetaining();
        const qint64 archiveList =
            archive.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Oud') RETURNING ID")).toLongLong();
        // RFIDWAGENNRS holds plain ASCII, so it must read "A1" in every case, whether or not
        // conversion happens.
        archive.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, EMAILMEMO, "
                                       "RFIDWAGENNRS) VALUES (:L, 1, '300009', 0, :M, 'A1')"),
                        {{QStringLiteral("L"), archiveList}, {QStringLiteral("M"), c.stored}});
        archive.commitRetaining();

        const qint64 list = addList(QStringLiteral("Oud %1").arg(n));
        // The copy reports how many notes it brought over; the archive list has exactly one.
        EXPECT_EQ(kv::core::CopyArchiveToList(archive, archiveList, conn, list).notes, 1);
        conn.commitRetaining();
        archive.close();
        kv::db::Statement st(conn, QStringLiteral("SELECT EMAILMEMO, RFIDWAGENNRS FROM AVBRIEVEN WHERE IDSCHED = :L"));
        st.bind(QStringLiteral("L"), list);
        st.execute();
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.value(0).asString(), c.read);
        EXPECT_EQ(st.value(1).asString(), QStringLiteral("A1"));
    }
}

TEST_F(ListsTest, ExportImportRoundTripsEveryRow)
{
    // The apostrophe in the list name also ends up in the archive entry name and in the imported
    // list names.
    const qint64 list = addList(QStringLiteral("O'Brien wk"));
    addNote(list, QStringLiteral("1"), 2, 2);
    // Note 2 has no purchases, so an empty child set is part of the round trip.
    addNote(list, QStringLiteral("2"), 1, 0);
    addNote(list, QStringLiteral("3"), 3, 1);
    // A second list with its own note, which must appear neither in the archive nor in the imports
    // and must stay as it is.
    const qint64 other = addList(QStringLiteral("Ander"));
    addNote(other, QStringLiteral("9"), 1, 1);
    reg->writeString(QStringLiteral("LastListID"), QString::number(list));
    auto& m = makeModule();
    m.OpenLists();
    const QList<QStringList> before = listContents(list);
    // 3 notes, 2 + 1 + 3 = 6 partijen, and 2 × 2 + 0 + 3 × 1 = 7 purchases.
    ASSERT_EQ(before.size(), 3 + 6 + 7);

    const QString abl = out(QStringLiteral("week.abl"));
    ASSERT_TRUE(m.ExportList(abl, QStringLiteral("O'Brien wk")));
    EXPECT_TRUE(dialogs.texts(Icon::Information).join(u'|').contains(QStringLiteral("succesvol gecopieerd")));

    // unzip sees one sound entry.
    QProcess unzip;
    // -Z1 lists entry names one per line, so the trimmed output must be exactly the one database
    // entry.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), abl});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).trimmed(), QStringLiteral("O'Brien wk.FDB"));
    // -tq tests every entry; exit code 0 means the archive is intact.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), abl});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0);
    // The export leaves nothing in the work folder.
    EXPECT_TRUE(
        QDir(m_dir.filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The archive holds the list with its own IDs and only its rows.
    {
        QTemporaryDir x;
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), abl, QStringLiteral("-d"), x.path()}), 0);
        kv::db::ConnectParams ap;
        ap.database = QDir(x.path()).filePath(QStringLiteral("O'Brien wk.FDB"));
        kv::db::Connection a;
        a.open(ap);
        // The archive keeps the list's own ID instead of renumbering it.
        EXPECT_EQ(a.scalar(QStringLiteral("SELECT ID FROM AVBLISTMASTER")).toLongLong(), list);
        EXPECT_EQ(a.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")).toLongLong(), 1);
        EXPECT_EQ(
            a.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE IDSCHED = :L"), {{QStringLiteral("L"), list}})
                .toLongLong(),
            3);
        EXPECT_EQ(a.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toLongLong(), 3);
        EXPECT_EQ(
            a.scalar(QStringLiteral("SELECT SUM(IDCDATA) FROM AVPARTIJEN")).toLongLong(), 41 + 42 + 41 + 41 + 42 + 43);
        EXPECT_EQ(a.scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")).toLongLong(), 7);
        a.close();
    }

    // Two imports: two new lists with new IDs, the same contents.
    const qint64 notesBefore = count(QStringLiteral("SELECT MAX(ID) FROM AVBRIEVEN"));
    ASSERT_TRUE(m.ImportList(abl));
    const qint64 first = m.currentListId();
    // The name exists, so each import adds a number: _1, then _2.
    EXPECT_EQ(m.currentListName(), QStringLiteral("O'Brien wk_1"));
    ASSERT_TRUE(m.ImportList(abl));
    const qint64 second = m.currentListId();
    EXPECT_EQ(m.currentListName(), QStringLiteral("O'Brien wk_2"));
    // The summary of the last import gives padded counts separated by CRLF.
    EXPECT_TRUE(dialogs.texts(Icon::Information)
                    .last()
                    .contains(QStringLiteral("    3 Aanvoerbrieven\r\n    7 Aankopen-records")));
    for (qint64 id : {first, second}) {
        EXPECT_NE(id, list);
        EXPECT_EQ(listContents(id), before);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE IDSCHED = :L AND ID <= :M"),
                      {{QStringLiteral("L"), id}, {QStringLiteral("M"), notesBefore}}),
            0);
    }
    // The exported list itself is unchanged by exporting and importing.
    EXPECT_EQ(listContents(list), before);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE IDSCHED = :L"), {{QStringLiteral("L"), other}}), 1);
    EXPECT_FALSE(m.importing());
}

// The folder an export or import unpacks into goes with the run, however it ends: one a stopped or killed program
// left is removed at the next start, export or import; a stopped import leaves no list and no folder.
TEST_F(ListsTest, WorkFoldersOfAnEarlierRunAreRemovedAndAStoppedImportLeavesNothing)
{
    const qint64 list = addList(QStringLiteral("Week 1"));
    // Forty notes, each with two partijen and one purchase each.
    for (int n = 1; n <= 40; ++n)
        addNote(list, QString::number(n), 2, 1);
    const QDir temp(m_dir.filePath(QStringLiteral("tmp")));
    // What a run killed halfway left: its folder with the unpacked database; beside it a folder of the user's own.
    const auto leave = [&](const QString& name) {
        ASSERT_TRUE(temp.mkpath(name));
        QFile f(temp.filePath(name + QStringLiteral("/Week 1.FDB")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    };
    // "eigen" does not have the kvlist- form of a work folder, and it must survive every cleanup.
    const QStringList own{QStringLiteral("eigen")};
    // Hidden entries are listed too, so a hidden leftover would also fail the check.
    const auto entries = [&] { return temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
    leave(QStringLiteral("eigen"));

    // Left before the module is built; the next check shows the constructor removes it before
    // OpenLists runs.
    leave(QStringLiteral("kvlist-Ab12Cd"));
    reg->writeString(QStringLiteral("LastListID"), QString::number(list));
    auto& m = makeModule();
    EXPECT_EQ(entries(), own) << "at the start";
    m.OpenLists();

    leave(QStringLiteral("kvlist-Ef34Gh"));
    const QString abl = out(QStringLiteral("week.abl"));
    ASSERT_TRUE(m.ExportList(abl, QStringLiteral("Week 1")));
    EXPECT_EQ(entries(), own) << "after an export";

    leave(QStringLiteral("kvlist-Ij56Kl"));
    ASSERT_TRUE(m.ImportList(abl));
    EXPECT_EQ(entries(), own) << "after an import";

    // Stopped ("Annuleer" pressed as it starts): no list, no note of it, no folder.
    const qint64 lists = listCount();
    const qint64 notes = count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));
    // Cancelled before the import starts, so the import stops at its first progress check.
    kv::HeadlessProgress progress;
    progress.cancel();
    mod.reset();
    kv::core::ListsEnvironment env;
    env.connection = &conn;
    env.registry = reg.get();
    env.dialogs = &dialogs;
    env.tempFolder = temp.path();
    env.progress = &progress;
    // Always reports no other users, so the attachment check cannot be what stops the import.
    env.noOtherUsers = [] { return true; };
    mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
    mod->OpenLists();
    EXPECT_FALSE(mod->ImportList(abl));
    EXPECT_TRUE(progress.cancelled());
    EXPECT_EQ(listCount(), lists);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), notes);
    EXPECT_EQ(entries(), own) << "after a stopped import";
}

TEST_F(ListsTest, FailedExportKeepsListAndPreviousArchive)
{
    const qint64 list = addList(QStringLiteral("Week 1"));
    addNote(list, QStringLiteral("1"), 1, 1);
    auto& m = openModule(list);
    const QString abl = out(QStringLiteral("week.abl"));
    {
        // A previous archive with known content at the target path; its hash must be the same
        // after every failure.
        QFile f(abl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous archive");
    }
    const QByteArray previous = fileHash(abl);
    // A folder with an archive's name, so writing the archive there must fail.
    ASSERT_TRUE(QDir().mkpath(out(QStringLiteral("isfolder.abl"))));

    struct Case
    {
        const char* name;
        QString zip;
        QString base;
    } cases[] = {
        {"target is a folder", out(QStringLiteral("isfolder.abl")), QStringLiteral("Week 1")},
        {"target folder missing", out(QStringLiteral("nope/week.abl")), QStringLiteral("Week 1")},
        {"no usable database name", abl, QStringLiteral("/:*?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        EXPECT_FALSE(m.ExportList(c.zip, c.base));
        // Each failure shows some message, but never the success notice.
        EXPECT_FALSE(dialogs.allTexts().isEmpty());
        EXPECT_TRUE(dialogs.texts(Icon::Information).isEmpty());
    }
    // A temporary folder that cannot be used fails the same way.
    {
        // A plain file given as the work folder, so no work folder can be made inside it.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        mod.reset();
        kv::core::ListsEnvironment env;
        env.connection = &conn;
        env.registry = reg.get();
        env.dialogs = &dialogs;
        env.tempFolder = blocker.fileName();
        // A second module on the same connection, without the fixture's hook; it is destroyed at
        // the end of the block.
        kv::core::TJQEABDMod m2(std::move(env));
        m2.OpenLists(); // LastListID holds the list
        EXPECT_FALSE(m2.ExportList(abl, QStringLiteral("Week 1")));
    }
    EXPECT_EQ(fileHash(abl), previous);
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("isfolder.abl"))).isDir());
    EXPECT_EQ(listCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")), 1);
    // Only week.abl and the isfolder.abl folder remain in "out"; no failure left a partial file.
    EXPECT_EQ(QDir(out(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(ListsTest, ForeignArchivesAreRefusedAndNothingWritten)
{
    const qint64 list = addList(QStringLiteral("Week 1"));
    addNote(list, QStringLiteral("1"), 1, 1);
    auto& m = openModule(list);

    // A real list database without a list row, and a real list archive to tamper with.
    QTemporaryDir src;
    // A database with the list schema but no list row.
    const QString emptyDb = kv::core::schema::createListDatabase(src.path(), QStringLiteral("Leeg"));
    const QString good = out(QStringLiteral("good.abl"));
    // A genuine export, later unpacked so its database can be repacked in bad forms.
    ASSERT_TRUE(m.ExportList(good, QStringLiteral("Week 1")));
    QTemporaryDir x;
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), good, QStringLiteral("-d"), x.path()}), 0);
    const QString goodDb = QDir(x.path()).filePath(QStringLiteral("Week 1.FDB"));

    // Each kind writes one bad archive: plain text, a zip with no database, an entry reaching
    // outside with "../" or an absolute path, two databases, a database with a stray "../" entry,
    // an entry that is not a database, a database without a list row, and a Unix symlink entry
    // (mode 0o120777 in the high bits of external_attr).
    const QString script = QStringLiteral(R"(
import sys, zipfile
kind, target, db, empty = sys.argv[1:5]
if kind == 'text':
    open(target, 'w').write('geen zip')
    sys.exit(0)
z = zipfile.ZipFile(target, 'w')
if kind == 'nodb': z.writestr('lees mij.txt', 'hallo')
if kind == 'slip': z.write(db, '../../escaped.FDB')
if kind == 'absolute': z.write(db, '/tmp/kv-h14-escaped.FDB')
if kind == 'two': z.write(db, 'a.FDB'); z.write(db, 'b.FDB')
if kind == 'extra': z.write(db, 'a.FDB'); z.writestr('../x.txt', 'x')
if kind == 'garbage': z.writestr('Week.FDB', 'not a database' * 1000)
if kind == 'nolist': z.write(empty, 'Leeg.FDB')
if kind == 'symlink':
    info = zipfile.ZipInfo('Week.FDB'); info.create_system = 3; info.external_attr = (0o120777 << 16)
    z.writestr(info, '/etc/passwd')
z.close()
)");
    const QString py = m_dir.filePath(QStringLiteral("mk.py"));
    {
        QFile f(py);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
    }
    const qint64 notes = count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));
    // Every kind must give exactly one warning, no success notice, no new list or note, and end
    // with importing() false.
    for (const char* kind : {"text", "nodb", "slip", "absolute", "two", "extra", "garbage", "nolist", "symlink"}) {
        SCOPED_TRACE(kind);
        const QString abl = out(QStringLiteral("%1.abl").arg(QLatin1String(kind)));
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {py, QLatin1String(kind), abl, goodDb, emptyDb}), 0);
        dialogs.clear();
        EXPECT_FALSE(m.ImportList(abl));
        EXPECT_EQ(dialogs.texts(Icon::Warning).size(), 1);
        EXPECT_TRUE(dialogs.texts(Icon::Information).isEmpty());
        EXPECT_EQ(listCount(), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), notes);
        EXPECT_FALSE(m.importing());
    }
    // No entry was written outside the work folder, whether by an absolute path or by "../".
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/kv-h14-escaped.FDB")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("escaped.FDB"))));
    EXPECT_FALSE(QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("../escaped.FDB"))));
    // Each refused import also removes its work folder.
    EXPECT_TRUE(
        QDir(m_dir.filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The first archive, plain text, is refused as not being a list archive.
    EXPECT_TRUE(dialogs.texts(Icon::Warning).first().contains(QStringLiteral("geen aanvoerbrieflijst-archief")));
}

} // namespace
