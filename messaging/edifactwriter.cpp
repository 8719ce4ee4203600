#include "messaging/edifactwriter.h"

#include "core/codes/codevalues.h"
#include "core/util/jqutil.h"
#include "platform/messagetexts.h"

#include <algorithm>

namespace kv::messaging {

EEABError::EEABError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// The level A characters other than letters, digits and the separators.
bool isLevelAData(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u' ':
    case u'.':
    case u',':
    case u'-':
    case u'(':
    case u')':
    case u'/':
    case u'=':
    case u'!':
    case u'"':
    case u'%':
    case u'&':
    case u'*':
    case u';':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// Letters and signs that do not decompose into a level A form but have a plain one.
QString plainForm(char16_t c)
{
    switch (c) {
    case u'\u00D8': case u'\u00F8': return QStringLiteral("O");  // Ø ø
    case u'\u00C6': case u'\u00E6': return QStringLiteral("AE"); // Æ æ
    case u'\u0152': case u'\u0153': return QStringLiteral("OE"); // Œ œ
    case u'\u0110': case u'\u0111': case u'\u00D0': case u'\u00F0': return QStringLiteral("D"); // Đ đ Ð ð
    case u'\u0141': case u'\u0142': return QStringLiteral("L");  // Ł ł
    case u'\u00DE': case u'\u00FE': return QStringLiteral("TH"); // Þ þ
    case u'\u0131': return QStringLiteral("I");                   // ı
    case u'\u2018': case u'\u2019': case u'\u201A': case u'\u2032': return QStringLiteral("'");
    case u'\u201C': case u'\u201D': case u'\u201E': case u'\u2033': return QStringLiteral("\"");
    case u'\u2013': case u'\u2014': return QStringLiteral("-");
    default: return {};
    }
}

// LevelA for text of ASCII characters alone, which neither decompose nor have a plain form; null when the
// text holds any other character.
QString asciiLevelA(const QString& value)
{
    const qsizetype n = value.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(value.constData());
    QString out(n * 2, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = in[i];
        if (c >= 0x80)
            return {};
        if (c == u'\r' && i + 1 < n && in[i + 1] == u'\n') {
            c = u' ';
            ++i;
        } else if (c >= u'a' && c <= u'z') {
            c = char16_t(c - u'a' + u'A');
        }
        if (c == u'\'' || c == u'+' || c == u':' || c == u'?') {
            *o++ = u'?';
            *o++ = c;
        } else {
            *o++ = isLevelAData(c) ? c : u' ';
        }
    }
    out.truncate(o - begin);
    return out;
}

} // namespace

QString LevelA(const QString& value)
{
    if (!value.isEmpty()) {
        if (QString ascii = asciiLevelA(value); !ascii.isNull())
            return ascii;
    }
    QString text;
    text.reserve(value.size());
    for (const QChar ch : value) {
        const QString plain = plainForm(ch.unicode());
        text += plain.isEmpty() ? QString(ch) : plain;
    }
    text.replace(QChar(0x20AC), QStringLiteral("EUR"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Decomposed, an accented letter is its base letter followed by combining marks.
    text = text.normalized(QString::NormalizationForm_KD).toUpper();
    QString out;
    out.reserve(text.size());
    for (const QChar ch : std::as_const(text)) {
        const char16_t c = ch.unicode();
        if (ch.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == u'\'' || c == u'+' || c == u':' || c == u'?') {
            out += QLatin1Char('?');
            out += ch;
        } else {
            out += isLevelAData(c) ? ch : QLatin1Char(' ');
        }
    }
    return out;
}

int LevelADataLength(const QString& written)
{
    int n = 0;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written.at(i) == QLatin1Char('?') && i + 1 < written.size())
            ++i;
        ++n;
    }
    return n;
}

QString NextControlReference(const QDateTime& now, QString& last)
{
    const QString format = QStringLiteral("yyyyMMddhhmmss");
    QDateTime t = now;
    QString ref = t.toString(format);
    if (ref <= last && now.timeSpec() == Qt::LocalTime) {
        // Many messages within one second: step at once to the second after the last reference, where
        // that is a time of its own and no change of the clock's offset lies in between.
        const QDateTime previous = QDateTime::fromString(last, format);
        if (previous.isValid() && previous.toString(format) == last) {
            const qint64 gap = now.secsTo(previous);
            const QDateTime next = now.addSecs(std::max<qint64>(gap, 0));
            if (next.offsetFromUtc() == now.offsetFromUtc() && next.toString(format) <= last) {
                t = next;
                ref = next.toString(format);
            }
        }
    }
    while (ref <= last) {
        t = t.addSecs(1);
        ref = t.toString(QStringLiteral("yyyyMMddhhmmss"));
    }
    last = ref;
    return ref;
}

QString SortCharacteristicSegment(const std::array<QString, 10>& codes, const std::array<QString, 10>& values, int n)
{
    const QString& code = codes.at(n - 1);
    const QString& value = values.at(n - 1);
    if (value.trimmed().isEmpty())
        return {};
    if (code.trimmed().isEmpty())
        throw EEABError(QStringLiteral("Sorteerkenmerk code nr. 1 (=%1) ongeldig").arg(code));
    return QStringLiteral("IMD++%1+%2'").arg(LevelA(code.trimmed()), LevelA(kv::util::ZeroPad(value.trimmed(), 3)));
}

QString EdiMessageFailedText(const QString& noteNumber, const QString& supplierNumber, int veilingnr)
{
    return kv::texts::text("EDI", 3, {noteNumber, supplierNumber, kv::core::VeilingName(veilingnr)});
}

} // namespace kv::messaging
