// A direct note's mail text and its mark: read back as the database stores it, and the body a buyer's
// invoice mail gets from it; the note's amounts state on a real database.

#include "core/notes/notemailtext.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "tests/core/fullschema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace kv::core;

namespace {

// Two distinct 16-character note states, the same length NoteAmountsState returns. The tests pass
// kState when the note is as it was when its text was marked and kOtherState when it has changed.
// Only the fact that they differ is relied on.
const QString kState = QStringLiteral("0123456789abcdef");
const QString kOtherState = QStringLiteral("fedcba9876543210");

// Turns every CRLF into a bare LF. The parameter is taken by value because QString::replace
// changes it in place. The "line ends LF" case uses it to show that a marked text whose line ends
// were normalised still reads back with its mark.
QString lf(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Each case feeds a stored memo to ReadNoteMailText and checks all four fields it returns. Taken
// together, the rows fix the parse rules. Blank lines after the mark are ignored. Text put before
// an intact mark keeps the mark's state but makes the origin Typed. A string with no mark reads as
// typed with no state; it is HTML only when it is an html document, as in the "no mark, HTML" row.
TEST(NoteMailTextTest, AMadeTextCountsAsMadeAsTheDatabaseStoresItUntilItIsChanged)
{
    // 'Ł' is not in the database's code page: it comes back as '?'.
    const QString text = QStringLiteral("Totaal: \u20ac 130,27\r\nKwekerij \u0141\u00f3d\u017a\r\n");
    // marked is the text followed by its mark, as MarkNoteMailText writes it. asStored is the same
    // string after MailTextAsStored, so its text part no longer equals text. The "as stored" row
    // therefore expects the text cut at the mark's "\n<!--", still Made and still with kState. A
    // changed character from storage alone must not turn a made text into a typed one.
    const QString marked = MarkNoteMailText({text, MailTextOrigin::Made, MailTextFormat::Text, kState});
    const QString asStored = MailTextAsStored(marked);
    // Builds by hand a mark of the legacy made-from-nota:html: form: the text, CRLF, then the
    // first 16 hex digits of the SHA-1 of the UTF-8 text. The form carries no note state, so it
    // reads back as Made and Html with an empty noteState, even though the text itself is plain.
    const QString legacy = text + QStringLiteral("\r\n<!--made-from-nota:html:")
                           + QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
                           + QStringLiteral("-->");
    // One row per stored form: a label for SCOPED_TRACE, the stored string, and the text, origin,
    // format and note state that ReadNoteMailText must return for it.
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
    // SCOPED_TRACE adds the row's label to any failure inside the loop, so a failing row can be
    // told apart from the others that share the same four checks.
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

// InvoiceMailBodyOf takes the stored memo, the note's current state and an optional maker. A made
// text whose state still matches is sent as is. If the state differs, it is made again, or, with
// no maker or a maker that returns nullopt, left empty and unmade. A typed text, or a made one
// edited before its mark, is sent unchanged but flagged stale. store is non-empty exactly when a
// new memo must be saved.
TEST(NoteMailTextTest, TheBodyIsTheTextForTheNotesAmountsOrTheUserIsAsked)
{
    // The two totals differ, so a row can tell whether the body is the stored made text or the
    // maker's new one.
    const QString made = QStringLiteral("Totaal: \u20ac 139,35\r\n");
    const QString again = QStringLiteral("Totaal: \u20ac 145,40\r\n");
    const QString madeStored = MarkNoteMailText({made, MailTextOrigin::Made, MailTextFormat::Text, kState});
    const QString typedStored = MarkNoteMailText({QStringLiteral("Beste klant"), MailTextOrigin::Typed, MailTextFormat::Text, kState});
    // A "!" before the intact mark makes the read origin Typed, as the previous test shows. This
    // memo is therefore handled as the user's edit of a made text: stale when the note changes,
    // never remade.
    const QString editedStored = QStringLiteral("!") + madeStored;
    // makeAgain checks it receives the read text's format and returns a fresh made text with an
    // empty state. The re-read of store further down is neither stale nor unmade under c.state.
    // That shows the saved memo is marked with the state InvoiceMailBodyOf was given, not with the
    // maker's empty one.
    const MailTextMaker makeAgain = [&](const NoteMailText& read) -> std::optional<NoteMailText> {
        EXPECT_EQ(read.format, MailTextFormat::Text);
        return NoteMailText{again, MailTextOrigin::Made, read.format, QString()};
    };
    // A maker that returns nullopt reports that the text cannot be rebuilt. For a changed made
    // text this gives the same empty, unmade body as passing no maker at all.
    const MailTextMaker cannotMake = [](const NoteMailText&) -> std::optional<NoteMailText> { return std::nullopt; };
    // Chooses the maker a row passes: makeAgain, cannotMake, or for None a default-constructed
    // MailTextMaker, which means no maker.
    enum Maker { None, Again, Cannot };
    // Row fields: the stored memo, the note's current state, the maker, then the expected body
    // text and flags. stale means the text goes out although its note changed, unmade means no
    // text can be given, and stores means a new memo must be written.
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
        // The nested conditional maps the row's Maker value to one of the two lambdas or to an
        // empty MailTextMaker.
        const InvoiceMailBody body =
            InvoiceMailBodyOf(c.stored, c.state, c.maker == Again ? makeAgain : c.maker == Cannot ? cannotMake : MailTextMaker());
        EXPECT_EQ(body.text, c.text);
        EXPECT_EQ(body.stale, c.stale);
        EXPECT_EQ(body.unmade, c.unmade);
        EXPECT_EQ(!body.store.isEmpty(), c.stores);
        // In every row the body text lacks the "-nota:" token, so the mark is stripped before a
        // text reaches the mail, whether it was kept, remade or flagged.
        EXPECT_FALSE(body.text.contains(QStringLiteral("-nota:")));
        // A memo that must be stored is read again with the same state and no maker. It must give
        // the same text and be neither stale nor unmade, so the next send of the same note does
        // not flag it again.
        if (c.stores) {
            // What is stored counts as written for the note as it is now.
            const InvoiceMailBody after = InvoiceMailBodyOf(body.store, c.state);
            EXPECT_FALSE(after.stale);
            EXPECT_FALSE(after.unmade);
            EXPECT_EQ(after.text, body.text);
        }
    }
}

// MailTextSource records what a made text was built from: the invoice flag, note ids, template,
// number, print options and payment terms. The test checks that the source survives the mark
// through storage, remaking, a typed edit and a stale state update. It also checks that a mark
// with an invalid source still reads as made, but with no source.
TEST(NoteMailTextTest, AMadeTextKeepsTheDocumentItWasMadeFrom)
{
    MailTextSource source;
    source.invoice = true;
    source.noteIds = {41, 7};
    source.templateName = QStringLiteral("eigen factuur.kvr");
    source.number = QStringLiteral("300016F");
    source.printPrijzen = true;
    source.printBetvoorw = false;
    // The payment terms hold "-->" and a CRLF, either of which would end or split the mark's
    // comment if written as is. The equality check further down shows the source comes back whole.
    // The forged marks at the end show it is carried base64-encoded after "src=".
    source.betVoorw = QStringLiteral("Betalen binnen 14 dagen -->\r\nDank u");
    const QString text = QStringLiteral("<p>Totaal: &euro; 50,93</p>");
    const QString stored = MarkNoteMailText({text, MailTextOrigin::Made, MailTextFormat::Html, kState, source});
    // Read after MailTextAsStored, so the source must survive the database's code page as well as
    // the euro entity in the text.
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

    // A text typed over it is held to the same document; stale, it keeps it once the user lets it go.
    const QString typed = MarkNoteMailText({text + QStringLiteral("<p>Groet</p>"), MailTextOrigin::Typed, MailTextFormat::Html,
                                            kState, source});
    const NoteMailText typedRead = ReadNoteMailText(MailTextAsStored(typed));
    EXPECT_EQ(typedRead.origin, MailTextOrigin::Typed);
    EXPECT_EQ(typedRead.noteState, kState);
    EXPECT_EQ(typedRead.source, source);
    // asked captures the source handed to the state function, to show the state is asked for the
    // typed text's own document.
    std::optional<MailTextSource> asked;
    // This overload takes a function from the held text to the current state instead of a fixed
    // state, so the state can be computed for the documents the text names. The typed text comes
    // out stale. The memo it stores keeps the source but is marked with kOtherState, so from now
    // on it is held against the note as it now is.
    const InvoiceMailBody stale = InvoiceMailBodyOf(typed, [&](const NoteMailText& held) {
        asked = held.source;
        return kOtherState;
    });
    EXPECT_TRUE(stale.stale);
    EXPECT_EQ(asked, source);
    EXPECT_EQ(ReadNoteMailText(stale.store).source, source);
    EXPECT_EQ(ReadNoteMailText(stale.store).noteState, kOtherState);

    // A document that names a template outside its folder, or no notes, is no document.
    for (const char* bad : {R"({"doc":"factuur","notes":[41],"template":"../../etc/passwd"})",
                            R"({"doc":"factuur","notes":[],"template":""})", R"({"doc":"brief","notes":[41]})"}) {
        SCOPED_TRACE(bad);
        // The offset 5 skips "html:", so mid copies the real mark's 16-digit hash. The forged mark
        // then matches the real one in every part but its source, and reads as Made with the
        // source dropped.
        const QString forged = text + QStringLiteral("\r\n<!--made-from-nota:html:") + stored.mid(stored.indexOf(QStringLiteral("html:")) + 5, 16)
                               + u':' + kState + QStringLiteral(":src=") + QString::fromLatin1(QByteArray(bad).toBase64())
                               + QStringLiteral("-->");
        const NoteMailText forgedRead = ReadNoteMailText(forged);
        EXPECT_EQ(forgedRead.origin, MailTextOrigin::Made);
        EXPECT_FALSE(forgedRead.source);
    }
}

// MailTextAsPlainText turns HTML into text. Paragraphs end lines, entities are decoded, the
// spacing inside pre stays, and the img with a local file path adds nothing. A Text-format input
// comes back unchanged even when it looks like markup.
TEST(NoteMailTextTest, HtmlAsPlainTextKeepsTheTextAndLoadsNothing)
{
    const QString html = QStringLiteral("<html><body><p>Beste klant,</p><img src=\"/etc/hosts\"><pre>Totaal:   &euro; 5,00\n"
                                        "Pagina 1</pre></body></html>");
    EXPECT_EQ(MailTextAsPlainText(html, MailTextFormat::Html), QStringLiteral("Beste klant,\nTotaal:   \u20ac 5,00\nPagina 1"));
    EXPECT_EQ(MailTextAsPlainText(QStringLiteral("<b>zo</b>"), MailTextFormat::Text), QStringLiteral("<b>zo</b>"));
}

// Copies the full-schema database into a temporary folder and creates one note in a new list with
// one partij. NoteAmountsState then reads real rows, and the tests can change single columns with
// set.
class NoteAmountsStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        kv::db::ConnectParams params;
        params.database = m_dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        // Owner read and write are set so the tests can write to the copy, whatever permissions
        // the source file had.
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        // The note needs a list row for its IDSCHED, bound as :L. OVERIGPRIJS, EANBUYER, BBPRIJS
        // and PARTIJPRIJS get values that the tests change later.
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

    // Runs one UPDATE on the test note's rows. table and key pick AVBRIEVEN by ID or AVPARTIJEN by
    // IDAVB. assignment goes into the SQL text as it is, so it must be a valid SET list.
    void set(const QString& assignment, const char* table = "AVBRIEVEN", const char* key = "ID")
    {
        conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :ID").arg(QLatin1String(table), assignment, QLatin1String(key)),
                     {{QStringLiteral("ID"), id}});
    }

    // m_dir is declared before conn, so conn is destroyed first and the database file is closed
    // before the folder holding it is removed.
    QTemporaryDir m_dir;
    kv::db::Connection conn;
    qint64 id = 0;
};

// The state must stay the same when only the columns that sending writes change. It must take a
// new value on each price, buyer or partij amount change.
TEST_F(NoteAmountsStateTest, FollowsTheAmountsNotTheSending)
{
    const QString first = NoteAmountsState(conn, {id});
    // The state has the same 16-character length as the states written into marks.
    EXPECT_EQ(first.size(), 16);
    // What sending writes leaves it.
    set(QStringLiteral("STATUS = ' 2', EMAILSUBJECT = 'Factuur', EMAILMEMO = 'Beste klant'"));
    EXPECT_EQ(NoteAmountsState(conn, {id}), first);
    // The text as the database stores it reads back as made.
    const QString made = MarkNoteMailText({QStringLiteral("Totaal: \u20ac 87,58\r\nKwekerij \u0141\u00f3d\u017a"), MailTextOrigin::Made,
                                           MailTextFormat::Text, first});
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M WHERE ID = :ID"), {{QStringLiteral("M"), made}, {QStringLiteral("ID"), id}});
    // The memo is read back through the database, so its characters are those the code page kept.
    // The streamed text shows what was read if the origin check fails.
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
    // seen holds every state so far, so a change must give a value never seen before, not just one
    // different from the last.
    QStringList seen{first};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.assignment);
        set(QLatin1String(c.assignment), c.table, c.key);
        const QString now = NoteAmountsState(conn, {id});
        EXPECT_FALSE(seen.contains(now));
        seen << now;
    }
}

// Every column of a note and of its partijen that a standard delivery note or invoice prints or tests changes
// the state when it changes: read from the documents themselves.
TEST_F(NoteAmountsStateTest, FollowsEverythingTheDocumentsPrintOfTheNotes)
{
    // Maps each dataset name to the uppercase names of its fields the reports reference, without
    // duplicates.
    QMap<QString, QStringList> printed; // dataset -> fields
    // Matches Notas.X and Notapartijen.X in the report text. The leading \b keeps it from matching
    // inside a longer identifier.
    static const QRegularExpression reference(QStringLiteral("\\b(Notas|Notapartijen)\\.([A-Za-z_][A-Za-z0-9_]*)"));
    for (const char* name : {"levnota.kvr", "factuur.kvr", "levnota_vke.kvr", "factuur_vke.kvr"}) {
        // The four standard reports are read from the Qt resource path, so the test follows
        // whatever fields they reference.
        QFile file(QStringLiteral(":/stdreports/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = reference.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!printed[m.captured(1)].contains(m.captured(2).toUpper()))
                printed[m.captured(1)] << m.captured(2).toUpper();
        }
    }
    // The columns the tables have, with their type.
    const auto columns = [this](const char* table) {
        QMap<QString, int> types;
        kv::db::Statement st(conn, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF "
                                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                                  "WHERE RF.RDB$RELATION_NAME = :T"));
        st.bind(QStringLiteral("T"), QLatin1String(table));
        st.execute();
        while (st.next())
            types.insert(st.value(0).asString(), st.value(1).asInt());
        return types;
    };
    // A new value of any type.
    const auto changed = [](const QString& column, int type) {
        if (type == 12 || type == 35)
            return QStringLiteral("%1 = COALESCE(%1, DATE '2026-01-01') + 1").arg(column);
        if (type == 14 || type == 37 || type == 261)
            return QStringLiteral("%1 = IIF(COALESCE(%1, '') = 'Z', 'Y', 'Z')").arg(column);
        return QStringLiteral("%1 = COALESCE(%1, 0) + 1").arg(column);
    };
    // Counts the columns actually changed. The last check then fails if the report scan or the
    // column lookup found too few fields.
    int tried = 0;
    QString before = NoteAmountsState(conn, {id});
    for (const auto& [dataset, table, key] : {std::tuple{"Notas", "AVBRIEVEN", "ID"}, std::tuple{"Notapartijen", "AVPARTIJEN", "IDAVB"}}) {
        const QMap<QString, int> types = columns(table);
        for (const QString& field : printed.value(QLatin1String(dataset))) {
            // Names that are not columns of the table are skipped, and so is ID. For AVBRIEVEN,
            // changing ID would make set's WHERE ID = :ID miss the note afterwards.
            if (!types.contains(field) || field == u"ID")
                continue;
            SCOPED_TRACE(QStringLiteral("%1.%2").arg(QLatin1String(table), field).toStdString());
            set(changed(field, types.value(field)), table, key);
            const QString now = NoteAmountsState(conn, {id});
            // Each change is compared with the state just before it, since before moves on after
            // every step.
            EXPECT_NE(now, before);
            before = now;
            ++tried;
        }
    }
    // The date and the remark among them.
    EXPECT_TRUE(printed.value(QStringLiteral("Notas")).contains(QStringLiteral("SELLDATE")));
    EXPECT_TRUE(printed.value(QStringLiteral("Notas")).contains(QStringLiteral("OPM")));
    EXPECT_GE(tried, 10);
}

// A text whose mark the earlier version wrote over the note's amounts alone (as it stands in a stored database)
// holds while those amounts are as they were: a typed text is not asked about and a made text of an unknown
// document still goes; once the amounts change, each is what it is for any text.
TEST_F(NoteAmountsStateTest, ATextMarkedByTheEarlierVersionHoldsWhileItsNoteIsAsItWas)
{
    // How the earlier version marked: the note's amounts alone, in this order.
    const auto earlier = [this] {
        // Rebuilds the state of the legacy mark by hand. It takes the listed note columns, then
        // each partij's listed columns in PARTIJNR, ID order, with "|" after each row. Everything
        // is joined with the character 0x1F, hashed with SHA-1 and cut to 16 hex digits.
        QStringList values;
        // Binds :ID and appends the named columns of each row as strings, then a "|", so the rows
        // stay apart in the joined text.
        const auto read = [&](const char* sql, const QStringList& columns) {
            kv::db::Statement st(conn, QLatin1String(sql));
            st.bind(QStringLiteral("ID"), id);
            st.execute();
            while (st.next()) {
                for (const QString& c : columns)
                    values << st.value(c).asString();
                values << QStringLiteral("|");
            }
        };
        read("SELECT * FROM AVBRIEVEN WHERE ID = :ID",
             QStringLiteral("ABVOLGNR AANVOERDERNR EANBUYER ABTYPE REKENEENHEID FUSTENPERKAR FUSTPRIJS ARBEIDSPRIJS OVERIGPRIJS "
                            "BTWPERC FUSTBTWPERC ARBEIDBTWPERC OVERIGBTWPERC VAKHEFPERC ABVOLGNRS_VOLGWAGENS")
                 .split(u' '));
        read("SELECT * FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR, ID",
             QStringLiteral("PARTIJNR PRODUCTCODE FUSTCODE FUSTCOUNT AANTALPERFUST PERBOS BBPRIJS PFUSTPRIJS PARTIJPRIJS").split(u' '));
        return QString::fromLatin1(
            QCryptographicHash::hash(values.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    };
    const QString typed = MarkNoteMailText({QStringLiteral("Beste klant"), MailTextOrigin::Typed, MailTextFormat::Text, earlier()});
    const QString made = MarkNoteMailText({QStringLiteral("Totaal: 12,00"), MailTextOrigin::Made, MailTextFormat::Text, earlier()});
    // held asks HeldMailTextState for the state to compare a given held text with, so the
    // comparison can depend on how that text was marked.
    const auto held = [this](const NoteMailText& text) { return HeldMailTextState(conn, id, text); };
    // The legacy state differs from the current MailTextState. The typed text not being stale, and
    // the made one being sent, therefore show that HeldMailTextState matches the legacy mark while
    // the amounts are unchanged.
    EXPECT_NE(earlier(), MailTextState(conn, id, std::nullopt));
    EXPECT_FALSE(InvoiceMailBodyOf(typed, held).stale);
    const InvoiceMailBody madeBody = InvoiceMailBodyOf(made, held);
    EXPECT_FALSE(madeBody.unmade);
    EXPECT_EQ(madeBody.text, QStringLiteral("Totaal: 12,00"));

    set(QStringLiteral("OVERIGPRIJS = 10"));
    EXPECT_TRUE(InvoiceMailBodyOf(typed, held).stale);
    EXPECT_TRUE(InvoiceMailBodyOf(made, held).unmade);
}

// A text of an invoice is held against every note of the invoice; a note outside it changes nothing.
TEST_F(NoteAmountsStateTest, AnInvoicesTextFollowsEachOfItsNotes)
{
    // Inserts another note in the test note's list, copying its IDSCHED, with the given ABVOLGNR.
    // Returns the new id.
    const auto note = [this](const char* nr) {
        return conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
                                          "SELECT IDSCHED, 12, :N, 0, '2026-03-01', 0 FROM AVBRIEVEN WHERE ID = :ID RETURNING ID"),
                           {{QStringLiteral("N"), QLatin1String(nr)}, {QStringLiteral("ID"), id}})
            .toLongLong();
    };
    const qint64 other = note("300010");
    const qint64 outside = note("300012");
    MailTextSource invoice;
    invoice.invoice = true;
    invoice.noteIds = {other, id};
    // before is the state of the note under an invoice source naming other and id. It equals
    // NoteAmountsState over both notes and differs from the note's state with no source.
    const QString before = MailTextState(conn, id, invoice);
    EXPECT_EQ(MailTextState(conn, id, invoice), NoteAmountsState(conn, {id, other}));
    EXPECT_NE(before, MailTextState(conn, id, std::nullopt));
    // outside is not in noteIds, so changing it must leave the invoice's state as it was.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET OPM = 'apart' WHERE ID = :ID"), {{QStringLiteral("ID"), outside}});
    EXPECT_EQ(MailTextState(conn, id, invoice), before);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET SELLDATE = '2026-03-02' WHERE ID = :ID"), {{QStringLiteral("ID"), other}});
    EXPECT_NE(MailTextState(conn, id, invoice), before);
    // A document that no longer holds the note itself still follows it.
    invoice.noteIds = {other};
    const QString without = MailTextState(conn, id, invoice);
    set(QStringLiteral("OVERIGPRIJS = 3"));
    EXPECT_NE(MailTextState(conn, id, invoice), without);
}

} // namespace
