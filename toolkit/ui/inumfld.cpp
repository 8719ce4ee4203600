/*
 * Supplies the behaviour all field controls share: the changed flag, plus the fixed order in which
 * a value and the visible and enabled states are read, skipped or written in a stream or an XML
 * node. Each TFieldBase method calls the control's protected value hooks at a fixed point and runs
 * the optional handlers afterwards. The free helpers give the stored class name, the assignment
 * error text, a field's own enabled state and a shortened text.
 */
#include "toolkit/ui/inumfld.h"

#include "toolkit/fields/fieldxml.h"

#include <QMetaObject>
#include <QPalette>
#include <QWidget>

namespace kv::toolkit {

INumFld::~INumFld() = default;

namespace {

QString assignMessage(const QObject* source, const QObject* target)
{
    // A null source is named "nil".
    return QStringLiteral("Cannot assign a %1 to a %2")
        .arg(source ? fieldClassName(source) : QStringLiteral("nil"), fieldClassName(target));
}

} // namespace

AssignError::AssignError(const QObject* source, const QObject* target)
    : std::runtime_error(assignMessage(source, target).toStdString())
    , m_message(assignMessage(source, target))
{
}

// Strips the namespace from the Qt class name, so "kv::toolkit::TNumFld" becomes "TNumFld". A null
// object gives an empty string.
QString fieldClassName(const QObject* object)
{
    if (!object)
        return {};
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype at = name.lastIndexOf(QLatin1String("::"));
    return at < 0 ? name : name.mid(at + 2);
}

INumFld* asField(QObject* object)
{
    return dynamic_cast<INumFld*>(object);
}

bool ownEnabled(const QWidget* widget)
{
    // Qt sets WA_ForceDisabled only when the widget itself was disabled, not when the state comes
    // from a disabled parent.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

QString cutText(const QString& text)
{
    // A 150-character text becomes its first 120 characters followed by "...", 123 in all.
    return text.size() > 120 ? text.left(120) + QStringLiteral("...") : text;
}

bool TFieldBase::markIfChanged()
{
    // Only sets the flag, never clears it. Reads and XML writes are what clear it.
    if (isChanged())
        m_changed = true;
    afterMark();
    return true;
}

QColor TFieldBase::getFontColor() const
{
    const QWidget* w = fieldWidget();
    return w->palette().color(w->foregroundRole());
}

void TFieldBase::readFromReader(FieldStreamReader& reader)
{
    m_changed = false;
    readValue(reader);
    // When streamsStates() is true, the two states are always consumed, and they are applied only
    // when the setting is on. The stream layout therefore does not depend on the setting.
    if (streamsStates()) {
        const bool visible = reader.readBoolean();
        const bool enabled = reader.readBoolean();
        if (m_streamReadVisibleandEnabled) {
            fieldWidget()->setVisible(visible);
            fieldWidget()->setEnabled(enabled);
        }
    }
    // The value just read becomes the value that Cancel returns to.
    storeOriginal();
    if (m_onAfterRead)
        m_onAfterRead(this);
}

void TFieldBase::skipInReader(FieldStreamReader& reader)
{
    // Consumes exactly what writeToWriter writes, to pass over an entry.
    skipValue(reader);
    if (streamsStates()) {
        reader.readBoolean();
        reader.readBoolean();
    }
}

void TFieldBase::writeToWriter(FieldStreamWriter& writer)
{
    writeValue(writer);
    if (streamsStates()) {
        const QWidget* w = fieldWidget();
        // Writes the widget's own hidden flag rather than isVisible, so a field on a form that is
        // not shown still stores true.
        writer.writeBoolean(!w->isHidden());
        writer.writeBoolean(ownEnabled(w));
    }
}

void TFieldBase::writeToXml(pugi::xml_node node)
{
    // The handler sees the node before it is overwritten. It runs when the field is marked changed
    // or the stored value differs.
    if (m_onXmlWriteValueChanged && (m_changed || xmlValueDiffers(node)))
        m_onXmlWriteValueChanged(this, node);
    writeXmlValue(node);
    // Unlike the stream format, XML carries the states only when the setting is on.
    if (m_streamReadVisibleandEnabled) {
        const QWidget* w = fieldWidget();
        xml::writeChildBool(node, "Visible", !w->isHidden());
        xml::writeChildBool(node, "Enabled", ownEnabled(w));
    }
    m_changed = false;
    if (m_onAfterXMLWrite)
        m_onAfterXMLWrite(this, node);
}

void TFieldBase::readFromXml(pugi::xml_node node)
{
    m_changed = false;
    readXmlValue(node);
    if (m_streamReadVisibleandEnabled) {
        // A missing Visible or Enabled child leaves that state unchanged.
        if (const auto v = xml::childBool(node, "Visible"))
            fieldWidget()->setVisible(*v);
        if (const auto e = xml::childBool(node, "Enabled"))
            fieldWidget()->setEnabled(*e);
    }
    if (m_onAfterRead)
        m_onAfterRead(this);
}

QString TFieldBase::displayName(const QString& caption) const
{
    if (!m_customIDstring.isEmpty())
        return m_customIDstring;
    if (!caption.isEmpty())
        return caption;
    return fieldWidget()->objectName();
}

// Names the field's widget as the target in the thrown AssignError.
void TFieldBase::refuseAssign(QObject* source)
{
    throw AssignError(source, fieldWidget());
}

} // namespace kv::toolkit
