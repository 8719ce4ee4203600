/*
 * Moves values between stored settings and the widgets of the settings windows, with one switch
 * per direction keyed on SettingControl::kind. showSettingValue casts the control's widget to the
 * class its kind names and writes the value into it. settingControlValue reads the widget back
 * into a QVariant; for Own it returns the stored value it was given. Both functions rely on the
 * kind naming the widget's real class.
 */
#include "toolkit/ui/settingcontrols.h"
#include "platform/ui/databinders.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/typedboxes.h"
#include "toolkit/ui/fieldcontrols.h"
#include "toolkit/ui/numfld.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cmath>

namespace kv::toolkit {

namespace {

template <typename W>
W* as(const SettingControl& c)
{
    // The cast is unchecked, so the control's kind must name the widget's actual class.
    return static_cast<W*>(c.widget);
}

int rounded(long double x)
{
    // NaN reads as 0; otherwise lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives
    // -3.
    return std::isnan(double(x)) ? 0 : int(std::lround(double(x)));
}

} // namespace

void showSettingValue(const SettingControl& c, const QVariant& v)
{
    switch (c.kind) {
    case SettingControl::Check:
        as<QAbstractButton>(c)->setChecked(v.toBool());
        break;
    case SettingControl::Num:
        as<TNumFld>(c)->setValue(static_cast<long double>(v.toDouble()));
        break;
    case SettingControl::NumInt:
        as<TNumFld>(c)->setValue(v.toInt());
        break;
    case SettingControl::NumMoney:
        // The amount is stored in units of 1/10000, so a stored 125000 shows as 12.5.
        as<TNumFld>(c)->setValue(static_cast<long double>(v.toLongLong()) / 10000.0L);
        break;
    case SettingControl::NumText: {
        bool ok = false;
        // A stored " 42 " shows 42; empty or non-numeric text clears the field instead of showing
        // 0.
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok)
            as<TNumFld>(c)->setValue(n);
        else
            as<TNumFld>(c)->clear();
        break;
    }
    case SettingControl::Text:
        as<QLineEdit>(c)->setText(v.toString());
        break;
    case SettingControl::Memo:
        as<QPlainTextEdit>(c)->setPlainText(kv::ui::memoDisplayText(v.toString()));
        break;
    case SettingControl::Radio:
        // With values {10,20,30}, a stored 20 selects item 1; a value not in the list gives index
        // -1.
        as<TRadioGrpFld>(c)->setItemIndex(c.values.isEmpty() ? v.toInt() : int(c.values.indexOf(v.toInt())));
        break;
    case SettingControl::ComboIndex:
    case SettingControl::ComboKept: {
        auto* box = as<QComboBox>(c);
        const int i = v.toInt();
        // The stored index is kept on the box, so ComboKept can return it while the list is still
        // empty.
        box->setProperty("storedIndex", i);
        // An index outside the list selects nothing (-1) rather than a wrong item.
        box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
        break;
    }
    case SettingControl::ComboText: {
        auto* box = as<QComboBox>(c);
        // The text must match exactly, including case.
        const int i = box->findText(v.toString(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (box->isEditable()) {
            box->setEditText(v.toString());
            if (i >= 0)
                box->setCurrentIndex(i);
        } else {
            box->setCurrentIndex(i >= 0 ? i : 0); // printers: "Standaard printer" when the name is gone
        }
        break;
    }
    case SettingControl::ComboData: {
        auto* box = as<QComboBox>(c);
        const int i = box->findData(v.toInt());
        // A value that no item carries shows the first item.
        box->setCurrentIndex(i >= 0 ? i : 0);
        break;
    }
    case SettingControl::ListRow: {
        auto* list = as<QListWidget>(c);
        // A row outside the list clears the current row.
        list->setCurrentRow(v.toInt() >= 0 && v.toInt() < list->count() ? v.toInt() : -1);
        break;
    }
    case SettingControl::ListItem:
        // An index with no item is ignored.
        if (QListWidgetItem* item = as<QListWidget>(c)->item(c.index))
            item->setCheckState(v.toBool() ? Qt::Checked : Qt::Unchecked);
        break;
    case SettingControl::Lookup: {
        auto* box = as<kv::ui::LookupCombo>(c);
        const int row = box->findKey(v.toString());
        if (row >= 0)
            box->setCurrentIndex(row);
        else
            box->setEditText(v.toString());
        break;
    }
    case SettingControl::Time:
        as<kv::ui::MomentEdit>(c)->setTime(v.toDateTime().time());
        break;
    case SettingControl::FontName:
        as<QFontComboBox>(c)->setCurrentFont(QFont(v.toString()));
        // Setting the edit text after the font makes the box show the stored name even if QFont
        // settles on another family.
        as<QFontComboBox>(c)->setEditText(v.toString());
        break;
    case SettingControl::FontSize:
        as<QLineEdit>(c)->setText(QString::number(v.toInt()));
        break;
    case SettingControl::Own:
        break;
    }
}

QVariant settingControlValue(const SettingControl& c, const QVariant& stored)
{
    switch (c.kind) {
    case SettingControl::Check:
        return as<QAbstractButton>(c)->isChecked();
    case SettingControl::Num: {
        const long double x = as<TNumFld>(c)->value();
        return std::isnan(double(x)) ? 0.0 : double(x);
    }
    case SettingControl::NumInt: {
        auto* field = as<TNumFld>(c);
        // An empty field reads 0; otherwise the value is rounded, so 3.6 reads 4.
        return field->text().trimmed().isEmpty() ? 0 : rounded(field->value());
    }
    case SettingControl::NumMoney: {
        const long double x = as<TNumFld>(c)->value();
        // 12.5 is stored as 125000; NaN is stored as 0.
        return std::isnan(double(x)) ? qint64(0) : qint64(std::llround(double(x) * 10000.0));
    }
    case SettingControl::NumText: {
        auto* field = as<TNumFld>(c);
        // An empty field stores an empty string; otherwise the value is rounded, so 3.6 is stored
        // as "4".
        return field->text().trimmed().isEmpty() ? QString() : QString::number(rounded(field->value()));
    }
    case SettingControl::Text:
        return as<QLineEdit>(c)->text();
    case SettingControl::Memo:
        return kv::ui::memoStoredText(as<QPlainTextEdit>(c)->toPlainText());
    case SettingControl::Radio: {
        const int i = as<TRadioGrpFld>(c)->itemIndex();
        if (c.values.isEmpty())
            return i;
        // No choice (index -1) or an index beyond values stores c.none.
        return i >= 0 && i < c.values.size() ? c.values.at(i) : c.none;
    }
    case SettingControl::ComboIndex:
        return as<QComboBox>(c)->currentIndex();
    case SettingControl::ComboKept: {
        auto* box = as<QComboBox>(c);
        // A list not filled yet returns the index showSettingValue kept; if nothing was shown
        // before, the property is invalid and reads 0.
        return box->count() == 0 ? box->property("storedIndex").toInt() : box->currentIndex();
    }
    case SettingControl::ComboText:
        return as<QComboBox>(c)->currentText();
    case SettingControl::ComboData:
        return as<QComboBox>(c)->currentData().toInt();
    case SettingControl::ListRow:
        return as<QListWidget>(c)->currentRow();
    case SettingControl::ListItem: {
        const QListWidgetItem* item = as<QListWidget>(c)->item(c.index);
        return item && item->checkState() == Qt::Checked;
    }
    case SettingControl::Lookup:
        return as<kv::ui::LookupCombo>(c)->currentKey().trimmed();
    case SettingControl::Time: {
        const QDateTime before = stored.toDateTime();
        const QTime time = as<kv::ui::MomentEdit>(c)->time();
        // The date part of the previous value is kept. With no valid stored date it becomes 30
        // December 1899, and an invalid time becomes midnight.
        return QDateTime(before.isValid() ? before.date() : QDate(1899, 12, 30), time.isValid() ? time : QTime(0, 0));
    }
    case SettingControl::FontName:
        return as<QFontComboBox>(c)->currentText();
    case SettingControl::FontSize: {
        bool ok = false;
        const int size = as<QLineEdit>(c)->text().trimmed().toInt(&ok);
        // Empty or non-numeric text reads 14.
        return ok ? size : 14;
    }
    case SettingControl::Own:
        break;
    }
    // Own ends up here and hands back the stored value unchanged.
    return stored;
}

} // namespace kv::toolkit
