// A direct note's mail text and its mark: read back as the database stores it, and the body a buyer's
// invoice mail gets from it; the note's amounts state on a real database.

#include "core/notes/notemailtext.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "tests/core/fullschema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

const QString kState = QStringLiteral("0123456789abcdef");
const QString kOtherState = QStringLiteral("fedcba9876543210");

QString lf(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TEST(NoteMailTextTest, AMadeTextCountsAsMadeAsTheDatabaseStoresItUntilItIsChanged)
{
    // 'Ł' is not in the database's code page: it comes back as '?'.
    const QString text = QStringLiteral("Totaal: \u20ac 130,27\r\nKwekerij \u0141\u00f3d\u017a\r\n");
    const QString marked = MarkNoteMailText({text, MailTextOrigin::Made, MailTextFormat::Text, kState});
    const QString asStored = MailTextAsStored(marked);
    const QString legacy = text + QStringLiteral("\r\n<!--made-from-nota:html:")
                           + QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
                           + QStringLiteral("-->");
    const struct
    {
        const char* what;
        QString stored;
        QString text;
        MailTextOrigin origin;
        MailTextFormat format;
        QString state;
    } cases[] = {
        {"as made", marked, text, MailTextOrigin::Made, MailTextFormat::Text, kState},
        {"line ends LF", lf(marked), lf(text), MailTextOrigin::Made, MailTextFormat::Text, kState},
        {"as stored", asStored, asStored.left(asStored.indexOf(QStringLiteral("\n<!--"))), MailTextOrigin::Made,
         MailTextFormat::Text, kState},
        {"a blank after it", marked + QStringLiteral("\r\n"), text, MailTextOrigin::Made, MailTextFormat::Text, kState},
        {"an earlier version's mark", legacy, text, MailTextOrigin::Made, MailTextFormat::Html, QString()},
        {"changed before its mark", QStringLiteral("Beste klant,\r\n") + marked, QStringLiteral("Beste klant,\r\n") + text,
         MailTextOrigin::Typed, MailTextFormat::Text, kState},
        {"typed", MarkNoteMailText({QStringLiteral("<p>Hallo</p>"), MailTextOrigin::Typed, MailTextFormat::Html, kState}),
         QStringLiteral("<p>Hallo</p>"), MailTextOrigin::Typed, MailTextFormat::Html, kState},
        {"no mark, text", text, text, MailTextOrigin::Typed, MailTextFormat::Text, QString()},
        {"no mark, HTML", QStringLiteral("<html><body><p>Factuur</p></body></html>"),
         QStringLiteral("<html><body><p>Factuur</p></body></html>"), MailTextOrigin::Typed, MailTextFormat::Html, QString()},
        {"empty", QString(), QString(), MailTextOrigin::Typed, MailTextFormat::Text, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NoteMailText read = ReadNoteMailText(c.stored);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.origin, c.origin);
        EXPECT_EQ(read.format, c.format);
        EXPECT_EQ(read.noteState, c.state);
    }
    // A typed text without a known state goes as it is, without a mark.
    EXPECT_EQ(MarkNoteMailText({QStringLiteral("Hallo"), MailTextOrigin::Typed, MailTextFormat::Text, QString()}),
              QStringLiteral("Hallo"));
}

TEST(NoteMailTextTest, TheBodyIsTheTextForTheNotesAmountsOrTheUserIsAsked)
{
    const QString made = QStringLiteral("Totaal: \u20ac 139,35\r\n");
    const QString again = QStringLiteral("Totaal: \u20ac 145,40\r\n");
    const QString madeStored = MarkNoteMailText({made, MailTextOrigin::Made, MailTextFormat::Text, kState});
    const QString typedStored = MarkNoteMailText({QStringLiteral("Beste klant"), MailTextOrigin::Typed, MailTextFormat::Text, kState});
    const QString editedStored = QStringLiteral("!") + madeStored;
    const MailTextMaker makeAgain = [&](const NoteMailText& read) -> std::optional<NoteMailText> {
        EXPECT_EQ(read.format, MailTextFormat::Text);
        return NoteMailText{again, MailTextOrigin::Made, read.format, QString()};
    };
    const MailTextMaker cannotMake = [](const NoteMailText&) -> std::optional<NoteMailText> { return std::nullopt; };
    enum Maker { None, Again, Cannot };
    const struct
    {
        const char* what;
        QString stored;
        QString state;
        Maker maker;
        QString text;
        bool stale;
        bool unmade;
        bool stores;
    } cases[] = {
        {"made, note as it was", madeStored, kState, None, made, false, false, false},
        {"made, note as it was, not made again", madeStored, kState, Cannot, made, false, false, false},
        // Only the program writes a made text's amounts: nobody is asked to send other amounts.
        {"made, note changed, no document", madeStored, kOtherState, None, QString(), false, true, false},
        {"made, note changed, cannot be made again", madeStored, kOtherState, Cannot, QString(), false, true, false},
        {"made, note changed, made again", madeStored, kOtherState, Again, again, false, false, true},
        {"typed, note as it was", typedStored, kState, Again, QStringLiteral("Beste klant"), false, false, false},
        {"typed, note changed", typedStored, kOtherState, Again, QStringLiteral("Beste klant"), true, false, true},
        {"made then edited, note changed", editedStored, kOtherState, Again, QStringLiteral("!") + made, true, false, true},
        {"typed without a state", QStringLiteral("Beste klant"), kOtherState, Again, QStringLiteral("Beste klant"), false,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const InvoiceMailBody body =
            InvoiceMailBodyOf(c.stored, c.state, c.maker == Again ? makeAgain : c.maker == Cannot ? cannotMake : MailTextMaker());
        EXPECT_EQ(body.text, c.text);
        EXPECT_EQ(body.stale, c.stale);
        EXPECT_EQ(body.unmade, c.unmade);
        EXPECT_EQ(!body.store.isEmpty(), c.stores);
        EXPECT_FALSE(body.text.contains(QStringLiteral("-nota:")));
        if (c.stores) {
            // What is stored counts as written for the note as it is now.
            const InvoiceMailBody after = InvoiceMailBodyOf(body.store, c.state);
            EXPECT_FALSE(after.stale);
            EXPECT_FALSE(after.unmade);
            EXPECT_EQ(after.text, body.text);
        }
    }
}

TEST(NoteMailTextTest, AMadeTextKeepsTheDocumentItWasMadeFrom)
{
    MailTextSource source;
    source.invoice = true;
    source.noteIds = {41, 7};
    source.templateName = QStringLiteral("eigen factuur.kvr");
    source.number = QStringLiteral("300016F");
    source.printPrijzen = true;
    source.printBetvoorw = false;
    source.betVoorw = QStringLiteral("Betalen binnen 14 dagen -->\r\nDank u");
    const QString text = QStringLiteral("<p>Totaal: &euro; 50,93</p>");
    const QString stored = MarkNoteMailText({text, MailTextOrigin::Made, MailTextFormat::Html, kState, source});
    const NoteMailText read = ReadNoteMailText(MailTextAsStored(stored));
    EXPECT_EQ(read.origin, MailTextOrigin::Made);
    EXPECT_EQ(read.text, text);
    EXPECT_EQ(read.noteState, kState);
    ASSERT_TRUE(read.source);
    EXPECT_EQ(*read.source, source);
    // Made again from it, the text keeps its document.
    const InvoiceMailBody body = InvoiceMailBodyOf(stored, kOtherState, [](const NoteMailText& made) {
        return std::optional<NoteMailText>(NoteMailText{QStringLiteral("<p>nieuw</p>"), MailTextOrigin::Made, made.format,
                                                        QString(), made.source});
    });
    ASSERT_FALSE(body.store.isEmpty());
    EXPECT_EQ(ReadNoteMailText(body.store).source, source);

    // A document that names a template outside its folder, or no notes, is no document.
    for (const char* bad : {R"({"doc":"factuur","notes":[41],"template":"../../etc/passwd"})",
                            R"({"doc":"factuur","notes":[],"template":""})", R"({"doc":"brief","notes":[41]})"}) {
        SCOPED_TRACE(bad);
        const QString forged = text + QStringLiteral("\r\n<!--made-from-nota:html:") + stored.mid(stored.indexOf(QStringLiteral("html:")) + 5, 16)
                               + u':' + kState + QStringLiteral(":src=") + QString::fromLatin1(QByteArray(bad).toBase64())
                               + QStringLiteral("-->");
        const NoteMailText forgedRead = ReadNoteMailText(forged);
        EXPECT_EQ(forgedRead.origin, MailTextOrigin::Made);
        EXPECT_FALSE(forgedRead.source);
    }
}

TEST(NoteMailTextTest, HtmlAsPlainTextKeepsTheTextAndLoadsNothing)
{
    const QString html = QStringLiteral("<html><body><p>Beste klant,</p><img src=\"/etc/hosts\"><pre>Totaal:   &euro; 5,00\n"
                                        "Pagina 1</pre></body></html>");
    EXPECT_EQ(MailTextAsPlainText(html, MailTextFormat::Html), QStringLiteral("Beste klant,\nTotaal:   \u20ac 5,00\nPagina 1"));
    EXPECT_EQ(MailTextAsPlainText(QStringLiteral("<b>zo</b>"), MailTextFormat::Text), QStringLiteral("<b>zo</b>"));
}

class NoteAmountsStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        kv::db::ConnectParams params;
        params.database = m_dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        const qint64 list = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 1') RETURNING ID")).toLongLong();
        id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE, "
                                        "OVERIGPRIJS, EANBUYER) VALUES (:L, 12, '300011', 0, '2026-03-01', 0, 2.5, 8712345678906) "
                                        "RETURNING ID"),
                         {{QStringLiteral("L"), list}})
                 .toLongLong();
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, BBPRIJS, "
                                    "PARTIJPRIJS) VALUES (:A, 1, 100, 2, 25, 0.2345, 11.73)"),
                     {{QStringLiteral("A"), id}});
    }

    void set(const QString& assignment, const char* table = "AVBRIEVEN", const char* key = "ID")
    {
        conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :ID").arg(QLatin1String(table), assignment, QLatin1String(key)),
                     {{QStringLiteral("ID"), id}});
    }

    QTemporaryDir m_dir;
    kv::db::Connection conn;
    qint64 id = 0;
};

TEST_F(NoteAmountsStateTest, FollowsTheAmountsNotTheSending)
{
    const QString first = NoteAmountsState(conn, id);
    EXPECT_EQ(first.size(), 16);
    // What sending writes leaves it.
    set(QStringLiteral("STATUS = ' 2', EMAILSUBJECT = 'Factuur', EMAILMEMO = 'Beste klant'"));
    EXPECT_EQ(NoteAmountsState(conn, id), first);
    // The text as the database stores it reads back as made.
    const QString made = MarkNoteMailText({QStringLiteral("Totaal: \u20ac 87,58\r\nKwekerij \u0141\u00f3d\u017a"), MailTextOrigin::Made,
                                           MailTextFormat::Text, first});
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M WHERE ID = :ID"), {{QStringLiteral("M"), made}, {QStringLiteral("ID"), id}});
    const NoteMailText read = ReadNoteMailText(
        kv::db::Value(conn.scalar(QStringLiteral("SELECT EMAILMEMO FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}})).asString());
    EXPECT_EQ(read.origin, MailTextOrigin::Made) << read.text.toStdString();
    EXPECT_EQ(read.noteState, first);

    const struct
    {
        const char* table;
        const char* key;
        const char* assignment;
    } changes[] = {
        {"AVBRIEVEN", "ID", "OVERIGPRIJS = 10"},
        {"AVBRIEVEN", "ID", "EANBUYER = 8712345678913"},
        {"AVPARTIJEN", "IDAVB", "BBPRIJS = 0.3"},
        {"AVPARTIJEN", "IDAVB", "PARTIJPRIJS = 15"},
    };
    QStringList seen{first};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.assignment);
        set(QLatin1String(c.assignment), c.table, c.key);
        const QString now = NoteAmountsState(conn, id);
        EXPECT_FALSE(seen.contains(now));
        seen << now;
    }
}

} // namespace
