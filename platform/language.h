#pragma once

#include <QString>

class QCoreApplication;
class QLocale;
class QVariant;

namespace kv {

// The locale of every number and date the program shows: Dutch (the Netherlands), whatever LANG says.
QLocale programLocale();

// Makes the program Dutch all through: the default locale becomes programLocale() and Qt's own texts
// (standard buttons, context menus, calendar) are loaded in Dutch. Returns false when Qt's Dutch
// translations are not installed; the texts of Qt then stay English.
bool useDutchLanguage(QCoreApplication& app);

// How a value without a format of its own is shown: a date, time or timestamp and a fraction in the
// default locale's short forms, a null or an invalid date as nothing, anything else as its text.
QString shownText(const QVariant& value);

} // namespace kv
