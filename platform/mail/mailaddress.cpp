/*
 * Splits mail address fields into parts, decides which parts are plain addresses, and builds the
 * Dutch refusal texts shown to the user. isPlainAddress is the core test. addressParts and
 * unplainAddresses apply it to a whole field, and addressRefusal combines them with a check that a
 * field meant for one address holds only one.
 */
#include "platform/mail/mailaddress.h"

namespace kv::mail {

namespace {

bool forbidden(QChar c)
{
    const char16_t u = c.unicode();
    // Refuses C0 and C1 control characters, DEL, any whitespace and invisible format characters
    // such as zero-width ones, then the quote, bracket and separator characters listed below.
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
    // The appended ';' ends the last part in the same way as a separator inside the field.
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
    // Exactly one '@', with at least one character on each side, and no leading '-'.
    if (at <= 0 || at != text.lastIndexOf(u'@') || at == text.size() - 1 || text.startsWith(u'-'))
        return false;
    for (const QChar c : text)
        if (forbidden(c))
            return false;
    return true;
}

bool isNamedAddress(const QString& text)
{
    // The name ends at the first " <"; the rest, with its angle brackets taken off, must be a
    // plain address.
    const qsizetype open = text.indexOf(QStringLiteral(" <"));
    if (open <= 0 || !text.endsWith(u'>'))
        return false;
    const QString name = text.left(open);
    // Refuses blanks around the name and double blanks inside it.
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

namespace {

// The address as the user can read it: control characters as '?'.
QString visible(const QString& address)
{
    QString out;
    for (const QChar c : address)
        out += c.unicode() < 0x20 || c.unicode() == 0x7f ? u'?' : c;
    return out;
}

QString unplainText(const QString& owner, const QStringList& refused)
{
    QStringList shown;
    for (const QString& address : refused)
        shown << u'"' + visible(address) + u'"';
    return QStringLiteral("Het e-mail adres %1 van %2 is geen gewoon e-mail adres: een adres bevat geen aanhalingsteken, "
                          "spatie, punthaak of stuurteken, en meerdere adressen worden gescheiden met ';'.")
        .arg(shown.join(QStringLiteral(", ")), owner);
}

} // namespace

QString unplainAddressText(const QString& owner, const QStringList& refused)
{
    if (refused.isEmpty())
        return {};
    return unplainText(owner, refused) + QStringLiteral("\r\nEr is niets naar dit adres verzonden.");
}

QString addressRefusal(const QString& owner, const QString& field, bool single)
{
    // A part that is not plain, anywhere in the field, is reported before the one-address rule is
    // tested.
    if (const QStringList refused = unplainAddresses(field); !refused.isEmpty())
        return unplainText(owner, refused);
    const QString one = field.trimmed();
    // Every part is plain by now, so an empty field, one plain address, or a list where a list is
    // allowed all pass.
    if (!single || one.isEmpty() || isPlainAddress(one))
        return {};
    if (addressParts(field).size() > 1)
        return QStringLiteral("Bij %1 hoort één e-mail adres, geen lijst: \"%2\".").arg(owner, visible(one));
    return unplainText(owner, {one});
}

} // namespace kv::mail
