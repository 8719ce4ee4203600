/*
 * Declares a one-line Qt number field, the caption and unit labels bound to it, and the callback
 * types it calls out through. TCustomNumInp keeps the number in a long double member beside the
 * text, and holds its format, scale, unit, range and data-type settings as plain members behind
 * getter and setter pairs. Handlers are std::function members that the setOn... setters move in;
 * an empty function means no handler is set. TNumFldBoundLabel is a friend of the field, so the
 * label code can reach its private members. getIDString is pure virtual, and TNumInp adds only the
 * inherited constructors, so both classes stay abstract.
 */
#pragma once

#include "toolkit/format/partypes.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace kv::toolkit {

// Declared ahead so that the label class and the handler types can name the field before its class
// is defined.
class TCustomNumInp;

// The side of the field a bound label sits on; the caption starts at lpLeft and the unit label at
// lpRight.
enum class TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// Caption and unit label of a numeric field; they move, show and enable with it.
class TNumFldBoundLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TNumFldBoundLabel(TCustomNumInp* field);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TCustomNumInp* m_field;
};

using TGetNumTextEvent = std::function<void(TCustomNumInp* sender, long double value, long double scaled, QString& text)>;
using TSetNumValueEvent = std::function<void(TCustomNumInp* sender, const QString& text, long double& value)>;
using TGetNumValueEvent = std::function<void(TCustomNumInp* sender, long double& value)>;
using TRangeValidateEvent = std::function<void(TCustomNumInp* sender, long double value, long double min,
                                               long double max, QString& errorMessage)>;
using TOnCheckVariableEvent =
    std::function<void(QObject* sender, const QString& name, bool& checkOK, bool& varIsNull)>;
using TNumKeyPressEvent = std::function<void(TCustomNumInp* sender, QChar& key)>;
using TNotifyEvent = std::function<void(TCustomNumInp* sender)>;

// One-line number entry: holds Value, shows it formatted, filters keys, checks the range on leaving.
class TCustomNumInp : public QLineEdit
{
    Q_OBJECT

public:
    explicit TCustomNumInp(QWidget* parent = nullptr);
    ~TCustomNumInp() override;

    // Beep used for refused keys; tests replace it.
    static void setBeepHook(std::function<void()> hook);

    // Not const, so code holding a const field can read lastValid and the property getters but not
    // the number.
    long double value();
    void setValue(long double value);
    // m_lastValid starts true, so a new field reports valid before anything has been evaluated.
    bool lastValid() const { return m_lastValid; }

    // All five whole-number readers, byteValue, integerValue, longIntValue, shortIntValue and
    // wordValue, return int, so a caller that needs a narrower type must convert the result
    // itself.
    int byteValue();
    double doubleValue();
    int integerValue();
    // Only forwards to integerValue, so both always give the same number.
    int longIntValue() { return integerValue(); }
    int shortIntValue();
    float singleValue();
    int wordValue();

    // QLineEdit::clear is not virtual, so this version only runs when the call is made through a
    // TCustomNumInp type; a call through a QLineEdit pointer reaches the base slot instead.
    void clear();
    bool evaluateText();
    // Takes the number as an argument, so it can check a candidate value without storing it first.
    bool validateRange(long double value);
    // Const and given the number explicitly, so it formats any value without touching the field's
    // own value or text.
    QString formatValue(long double x) const;
    void updateDisplay();
    // A concrete field type must return its identification here; until it does, the class cannot
    // be instantiated.
    virtual QString getIDString() const = 0;

    // Properties
    TDataType dataType() const { return m_dataType; }
    void setDataType(TDataType type);
    TNumericType numericType() const { return m_numericType; }
    void setNumericType(TNumericType type);
    TParType parType() const { return m_parType; }
    void setParType(TParType type);
    TUnitSystem unitSystem() const { return m_unitSystem; }
    void setUnitSystem(TUnitSystem system);
    QString customUnitStr() const { return m_customUnitStr; }
    void setCustomUnitStr(const QString& unit);
    QString customFormat() const { return m_customFormat; }
    void setCustomFormat(const QString& format);
    long double scaleOffset() const { return m_scaleOffset; }
    void setScaleOffset(long double offset);
    long double customScale() const { return m_customScale; }
    void setCustomScale(long double scale);
    bool trimZeroes() const { return m_trimZeroes; }
    void setTrimZeroes(bool on);
    bool allowEmpty() const { return m_allowEmpty; }
    void setAllowEmpty(bool on);
    int decimals() const;
    void setDecimals(int decimals);
    int digits() const { return m_digits; }
    void setDigits(int digits);
    // There is no setter for this value, and m_maxLength starts at 12. QLineEdit::maxLength is not
    // virtual, so a call through a QLineEdit pointer reads the base property instead.
    int maxLength() const { return m_maxLength; }
    QColor negativeColor() const { return m_negativeColor; }
    void setNegativeColor(const QColor& color);
    // min and max both start at 0. The order of setMin and setMax calls matters: NumInpDialog
    // writes max first whenever the new min lies above the current max.
    long double min() const { return m_min; }
    void setMin(long double min);
    long double max() const { return m_max; }
    void setMax(long double max);
    bool validate() const { return m_validate; }
    void setValidate(bool on);
    Qt::Alignment numAlignment() const { return m_alignment; }
    void setNumAlignment(Qt::Alignment alignment);
    bool unitVisible() const { return m_unitVisible; }
    void setUnitVisible(bool on);
    bool tabOnEnterKey() const { return m_tabOnEnterKey; }
    // This inline setter and the ones below only store their flag; nothing is redrawn or
    // re-evaluated when a flag changes.
    void setTabOnEnterKey(bool on) { m_tabOnEnterKey = on; }
    bool inhibitExprCheckVar() const { return m_inhibitExprCheckVar; }
    void setInhibitExprCheckVar(bool on) { m_inhibitExprCheckVar = on; }
    bool clearIsNaN() const { return m_clearIsNaN; }
    void setClearIsNaN(bool on) { m_clearIsNaN = on; }
    bool copyEnabled() const { return m_copyEnabled; }
    void setCopyEnabled(bool on) { m_copyEnabled = on; }
    bool copyVisible() const { return m_copyVisible; }
    void setCopyVisible(bool on) { m_copyVisible = on; }
    bool autoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    // A field of whole numbers: always for the integer data types; set for a float field that holds a count
    // stored whole. A number typed with a fraction is refused with a message naming the field, never rounded.
    bool wholeNumber() const;
    void setWholeNumber(bool on) { m_wholeNumber = on; }

    // For a field that a layout places beside a caption of its own: the field's caption and unit labels, which
    // are placed beside it by hand, stay hidden so that they lie over nothing.
    void hideBoundLabels();

    // m_editLabel and m_unitLabel start as nullptr, so a caller should not assume a label exists
    // before the field has created it.
    TNumFldBoundLabel* editLabel() const { return m_editLabel; }
    TNumFldBoundLabel* editUnitLabel() const { return m_unitLabel; }
    TLabelPosition editLabelPosition() const { return m_labelPosition; }
    void setEditLabelPosition(TLabelPosition pos);
    TLabelPosition editUnitLabelPosition() const { return m_unitLabelPosition; }
    void setEditUnitLabelPosition(TLabelPosition pos);
    // Both spacings start at 4; the input dialog's preset sets the unit spacing to 0.
    int editLabelSpacing() const { return m_labelSpacing; }
    void setEditLabelSpacing(int spacing);
    int editUnitLabelSpacing() const { return m_unitLabelSpacing; }
    void setEditUnitLabelSpacing(int spacing);
    void placeLabels();

    // Events
    void setOnGetNumText(TGetNumTextEvent h) { m_onGetNumText = std::move(h); }
    void setOnSetNumValue(TSetNumValueEvent h) { m_onSetNumValue = std::move(h); }
    void setOnGetNumValue(TGetNumValueEvent h) { m_onGetNumValue = std::move(h); }
    void setOnRangeValidate(TRangeValidateEvent h) { m_onRangeValidate = std::move(h); }
    void setOnParTypeChange(TNotifyEvent h) { m_onParTypeChange = std::move(h); }
    void setOnUnitSystemChange(TNotifyEvent h) { m_onUnitSystemChange = std::move(h); }
    void setOnExprCheckVariable(TOnCheckVariableEvent h) { m_onExprCheckVariable = std::move(h); }
    // True as soon as a check-variable handler is set, whatever inhibitExprCheckVar says;
    // formulaMode adds that second test.
    bool hasExprCheckVariable() const { return static_cast<bool>(m_onExprCheckVariable); }
    void setOnKeyPress(TNumKeyPressEvent h) { m_onKeyPress = std::move(h); }
    void setOnChange(TNotifyEvent h) { m_onChange = std::move(h); }
    void setOnExit(TNotifyEvent h) { m_onExit = std::move(h); }

    // The separators the key filter and the text parser look for (a copy taken at construction).
    const FormatSettings& formatSettings() const { return m_formatSettings; }
    void setFormatSettings(const FormatSettings& settings) { m_formatSettings = settings; }

    // For example, with a handler set and inhibitExprCheckVar false this returns true;
    // setInhibitExprCheckVar(true) turns formula mode off without dropping the handler.
    bool formulaMode() const { return m_onExprCheckVariable && !m_inhibitExprCheckVar; }
    // QWidget::show, hide and setHidden all go through the virtual setVisible, so this override
    // runs on every change of visibility.
    void setVisible(bool visible) override;

    // Reads the clipboard into the field with the paste rules (also used by the context menu).
    void pasteNumber();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    NumberFormat numberFormat() const;
    bool plainNumber(const QString& text) const;

private:
    // Gives TNumFldBoundLabel access to the private members below.
    friend class TNumFldBoundLabel;
    QString currentParTypeFormat() const;
    void clampToDataType();
    void updateUnitLabel();
    void placeLabel(QLabel* label, TLabelPosition pos, int spacing);
    void syncLabelVisibility();
    void applyAlignment();
    void setTextKeepingState(const QString& text);
    void beep();
    bool isCancelling() const;
    long double typedReader(TDataType type, bool round, bool* ok);
    void textChangedSlot();
    void refuse();

    TGetNumTextEvent m_onGetNumText;
    TSetNumValueEvent m_onSetNumValue;
    TGetNumValueEvent m_onGetNumValue;
    TRangeValidateEvent m_onRangeValidate;
    TNumFldBoundLabel* m_editLabel = nullptr;
    TNumFldBoundLabel* m_unitLabel = nullptr;
    TLabelPosition m_labelPosition = TLabelPosition::lpLeft;
    TLabelPosition m_unitLabelPosition = TLabelPosition::lpRight;
    int m_labelSpacing = 4;
    int m_unitLabelSpacing = 4;
    TParType m_parType = TParType::ptNone;
    TUnitSystem m_unitSystem = TUnitSystem::usSI;
    bool m_copyEnabled = true;
    bool m_copyVisible = true;
    // Start as the identity pair: scale 1 and offset 0.
    long double m_customScale = 1.0L;
    long double m_scaleOffset = 0;
    QString m_customFormat;
    QString m_customUnitStr;
    TNotifyEvent m_onParTypeChange;
    TNotifyEvent m_onUnitSystemChange;
    bool m_trimZeroes = false;
    bool m_allowEmpty = false;
    Qt::Alignment m_alignment = Qt::AlignRight;
    // The defaults are 2 decimals and 12 digits; the input dialog's preset raises the digits to
    // 16.
    int m_decimals = 2;
    int m_digits = 12;
    bool m_focused = false;
    long double m_max = 0;
    long double m_min = 0;
    // The negative colour starts as black.
    QColor m_negativeColor = Qt::black;
    TNumericType m_numericType = TNumericType::ntGeneral;
    QColor m_normalColor;
    TDataType m_dataType = TDataType::dtExtended;
    bool m_tabOnEnterKey = false;
    long double m_value = 0;
    bool m_validate = true;
    bool m_inhibitExprCheckVar = false;
    TOnCheckVariableEvent m_onExprCheckVariable;
    bool m_unitVisible = true;
    bool m_clearIsNaN = false;
    bool m_inChange = false;
    bool m_lastValid = true;
    bool m_wholeNumber = false;
    // The field's own copy; setFormatSettings replaces it as a whole.
    FormatSettings m_formatSettings;
    // Has the same default as m_digits, and only the getter maxLength exposes it.
    int m_maxLength = 12;
    bool m_autoSelect = true;
    bool m_ownColorChange = false;
    bool m_showingError = false;
    TNumKeyPressEvent m_onKeyPress;
    TNotifyEvent m_onChange;
    TNotifyEvent m_onExit;
};

// Publishes the properties; still without an identification (formula mode needs one).
class TNumInp : public TCustomNumInp
{
    Q_OBJECT

public:
    using TCustomNumInp::TCustomNumInp;
};

} // namespace kv::toolkit
