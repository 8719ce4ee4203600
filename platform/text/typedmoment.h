#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// A date, a time or both as a user types them: every date and time control of the program reads its text here.
namespace kv {

enum class MomentKind { Date, Time, DateTime };

// Reads typed text as a moment of kind: a QDate, QTime or QDateTime; a null QVariant for empty text; nullopt
// for text that is no such moment.
// A date is day, month and year in that order, with '-', '/' or '.' between them ("5-1-27", "05/01/2027",
// "05.01.2027") or nothing ("050127", "05012027"); a year of two digits is 20jj, one of four from 1900 on. A time
// is hours and minutes with ':' or '.' or nothing between ("18:00", "8.05", "1800"), seconds optional, or whole
// hours ("18"). A date and time is a date, blanks, a time. Nothing typed is completed: a date without a year, a
// date without its time in a date-and-time control, a day or month out of range is no moment.
std::optional<QVariant> typedMoment(const QString& text, MomentKind kind);

// The text a control shows a moment in (dd-MM-yyyy, HH:mm, seconds only when there are), which typedMoment reads
// back as the same moment; empty for a null or invalid value.
QString momentText(const QVariant& value, MomentKind kind);

// The refusal of typed text that is no moment of kind, naming the control by caption (empty: named by none), with
// the form to type.
QString momentRefusal(const QString& typed, MomentKind kind, const QString& caption);

} // namespace kv
