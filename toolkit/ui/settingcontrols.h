// Controls of the settings windows bound to stored settings: how each kind shows a value and reads it back.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QWidget;

namespace kv::toolkit {

struct SettingControl
{
    enum Kind {
        Check,      // QAbstractButton: a check box or a toggled tool button
        Num,        // TNumFld, a number; no number reads 0
        NumInt,     // TNumFld, a whole number; an empty field reads 0
        NumMoney,   // TNumFld over an amount stored in 1/10000
        NumText,    // TNumFld over a text setting; an empty field stays empty
        Text,       // QLineEdit
        Memo,       // QPlainTextEdit; stored with CR LF
        Radio,      // TRadioGrpFld; `values` holds the stored value of each item (none: the item index)
        ComboIndex, // QComboBox index
        ComboKept,  // QComboBox index; a list not filled yet keeps the stored index (printer trays)
        ComboText,  // QComboBox text; an editable box shows any text
        ComboData,  // QComboBox item data; an unknown value shows the first item
        ListRow,    // QListWidget current row
        ListItem,   // the check state of QListWidget item `index`
        Lookup,     // kv::ui::LookupCombo key
        Time,       // kv::ui::MomentEdit of a time; the date part of the stored value is kept
        FontName,   // QFontComboBox
        FontSize,   // QLineEdit with a point size; no number reads 14
        Own,        // shown and read by the window itself
    };

    QWidget* widget = nullptr;
    QString key;
    Kind kind = Check;
    QList<int> values;
    int index = 0; // ListItem: the item
    int none = -1; // Radio with values: stored when no item is chosen
};

void showSettingValue(const SettingControl& control, const QVariant& value);

// `stored` is the setting's value before: Time keeps its date.
QVariant settingControlValue(const SettingControl& control, const QVariant& stored = {});

} // namespace kv::toolkit
