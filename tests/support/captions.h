#pragma once

#include "platform/db/dataset.h"
#include "platform/ui/databinders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

namespace kv::test {

// The controls of window where a user types a text that a binder writes to a text field, named
// "objectName (FIELD)", whose refusal could name them by nothing but the field: no label, box or page shows them.
inline QStringList uncaptionedTextControls(const QWidget& window)
{
    QStringList out;
    for (const kv::ui::FieldBinder* binder : window.findChildren<kv::ui::FieldBinder*>()) {
        const auto* control = qobject_cast<const QWidget*>(binder->parent());
        const auto* edit = qobject_cast<const QLineEdit*>(control);
        const auto* combo = qobject_cast<const QComboBox*>(control);
        const bool typed = (edit && !edit->isReadOnly()) || qobject_cast<const QPlainTextEdit*>(control)
                           || (combo && combo->isEditable());
        if (!typed)
            continue;
        if (const kv::db::Dataset* ds = binder->dataset(); ds && ds->isActive()) {
            const int i = ds->fieldIndex(binder->fieldName());
            using kv::db::ColumnType;
            if (i >= 0 && ds->fieldKind(i) == kv::db::FieldKind::Data) {
                const ColumnType type = ds->fieldInfo(i).type;
                if (type != ColumnType::Text && type != ColumnType::TextBlob && type != ColumnType::Blob)
                    continue;
            }
        }
        if (kv::ui::controlCaption(control).isEmpty())
            out << QStringLiteral("%1 (%2)").arg(control->objectName(), binder->fieldName());
    }
    return out;
}

} // namespace kv::test
