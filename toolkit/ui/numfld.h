#pragma once

#include "toolkit/ui/inumfld.h"
#include "toolkit/ui/numinp.h"

#include <optional>

namespace kv::toolkit {

// The numeric field of the program's forms: an identification and a reference value on top of TNumInp,
// and the field-control side (change tracking, stream and XML).
class TNumFld : public TNumInp, public TFieldBase
{
    Q_OBJECT

public:
    // Marks the absence of a reference value: the largest extended value divided by 10^9, negated.
    static constexpr long double kNoRefValue = -1.1897314953572317650E+4923L;

    explicit TNumFld(QWidget* parent = nullptr);

    QString getIDString() const override { return customIDstring(); }
    long double refValue() const { return m_refValue; }
    void setRefValue(long double value) { m_refValue = value; }
    int tag2() const { return m_tag2; }
    void setTag2(int tag) { m_tag2 = tag; }
    bool controllableIfDisabled() const { return m_controllableIfDisabled; }
    void setControllableIfDisabled(bool on) { m_controllableIfDisabled = on; }

    // Copies the text of another field and evaluates it.
    void assign(const TNumFld& source);

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    bool isChanged() override;
    void storeOriginal() override { m_original = text(); }
    void restoreOriginal() override;
    QString getDisplayName() const override;
    bool getReadOnly() const override { return isReadOnly(); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    QVariant getVariantValue() override { return static_cast<double>(value()); }
    QString getText() override { return text(); }
    QString xmlValueText(pugi::xml_node node) override;
    void storeText() override { m_copy = text(); }
    void restoreText() override;

    // The text "Value" gets in XML: a formula as typed, empty for NaN, else the stored number with '.'.
    QString xmlNumberText();

protected:
    void readValue(FieldStreamReader& reader) override { setValue(reader.readFloat()); }
    void skipValue(FieldStreamReader& reader) override { reader.readFloat(); }
    void writeValue(FieldStreamWriter& writer) override { writer.writeFloat(value()); }
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;

private:
    bool tryNumber(const QString& text, long double& v) const;
    void evaluateRestored();

    long double m_refValue = kNoRefValue;
    int m_tag2 = 0;
    bool m_controllableIfDisabled = false;
    QString m_original;
    QString m_copy;
};

// The stored settings of a field on a form. applyPreset writes them in the order a form file stores them,
// so that the couplings (DataType, NumericType, ParType, CustomUnitStr; Max, Min, Value) come out alike.
struct TNumFldPreset
{
    std::optional<Qt::Alignment> alignment;
    std::optional<TDataType> dataType;
    std::optional<int> decimals;
    std::optional<int> digits;
    std::optional<long double> max;
    std::optional<long double> min;
    std::optional<TNumericType> numericType;
    std::optional<bool> readOnly;
    std::optional<long double> value;
    std::optional<QString> caption;
    std::optional<TLabelPosition> editLabelPosition;
    std::optional<TLabelPosition> editUnitLabelPosition;
    std::optional<int> editUnitLabelSpacing;
    std::optional<TParType> parType;
    std::optional<QString> customFormat;
    std::optional<QString> customUnitStr;
    std::optional<bool> allowEmpty;
    std::optional<bool> unitVisible;
    std::optional<bool> clearIsNaN;
};

void applyPreset(TNumFld& field, const TNumFldPreset& preset);

} // namespace kv::toolkit
