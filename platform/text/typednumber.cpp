/*
 * Words the Dutch refusals for typed numbers, with the caption naming the control when it is not
 * empty.
 */
#include "platform/text/typednumber.h"

namespace kv {

QString notANumberRefusal(const QString& typed, const QString& caption)
{
    // The typed text goes into this message exactly as given; the two functions below trim it
    // first.
    return caption.isEmpty() ? QStringLiteral("'%1' is geen geldig getal.").arg(typed)
                             : QStringLiteral("'%1' is geen geldig getal voor \"%2\".").arg(typed, caption);
}

QString wholeNumberRefusal(const QString& typed, const QString& caption)
{
    return caption.isEmpty() ? QStringLiteral("'%1' is geen heel getal.").arg(typed.trimmed())
                             : QStringLiteral("\"%1\" is een heel getal; '%2' is dat niet.").arg(caption, typed.trimmed());
}

QString wholeNumberRangeRefusal(const QString& typed, const QString& caption, int minimum, int maximum)
{
    const QString range = QStringLiteral("een heel getal van %1 tot en met %2").arg(minimum).arg(maximum);
    const QString subject = caption.isEmpty() ? QStringLiteral("Het veld") : QStringLiteral("\"%1\"").arg(caption);
    // When nothing was typed, only the range is given: with minimum 0, maximum 999 and no caption,
    // the text is "Het veld is een heel getal van 0 tot en met 999."
    return typed.trimmed().isEmpty() ? QStringLiteral("%1 is %2.").arg(subject, range)
                                     : QStringLiteral("%1 is %2; '%3' is dat niet.").arg(subject, range, typed.trimmed());
}

} // namespace kv
