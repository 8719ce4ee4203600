#pragma once

// Reading a note's or a partij's fields for a paper sheet, where a field the dataset lacks reads as null.

#include "platform/db/dataset.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kv::supplynotes::sheetfields {

// A field's value, null when the dataset has no such field.
inline QVariant val(const kv::db::Dataset& d, const char* field)
{
    const QString name = QLatin1String(field);
    return d.fieldIndex(name) < 0 ? QVariant() : d.value(name);
}

inline QString str(const kv::db::Dataset& d, const char* field)
{
    return val(d, field).toString();
}

inline int num(const kv::db::Dataset& d, const char* field)
{
    return val(d, field).toInt();
}

inline std::optional<int> optNum(const kv::db::Dataset& d, const char* field)
{
    const QVariant v = val(d, field);
    if (v.isNull())
        return std::nullopt;
    return v.toInt();
}

} // namespace kv::supplynotes::sheetfields
