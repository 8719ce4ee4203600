#include "toolkit/ui/numfld.h"

namespace kv::toolkit {

TNumFld::TNumFld(QWidget* parent)
    : TNumInp(parent)
{
}

void TNumFld::assign(const TNumFld& source)
{
    setText(source.text());
    evaluateText();
}

void applyPreset(TNumFld& f, const TNumFldPreset& p)
{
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
