#include "platform/mail/mailaddress.h"

namespace kv::mail {

namespace {

bool forbidden(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || c.isSpace() || c.category() == QChar::Other_Format)
        return true;
    switch (u) {
    case u'"':
    case u'\'':
    case u'`':
    case u'<':
    case u'>':
    case u',':
    case u';':
    case u'\\':
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList addressParts(const QString& field)
{
    QStringList out;
    QString part;
    for (const QChar c : field + u';') {
        if (c == u';' || c == u',') {
            if (!part.trimmed().isEmpty())
                out << part.trimmed();
            part.clear();
        } else {
            part += c;
        }
    }
    return out;
}

bool isPlainAddress(const QString& text)
{
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0 || at != text.lastIndexOf(u'@') || at == text.size() - 1 || text.startsWith(u'-'))
        return false;
    for (const QChar c : text)
        if (forbidden(c))
            return false;
    return true;
}

bool isNamedAddress(const QString& text)
{
    const qsizetype open = text.indexOf(QStringLiteral(" <"));
    if (open <= 0 || !text.endsWith(u'>'))
        return false;
    const QString name = text.left(open);
    if (name.trimmed() != name || name.contains(QStringLiteral("  ")))
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != u' ' && c != u'.' && c != u'-')
            return false;
    return isPlainAddress(text.mid(open + 2).chopped(1));
}

QStringList unplainAddresses(const QString& field)
{
    QStringList out;
    for (const QString& part : addressParts(field))
        if (!isPlainAddress(part))
            out << part;
    return out;
}

QString unplainAddressText(const QString& owner, const QStringList& refused)
{
    if (refused.isEmpty())
        return {};
    QStringList shown;
    for (const QString& address : refused) {
        QString visible;
        for (const QChar c : address)
            visible += c.unicode() < 0x20 || c.unicode() == 0x7f ? u'?' : c;
        shown << u'"' + visible + u'"';
    }
    return QStringLiteral("Het e-mail adres %1 van %2 is geen gewoon e-mail adres: een adres bevat geen aanhalingsteken, "
                          "spatie, punthaak of stuurteken, en meerdere adressen worden gescheiden met ';'.\r\n"
                          "Er is niets naar dit adres verzonden.")
        .arg(shown.join(QStringLiteral(", ")), owner);
}

} // namespace kv::mail
