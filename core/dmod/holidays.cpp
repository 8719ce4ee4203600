/*
 * Works out the sale date and 21:00 delivery time of a new note. EasterSunday supplies the movable
 * holidays that NewNoteSaleDates skips after its fixed-date and weekend steps.
 */
#include "core/dmod/holidays.h"

namespace kv::core {

QDate EasterSunday(int year)
{
    // Anonymous Gregorian computus (Meeus/Jones/Butcher): exact for every Gregorian year.
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

NewNoteDates NewNoteSaleDates(int veilingnr, const QDate& today)
{
    NewNoteDates r;
    // Auction 0 needs no working-day search: it sells today and delivers this evening.
    if (veilingnr == 0) {
        r.sellDate = today;
        r.deliveryDateTime = QDateTime(today, QTime(21, 0));
        return r;
    }
    QDate d = today;
    // Month and day packed as one number, e.g. 30 December gives 1230, so fixed dates can be
    // switch cases.
    const int md = today.month() * 100 + today.day();
    switch (md) {
    // 30 December moves to 1 January, which the weekday step below then passes by one or more
    // days.
    case 1230: d = d.addDays(2); break;
    case 1231: d = d.addDays(1); break;
    case 426: d = d.addDays(1); break;
    case 1224: d = d.addDays(2); break;
    case 1225: d = d.addDays(1); break;
    default: break;
    }
    switch (d.dayOfWeek()) {
    case Qt::Friday: d = d.addDays(3); break;
    case Qt::Saturday: d = d.addDays(2); break;
    default: d = d.addDays(1); break;
    }
    // The year is taken after the shifts, so a sale moved into January checks that year's Easter.
    const QDate easter = EasterSunday(d.year());
    if (d == easter.addDays(1) || d == easter.addDays(39) || d == easter.addDays(50))
        d = d.addDays(1);
    r.sellDate = d;
    // A Monday sale is delivered on Sunday evening.
    r.deliveryDateTime = QDateTime(d.addDays(-1), QTime(21, 0));
    return r;
}

} // namespace kv::core
