#pragma once

#include <QComboBox>
#include <QFontComboBox>
#include <QString>

namespace kv::ui {

// Every drop-down of the program takes typed text the same way, however the edit ends:
// - an editable box stores what was typed: a code typed whole is that item, though the box completed it to a
//   longer one (Return, Tab, Shift+Tab or a click elsewhere end the edit with the code typed, not the completion);
// - keys typed in a box without text of its own, or in an open list, search the list (findTypedItem): the item
//   typed whole first, never a longer one past it;
// - Tab or Shift+Tab in an open list takes the item it shows and moves on, as Return takes it and stays.
// A key that no item answers in a box without text of its own is not dropped: the box says so, naming the field
// (a grid cell refuses it by its caption when the cell is left, see typedMiss).
class DropDown : public QComboBox
{
    Q_OBJECT
public:
    explicit DropDown(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    // Before keys typed in the closed box search the list: a box that fills its list when it opens fills it here.
    virtual void fillList() {}
};

// A drop-down of the system's fonts, with the same rules.
class FontDropDown : public QFontComboBox
{
    Q_OBJECT
public:
    explicit FontDropDown(QWidget* parent = nullptr);

    void showPopup() override;
};

// The item of a drop-down that typed text names: the item whose value (itemData) or whole text is the text
// (without regard to case), else the first one from `from` on (wrapping) whose text starts with it, else one with a
// word that does ("rijp" in "S21  rijp"); -1 when none. Disabled items are left out.
int findTypedItem(const QComboBox& box, const QString& typed, int from = 0);

// The item whose value or whole text is the text (without regard to case), or -1.
int exactTypedItem(const QComboBox& box, const QString& typed);

// What was typed in a box without text of its own that no item of its list answers, kept until a choice from the
// list or a search that finds an item; empty when none. A grid cell refuses it by its caption when it is left.
QString typedMiss(const QComboBox& box);
void setTypedMiss(QComboBox& box, const QString& typed);
// The refusal of such a text, naming the field.
QString notInListText(const QString& typed, const QString& field);

// The text of an editable box as it was typed: without the completion the box added after it (selected, at its
// end), unless what was typed is part of a description the item is shown by ("Verk" of "Verkoper"), which then
// names that item. A code typed is that code, though a longer one of the list starts with it.
QString typedBoxText(const QComboBox& box);

// An editable box ends an edit (Return, Tab, a click elsewhere) with what was typed, not with the completion
// typedBoxText leaves out: the item the typed text names, else the text alone. True when it changed the box.
bool keepTypedItem(QComboBox& box);

} // namespace kv::ui
