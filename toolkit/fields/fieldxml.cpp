/*
 * Thin helpers over pugixml nodes that move text between QString and the UTF-8 that pugixml
 * stores. The child readers return nullopt both when the child element is absent and when its
 * trimmed text does not parse, so callers can keep their own default. The writers create the child
 * on first use and overwrite its text afterwards, so writing one name twice still leaves a single
 * element.
 */
#include "toolkit/fields/fieldxml.h"

namespace kv::toolkit::xml {

pugi::xml_node ensureChild(pugi::xml_node node, const char* name)
{
    pugi::xml_node child = node.child(name);
    return child ? child : node.append_child(name);
}

pugi::xml_node childByAttribute(pugi::xml_node node, const char* name, const char* attr, const QString& value)
{
    // Converted once, so each candidate child is compared as UTF-8 bytes against pugixml's
    // attribute text; a null node comes back when none matches.
    const QByteArray v = value.toUtf8();
    for (pugi::xml_node c : node.children(name))
        if (v == c.attribute(attr).value())
            return c;
    return {};
}

QString text(pugi::xml_node node)
{
    return QString::fromUtf8(node.text().get());
}

void setText(pugi::xml_node node, const QString& value)
{
    node.text().set(value.toUtf8().constData());
}

QString attribute(pugi::xml_node node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

void setAttribute(pugi::xml_node node, const char* name, const QString& value)
{
    // An existing attribute is reused, so setting the same name twice never adds a second
    // attribute.
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

std::optional<QString> childText(pugi::xml_node node, const char* name)
{
    const pugi::xml_node c = node.child(name);
    if (!c)
        return std::nullopt;
    return text(c);
}

std::optional<bool> childBool(pugi::xml_node node, const char* name)
{
    const std::optional<QString> t = childText(node, name);
    if (!t)
        return std::nullopt;
    // Case and surrounding spaces are ignored: " TRUE " gives true, while "yes" or "2" gives
    // nullopt.
    const QString s = t->trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<int> childInt(pugi::xml_node node, const char* name)
{
    const std::optional<QString> t = childText(node, name);
    if (!t)
        return std::nullopt;
    bool ok = false;
    // Text such as "12a" or "1.5" fails toInt and gives nullopt rather than 0.
    const int v = t->trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<QDateTime> childDateTime(pugi::xml_node node, const char* name)
{
    const std::optional<QString> t = childText(node, name);
    if (!t)
        return std::nullopt;
    const QDateTime dt = QDateTime::fromString(t->trimmed(), Qt::ISODateWithMs);
    return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}

void writeChildText(pugi::xml_node node, const char* name, const QString& value)
{
    setText(ensureChild(node, name), value);
}

void writeChildBool(pugi::xml_node node, const char* name, bool value)
{
    writeChildText(node, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void writeChildInt(pugi::xml_node node, const char* name, int value)
{
    writeChildText(node, name, QString::number(value));
}

void writeChildDateTime(pugi::xml_node node, const char* name, const QDateTime& value)
{
    writeChildText(node, name, value.toString(Qt::ISODateWithMs));
}

FormatSettings numberSettings()
{
    // An empty currency string with layouts 0 and 1 makes applyCurrency emit a bare number for
    // positive values and just a leading '-' for negative ones.
    FormatSettings fs = FormatSettings::invariant();
    fs.currencyString.clear();
    fs.currencyFormat = 0;
    fs.negCurrFormat = 1;
    return fs;
}

} // namespace kv::toolkit::xml
