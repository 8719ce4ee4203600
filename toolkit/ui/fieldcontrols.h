/*
 * Declares the field controls, each a Qt widget that also derives from TFieldBase and overrides
 * the same hooks. storeOriginal saves the baseline that isChanged compares against and
 * restoreOriginal puts back. storeText and restoreText keep a second, separate copy. The stream
 * hooks read, skip and write the binary value, and the XML hooks read, write, compare and print
 * it. Check box and radio button share TCheckedFieldBase, which routes every checked change
 * through a virtual setCheckState.
 */
#pragma once

#include "platform/ui/dropdown.h"
#include "platform/ui/typedboxes.h"
#include "toolkit/ui/inumfld.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>

class QButtonGroup;

namespace kv::toolkit {

// One line of text.
class TStringFld : public QLineEdit, public TFieldBase
{
    Q_OBJECT

public:
    explicit TStringFld(QWidget* parent = nullptr);

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    bool isChanged() override;
    void storeOriginal() override;
    void restoreOriginal() override;
    QString getDisplayName() const override;
    bool getReadOnly() const override { return isReadOnly(); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    QVariant getVariantValue() override { return text(); }
    QString getText() override { return text(); }
    QString xmlValueText(pugi::xml_node node) override;
    // Separate from m_original, so the copy and the change baseline are saved and restored
    // independently.
    void storeText() override { m_copy = text(); }
    void restoreText() override { setText(m_copy); }

protected:
    void readValue(FieldStreamReader& reader) override;
    void skipValue(FieldStreamReader& reader) override;
    void writeValue(FieldStreamWriter& writer) override;
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;

private:
    // Baseline for isChanged; empty until storeOriginal is called.
    QString m_original;
    QString m_copy;
};

// Several lines of text.
class TMemoFld : public QPlainTextEdit, public TFieldBase
{
    Q_OBJECT

public:
    explicit TMemoFld(QWidget* parent = nullptr);

    QStringList lines() const;
    void setLines(const QStringList& lines);

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    bool isChanged() override;
    void storeOriginal() override;
    void restoreOriginal() override;
    QString getDisplayName() const override;
    bool getReadOnly() const override { return isReadOnly(); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    // Gives the cut text of getText, not the full text.
    QVariant getVariantValue() override { return getText(); }
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    // The copy is kept as lines and put back through setLines.
    void storeText() override { m_copy = lines(); }
    void restoreText() override { setLines(m_copy); }

protected:
    void readValue(FieldStreamReader& reader) override;
    void skipValue(FieldStreamReader& reader) override;
    void writeValue(FieldStreamWriter& writer) override;
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;
    bool streamsStates() const override { return false; }
    // Once the baseline is emptied, any non-empty memo counts as changed.
    void afterMark() override { m_original.clear(); }

private:
    QStringList m_original;
    QStringList m_copy;
};

// Shared by the check box and the radio button: a checked state.
template <class Button>
class TCheckedFieldBase : public Button, public TFieldBase
{
public:
    explicit TCheckedFieldBase(QWidget* parent = nullptr)
        : Button(parent)
    {
    }

    QWidget* fieldWidget() override { return this; }
    // Compares the full check state, so a check box going from checked to partial counts as a
    // change.
    bool isChanged() override { return checkState() != m_original; }
    void storeOriginal() override { m_original = checkState(); }
    void restoreOriginal() override { setCheckState(m_original); }
    QString getDisplayName() const override { return displayName(Button::text()); }
    bool getReadOnly() const override { return !ownEnabled(this); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    QVariant getVariantValue() override { return Button::isChecked(); }
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    // The copy keeps only checked or not, unlike m_original, so a partial check box does not come
    // back partial.
    void storeText() override { m_copy = Button::isChecked(); }
    void restoreText() override { setChecked(m_copy); }
    // Goes through setCheckState, so that a stored value always takes.
    void setChecked(bool on) { setCheckState(on ? Qt::Checked : Qt::Unchecked); }

protected:
    // Two-state defaults, used by the radio button. TCheckFld overrides both with the check box's
    // tristate state.
    virtual Qt::CheckState checkState() const { return Button::isChecked() ? Qt::Checked : Qt::Unchecked; }
    virtual void setCheckState(Qt::CheckState state) { Button::setChecked(state != Qt::Unchecked); }
    // The stream holds one boolean.
    void readValue(FieldStreamReader& reader) override { setChecked(reader.readBoolean()); }
    void skipValue(FieldStreamReader& reader) override { reader.readBoolean(); }
    void writeValue(FieldStreamWriter& writer) override { writer.writeBoolean(Button::isChecked()); }
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;
    // Shared by the assignFrom overrides of both button fields.
    void assignChecked(QObject* source);

    // Baseline for isChanged; unchecked until storeOriginal is called.
    Qt::CheckState m_original = Qt::Unchecked;
    bool m_copy = false;
};

class TCheckFld : public TCheckedFieldBase<QCheckBox>
{
    Q_OBJECT

public:
    explicit TCheckFld(QWidget* parent = nullptr);
    void assignFrom(QObject* source) override { assignChecked(source); }

protected:
    // Gives isChanged, storeOriginal and assignChecked the partial state as well.
    Qt::CheckState checkState() const override { return QCheckBox::checkState(); }
    void setCheckState(Qt::CheckState state) override { QCheckBox::setCheckState(state); }
};

class TRadioBtnFld : public TCheckedFieldBase<QRadioButton>
{
    Q_OBJECT

public:
    explicit TRadioBtnFld(QWidget* parent = nullptr);
    void assignFrom(QObject* source) override { assignChecked(source); }

protected:
    // A radio button can be unchecked by a stored value, also when it is the checked one of its siblings.
    void setCheckState(Qt::CheckState state) override;
};

// A titled group of radio buttons, one per item; ItemIndex -1 chooses none.
class TRadioGrpFld : public QGroupBox, public TFieldBase
{
    Q_OBJECT

public:
    explicit TRadioGrpFld(QWidget* parent = nullptr);

    // Returns a copy of the captions given to setItems.
    QStringList items() const { return m_items; }
    void setItems(const QStringList& items);
    int itemIndex() const;
    // Any index out of range, including -1, clears the choice.
    void setItemIndex(int index);

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    bool isChanged() override { return itemIndex() != m_original; }
    void storeOriginal() override { m_original = itemIndex(); }
    void restoreOriginal() override { setItemIndex(m_original); }
    QString getDisplayName() const override { return displayName(title()); }
    bool getReadOnly() const override { return !ownEnabled(this); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    QVariant getVariantValue() override { return itemIndex(); }
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    void storeText() override { m_copy = itemIndex(); }
    void restoreText() override { setItemIndex(m_copy); }

protected:
    // The stream holds one integer, the item index; an out-of-range value clears the choice.
    void readValue(FieldStreamReader& reader) override { setItemIndex(reader.readInteger()); }
    void skipValue(FieldStreamReader& reader) override { reader.readInteger(); }
    void writeValue(FieldStreamWriter& writer) override { writer.writeInteger(itemIndex()); }
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;

private:
    // Owned by the group box as its parent. Button ids equal item positions.
    QButtonGroup* m_group;
    QStringList m_items;
    // -1 matches no button, the same value itemIndex gives when none is checked.
    int m_original = -1;
    int m_copy = -1;
};

// The values 0, 1 and 2 are what the check list streams, so their order is part of the stream
// format.
enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// One remembered check-box state of a check list.
struct TCBState
{
    TCheckBoxState state = TCheckBoxState::cbUnchecked;
};

// A list of items, each with a check box.
class TCheckListBoxFld : public QListWidget, public TFieldBase
{
    Q_OBJECT

public:
    explicit TCheckListBoxFld(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    QStringList itemTexts() const;
    TCheckBoxState state(int index) const;
    void setState(int index, TCheckBoxState state);

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    bool isChanged() override;
    // Saves states by position only, not the items. After setItems, restoreOriginal maps the saved
    // states onto whatever rows exist.
    void storeOriginal() override { m_original = states(); }
    void restoreOriginal() override { setStates(m_original); }
    QString getDisplayName() const override { return displayName(); }
    bool getReadOnly() const override { return !ownEnabled(this); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    // Gives the joined captions of the checked items.
    QVariant getVariantValue() override { return getText(); }
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    void storeText() override { m_copy = states(); }
    void restoreText() override { setStates(m_copy); }

protected:
    void readValue(FieldStreamReader& reader) override;
    void skipValue(FieldStreamReader& reader) override;
    void writeValue(FieldStreamWriter& writer) override;
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;
    // Once the baseline is emptied, any list with items counts as changed.
    void afterMark() override { m_original.clear(); }

private:
    QList<TCBState> states() const;
    void setStates(const QList<TCBState>& states); // the items that have a state

    QList<TCBState> m_original;
    QList<TCBState> m_copy;
};

// A combo box: ItemIndex and Text.
class TComboBoxFld : public kv::ui::DropDown, public TFieldBase
{
    Q_OBJECT

public:
    explicit TComboBoxFld(QWidget* parent = nullptr);

    // The last text typed or chosen.
    QString lastText() const { return m_lastText; }
    // True for a non-editable box, whose Text the XML compare skips.
    bool isDropDownList() const { return !isEditable(); }

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    // Only the index is tracked, so typing in an editable box alone does not count as a change.
    bool isChanged() override { return currentIndex() != m_original; }
    void storeOriginal() override { m_original = currentIndex(); }
    void restoreOriginal() override { setCurrentIndex(m_original); }
    QString getDisplayName() const override { return displayName(); }
    bool getReadOnly() const override { return !ownEnabled(this); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    // The variant is the index, not the text.
    QVariant getVariantValue() override { return currentIndex(); }
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    void storeText() override;
    void restoreText() override;

protected:
    void readValue(FieldStreamReader& reader) override;
    void skipValue(FieldStreamReader& reader) override;
    void writeValue(FieldStreamWriter& writer) override;
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;

private:
    void setIndexAndText(int index, const QString& text);

    // -1 matches no item, as currentIndex gives for an empty choice.
    int m_original = -1;
    // Saved together with m_copyText by storeText.
    int m_copyIndex = -1;
    QString m_copyText;
    // Updated from the currentTextChanged connection made in the constructor.
    QString m_lastText;
};

// A date and time, typed as every date and time box of the program takes it.
class TDateTimePickerFld : public kv::ui::MomentEdit, public TFieldBase
{
    Q_OBJECT

public:
    explicit TDateTimePickerFld(QWidget* parent = nullptr);

    QWidget* fieldWidget() override { return this; }
    void assignFrom(QObject* source) override;
    bool isChanged() override;
    // Baseline that isChanged compares in day counts.
    void storeOriginal() override { m_original = dateTime(); }
    void restoreOriginal() override { setDateTime(m_original); }
    QString getDisplayName() const override { return displayName(); }
    bool getReadOnly() const override { return !ownEnabled(this); }
    bool xmlValueDiffers(pugi::xml_node node) override;
    QVariant getVariantValue() override { return dateTime(); }
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    void storeText() override { m_copy = dateTime(); }
    void restoreText() override { setDateTime(m_copy); }

    // Days since 30 December 1899, the day count the stream holds.
    static double toDays(const QDateTime& dateTime);
    // Gives a local date and time from a day count.
    static QDateTime fromDays(double days);

protected:
    void readValue(FieldStreamReader& reader) override;
    // The stream holds one float day count.
    void skipValue(FieldStreamReader& reader) override { reader.readFloat(); }
    void writeValue(FieldStreamWriter& writer) override;
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;

private:
    QDateTime m_original;
    QDateTime m_copy;
};

} // namespace kv::toolkit
