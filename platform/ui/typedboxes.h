#pragma once

#include "platform/db/dberror.h"
#include "platform/text/typedmoment.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QSpinBox>
#include <QTime>
#include <QVariant>

class QAction;
class QCalendarWidget;
class QFrame;

namespace kv::ui {

// The boxes of the program that read typed text themselves, so that what is stored is what was typed or is
// refused, naming the box.

// The box of every date, time or date and time the program takes: the text as typed, read by kv::typedMoment
// when it is taken (Return, or the keyboard leaving the box by Tab, Shift+Tab, a click or a shortcut). A text it
// reads is the box's value, shown again in its own form; a text it does not read is refused with a message that
// names the box (its caption), and the box keeps the text and the keyboard. An empty box holds no value.
// A date box may offer a calendar to choose from (Alt+Down or F4, or its button).
class MomentEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MomentEdit(kv::MomentKind kind, QWidget* parent = nullptr);

    kv::MomentKind kind() const { return m_kind; }

    // The value the box holds: a QDate, QTime or QDateTime after kind, or null; the text typed when it reads as a
    // moment, else the value last taken.
    QVariant value() const;
    // Shows value (of any of the three types; null or invalid: none) as the value taken; emits nothing.
    void setValue(const QVariant& value);
    bool isNull() const { return value().isNull(); }
    QDate date() const;
    void setDate(const QDate& date) { setValue(date); }
    QDateTime dateTime() const;
    void setDateTime(const QDateTime& dateTime) { setValue(dateTime); }
    QTime time() const;
    void setTime(const QTime& time) { setValue(time); }

    // Takes the text as typed: true when it was read (valueTaken when the value changed) or is the value's
    // own; false when it is no moment and stays unread.
    bool takeTyped();
    // The text typed is not the value's and reads as no moment.
    bool holdsUnreadText() const;
    // The message that refuses the text shown, naming the box.
    QString refusal() const;
    // The name of the box in messages; empty (the default): the caption the window shows it under.
    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const;

    void setCalendarPopup(bool on);
    bool calendarPopup() const { return m_calendarAction != nullptr; }
    // The calendar of the pop-up (made on the first call); a click on a day takes that day.
    QCalendarWidget* calendarWidget();
    void showCalendar();

signals:
    // A new value was typed and taken, or chosen in the calendar.
    void valueTaken();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refuseLater();
    void refuse();
    void takeChosenDate(const QDate& date);

    kv::MomentKind m_kind;
    QVariant m_value;
    QString m_caption;
    QAction* m_calendarAction = nullptr;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    bool m_refusing = false;
};

// The box of a whole number with up and down arrows (the program's spin box). What is typed stays as typed: a
// text that is no whole number of the box's range ("10,5", or "1000" where 999 is the most) is neither cut nor
// changed but refused with a message that names the box when it is taken (Return, or the keyboard leaving the
// box as a MomentEdit's), and the box keeps the text and the keyboard.
class WholeNumberBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit WholeNumberBox(QWidget* parent = nullptr);

    // The text typed is no whole number of the range.
    bool holdsUnreadText() const;
    QString refusal() const;
    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refuse();

    QString m_caption;
    bool m_refusing = false;
};

// Makes box (a line edit, or a drop-down with text) one that holds one code: entered by the keyboard or a click,
// its text is selected whole, so that a code typed replaces the one it held instead of being glued to it.
void selectWholeOnEntry(QWidget* box);

// The date, time and number boxes of window that hold a text they cannot read, each as a typed text with its
// refusal: a window that stores its controls at once refuses them with its other texts
// (kv::db::refuseUnstorableText).
QList<kv::db::TypedText> unreadBoxes(const QWidget* window);

} // namespace kv::ui
