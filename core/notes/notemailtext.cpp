/*
 * Keeps a note's mail text together with a mark that says how it came about, and decides from that
 * mark what a buyer's invoice mail carries. MarkNoteMailText appends an HTML comment with the
 * format, for a made text a checksum of the text as stored, the notes' state and the source
 * document as base64 JSON. ReadNoteMailText takes the mark off again and treats a made text whose
 * checksum no longer fits as typed. NoteAmountsState hashes the columns NoteDocumentColumns lists,
 * and InvoiceMailBodyOf compares the mark's state with the state now to make the text again, hold
 * it back or flag it stale.
 */
#include "core/notes/notemailtext.h"

#include "core/report/kvrtemplate.h"
#include "core/report/reportdesign.h"
#include "platform/db/statement.h"
#include "platform/text/cp1252.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

namespace kv::core {

namespace {

// The first 16 hex digits of SHA-1, lower case as toHex gives them, which is the form the mark's
// pattern accepts for checksums and states.
QString shortHash(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(16));
}

// Taken over the text as the database gives it back, so storing does not break the match: "a\r\nb"
// and "a\nb" yield one checksum.
QString checksum(const QString& text)
{
    return shortHash(MailTextAsStored(text).toUtf8());
}

QString formatName(MailTextFormat format)
{
    return format == MailTextFormat::Html ? QStringLiteral("html") : QStringLiteral("text");
}

// Loads nothing: pictures and links of a stored text stay out of its plain text.
class InertDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The source in the mark: JSON in base64 (no "--" or ">" that would end the comment).
QString sourceText(const MailTextSource& source)
{
    QJsonArray notes;
    for (const qint64 id : source.noteIds)
        notes.append(double(id));
    QJsonObject o{{QStringLiteral("doc"), source.invoice ? QStringLiteral("factuur") : QStringLiteral("levnota")},
                  {QStringLiteral("notes"), notes},
                  {QStringLiteral("template"), source.templateName},
                  {QStringLiteral("number"), source.number},
                  {QStringLiteral("prices"), source.printPrijzen},
                  {QStringLiteral("terms"), source.printBetvoorw}};
    // The terms are written only when set, so reading can tell a term changed to empty from no
    // term changed.
    if (source.levVoorw)
        o.insert(QStringLiteral("levvoorw"), *source.levVoorw);
    if (source.betVoorw)
        o.insert(QStringLiteral("betvoorw"), *source.betVoorw);
    return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64());
}

// Gives nothing for bad base64 or JSON (an empty object has no valid doc), an unknown document
// kind, a template name with a path, a non-positive ID or no IDs at all.
std::optional<MailTextSource> readSource(const QString& text)
{
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromBase64(text.toLatin1()));
    const QJsonObject o = json.object();
    const QString doc = o.value(QStringLiteral("doc")).toString();
    const QString name = o.value(QStringLiteral("template")).toString();
    if (doc != u"factuur" && doc != u"levnota")
        return std::nullopt;
    // A bare file name of the template folder, nothing else.
    if (name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        return std::nullopt;
    MailTextSource source;
    source.invoice = doc == u"factuur";
    for (const QJsonValue v : o.value(QStringLiteral("notes")).toArray()) {
        // A value that is no number reads as 0 and so refuses the whole source.
        const qint64 id = qint64(v.toDouble());
        if (id <= 0)
            return std::nullopt;
        source.noteIds << id;
    }
    if (source.noteIds.isEmpty())
        return std::nullopt;
    source.templateName = name;
    source.number = o.value(QStringLiteral("number")).toString();
    source.printPrijzen = o.value(QStringLiteral("prices")).toBool(true);
    source.printBetvoorw = o.value(QStringLiteral("terms")).toBool(true);
    if (o.contains(QStringLiteral("levvoorw")))
        source.levVoorw = o.value(QStringLiteral("levvoorw")).toString();
    if (o.contains(QStringLiteral("betvoorw")))
        source.betVoorw = o.value(QStringLiteral("betvoorw")).toString();
    return source;
}

} // namespace

// Round-tripping through Windows-1252 replaces what it cannot hold; CR LF must be replaced before
// a lone CR, else "x\r\ny" would become "x\n\ny".
QString MailTextAsStored(const QString& text)
{
    QString stored = fromCp1252(toCp1252(text));
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(u'\r', u'\n');
    return stored;
}

// A made text is always marked; a typed one only when its state is known, and an unmarked typed
// text keeps no source. Fields are added only when present, as in
// text\r\n<!--made-from-nota:html:checksum:state:src=base64-->.
QString MarkNoteMailText(const NoteMailText& mailText)
{
    const QString format = formatName(mailText.format);
    const QString state = mailText.noteState.isEmpty() ? QString() : u':' + mailText.noteState;
    if (mailText.origin == MailTextOrigin::Made) {
        const QString source = mailText.source ? QStringLiteral(":src=") + sourceText(*mailText.source) : QString();
        return mailText.text + QStringLiteral("\r\n<!--made-from-nota:") + format + u':' + checksum(mailText.text) + state
               + source + QStringLiteral("-->");
    }
    if (state.isEmpty())
        return mailText.text;
    const QString source = mailText.source ? QStringLiteral(":src=") + sourceText(*mailText.source) : QString();
    return mailText.text + QStringLiteral("\r\n<!--typed-for-nota:") + format + state + source + QStringLiteral("-->");
}

NoteMailText ReadNoteMailText(const QString& stored)
{
    // The line end before the mark may have become LF, or gone; blanks may follow it.
    static const QRegularExpression mark(QStringLiteral("\\r?\\n?<!--(made-from|typed-for)-nota:(text|html)"
                                                        "(?::([0-9a-f]{16}))?(?::([0-9a-f]{16}))?(?::src=([A-Za-z0-9+/=]+))?-->\\s*$"));
    // Groups: 1 the origin, 2 the format, 3 the first hex field (a made mark's checksum, a typed
    // mark's state), 4 a made mark's state, 5 the base64 source; the mark must close the text,
    // apart from trailing white space.
    const QRegularExpressionMatch m = mark.match(stored);
    NoteMailText read;
    // Without a mark the text counts as typed, its format guessed by Qt::mightBeRichText.
    if (!m.hasMatch()) {
        read.text = stored;
        read.format = Qt::mightBeRichText(stored) ? MailTextFormat::Html : MailTextFormat::Text;
        return read;
    }
    // The match starts at the CR or LF before the mark, so the line break MarkNoteMailText added
    // goes too.
    read.text = stored.left(m.capturedStart());
    read.format = m.captured(2) == u"html" ? MailTextFormat::Html : MailTextFormat::Text;
    // A typed mark has no checksum, so its state is in the first hex field.
    if (m.captured(1) == u"typed-for") {
        read.noteState = m.captured(3);
        if (m.hasCaptured(5))
            read.source = readSource(m.captured(5));
        return read;
    }
    read.noteState = m.captured(4);
    // Marks of earlier versions took the checksum over the text as it was before it was stored.
    const QString sum = m.captured(3);
    // A mismatch (the text edited after it was made) leaves the origin Typed and the source
    // unread, but keeps the state.
    if (sum == checksum(read.text) || sum == shortHash(read.text.toUtf8())) {
        read.origin = MailTextOrigin::Made;
        if (m.hasCaptured(5))
            read.source = readSource(m.captured(5));
    }
    return read;
}

const DocumentColumns& NoteDocumentColumns()
{
    // Built once on first use: the fixed columns first, then each template field not yet listed,
    // in template order; a template missing from the resources or failing to parse adds nothing.
    static const DocumentColumns columns = [] {
        // What the documents compute their amounts from, printed or not.
        DocumentColumns c{{QStringLiteral("ABVOLGNR"), QStringLiteral("AANVOERDERNR"), QStringLiteral("EANBUYER"),
                           QStringLiteral("ABTYPE"), QStringLiteral("REKENEENHEID"), QStringLiteral("FUSTENPERKAR"),
                           QStringLiteral("NWAGENS"), QStringLiteral("FUSTPRIJS"), QStringLiteral("ARBEIDSPRIJS"),
                           QStringLiteral("OVERIGPRIJS"), QStringLiteral("BTWPERC"), QStringLiteral("FUSTBTWPERC"),
                           QStringLiteral("ARBEIDBTWPERC"), QStringLiteral("OVERIGBTWPERC"), QStringLiteral("VAKHEFPERC"),
                           QStringLiteral("ABVOLGNRS_VOLGWAGENS")},
                          {QStringLiteral("PARTIJNR"), QStringLiteral("PRODUCTCODE"), QStringLiteral("FUSTCODE"),
                           QStringLiteral("FUSTCOUNT"), QStringLiteral("AANTALPERFUST"), QStringLiteral("PERBOS"),
                           QStringLiteral("BBPRIJS"), QStringLiteral("PFUSTPRIJS"), QStringLiteral("PARTIJPRIJS"),
                           QStringLiteral("PNWAGENS"), QStringLiteral("PFSTNPERWGN")}};
        // And every field of the notes and partijen the standard delivery notes and invoices print or test; a
        // field the note's table lacks (the buyer's, the company's, a computed one) is skipped when read.
        for (const QString& name : {reports::LevNotaTemplate, reports::FactuurTemplate, reports::LevNotaVkeTemplate,
                                    reports::FactuurVkeTemplate}) {
            QFile file(QStringLiteral(":/stdreports/") + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            try {
                const reports::KvrTemplate document = reports::KvrTemplate::parse(file.readAll(), name);
                for (const auto& [dataset, list] : {std::pair{QStringLiteral("Notas"), &c.note},
                                                   std::pair{QStringLiteral("Notapartijen"), &c.partij}})
                    for (const QString& field : document.fieldsOf(dataset))
                        if (!list->contains(field))
                            *list << field;
            } catch (const reports::TemplateError&) {
                // The program's own templates are read by their tests.
            }
        }
        return c;
    }();
    return columns;
}

QString NoteAmountsState(kv::db::Connection& connection, QList<qint64> noteIds)
{
    // Sorted and deduplicated so that the order and repeats of the IDs do not change the state:
    // [5, 3, 5] hashes as [3, 5].
    std::sort(noteIds.begin(), noteIds.end());
    noteIds.erase(std::unique(noteIds.begin(), noteIds.end()), noteIds.end());
    const DocumentColumns& columns = NoteDocumentColumns();
    QStringList values;
    const auto read = [&](db::Statement& st, qint64 id, const QStringList& names) {
        st.bind(QStringLiteral("ID"), id);
        st.execute();
        while (st.next()) {
            for (const QString& column : names) {
                // A column the table lacks (or an older database) is no value of the note.
                const int i = st.columnIndex(column);
                if (i >= 0)
                    values << st.value(i).asString();
            }
            // A bar closes each row; a note with no row adds nothing but its ID.
            values << QStringLiteral("|");
        }
        st.close();
    };
    db::Statement note(connection, QStringLiteral("SELECT * FROM AVBRIEVEN WHERE ID = :ID"));
    db::Statement partijen(connection, QStringLiteral("SELECT * FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR, ID"));
    for (const qint64 id : std::as_const(noteIds)) {
        values << QString::number(id);
        read(note, id, columns.note);
        read(partijen, id, columns.partij);
    }
    // The unit separator 0x1F joins the values, so "1","23" and "12","3" give different texts.
    return shortHash(values.join(QChar(0x1F)).toUtf8());
}

QString MailTextState(kv::db::Connection& connection, qint64 noteId, const std::optional<MailTextSource>& source)
{
    // A text whose document is not known, or whose document lacks the note, is held against a list
    // that holds the note itself.
    QList<qint64> notes = source ? source->noteIds : QList<qint64>();
    if (!notes.contains(noteId))
        notes << noteId;
    return NoteAmountsState(connection, notes);
}

namespace {

// The state an earlier version marked texts with: the note's amounts alone, a column the table lacks as empty.
QString earlierNoteState(kv::db::Connection& connection, qint64 noteId)
{
    // These fixed lists differ from NoteDocumentColumns (no NWAGENS, PNWAGENS or PFSTNPERWGN, no
    // template fields), no ID leads, and a missing column counts as empty, so this hash differs
    // from NoteAmountsState's for the same data.
    static const char* const noteColumns[] = {"ABVOLGNR", "AANVOERDERNR", "EANBUYER", "ABTYPE", "REKENEENHEID",
                                              "FUSTENPERKAR", "FUSTPRIJS", "ARBEIDSPRIJS", "OVERIGPRIJS", "BTWPERC",
                                              "FUSTBTWPERC", "ARBEIDBTWPERC", "OVERIGBTWPERC", "VAKHEFPERC",
                                              "ABVOLGNRS_VOLGWAGENS"};
    static const char* const partijColumns[] = {"PARTIJNR", "PRODUCTCODE", "FUSTCODE", "FUSTCOUNT", "AANTALPERFUST",
                                                "PERBOS", "BBPRIJS", "PFUSTPRIJS", "PARTIJPRIJS"};
    QStringList values;
    const auto read = [&](db::Statement& st, const auto& columns) {
        st.bind(QStringLiteral("ID"), noteId);
        st.execute();
        while (st.next()) {
            for (const char* column : columns) {
                const int i = st.columnIndex(QLatin1String(column));
                values << (i < 0 ? QString() : st.value(i).asString());
            }
            values << QStringLiteral("|");
        }
        st.close();
    };
    db::Statement note(connection, QStringLiteral("SELECT * FROM AVBRIEVEN WHERE ID = :ID"));
    read(note, noteColumns);
    db::Statement partijen(connection, QStringLiteral("SELECT * FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR, ID"));
    read(partijen, partijColumns);
    return shortHash(values.join(QChar(0x1F)).toUtf8());
}

} // namespace

QString HeldMailTextState(kv::db::Connection& connection, qint64 noteId, const NoteMailText& text)
{
    const QString state = MailTextState(connection, noteId, text.source);
    // A stored state that differs from the state now but matches the earlier hash of the note as
    // it is now means the amounts have not changed since that mark, so the text keeps its own
    // state and does not count as written for other amounts.
    if (!text.noteState.isEmpty() && text.noteState != state && text.noteState == earlierNoteState(connection, noteId))
        return text.noteState;
    return state;
}

QString MailTextAsPlainText(const QString& text, MailTextFormat format)
{
    if (format == MailTextFormat::Text)
        return text;
    // HTML goes through a document that loads nothing; U+FFFC, the placeholder for an image or
    // other object, is removed from its plain text.
    InertDocument document;
    document.setHtml(text);
    QString plain = document.toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    return plain;
}

InvoiceMailBody InvoiceMailBodyOf(const QString& stored, const MailTextStateOf& stateOf, const MailTextMaker& makeAgain)
{
    const NoteMailText read = ReadNoteMailText(stored);
    InvoiceMailBody body{read.text, read.format, false, false, QString()};
    // The state now is asked for once; otherAmounts holds only when the mark carries a state and
    // that state differs, so a text of unknown state is never stale or unmade.
    const QString noteState = stateOf(read);
    const bool otherAmounts = !read.noteState.isEmpty() && read.noteState != noteState;
    if (read.origin == MailTextOrigin::Made) {
        // An empty maker is not called and counts as unable to make the text.
        const std::optional<NoteMailText> made = makeAgain ? makeAgain(read) : std::nullopt;
        if (made) {
            // Made again, it holds to the notes of the document it was made from as they are.
            const QString madeState = stateOf(NoteMailText{made->text, MailTextOrigin::Made, made->format, QString(), made->source});
            // Compared as stored so that line ends or characters that storing would change do not
            // force a rewrite; a new store is written when the text, the state or the source
            // differs.
            if (MailTextAsStored(made->text) != MailTextAsStored(read.text) || read.noteState != madeState
                || made->source != read.source)
                body.store = MarkNoteMailText({made->text, MailTextOrigin::Made, read.format, madeState, made->source});
            body.text = made->text;
        } else if (otherAmounts) {
            // Its amounts are no longer the note's, and only the program may write a made text's amounts.
            body.unmade = true;
            body.text.clear();
        }
        // A made text whose amounts still agree and that could not be made again goes as stored,
        // with nothing to store.
        return body;
    }
    if (otherAmounts) {
        body.stale = true;
        NoteMailText confirmed = read;
        confirmed.noteState = noteState;
        // Marked with the state now, so once this mail goes and the text is stored, the same text
        // is no longer stale while the amounts stay as they are.
        body.store = MarkNoteMailText(confirmed);
    }
    return body;
}

InvoiceMailBody InvoiceMailBodyOf(const QString& stored, const QString& noteState, const MailTextMaker& makeAgain)
{
    // Every text is held against the one state given, whatever its source.
    return InvoiceMailBodyOf(stored, [&noteState](const NoteMailText&) { return noteState; }, makeAgain);
}

QString StaleMailTextQuestion(const QString& noteNumber)
{
    return QStringLiteral("De e-mail tekst van nota %1 is geschreven vóór de laatste wijziging van de nota;\r\n"
                          "de bedragen in de tekst kunnen afwijken van die van de nota.\r\n\r\nToch verzenden?")
        .arg(noteNumber);
}

} // namespace kv::core
