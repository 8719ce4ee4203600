#pragma once

#include "toolkit/ui/numinp.h"

#include <optional>

namespace kv::toolkit {

// The numeric field of the program's forms: an identification and a reference value on top of TNumInp.
class TNumFld : public TNumInp
{
    Q_OBJECT

public:
    // Marks the absence of a reference value: the largest extended value divided by 10^9, negated.
    static constexpr long double kNoRefValue = -1.1897314953572317650E+4923L;

    explicit TNumFld(QWidget* parent = nullptr);

    QString getIDString() const override { return m_customIDstring; }
    QString customIDstring() const { return m_customIDstring; }
    void setCustomIDstring(const QString& id) { m_customIDstring = id; }
    long double refValue() const { return m_refValue; }
    void setRefValue(long double value) { m_refValue = value; }
    int tagXML() const { return m_tagXML; }
    void setTagXML(int tag) { m_tagXML = tag; }
    int tag2() const { return m_tag2; }
    void setTag2(int tag) { m_tag2 = tag; }
    bool streamReadVisibleandEnabled() const { return m_streamReadVisibleandEnabled; }
    void setStreamReadVisibleandEnabled(bool on) { m_streamReadVisibleandEnabled = on; }
    bool noSaveWrite() const { return m_noSaveWrite; }
    void setNoSaveWrite(bool on) { m_noSaveWrite = on; }
    bool controllableIfDisabled() const { return m_controllableIfDisabled; }
    void setControllableIfDisabled(bool on) { m_controllableIfDisabled = on; }

    // Copies the text of another field and evaluates it.
    void assign(const TNumFld& source);

private:
    QString m_customIDstring;
    long double m_refValue = kNoRefValue;
    int m_tagXML = 0;
    int m_tag2 = 0;
    bool m_streamReadVisibleandEnabled = false;
    bool m_noSaveWrite = false;
    bool m_controllableIfDisabled = false;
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
