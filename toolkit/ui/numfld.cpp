/*
 * Adds change tracking, restore and persistence to a numeric input. storeOriginal and storeText
 * save the current text, and isChanged, restoreOriginal and restoreText compare against it or
 * restore it. Texts that both parse as plain numbers are compared as numbers within 1E-14, so
 * "1.50" and "1.5" count as unchanged. The value goes to a "Value" XML child as either a formula
 * text or a formatted number, and is read back from it; the field stream carries it as a float.
 */
#include "toolkit/ui/numfld.h"

#include "toolkit/fields/fieldxml.h"

#include <cmath>

namespace kv::toolkit {

TNumFld::TNumFld(QWidget* parent)
    : TNumInp(parent)
{
}

void TNumFld::assign(const TNumFld& source)
{
    // The text is evaluated right after it is set, so value() follows the copied text rather than
    // keeping the old number.
    setText(source.text());
    evaluateText();
}

void TNumFld::assignFrom(QObject* source)
{
    auto* s = qobject_cast<TNumFld*>(source);
    if (!s)
        refuseAssign(source);
    assign(*s);
}

bool TNumFld::tryNumber(const QString& t, long double& v) const
{
    // A text counts as a number only if it is a plain number and also parses; a formula therefore
    // fails here even when it would evaluate.
    return plainNumber(t) && flexTryStrToFloat(t, v);
}

bool TNumFld::isChanged()
{
    long double a;
    long double b;
    // Only when both texts parse are they compared numerically, e.g. "2" against "2.000" gives a
    // difference of 0 and so no change. Otherwise the texts must match exactly.
    if (tryNumber(text(), a) && tryNumber(m_original, b))
        return std::fabs(a - b) > 1E-14L;
    return text() != m_original;
}

void TNumFld::evaluateRestored()
{
    // With a formula handler a formula stays as it is; only a plain number is evaluated.
    if (hasExprCheckVariable() && !plainNumber(text().trimmed()))
        return;
    evaluateText();
}

void TNumFld::restoreOriginal()
{
    setText(m_original);
    evaluateRestored();
}

void TNumFld::restoreText()
{
    setText(m_copy);
    evaluateRestored();
}

QString TNumFld::getDisplayName() const
{
    // The display name is the custom ID if set, then the edit label's non-empty text, then the
    // object name.
    if (!customIDstring().isEmpty())
        return customIDstring();
    if (editLabel() && !editLabel()->text().isEmpty())
        return editLabel()->text();
    return objectName();
}

QString TNumFld::xmlNumberText()
{
    // Only a formula goes in as typed; a display with grouping or a currency sign is still a number.
    const QString t = text();
    // A formula is written as typed only in formula mode and only when it is non-empty; a blank
    // field falls through to the number path.
    if (formulaMode() && !plainNumber(t.trimmed()) && !t.trimmed().isEmpty())
        return t;
    const long double v = value();
    // A NaN value, such as a cleared field, is written as an empty "Value".
    if (std::isnan(v))
        return QString();
    NumberFormat f = numberFormat();
    // The field's current decimals replace those of its number format, so the XML keeps the
    // precision that is shown.
    f.decimals = decimals();
    QString out = formatNumber(f, false, v, xml::numberSettings());
    out.remove(QChar()); // a grouping pattern has no separator here
    return out;
}

void TNumFld::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildText(node, "Value", xmlNumberText());
}

void TNumFld::readXmlValue(pugi::xml_node node)
{
    const std::optional<QString> t = xml::childText(node, "Value");
    if (!t)
        return;
    long double v;
    // A parsable text sets the value directly. Anything else is kept as typed text, e.g. a
    // formula.
    if (tryNumber(t->trimmed(), v)) {
        setValue(v);
        return;
    }
    setText(*t);
    // An empty text is turned into NaN only when the field allows empty input and treats clearing
    // as NaN. This mirrors the empty text that xmlNumberText writes for NaN.
    if (text().isEmpty() && allowEmpty() && clearIsNaN())
        setValue(std::numeric_limits<long double>::quiet_NaN());
}

bool TNumFld::xmlValueDiffers(pugi::xml_node node)
{
    const std::optional<QString> t = xml::childText(node, "Value");
    if (!t)
        return false;
    // For identical texts, only the field's own changed flag decides.
    if (*t == text())
        return m_changed;
    long double n;
    const long double v = value();
    // An XML text that does not parse, or a NaN field value, always counts as a difference.
    if (!tryNumber(t->trimmed(), n) || std::isnan(v))
        return true;
    return std::fabs(n - v) > 1E-14L;
}

QString TNumFld::xmlValueText(pugi::xml_node node)
{
    const std::optional<QString> t = xml::childText(node, "Value");
    // A missing "Value" child yields the kNoValue marker, which is kept distinct from the empty
    // text returned for non-numbers and NaN.
    if (!t)
        return QString::fromLatin1(kNoValue);
    long double n;
    if (!tryNumber(t->trimmed(), n) || std::isnan(n))
        return QString();
    return formatValue(n);
}

void applyPreset(TNumFld& f, const TNumFldPreset& p)
{
    // Only the options that are set get applied; the ones left unset keep the field's current
    // setting.
    if (p.alignment)
        f.setNumAlignment(*p.alignment);
    if (p.dataType)
        f.setDataType(*p.dataType);
    if (p.decimals)
        f.setDecimals(*p.decimals);
    if (p.digits)
        f.setDigits(*p.digits);
    if (p.max)
        f.setMax(*p.max);
    if (p.min)
        f.setMin(*p.min);
    if (p.numericType)
        f.setNumericType(*p.numericType);
    if (p.readOnly)
        f.setReadOnly(*p.readOnly);
    if (p.value)
        f.setValue(*p.value);
    // The caption needs an edit label, and the label is resized to fit its new text.
    if (p.caption && f.editLabel()) {
        f.editLabel()->setText(*p.caption);
        f.editLabel()->adjustSize();
    }
    if (p.editLabelPosition)
        f.setEditLabelPosition(*p.editLabelPosition);
    if (p.editUnitLabelPosition)
        f.setEditUnitLabelPosition(*p.editUnitLabelPosition);
    if (p.editUnitLabelSpacing)
        f.setEditUnitLabelSpacing(*p.editUnitLabelSpacing);
    if (p.parType)
        f.setParType(*p.parType);
    if (p.customFormat)
        f.setCustomFormat(*p.customFormat);
    if (p.customUnitStr)
        f.setCustomUnitStr(*p.customUnitStr);
    if (p.allowEmpty)
        f.setAllowEmpty(*p.allowEmpty);
    if (p.unitVisible)
        f.setUnitVisible(*p.unitVisible);
    if (p.clearIsNaN)
        f.setClearIsNaN(*p.clearIsNaN);
}

} // namespace kv::toolkit
