#pragma once

#include <QString>

namespace kv::core::schema {

// The name the program shows a column of its tables under (the label of its control or the heading of its grid
// column), for a refusal of the engine that names the column; empty for a column no window lets a user fill.
QString columnCaption(const QString& table, const QString& column);

} // namespace kv::core::schema
