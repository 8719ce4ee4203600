/*
 * Implements a numeric line edit that keeps a long double value apart from its text, with two
 * labels (a caption and a unit) placed next to it on its parent. evaluateText turns text into a
 * value and updateDisplay formats the value back into text, colouring negative values.
 * evaluateText either strips the text to number characters and parses it in the display format,
 * or, in formula mode, runs the expression parser. It then converts the result with the scale
 * offset and custom scale and checks it with validateRange. Outside formula mode, key presses go
 * through filterNumKey, and losing focus evaluates the text. m_inChange is set while onChange
 * callbacks run and keeps text rewrites out of that window. Event overrides keep the labels'
 * position, visibility, enabled state and parent in step with the field.
 */
#include "toolkit/ui/numinp.h"

#include "platform/dialogs.h"
#include "platform/text/typednumber.h"
#include "platform/ui/databinders.h"
#include "toolkit/expr/parser.h"
#include "toolkit/format/numkeyfilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <cmath>

namespace kv::toolkit {

namespace {

// A function-local static shared by every field, so setBeepHook changes the sound for all
// instances at once.
std::function<void()>& beepHook()
{
    static std::function<void()> hook = [] { QApplication::beep(); };
    return hook;
}

bool isNaN(long double v)
{
    return std::isnan(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TNumFldBoundLabel::TNumFldBoundLabel(TCustomNumInp* field)
    : QLabel(field->parentWidget())
    , m_field(field)
{
    // Making the field the label's buddy means the label's mnemonic moves focus to the field.
    setBuddy(field);
}

void TNumFldBoundLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Placement depends on the label's width and height, so the labels are placed again when one
    // is resized.
    if (m_field)
        m_field->placeLabels();
}

// ---------------------------------------------------------------------------------------------

TCustomNumInp::TCustomNumInp(QWidget* parent)
    : QLineEdit(parent)
    , m_formatSettings(currentFormatSettings())
{
    setAcceptDrops(false); // dropped text would bypass the key and paste rules
    // Stored so that updateDisplay can switch back from the negative colour.
    m_normalColor = palette().color(QPalette::Text);
    // The labels are children of the field's parent, not of the field, so they can sit outside the
    // field's rectangle.
    m_editLabel = new TNumFldBoundLabel(this);
    m_editLabel->setObjectName(QStringLiteral("SubLabel1"));
    m_editLabel->setText(objectName());
    m_unitLabel = new TNumFldBoundLabel(this);
    m_unitLabel->setObjectName(QStringLiteral("SubLabel2"));
    m_unitLabel->setText(QStringLiteral("Unit"));
    for (QLabel* l : {static_cast<QLabel*>(m_editLabel), static_cast<QLabel*>(m_unitLabel)}) {
        l->adjustSize();
        // Clears the member when a label is destroyed elsewhere, so that later code and the
        // destructor see null instead of a deleted label.
        connect(l, &QObject::destroyed, this, [this, l] {
            if (l == m_editLabel)
                m_editLabel = nullptr;
            else if (l == m_unitLabel)
                m_unitLabel = nullptr;
        });
    }
    resize(85, sizeHint().height());
    setText(QStringLiteral("0"));
    applyAlignment();
    // Connected after the initial setText, so the starting "0" does not fire onChange.
    connect(this, &QLineEdit::textChanged, this, &TCustomNumInp::textChangedSlot);
    placeLabels();
}

TCustomNumInp::~TCustomNumInp()
{
    // The labels live on the parent; they go with the field.
    delete m_editLabel;
    delete m_unitLabel;
}

void TCustomNumInp::setBeepHook(std::function<void()> hook)
{
    // An empty hook is replaced with the default, so beep() always has something to call.
    beepHook() = hook ? std::move(hook) : [] { QApplication::beep(); };
}

void TCustomNumInp::beep()
{
    beepHook()();
}

NumberFormat TCustomNumInp::numberFormat() const
{
    NumberFormat f;
    f.dataType = m_dataType;
    f.numericType = m_numericType;
    f.digits = m_digits;
    f.decimals = m_decimals;
    f.trimZeroes = m_trimZeroes;
    f.scaleOffset = m_scaleOffset;
    f.customScale = m_customScale;
    f.customFormat = m_customFormat;
    f.unitSystem = m_unitSystem;
    f.parType = m_parType;
    return f;
}

QString TCustomNumInp::currentParTypeFormat() const
{
    return parTypeFormat(m_customFormat, m_parType, m_unitSystem);
}

QString TCustomNumInp::formatValue(long double x) const
{
    // The callback receives the stored x and the displayed value offset + x / scale. With offset
    // 10 and scale 2, a stored 10 appears as 15. The callback may change the text.
    QString text = formatNumber(numberFormat(), true, x);
    if (m_onGetNumText)
        m_onGetNumText(const_cast<TCustomNumInp*>(this), x, m_scaleOffset + x / m_customScale, text);
    return text;
}

bool TCustomNumInp::plainNumber(const QString& text) const
{
    double v;
    return flexTryStrToFloatDouble(text, v, m_formatSettings);
}

void TCustomNumInp::setTextKeepingState(const QString& text)
{
    // Setting identical text is skipped, because QLineEdit::setText resets the cursor, the
    // selection and the undo history, and emits textChanged.
    if (text != QLineEdit::text())
        setText(text);
}

void TCustomNumInp::updateDisplay()
{
    // Skipped while onChange runs, so text the callback is editing is not overwritten.
    if (m_inChange)
        return;
    const bool floatType = m_dataType == TDataType::dtDouble || m_dataType == TDataType::dtExtended;
    const bool expFormat = m_numericType == TNumericType::ntGeneral || m_numericType == TNumericType::ntExponent
                           || (m_numericType == TNumericType::ntParType
                               && currentParTypeFormat().contains(QLatin1Char('E'), Qt::CaseInsensitive));
    // Floating types in exponent formats get three extra characters; for example, 8 digits and 4
    // decimals give 15. Every other case allows just the digit count.
    m_maxLength = floatType && expFormat ? m_digits + m_decimals + 3 : m_digits;
    // NaN is shown as empty text, and the colour is left as it is.
    if (isNaN(m_value)) {
        setTextKeepingState(QString());
        return;
    }
    setTextKeepingState(formatValue(m_value));
    QPalette pal = palette();
    pal.setColor(QPalette::Text, m_value < 0 ? m_negativeColor : m_normalColor);
    // The flag stops the PaletteChange handler from taking the negative colour as the new normal
    // colour.
    m_ownColorChange = true;
    setPalette(pal);
    m_ownColorChange = false;
}

void TCustomNumInp::clampToDataType()
{
    // A min or max outside the type's range is reset to that range's bound. A value outside it is
    // reset to 0. NaN is kept.
    const DataTypeRange r = dataTypeRange(m_dataType);
    if (m_min < r.min || m_min > r.max)
        m_min = r.min;
    if (m_max > r.max || m_max < r.min)
        m_max = r.max;
    if (!isNaN(m_value) && (m_value < r.min || m_value > r.max))
        m_value = 0;
}

// ---------------------------------------------------------------------------------------------
// Value

long double TCustomNumInp::value()
{
    // In formula mode, formula text is evaluated again on each read, so the value follows the
    // current text.
    if (formulaMode() && !plainNumber(text().trimmed()))
        evaluateText();
    if (m_onGetNumValue)
        m_onGetNumValue(this, m_value);
    return m_value;
}

void TCustomNumInp::setValue(long double v)
{
    // The value is stored if either the new or the old value is NaN, which needs no range check.
    // Otherwise it is stored only if it differs and passes validateRange.
    const bool store = isNaN(v) || isNaN(m_value) || (v != m_value && validateRange(v));
    if (store) {
        m_value = v;
        updateDisplay();
    }
    const QString t = text().trimmed();
    // The text is redisplayed unless formula mode holds empty or formula text, so that a typed
    // formula stays visible.
    if (!(formulaMode() && (t.isEmpty() || !plainNumber(t))))
        updateDisplay();
}

long double TCustomNumInp::typedReader(TDataType type, bool round, bool* ok)
{
    *ok = false;
    // Returns 0 with ok false if the text fails evaluation, is NaN, or falls outside the given
    // type's range. Integer readers round the value.
    if (!evaluateText())
        return 0;
    const long double v = value();
    const DataTypeRange r = dataTypeRange(type);
    if (isNaN(v) || v < r.min || v > r.max)
        return 0;
    *ok = true;
    return round ? static_cast<long double>(roundHalfEven(v)) : v;
}

int TCustomNumInp::byteValue()
{
    bool ok;
    // ok is not passed on, so the caller cannot tell a failure from a real 0.
    return static_cast<int>(typedReader(TDataType::dtByte, true, &ok));
}

double TCustomNumInp::doubleValue()
{
    bool ok;
    return static_cast<double>(typedReader(TDataType::dtDouble, false, &ok));
}

int TCustomNumInp::integerValue()
{
    bool ok;
    return static_cast<int>(typedReader(TDataType::dtInteger, true, &ok));
}

int TCustomNumInp::shortIntValue()
{
    bool ok;
    return static_cast<int>(typedReader(TDataType::dtShortint, true, &ok));
}

float TCustomNumInp::singleValue()
{
    bool ok;
    return static_cast<float>(typedReader(TDataType::dtSingle, false, &ok));
}

int TCustomNumInp::wordValue()
{
    bool ok;
    return static_cast<int>(typedReader(TDataType::dtWord, true, &ok));
}

void TCustomNumInp::clear()
{
    // With empty text allowed, the field is cleared without formatting, even when the value is 0.
    m_value = m_clearIsNaN ? std::numeric_limits<long double>::quiet_NaN() : 0;
    if (m_allowEmpty)
        setTextKeepingState(QString());
    else
        updateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Text to value

void TCustomNumInp::refuse()
{
    // Marks the input invalid. Selecting and refocusing happen only when the field can take focus.
    m_lastValid = false;
    if (isVisible() && isEnabled()) {
        selectAll();
        setFocus();
    }
}

bool TCustomNumInp::evaluateText()
{
    const QString original = text();
    try {
        if (!formulaMode()) {
            const QChar sep = m_formatSettings.decimalSeparator;
            const bool currency = m_numericType == TNumericType::ntCurrency;
            long double sign = 1;
            QString result;
            // Keeps only ASCII signs, digits, the decimal separator and, outside currency, E/e. In
            // currency mode, '(' or '-' is removed and makes the sign negative, so "(12.50)"
            // becomes "12.50" with sign -1.
            for (const QChar c : original) {
                const bool allowed = c == QLatin1Char('+') || c == QLatin1Char('-') || c.isDigit() || c == sep
                                     || (!currency && (c == QLatin1Char('E') || c == QLatin1Char('e')));
                if (currency && (c == QLatin1Char('(') || c == QLatin1Char('-')))
                    sign = -1;
                else if (allowed && c.unicode() < 128)
                    result += c;
            }
            result = result.trimmed();
            // The cleaned text is written back, except while onChange runs.
            if (!m_inChange)
                setTextKeepingState(result);
            long double v;
            if (result.isEmpty()) {
                // Empty text gives NaN only when both allowEmpty and clearIsNaN are set. Otherwise
                // it gives 0, and "0" is shown unless empty text is allowed.
                if (m_allowEmpty && m_clearIsNaN) {
                    v = std::numeric_limits<long double>::quiet_NaN();
                } else {
                    v = 0;
                    if (!m_inChange && !m_allowEmpty)
                        setTextKeepingState(QStringLiteral("0"));
                }
            } else {
                // The sign is applied after the offset. With offset 10 and scale 2, "15" stores 10
                // and "(15)" stores -10.
                v = (parseDisplayText(result, m_numericType, m_parType, m_unitSystem, m_formatSettings) - m_scaleOffset)
                    * (sign * m_customScale);
            }
            // The callback sees the cleaned text and the converted value before any check.
            if (m_onSetNumValue)
                m_onSetNumValue(this, result, v);
            // A fractional value in a whole-number field is refused with an error, for example 2.5
            // in an integer field. This check is skipped for NaN and while a Cancel button is
            // being pressed.
            if (!isNaN(v) && wholeNumber() && v != std::trunc(v) && !isCancelling()) {
                kv::ui::Dialogs::current().error(kv::wholeNumberRefusal(result, kv::ui::controlCaption(this)));
                refuse();
                return false;
            }
            if (!isNaN(v) && !validateRange(v)) {
                refuse();
                return false;
            }
            m_lastValid = true;
            m_value = v;
            // After a valid entry the text is reformatted, and the field drops its editing
            // alignment, unless onChange is running.
            if (!m_inChange) {
                if (!text().isEmpty())
                    updateDisplay();
                m_focused = false;
                applyAlignment();
                update();
            }
            return true;
        }

        // Formula mode: a plain number or a formula; the range is checked once, in stored units.
        m_lastValid = true;
        const QString t = original.trimmed();
        long double v;
        bool isPlain = true;
        if (t.isEmpty()) {
            v = m_allowEmpty && m_clearIsNaN ? std::numeric_limits<long double>::quiet_NaN() : 0;
        } else if (long double n; flexTryStrToFloat(t, n, m_formatSettings) && plainNumber(t)) {
            v = n;
        } else {
            isPlain = false;
            v = 0;
            if (!m_inChange) {
                TYqParser parser(this);
                parser.setIdString(getIDString());
                parser.setOnCheckVariable(m_onExprCheckVariable);
                parser.setExpression(t);
                v = parser.value();
            }
        }
        // The unit factor for the par type is applied here only, in formula mode. The other branch
        // leaves it to parseDisplayText.
        if (m_numericType == TNumericType::ntParType)
            v *= parTypeFactor(m_parType, m_unitSystem);
        // Unlike the other branch, this one has no sign factor.
        v = (v - m_scaleOffset) * m_customScale;
        if (m_onSetNumValue)
            m_onSetNumValue(this, original, v);
        if (!isNaN(v) && !validateRange(v)) {
            refuse();
            return false;
        }
        m_value = v;
        // Only plain numbers are reformatted, so formula text stays as the user typed it.
        if (isPlain && (!t.isEmpty() || !m_allowEmpty) && !m_inChange) {
            updateDisplay();
            m_focused = false;
            applyAlignment();
            update();
        }
        return true;
    } catch (const ConvertError&) {
        kv::ui::Dialogs::current().error(QStringLiteral("'") + original + QStringLiteral("' is no valid numeric input."));
        if (isVisible() && isEnabled()) {
            selectAll();
            setFocus();
        }
        return false;
    }
}

bool TCustomNumInp::wholeNumber() const
{
    return m_wholeNumber || isIntegerType(m_dataType);
}

// True when the focus widget is a button in this field's visible window that is named "Cancelbtn",
// has modalResult "Cancel", or has the reject role in a QDialogButtonBox. This relies on the
// pressed button already holding focus while this field checks its input.
bool TCustomNumInp::isCancelling() const
{
    const QWidget* form = window();
    if (!form || form == this || !form->isVisible())
        return false;
    const auto* button = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
    if (!button || button->window() != form)
        return false;
    if (button->objectName() == QLatin1String("Cancelbtn") || button->property("modalResult").toString() == QLatin1String("Cancel"))
        return true;
    if (auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
        return box->buttonRole(const_cast<QAbstractButton*>(button)) == QDialogButtonBox::RejectRole;
    return false;
}

bool TCustomNumInp::validateRange(long double v)
{
    // While cancelling, or with validation off, every value is accepted.
    if (isCancelling() || !m_validate)
        return true;
    QString message;
    // The callback may set a message to refuse the value. It cannot accept an out-of-range value,
    // because the built-in check still runs when it leaves the message empty.
    if (m_onRangeValidate)
        m_onRangeValidate(this, v, m_min, m_max, message);
    if (message.isEmpty() && (v < m_min || v > m_max)) {
        const QWidget* form = window();
        QString formName = form && form != this ? form->objectName() : QString();
        if (formName.isEmpty())
            formName = QStringLiteral("(no name)");
        message = QStringLiteral("Value of %1 (=%2), form %3 must be between %4 and %5")
                      .arg(objectName(), formatValue(v), formName, formatValue(m_min), formatValue(m_max));
    }
    if (message.isEmpty())
        return true;
    kv::ui::Dialogs::current().error(message);
    // Selects the text and brings the window forward, so the user sees which field was refused.
    selectAll();
    if (QWidget* form = window(); form && form != this && form->isVisible())
        form->activateWindow();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TCustomNumInp::setDataType(TDataType type)
{
    if (type == m_dataType)
        return;
    m_dataType = type;
    // A par type is kept only for dtExtended. Integer types force general format and zero
    // decimals.
    if (type != TDataType::dtExtended)
        m_parType = TParType::ptNone;
    if (isIntegerType(type)) {
        m_numericType = TNumericType::ntGeneral;
        m_decimals = 0;
    }
    clampToDataType();
    updateDisplay();
}

void TCustomNumInp::setNumericType(TNumericType type)
{
    if (type == m_numericType)
        return;
    // The early return compares the requested type, so on an integer field any request ends up as
    // ntGeneral.
    m_numericType = isIntegerType(m_dataType) ? TNumericType::ntGeneral : type;
    if (m_numericType != TNumericType::ntParType)
        m_parType = TParType::ptNone;
    updateDisplay();
}

void TCustomNumInp::updateUnitLabel()
{
    if (!m_unitLabel)
        return;
    // A non-blank custom unit takes precedence over the par type's unit.
    if (!m_customUnitStr.trimmed().isEmpty())
        m_unitLabel->setText(m_customUnitStr);
    else
        m_unitLabel->setText(parTypeUnit(m_parType, m_unitSystem).trimmed());
    m_unitLabel->adjustSize();
}

void TCustomNumInp::setParType(TParType type)
{
    if (type == m_parType)
        return;
    m_parType = type;
    // A real par type forces ntParType and dtExtended. ptNone leaves both as they were.
    if (type != TParType::ptNone) {
        m_numericType = TNumericType::ntParType;
        m_dataType = TDataType::dtExtended;
    }
    if (m_customUnitStr.trimmed().isEmpty())
        updateUnitLabel();
    updateDisplay();
    if (m_onParTypeChange)
        m_onParTypeChange(this);
}

void TCustomNumInp::setUnitSystem(TUnitSystem system)
{
    // There is no early return, so setting the same system still redisplays the field and fires
    // the callback.
    m_unitSystem = system;
    const QString t = text().trimmed();
    if (!(formulaMode() && (t.isEmpty() || !plainNumber(t))))
        updateDisplay();
    updateUnitLabel();
    if (m_onUnitSystemChange)
        m_onUnitSystemChange(this);
}

void TCustomNumInp::setCustomUnitStr(const QString& unit)
{
    if (unit == m_customUnitStr)
        return;
    m_customUnitStr = unit;
    updateUnitLabel();
}

void TCustomNumInp::setCustomFormat(const QString& format)
{
    if (format == m_customFormat)
        return;
    m_customFormat = format;
    updateDisplay();
}

void TCustomNumInp::setScaleOffset(long double offset)
{
    if (offset == m_scaleOffset)
        return;
    m_scaleOffset = offset;
    updateDisplay();
}

void TCustomNumInp::setCustomScale(long double scale)
{
    // Scales with a magnitude of 1e-14 or less are ignored, because displayed values are divided
    // by the scale.
    if (scale == m_customScale || std::fabs(scale) <= 1E-14L)
        return;
    m_customScale = scale;
    updateDisplay();
}

void TCustomNumInp::setTrimZeroes(bool on)
{
    if (on == m_trimZeroes)
        return;
    m_trimZeroes = on;
    updateDisplay();
}

void TCustomNumInp::setAllowEmpty(bool on)
{
    if (on == m_allowEmpty)
        return;
    m_allowEmpty = on;
    updateDisplay();
}

int TCustomNumInp::decimals() const
{
    // For par types, the number of decimals comes from the par type's format string.
    return m_numericType == TNumericType::ntParType ? formatDecimals(currentParTypeFormat()) : m_decimals;
}

void TCustomNumInp::setDecimals(int decimals)
{
    const int d = isIntegerType(m_dataType) ? 0 : decimals;
    if (d == m_decimals)
        return;
    m_decimals = d;
    updateDisplay();
}

void TCustomNumInp::setDigits(int digits)
{
    if (digits == m_digits)
        return;
    m_digits = digits;
    // Set right away so that it holds even if updateDisplay returns early.
    m_maxLength = digits;
    updateDisplay();
}

void TCustomNumInp::setNegativeColor(const QColor& color)
{
    m_negativeColor = color;
    updateDisplay();
}

void TCustomNumInp::setMin(long double min)
{
    if (min == m_min)
        return;
    m_min = min;
    clampToDataType();
    // The min is first clamped to the type's range, then capped at the max, and then the value is
    // raised to it. With max 3, setMin(5) gives a min of 3.
    if (m_min > m_max)
        m_min = m_max;
    if (!isNaN(m_value) && m_value < m_min)
        m_value = m_min;
    updateDisplay();
}

void TCustomNumInp::setMax(long double max)
{
    if (max == m_max)
        return;
    m_max = max;
    clampToDataType();
    if (m_max < m_min)
        m_max = m_min;
    if (!isNaN(m_value) && m_value > m_max)
        m_value = m_max;
    updateDisplay();
}

void TCustomNumInp::setValidate(bool on)
{
    if (on == m_validate)
        return;
    m_validate = on;
    // Turning validation on moves an out-of-range value to the min, even when the value was above
    // the max.
    if (on && !isNaN(m_value) && (m_value < m_min || m_value > m_max)) {
        m_value = m_min;
        updateDisplay();
    }
}

void TCustomNumInp::applyAlignment()
{
    // While focused, the text is left-aligned for editing. Otherwise the configured alignment
    // applies.
    setAlignment((m_focused ? Qt::AlignLeft : m_alignment) | Qt::AlignVCenter);
}

void TCustomNumInp::setNumAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    applyAlignment();
}

void TCustomNumInp::setUnitVisible(bool on)
{
    if (on == m_unitVisible)
        return;
    m_unitVisible = on;
    syncLabelVisibility();
}

void TCustomNumInp::hideBoundLabels()
{
    // Clearing both flags stops setVisible from showing the labels again.
    m_copyVisible = false;
    m_unitVisible = false;
    for (QLabel* l : {static_cast<QLabel*>(m_editLabel), static_cast<QLabel*>(m_unitLabel)})
        if (l)
            l->hide();
}

void TCustomNumInp::setEditLabelPosition(TLabelPosition pos)
{
    m_labelPosition = pos;
    placeLabels();
}

void TCustomNumInp::setEditUnitLabelPosition(TLabelPosition pos)
{
    m_unitLabelPosition = pos;
    placeLabels();
}

void TCustomNumInp::setEditLabelSpacing(int spacing)
{
    m_labelSpacing = spacing;
    placeLabels();
}

void TCustomNumInp::setEditUnitLabelSpacing(int spacing)
{
    m_unitLabelSpacing = spacing;
    placeLabels();
}

// ---------------------------------------------------------------------------------------------
// Labels

void TCustomNumInp::placeLabel(QLabel* label, TLabelPosition pos, int spacing)
{
    if (!label)
        return;
    // The field's geometry and the labels share the parent's coordinates. Above and below, a
    // centred label with left 10, width 85 and label width 31 gets x = (20 + 85 - 31) / 2 = 37. To
    // the left or right, the label is centred vertically.
    const QRect r = geometry();
    const int lw = label->width();
    const int lh = label->height();
    int x = r.left();
    int y = r.top();
    if (pos == TLabelPosition::lpAbove || pos == TLabelPosition::lpBelow) {
        const Qt::Alignment a = label->alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignRight)
            x = r.left() + r.width() - lw;
        else if (a & Qt::AlignHCenter)
            x = static_cast<int>(std::lround((2.0 * r.left() + r.width() - lw) / 2.0));
        y = pos == TLabelPosition::lpAbove ? r.top() - lh - spacing : r.top() + r.height() + spacing;
    } else {
        x = pos == TLabelPosition::lpLeft ? r.left() - lw - spacing : r.left() + r.width() + spacing;
        y = r.top() + (r.height() - lh) / 2;
    }
    label->move(x, y);
}

void TCustomNumInp::placeLabels()
{
    placeLabel(m_editLabel, m_labelPosition, m_labelSpacing);
    placeLabel(m_unitLabel, m_unitLabelPosition, m_unitLabelSpacing);
}

void TCustomNumInp::syncLabelVisibility()
{
    // isHidden reflects the field's own hide state, even before its parent is shown.
    const bool shown = !isHidden();
    if (m_editLabel)
        m_editLabel->setVisible(shown);
    if (m_unitLabel)
        m_unitLabel->setVisible(shown && m_unitVisible);
}

void TCustomNumInp::setVisible(bool visible)
{
    QLineEdit::setVisible(visible);
    // With copyVisible set the labels follow the field; otherwise this only keeps a hidden unit
    // label hidden.
    if (m_copyVisible)
        syncLabelVisibility();
    else if (m_unitLabel && !m_unitVisible)
        m_unitLabel->setVisible(false);
}

void TCustomNumInp::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    placeLabels();
}

void TCustomNumInp::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    placeLabels();
}

void TCustomNumInp::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeLabels();
}

void TCustomNumInp::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // The labels mirror the field's enabled state only when copyEnabled is set.
        if (m_copyEnabled) {
            if (m_editLabel)
                m_editLabel->setEnabled(isEnabled());
            if (m_unitLabel)
                m_unitLabel->setEnabled(isEnabled());
        }
        break;
    case QEvent::PaletteChange:
        // Palette changes made by others set the normal colour; the field's own negative-colour
        // changes do not.
        if (!m_ownColorChange)
            m_normalColor = palette().color(QPalette::Text);
        break;
    case QEvent::LayoutDirectionChange:
        if (m_editLabel)
            m_editLabel->setLayoutDirection(layoutDirection());
        if (m_unitLabel)
            m_unitLabel->setLayoutDirection(layoutDirection());
        break;
    default: break;
    }
}

bool TCustomNumInp::event(QEvent* event)
{
    const bool result = QLineEdit::event(event);
    // The labels follow the field to its new parent, and are then shown and placed again.
    if (event->type() == QEvent::ParentChange) {
        for (QLabel* l : {static_cast<QLabel*>(m_editLabel), static_cast<QLabel*>(m_unitLabel)})
            if (l)
                l->setParent(parentWidget());
        syncLabelVisibility();
        placeLabels();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Keys, focus, paste

void TCustomNumInp::textChangedSlot()
{
    // While set, updateDisplay and evaluateText leave the text alone, so the callback sees the
    // text the user typed.
    m_inChange = true;
    if (m_onChange)
        m_onChange(this);
    m_inChange = false;
}

void TCustomNumInp::pasteNumber()
{
    // The clipboard text is inserted at the cursor and the whole text is parsed. A value in range
    // is stored. The text is then reformatted, so an out-of-range paste shows the old value. A
    // parse failure or text that grows past maxLength restores the previous text and beeps.
    const QString saved = text();
    try {
        insert(QApplication::clipboard()->text());
        const long double n = parseDisplayText(text(), m_numericType, m_parType, m_unitSystem, m_formatSettings);
        const long double candidate = (n - m_scaleOffset) * m_customScale;
        if (validateRange(candidate))
            m_value = candidate;
        updateDisplay();
        if (text().size() > m_maxLength) {
            setText(saved);
            beep();
        }
    } catch (const std::exception&) {
        setText(saved);
        beep();
    }
}

void TCustomNumInp::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The focus move is queued until the key event finishes, and runs only if the field still
    // exists and still has focus.
    auto postFocusMove = [this](bool next) {
        if (QWidget* form = window())
            QTimer::singleShot(0, form, [next, self = QPointer<QWidget>(this)] {
                if (self && self->hasFocus())
                    next ? self->nextInFocusChain()->setFocus(Qt::TabFocusReason)
                         : self->previousInFocusChain()->setFocus(Qt::BacktabFocusReason);
            });
    };
    // Up and Down move focus and are still handled by the line edit.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        postFocusMove(key == Qt::Key_Down);
        QLineEdit::keyPressEvent(event);
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_tabOnEnterKey) {
        postFocusMove(true);
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        // Escape undoes the last edit, which is why filtered keys are applied through insert and
        // backspace.
        undo();
        selectAll();
        event->accept();
        return;
    }
    if (mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_X)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // In formula mode there is no filtering. onKeyPress sees single characters only.
    if (formulaMode()) {
        QString t = event->text();
        if (m_onKeyPress && t.size() == 1) {
            QChar c = t.at(0);
            m_onKeyPress(this, c);
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_V) {
        pasteNumber();
        event->accept();
        return;
    }

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event); // not a character of the number; the dialog's default button may take it
        return;
    }
    QChar ch;
    // Backspace is mapped to kBackspace so the filter handles deletion too. Characters typed with
    // Ctrl or Alt are not filtered.
    if (key == Qt::Key_Backspace)
        ch = kBackspace;
    else if (event->text().size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        ch = event->text().at(0);
    if (ch.isNull()) {
        QLineEdit::keyPressEvent(event); // navigation and other keys the edit handles itself
        return;
    }

    NumKeyConfig cfg;
    cfg.dataType = m_dataType;
    cfg.numericType = m_numericType;
    cfg.decimalSeparator = m_formatSettings.decimalSeparator;
    cfg.decimals = decimals();
    cfg.maxLength = m_maxLength;
    cfg.parTypeFormat = currentParTypeFormat();
    NumKeyInput in;
    in.text = text();
    // With no selection, the start is the cursor position and the length is 0.
    const int selLen = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
    in.selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    in.selLength = selLen;

    const NumKeyResult r = filterNumKey(in, ch, cfg);
    if (r.firesKeyPress && m_onKeyPress) {
        QChar k = r.keyPressChar;
        m_onKeyPress(this, k);
    }
    // Edit through the line edit's own operations where possible, so that Escape can undo the key.
    if (r.cleanedText != in.text || r.cleanedSelection) {
        // The filter's cleaned text is applied before the key itself.
        setText(r.cleanedText);
        setCursorPosition(r.cleanedCursor);
    }
    if (r.action == NumKeyAction::Accept) {
        if (r.appliedKey == kBackspace)
            backspace();
        else
            insert(QString(r.appliedKey));
        if (text() != r.text) { // never expected; the filter's result is what counts
            setText(r.text);
            setCursorPosition(r.cursor);
        }
    } else if (r.action == NumKeyAction::Beep) {
        beep();
    }
    event->accept();
}

void TCustomNumInp::focusInEvent(QFocusEvent* event)
{
    // The field is left-aligned before the base handler runs, then either selects all or puts the
    // cursor at the start.
    m_focused = true;
    applyAlignment();
    QLineEdit::focusInEvent(event);
    if (m_autoSelect)
        selectAll();
    else
        setCursorPosition(0);
}

void TCustomNumInp::focusOutEvent(QFocusEvent* event)
{
    // Keeps a second evaluation from starting while one is still running, for example when the
    // error dialog it opens takes focus.
    if (!m_showingError) {
        m_showingError = true;
        try {
            // Parser and math errors are reported here. ConvertError is handled inside
            // evaluateText.
            evaluateText();
        } catch (const EMathParserError& e) {
            kv::ui::Dialogs::current().error(e.message());
        } catch (const EMathError& e) {
            kv::ui::Dialogs::current().error(e.message());
        }
        m_showingError = false;
    }
    QLineEdit::focusOutEvent(event);
    // The alignment is restored only if focus really left, since refuse may have taken it back.
    if (!hasFocus()) {
        m_focused = false;
        applyAlignment();
    }
    if (m_onExit)
        m_onExit(this);
}

void TCustomNumInp::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        // Outside formula mode, the standard Paste action is rewired to pasteNumber, so pasting
        // from the menu follows the same rules as Ctrl+V.
        if (a->objectName() == QLatin1String("edit-paste") && !formulaMode()) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &TCustomNumInp::pasteNumber);
        }
    }
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace kv::toolkit
