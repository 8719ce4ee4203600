#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace kv::db {
class Dataset;
class DatasetModel;
class DbError;
}

namespace kv::ui {

class LookupCombo;
class MomentEdit;

// Ties a control to a field of a dataset's current row: shows the value on every scroll and change, puts the
// dataset in edit state when the user changes the control and writes the value, and is read-only when the dataset
// cannot be changed. A text control takes at most as many characters as the field's column holds (read from the
// column once, when the dataset is first open). A value the binder or the dataset refuses is reported to the user
// (through Dialogs) unless an error handler is set. The value is written as typed: a text with characters the
// database cannot hold makes the post fail with the control's caption. Owned by the control.
class FieldBinder : public QObject
{
    Q_OBJECT
public:
    using ErrorHandler = std::function<void(const kv::db::DbError&)>;

    FieldBinder(kv::db::Dataset* dataset, const QString& field, QWidget* control);

    kv::db::Dataset* dataset() const { return m_dataset; }
    const QString& fieldName() const { return m_field; }
    // Called when edit() or writing the value fails (for instance a row locked by another user).
    void setErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }

    // Shows the field's current value.
    void showValue();
    // Writes what the control holds, when the user changed it.
    void writeValue();

signals:
    // The user changed the control and the binder took the change: the dataset is in edit state, and a value
    // that is written at once is already in the field. Handlers of a control's changes connect here, so that
    // they see the dataset as the control shows it (typed text is written when they take over the controls).
    void edited();

protected:
    virtual void display(const QVariant& value) = 0;
    virtual QVariant controlValue() const = 0;
    virtual void setControlReadOnly(bool readOnly) = 0;
    // The column's length in characters (text columns only), applied to the control once.
    virtual void limitLength(int /*characters*/) {}
    // The user changed the control: go to edit state; false when that failed (the value is shown again).
    bool beginChange();
    // The user changed the control; its value is written on leaving it or before a post.
    void changeLater();
    // The user changed the control and the value is written at once.
    void changeNow();
    // A drop-down writes its choice at once and, when editable, typed text when the box is left.
    void followComboBox(QComboBox* box);

    bool m_updating = false;
    bool m_dirty = false;

private:
    void report(const kv::db::DbError& e);
    bool fieldWritable() const;
    void applyColumnLength();

    kv::db::Dataset* m_dataset;
    QString m_field;
    ErrorHandler m_onError;
    bool m_lengthApplied = false;
};

FieldBinder* bindLineEdit(QLineEdit* edit, kv::db::Dataset* dataset, const QString& field);
// A read-only text box that shows the field as the program shows values (a date in the short Dutch form).
FieldBinder* bindShownValue(QLineEdit* edit, kv::db::Dataset* dataset, const QString& field);
FieldBinder* bindCheckBox(QCheckBox* box, kv::db::Dataset* dataset, const QString& field);
// Selects the item whose text equals the field and writes the chosen item's text.
FieldBinder* bindComboText(QComboBox* box, kv::db::Dataset* dataset, const QString& field);
// Selects the item whose data equals the field and writes the chosen item's data.
FieldBinder* bindComboData(QComboBox* box, kv::db::Dataset* dataset, const QString& field);
// A date, time or date and time: the value the box takes (an empty box: null). A text it cannot read makes the
// post fail with the box's refusal.
FieldBinder* bindMomentEdit(MomentEdit* edit, kv::db::Dataset* dataset, const QString& field);
FieldBinder* bindSpinBox(QSpinBox* box, kv::db::Dataset* dataset, const QString& field);
// A text of several lines, written when the memo loses the focus and before a post. Lines are stored with CR LF
// ends; an empty memo stores null.
FieldBinder* bindMemo(QPlainTextEdit* memo, kv::db::Dataset* dataset, const QString& field);
// A group of buttons whose ids are the values of a small integer field. A null or unknown value checks none;
// with none checked the field is null (a column that must have a value keeps the one it has). group owns the binder.
FieldBinder* bindRadioGroup(QWidget* group, QButtonGroup* buttons, kv::db::Dataset* dataset, const QString& field);
// Writes the chosen row's key, or the typed text of an editable box; a number for a numeric field. A box emptied by
// its clear key writes null.
FieldBinder* bindLookupCombo(LookupCombo* box, kv::db::Dataset* dataset, const QString& field);

// Limits a text box to a column of length characters as stored: a memo's line breaks count as CR LF. Typed or
// pasted text beyond it is cut off (with a beep). 0: no limit. For controls outside a binder.
void limitTextLength(QLineEdit* edit, int length);
void limitTextLength(QPlainTextEdit* memo, int length);

// The text of the label a window shows for control (or for a box that holds it): a label whose buddy it is, its
// label in a form layout, the label left of it in a grid (when none is, a heading above it of its own columns),
// before it in a row or above it in a column of controls; without its '&' and a closing ':'. Without a label its
// accessible name, else the title of the group box (of a title that heads the box's columns, its column's heading)
// or the tab page it is on; empty when it has none of these.
QString controlCaption(const QWidget* control);

// A memo field's value as a text box shows it: one line break per CR LF.
QString memoDisplayText(const QVariant& value);
// Text of a text box as a memo field stores it: lines ended by CR LF.
QString memoStoredText(const QString& shown);

// Puts control in a plain frame (returned, a child of parent), so that locking the frame does not fight the
// control's own binding, which enables or disables a drop-down by the dataset's state.
QWidget* holderFor(QWidget* control, QWidget* parent);

// Keeps a view's current row and the model's dataset on the same row, both ways.
void bindCurrentRow(QAbstractItemView* view, kv::db::DatasetModel* model);

} // namespace kv::ui
