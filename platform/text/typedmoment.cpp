/*
 * Reads typed dates and times into QVariant values, writes them back in the one form it reads, and
 * words the Dutch refusal for text it cannot read. digitsOnly and numberOf check each part. dateOf
 * and timeOf cut the text into parts at separators or at fixed digit positions, and QDate or QTime
 * validity then rejects a day, month or hour out of range. typedMoment combines both for a date
 * with a time. momentText uses timeText, so a time without seconds shows none and reads back
 * unchanged.
 */
#include "platform/text/typedmoment.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

namespace kv {

namespace {

bool digitsOnly(const QString& part)
{
    if (part.isEmpty())
        return false;
    for (const QChar c : part)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A part of 1 to maxDigits digits (exactly: digits, when not 0).
std::optional<int> numberOf(const QString& part, qsizetype maxDigits, qsizetype exactly = 0)
{
    // Signs and blanks fail digitsOnly. exactly applies to minutes and seconds: "8.5" has a
    // one-digit minute part and is refused, while hours take one or two digits.
    if (!digitsOnly(part) || part.size() > maxDigits || (exactly > 0 && part.size() != exactly))
        return std::nullopt;
    return part.toInt();
}

std::optional<QDate> dateOf(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[-/.]"));
    QStringList parts;
    // Separators may be mixed, so "5/1.27" also splits into three parts. Without separators, only
    // six or eight digits are cut, as 2+2+2 or 2+2+4: "05012027" gives 05, 01 and 2027.
    if (text.contains(separators))
        parts = text.split(separators);
    else if (digitsOnly(text) && (text.size() == 6 || text.size() == 8))
        parts = {text.left(2), text.mid(2, 2), text.mid(4)};
    if (parts.size() != 3)
        return std::nullopt;
    const std::optional<int> day = numberOf(parts[0], 2);
    const std::optional<int> month = numberOf(parts[1], 2);
    const QString& yearText = parts[2];
    std::optional<int> year;
    // A year part of any other length leaves year empty, so "5-1-027" is refused. A year written
    // first, as in "2027-01-05", fails the two-digit day.
    if (yearText.size() == 2 && (year = numberOf(yearText, 2)))
        *year += 2000;
    else if (yearText.size() == 4)
        year = numberOf(yearText, 4);
    if (!day || !month || !year || *year < 1900)
        return std::nullopt;
    // "31-02-2027" passes every check above and is refused only by QDate's validity.
    const QDate date(*year, *month, *day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QTime> timeOf(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[:.]"));
    QStringList parts;
    // "18" is 18:00, "805" is 08:05 (the last two digits are the minutes) and "180530" is
    // 18:05:30. Five digits match none of these cases and are refused.
    if (text.contains(separators))
        parts = text.split(separators);
    else if (digitsOnly(text) && text.size() <= 2)
        parts = {text, QStringLiteral("00")};
    else if (digitsOnly(text) && (text.size() == 3 || text.size() == 4))
        parts = {text.left(text.size() - 2), text.right(2)};
    else if (digitsOnly(text) && text.size() == 6)
        parts = {text.left(2), text.mid(2, 2), text.mid(4)};
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const std::optional<int> hours = numberOf(parts[0], 2);
    const std::optional<int> minutes = numberOf(parts[1], 2, 2);
    // A trailing separator leaves an empty last part, which digitsOnly refuses, so "18:00:" is no
    // time.
    const std::optional<int> seconds = parts.size() == 3 ? numberOf(parts[2], 2, 2) : std::optional(0);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    const QTime time(*hours, *minutes, *seconds);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

QString timeText(const QTime& time)
{
    return time.toString(time.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

} // namespace

std::optional<QVariant> typedMoment(const QString& typed, MomentKind kind)
{
    const QString text = typed.trimmed();
    // Empty text is an accepted answer, a null QVariant that clears the value; nullopt, by
    // contrast, refuses the text.
    if (text.isEmpty())
        return QVariant();
    switch (kind) {
    case MomentKind::Date:
        if (const std::optional<QDate> date = dateOf(text))
            return QVariant(*date);
        return std::nullopt;
    case MomentKind::Time:
        if (const std::optional<QTime> time = timeOf(text))
            return QVariant(*time);
        return std::nullopt;
    case MomentKind::DateTime: {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Exactly one run of blanks may stand between date and time, so a date alone or a third
        // word is refused.
        const QStringList parts = text.split(blanks);
        if (parts.size() != 2)
            return std::nullopt;
        const std::optional<QDate> date = dateOf(parts[0]);
        const std::optional<QTime> time = timeOf(parts[1]);
        if (!date || !time)
            return std::nullopt;
        return QVariant(QDateTime(*date, *time));
    }
    }
    return std::nullopt;
}

QString momentText(const QVariant& value, MomentKind kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case MomentKind::Date: {
        // A QDateTime value is also accepted by a date or time control, which shows only its date
        // or its time.
        const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        return date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy")) : QString();
    }
    case MomentKind::Time: {
        const QTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
        return time.isValid() ? timeText(time) : QString();
    }
    case MomentKind::DateTime: {
        // A plain date shown in a date-and-time control gets midnight: 05-01-2027 00:00.
        const QDateTime moment =
            value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        return moment.isValid() ? moment.date().toString(QStringLiteral("dd-MM-yyyy")) + u' ' + timeText(moment.time())
                                : QString();
    }
    }
    return {};
}

QString momentRefusal(const QString& typed, MomentKind kind, const QString& caption)
{
    QString what;
    QString form;
    switch (kind) {
    case MomentKind::Date:
        what = QStringLiteral("geen geldige datum");
        form = QStringLiteral("dag-maand-jaar, bijvoorbeeld 05-01-2027");
        break;
    case MomentKind::Time:
        what = QStringLiteral("geen geldige tijd");
        form = QStringLiteral("uren:minuten, bijvoorbeeld 18:00");
        break;
    case MomentKind::DateTime:
        what = QStringLiteral("geen geldige datum met tijd");
        form = QStringLiteral("dag-maand-jaar uren:minuten, bijvoorbeeld 04-01-2027 18:00");
        break;
    }
    // The typed text is trimmed here as typedMoment trims it; a caption, when given, names the
    // control.
    const QString subject = QStringLiteral("'%1' is %2").arg(typed.trimmed(), what);
    return caption.isEmpty() ? QStringLiteral("%1. Typ %2.").arg(subject, form)
                             : QStringLiteral("%1 voor \"%2\". Typ %3.").arg(subject, caption, form);
}

} // namespace kv
