#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QComboBox;

namespace kv::ui {

// Every editable grid cell starts an edit the same way: a typed key opens the cell's editor with that key in
// place of the old value (so does a cell opened by Tab); F2 or a double click opens it with the old value kept,
// the caret at its end and nothing selected, to be edited. Return, Tab or leaving the cell hands the value over.

// Switches the editing of a view's cells on (the start keys above) or off. A view without a CellDelegate gets
// one, so that its editors start as the others do. While on, Return in the grid is the grid's own: it hands an
// open editor's value over and never reaches the window's default button; and a rebuild of the view's rows
// (a model reset) leaves the keyboard in the grid, not on the next control of the window. Return, Tab, Shift+Tab
// and leaving the editor for another control all hand the value over the same way: a value the model refuses
// (one that counts its refusals in the property "refusedEdits") keeps the editor open on its cell, what was
// typed selected and the keyboard in it.
void setCellEditing(QAbstractItemView* view, bool on);

// Starts the edit in a cell editor just filled with its cell's value: the whole value is selected (the text of
// a line edit, an editable drop-down, a spin, date or time box, a memo), so that the key that opened the
// editor replaces it. A drop-down without text of its own takes typed keys as one search in its list, for as long
// as it is open (findTypedItem, dropdown.h: the item typed whole, else one whose text or a word of it starts with
// what was typed); a search or an arrow only shows the item found, a choice in the open list, Return or leaving the
// cell takes it. What no item answers is kept (typedMiss, dropdown.h), for the cell to refuse by its caption.
void startCellEdit(QWidget* editor);

// Turns a cell editor opened with its value selected into one editing that value: the caret at the end,
// nothing selected.
void continueCellEdit(QWidget* editor);

// The value a drop-down cell stores: the value (QComboBox::itemData) of the item the box's text names, whether
// chosen from the list, or typed as the item's own value or text; else, in a box that takes free text, the text
// as typed (null when empty); else null. What was typed wins over a longer code the box completed it to
// (typedBoxText, dropdown.h); a description completed from a part of it names its item.
QVariant dropDownCellValue(const QComboBox& box);
// Limits the text of an editable drop-down cell, its items set, to the length of the column it stores in, as long
// as every item's text cut to it still names that item by its value (a code followed by its description);
// else to the longest item's text: a box that cut a description to the column ("Koper" to "K") would name
// no item, or another.
void setDropDownTextLimit(QComboBox& box, int length);

// The base of the delegate of every editable grid: its editors start as startCellEdit says. A subclass fills
// its editor in fillEditor; setEditorData is the same for all.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the editor (fillEditor); the first fill of a new editor starts its edit.
    void setEditorData(QWidget* editor, const QModelIndex& index) const final;

protected:
    // The cell's value into the editor; by default the standard editors' own way.
    virtual void fillEditor(QWidget* editor, const QModelIndex& index) const;
};

// The open cell editor of a view hands its value to the model and closes. False, with the
// editor left open, when the model under the view refused the value (it has said why): a model that counts its
// refusals in the property "refusedEdits" (DatasetModel does). True without an editor.
bool commitOpenEditor(QAbstractItemView* view);

// Closes the open cell editor of a view without handing its value over.
void discardOpenEditor(QAbstractItemView* view);

// A row just made (rows visual rows from row, for a record shown on several): the keyboard goes to the view, on
// the first cell of the row shown that takes a value, so that the keys typed next start its edit. A cell of the
// row whose editor the window opened and focused already keeps the keyboard.
void editNewRow(QAbstractItemView* view, int row, int rows = 1);

} // namespace kv::ui
