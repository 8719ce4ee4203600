#pragma once

#include <QDate>
#include <QDateTime>

// Sale and delivery dates of a new note, with the auctions' holidays.
namespace kv::core {

// Easter Sunday of a Gregorian year (1583 and later).
QDate EasterSunday(int year);

struct NewNoteDates
{
    QDate sellDate;
    QDateTime deliveryDateTime;
};

// Direct delivery (auction 0): today, delivered at 21:00. An auction: the next working day after
// today (Christmas, New Year and King's Day skipped, weekends to Monday, Easter Monday, Ascension
// Day and Whit Monday one day further), delivered at 21:00 the evening before.
NewNoteDates NewNoteSaleDates(int veilingnr, const QDate& today);

} // namespace kv::core
