#pragma once

#include "toolkit/format/numformat.h"

#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

#include <optional>

namespace kv::toolkit::xml {

// The child of that name, added when missing.
pugi::xml_node ensureChild(pugi::xml_node node, const char* name);
// The first child element whose attribute has that value.
pugi::xml_node childByAttribute(pugi::xml_node node, const char* name, const char* attribute, const QString& value);

QString text(pugi::xml_node node);
void setText(pugi::xml_node node, const QString& value);
QString attribute(pugi::xml_node node, const char* name);
void setAttribute(pugi::xml_node node, const char* name, const QString& value);

// Child values: nullopt when the child is missing or does not hold the type.
std::optional<QString> childText(pugi::xml_node node, const char* name);
std::optional<bool> childBool(pugi::xml_node node, const char* name);
std::optional<int> childInt(pugi::xml_node node, const char* name);
std::optional<QDateTime> childDateTime(pugi::xml_node node, const char* name);

void writeChildText(pugi::xml_node node, const char* name, const QString& value);
void writeChildBool(pugi::xml_node node, const char* name, bool value);
void writeChildInt(pugi::xml_node node, const char* name, int value);
void writeChildDateTime(pugi::xml_node node, const char* name, const QDateTime& value);

// Numbers in XML: '.' as decimal separator and no grouping, whatever the user's locale.
FormatSettings numberSettings();

} // namespace kv::toolkit::xml
