#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace kv::db {
class Dataset;
class DatasetModel;
class DbError;
}

namespace kv::ui {

// Ties a control to a field of a dataset's current row: shows the value on every scroll and change, puts the
// dataset in edit state when the user changes the control and writes the value, and is read-only when the dataset
// cannot be changed. Owned by the control.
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

protected:
    virtual void display(const QVariant& value) = 0;
    virtual QVariant controlValue() const = 0;
    virtual void setControlReadOnly(bool readOnly) = 0;
    // The user changed the control: go to edit state; false when that failed (the value is shown again).
    bool beginChange();
    // The user changed the control and the value is written at once.
    void changeNow();
    // A drop-down writes its choice at once and, when editable, typed text when the box is left.
    void followComboBox(QComboBox* box);

    bool m_updating = false;
    bool m_dirty = false;

private:
    void report(const kv::db::DbError& e);
    bool fieldWritable() const;

    kv::db::Dataset* m_dataset;
    QString m_field;
    ErrorHandler m_onError;
};

FieldBinder* bindLineEdit(QLineEdit* edit, kv::db::Dataset* dataset, const QString& field);
FieldBinder* bindCheckBox(QCheckBox* box, kv::db::Dataset* dataset, const QString& field);
// Selects the item whose text equals the field and writes the chosen item's text.
FieldBinder* bindComboText(QComboBox* box, kv::db::Dataset* dataset, const QString& field);
// Selects the item whose data equals the field and writes the chosen item's data.
FieldBinder* bindComboData(QComboBox* box, kv::db::Dataset* dataset, const QString& field);
FieldBinder* bindDateEdit(QDateEdit* edit, kv::db::Dataset* dataset, const QString& field);
FieldBinder* bindSpinBox(QSpinBox* box, kv::db::Dataset* dataset, const QString& field);

// Keeps a view's current row and the model's dataset on the same row, both ways.
void bindCurrentRow(QAbstractItemView* view, kv::db::DatasetModel* model);

} // namespace kv::ui
