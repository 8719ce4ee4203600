/*
 * Provides input boxes for moments (date, time, date-time) and whole numbers that keep text they
 * cannot read instead of dropping it. MomentEdit holds a parsed m_value beside its text; typed
 * text is taken on Enter or when the box is left. Unreadable text is refused with an error after
 * the focus change has settled, and the box then gets the keyboard back. WholeNumberBox lets its
 * spin box keep number-like text and refuses it the same way. selectWholeOnEntry selects a box's
 * text on entry, and unreadBoxes lists a window's enabled boxes whose text is still unread.
 */
#include "platform/ui/typedboxes.h"

#include "platform/dialogs.h"
#include "platform/text/typednumber.h"
#include "platform/ui/databinders.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFrame>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace kv::ui {

namespace {

// Says why the box refuses its text (once, however often asked meanwhile) and gives the box back the keyboard with
// its text selected, for the correction.
template <typename Box>
void refuseInPlace(Box& box, bool& refusing)
{
    // The error dialog takes the keyboard, which sends the box a focus-out; the focus-out handlers
    // check this flag, so that focus-out does not start a second, nested refusal.
    if (refusing)
        return;
    refusing = true;
    Dialogs::current().error(box.refusal());
    refusing = false;
    // By the time the dialog closes the box may have been hidden or disabled; only a box that is
    // still usable takes the focus back.
    if (box.isVisible() && box.isEnabled()) {
        box.setFocus(Qt::OtherFocusReason);
        box.selectAll();
    }
}

// Converts a value to the variant type of kind, and gives a null variant for null or invalid
// input. For example, a QDateTime of 2000-12-28 23:58 as Date gives the QDate 2000-12-28, and a
// QDate as DateTime gives that day at 00:00.
QVariant asKind(const QVariant& value, kv::MomentKind kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case kv::MomentKind::Date: {
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case kv::MomentKind::Time: {
        const QTime t = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case kv::MomentKind::DateTime: {
        const QDateTime dt =
            value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    // Reached only by a kind outside the three cases.
    return {};
}

// The keyboard went to a button that cancels the window: what was typed goes with it, unread.
bool focusGoesToCancel(const QWidget* from)
{
    // Called from a focus-out, so the focus widget here is the one that received the keyboard.
    const auto* button = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
    if (!button || button->window() != from->window())
        return false;
    // A button in a QDialogButtonBox counts by its role; any other button counts by its caption,
    // with mnemonic ampersands removed.
    if (auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
        if (box->buttonRole(const_cast<QAbstractButton*>(button)) == QDialogButtonBox::RejectRole)
            return true;
    const QString text = button->text().remove(u'&').trimmed();
    return text == QLatin1String("Annuleer") || text == QLatin1String("Annuleren") || text == QLatin1String("Cancel");
}

} // namespace

MomentEdit::MomentEdit(kv::MomentKind kind, QWidget* parent)
    : QLineEdit(parent)
    , m_kind(kind)
{
    // The minimum width fits a sample moment in which every field has two digits, plus two more
    // digit widths and both frame sides.
    const QString widest = momentText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), kind);
    setMinimumWidth(fontMetrics().horizontalAdvance(widest + QStringLiteral("00"))
                    + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
}

void MomentEdit::setValue(const QVariant& value)
{
    // The value is converted to the box's kind first, so m_value holds only that kind's type or
    // null.
    m_value = asKind(value, m_kind);
    setText(momentText(m_value, m_kind));
}

QVariant MomentEdit::value() const
{
    // Text that differs from the shown form of m_value was typed but not yet taken: readable text
    // wins, unreadable text falls back to m_value. m_value itself is not changed here.
    if (text() != momentText(m_value, m_kind))
        if (const std::optional<QVariant> typed = kv::typedMoment(text(), m_kind))
            return *typed;
    return m_value;
}

QDate MomentEdit::date() const
{
    const QVariant v = value();
    return m_kind == kv::MomentKind::DateTime ? v.toDateTime().date() : v.toDate();
}

QDateTime MomentEdit::dateTime() const
{
    const QVariant v = value();
    return m_kind == kv::MomentKind::Date ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

QTime MomentEdit::time() const
{
    const QVariant v = value();
    return m_kind == kv::MomentKind::DateTime ? v.toDateTime().time() : v.toTime();
}

// Returns true when the text is already the shown form or can be read; readable text is stored and
// shown again in its standard form. The null test counts a change between null and not null as a
// change in any case, so valueTaken is emitted for it.
bool MomentEdit::takeTyped()
{
    const QString shown = momentText(m_value, m_kind);
    if (text() == shown)
        return true;
    const std::optional<QVariant> typed = kv::typedMoment(text(), m_kind);
    if (!typed)
        return false;
    const bool changed = *typed != m_value || typed->isNull() != m_value.isNull();
    m_value = *typed;
    setText(momentText(m_value, m_kind));
    if (changed)
        emit valueTaken();
    return true;
}

bool MomentEdit::holdsUnreadText() const
{
    // True only when the text was changed and cannot be read, which is what refusal and
    // unreadBoxes report.
    return text() != momentText(m_value, m_kind) && !kv::typedMoment(text(), m_kind);
}

QString MomentEdit::caption() const
{
    return m_caption.isEmpty() ? controlCaption(this) : m_caption;
}

QString MomentEdit::refusal() const
{
    return kv::momentRefusal(text(), m_kind, caption());
}

void MomentEdit::refuse()
{
    refuseInPlace(*this, m_refusing);
}

void MomentEdit::refuseLater()
{
    // Queued so the error comes after the focus change is complete. The QPointer covers a box
    // deleted meanwhile, and the checks are repeated because the text may have been corrected or
    // the window hidden by then.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<MomentEdit>(this)] {
            if (self && self->isVisible() && self->holdsUnreadText())
                self->refuse();
        },
        Qt::QueuedConnection);
}

void MomentEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter takes the typed text first, so a default button that acts on it sees the new
        // value.
        if (!takeTyped()) {
            // Not handed on: the window's default button does not go with a text refused.
            event->accept();
            refuse();
            return;
        }
    } else if (calendarPopup()
               && (key == Qt::Key_F4 || (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)))) {
        event->accept();
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MomentEdit::mousePressEvent(QMouseEvent* event)
{
    // The calendar's button at the right end.
    const int button = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 8;
    // The click area is the icon size plus 8 pixels at the right end, and it counts only while the
    // calendar button is shown.
    if (calendarPopup() && event->button() == Qt::LeftButton && event->position().x() >= width() - button) {
        event->accept();
        showCalendar();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void MomentEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only reasons that mean the user moved on take or refuse the text.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        // m_refusing covers the keyboard going to the error dialog itself; a cancel button leaves
        // the text unread and unrefused.
        if (!m_refusing && !takeTyped() && !focusGoesToCancel(this))
            refuseLater();
        break;
    default:
        // A pop-up or another window took the keyboard for a while: the text stays as it is.
        break;
    }
}

void MomentEdit::setCalendarPopup(bool on)
{
    if (on == calendarPopup())
        return;
    if (on) {
        m_calendarAction = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        m_calendarAction->setToolTip(QStringLiteral("Kies een datum (Alt+Omlaag)"));
        connect(m_calendarAction, &QAction::triggered, this, &MomentEdit::showCalendar);
    } else {
        // Deleting the action also removes its button from the line.
        delete m_calendarAction;
        m_calendarAction = nullptr;
    }
}

QCalendarWidget* MomentEdit::calendarWidget()
{
    // Created once on first use; the frame and calendar are children of the box, which owns them.
    if (!m_calendar) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("momentCalendar"));
        layout->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, &MomentEdit::takeChosenDate);
        connect(m_calendar, &QCalendarWidget::activated, this, &MomentEdit::takeChosenDate);
    }
    return m_calendar;
}

void MomentEdit::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    QCalendarWidget* calendar = calendarWidget();
    const std::optional<QVariant> typed = kv::typedMoment(text(), m_kind);
    // The calendar opens on the typed date when it is readable, otherwise on the stored date, and
    // on today when neither is valid.
    const QDate shown = typed && !typed->isNull() ? asKind(*typed, kv::MomentKind::Date).toDate() : date();
    calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect free = screen->availableGeometry();
        // The pop-up flips above the box when it would run past the bottom of the free area, and
        // its x is clamped to keep it inside horizontally.
        if (at.y() + m_popup->height() > free.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void MomentEdit::takeChosenDate(const QDate& date)
{
    if (m_popup)
        m_popup->hide();
    if (!date.isValid())
        return;
    QVariant chosen = date;
    if (m_kind == kv::MomentKind::DateTime) {
        // With no time yet, only the date and a space are filled in; m_value stays as it was and
        // no valueTaken is emitted until the time is typed and taken.
        if (!time().isValid()) {
            // The time is the user's to type.
            setText(momentText(date, kv::MomentKind::Date) + u' ');
            setFocus(Qt::PopupFocusReason);
            return;
        }
        chosen = QDateTime(date, time());
    }
    // Compared after conversion, so choosing the moment already held emits nothing.
    const bool changed = asKind(chosen, m_kind) != m_value;
    setValue(chosen);
    setFocus(Qt::PopupFocusReason);
    if (changed)
        emit valueTaken();
}

// --- WholeNumberBox ---

WholeNumberBox::WholeNumberBox(QWidget* parent)
    : QSpinBox(parent)
{
}

QValidator::State WholeNumberBox::validate(QString& input, int& pos) const
{
    // The spin box's own rules come first; only text they call invalid is reconsidered.
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // Digits, a sign and separators stay as typed, to be refused whole when the box is left.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9.,]*$"));
    // "1,5" or "12." matches and stays as Intermediate, while a letter is still rejected as it is
    // typed.
    return number.match(input.trimmed()).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

bool WholeNumberBox::holdsUnreadText() const
{
    QString text = lineEdit()->text();
    int pos = 0;
    // Uses the spin box's own rules, so anything it would not accept counts as unread, such as the
    // fraction "1,5".
    return QSpinBox::validate(text, pos) != QValidator::Acceptable;
}

QString WholeNumberBox::caption() const
{
    return m_caption.isEmpty() ? controlCaption(this) : m_caption;
}

QString WholeNumberBox::refusal() const
{
    const QString typed = lineEdit()->text().trimmed();
    // A number with a decimal comma or point: a fraction where a whole number goes.
    static const QRegularExpression fraction(QStringLiteral("^[+-]?[0-9]*[.,][0-9]+$"));
    // "2,5" gets the fraction refusal; any other unread text, such as a number outside the range,
    // gets the range refusal with the box's minimum and maximum.
    if (fraction.match(typed).hasMatch())
        return kv::wholeNumberRefusal(typed, caption());
    return kv::wholeNumberRangeRefusal(typed, caption(), minimum(), maximum());
}

void WholeNumberBox::refuse()
{
    refuseInPlace(*this, m_refusing);
}

void WholeNumberBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && holdsUnreadText()) {
        event->accept();
        refuse();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void WholeNumberBox::focusOutEvent(QFocusEvent* event)
{
    // Read before the base focus-out puts the value's text back in place of what was typed.
    const QString typed = lineEdit()->text();
    const bool unread = holdsUnreadText();
    // The spin box shows its value again; what was typed comes back to be refused.
    QSpinBox::focusOutEvent(event);
    if (!unread || m_refusing || focusGoesToCancel(this))
        return;
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        // The typed text is restored so the user sees what is being refused, and so the queued
        // check still finds it unread.
        lineEdit()->setText(typed);
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<WholeNumberBox>(this)] {
                if (self && self->isVisible() && self->holdsUnreadText())
                    self->refuse();
            },
            Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

namespace {

// Selects the text of a box entered: at once when by the keyboard, after the click when by the mouse (the click
// itself places the caret), unless that click dragged a selection of its own.
class WholeOnEntry : public QObject
{
public:
    // The object name marks the filter, so selectWholeOnEntry installs at most one per box.
    static constexpr const char* kName = "kvWholeOnEntry";

    WholeOnEntry(QWidget* box, QLineEdit* line)
        : QObject(box)
        , m_box(box)
        , m_line(line)
    {
        setObjectName(QLatin1String(kName));
        box->installEventFilter(this);
        // For a combo box the focus and mouse events reach its line edit, so both widgets are
        // watched.
        if (line != box)
            line->installEventFilter(this);
        // Keys typed before the selection below comes stay: it selects only a text nobody has typed in yet.
        connect(line, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == m_box || watched == m_line) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // A click places the caret, so selection waits for the mouse release.
                if (reason == Qt::MouseFocusReason)
                    m_byClick = true;
                else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                         || reason == Qt::ShortcutFocusReason) {
                    m_typed = false;
                    // Queued so the selection comes after the focus-in has been handled; keys
                    // typed before it runs set m_typed and keep their text.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (!m_typed)
                                m_line->selectAll();
                        },
                        Qt::QueuedConnection);
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched == m_line && m_byClick) {
                m_byClick = false;
                // A selection dragged by the click itself is left as it is.
                if (!m_line->hasSelectedText())
                    m_line->selectAll();
            }
            break;
        case QEvent::FocusOut:
            // Clearing the flag keeps a later release that follows no focus-in from selecting.
            m_byClick = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_box;
    QLineEdit* m_line;
    bool m_byClick = false;
    bool m_typed = false; // typed in since the box was entered by the keyboard
};

} // namespace

void selectWholeOnEntry(QWidget* box)
{
    // A null box, or one that already has the filter, gets nothing.
    if (!box || box->findChild<QObject*>(QLatin1String(WholeOnEntry::kName), Qt::FindDirectChildrenOnly))
        return;
    QLineEdit* line = qobject_cast<QLineEdit*>(box);
    if (auto* combo = qobject_cast<QComboBox*>(box))
        line = combo->lineEdit();
    // A box with no line edit, such as a non-editable combo box, gets nothing.
    if (line)
        new WholeOnEntry(box, line);
}

QList<kv::db::TypedText> unreadBoxes(const QWidget* window)
{
    QList<kv::db::TypedText> unread;
    if (!window)
        return unread;
    // Disabled boxes are skipped. Each entry carries the box's caption, its raw text and the
    // refusal it would give.
    for (const MomentEdit* box : window->findChildren<MomentEdit*>())
        if (box->isEnabled() && box->holdsUnreadText())
            unread.append({box->caption(), box->text(), false, box->refusal()});
    for (const WholeNumberBox* box : window->findChildren<WholeNumberBox*>())
        if (box->isEnabled() && box->holdsUnreadText())
            unread.append({box->caption(), box->text(), false, box->refusal()});
    return unread;
}

} // namespace kv::ui
