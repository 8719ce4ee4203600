#include "core/notes/notemailtext.h"

#include "platform/db/statement.h"
#include "platform/text/cp1252.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTextDocument>

namespace kv::core {

namespace {

QString shortHash(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(16));
}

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

} // namespace

QString MailTextAsStored(const QString& text)
{
    QString stored = fromCp1252(toCp1252(text));
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(u'\r', u'\n');
    return stored;
}

QString MarkNoteMailText(const NoteMailText& mailText)
{
    const QString format = formatName(mailText.format);
    const QString state = mailText.noteState.isEmpty() ? QString() : u':' + mailText.noteState;
    if (mailText.origin == MailTextOrigin::Made)
        return mailText.text + QStringLiteral("\r\n<!--made-from-nota:") + format + u':' + checksum(mailText.text) + state
               + QStringLiteral("-->");
    if (state.isEmpty())
        return mailText.text;
    return mailText.text + QStringLiteral("\r\n<!--typed-for-nota:") + format + state + QStringLiteral("-->");
}

NoteMailText ReadNoteMailText(const QString& stored)
{
    // The line end before the mark may have become LF, or gone; blanks may follow it.
    static const QRegularExpression mark(QStringLiteral("\\r?\\n?<!--(made-from|typed-for)-nota:(text|html)"
                                                        "(?::([0-9a-f]{16}))?(?::([0-9a-f]{16}))?-->\\s*$"));
    const QRegularExpressionMatch m = mark.match(stored);
    NoteMailText read;
    if (!m.hasMatch()) {
        read.text = stored;
        read.format = Qt::mightBeRichText(stored) ? MailTextFormat::Html : MailTextFormat::Text;
        return read;
    }
    read.text = stored.left(m.capturedStart());
    read.format = m.captured(2) == u"html" ? MailTextFormat::Html : MailTextFormat::Text;
    if (m.captured(1) == u"typed-for") {
        read.noteState = m.captured(3);
        return read;
    }
    read.noteState = m.captured(4);
    // Marks of earlier versions took the checksum over the text as it was before it was stored.
    const QString sum = m.captured(3);
    if (sum == checksum(read.text) || sum == shortHash(read.text.toUtf8()))
        read.origin = MailTextOrigin::Made;
    return read;
}

QString NoteAmountsState(kv::db::Connection& connection, qint64 noteId)
{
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
                // A column an older database lacks counts as empty.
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

QString MailTextAsPlainText(const QString& text, MailTextFormat format)
{
    if (format == MailTextFormat::Text)
        return text;
    InertDocument document;
    document.setHtml(text);
    QString plain = document.toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    return plain;
}

InvoiceMailBody InvoiceMailBodyOf(const QString& stored, const QString& noteState,
                                  const std::function<QString(MailTextFormat)>& makeAgain)
{
    const NoteMailText read = ReadNoteMailText(stored);
    InvoiceMailBody body{read.text, read.format, false, QString()};
    const bool otherAmounts = !read.noteState.isEmpty() && read.noteState != noteState;
    if (read.origin == MailTextOrigin::Made && makeAgain) {
        const QString made = makeAgain(read.format);
        if (MailTextAsStored(made) != MailTextAsStored(read.text) || read.noteState != noteState)
            body.store = MarkNoteMailText({made, MailTextOrigin::Made, read.format, noteState});
        body.text = made;
        return body;
    }
    if (otherAmounts) {
        body.stale = true;
        NoteMailText confirmed = read;
        confirmed.noteState = noteState;
        body.store = MarkNoteMailText(confirmed);
    }
    return body;
}

QString StaleMailTextQuestion(const QString& noteNumber)
{
    return QStringLiteral("De e-mail tekst van nota %1 is geschreven vóór de laatste wijziging van de nota;\r\n"
                          "de bedragen in de tekst kunnen afwijken van die van de nota.\r\n\r\nToch verzenden?")
        .arg(noteNumber);
}

} // namespace kv::core
