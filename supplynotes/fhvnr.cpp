/*
 * Steps, orders and counts the sequence numbers of a FloraHolland note-number series, in letter
 * format or numeric format. NextVnr moves a value forward, and CompareVnr orders two values of the
 * same format. FHvnrsLeft turns each letter value into its count of positions up to "ZZ" with
 * positionsToEnd and subtracts the two counts. Mixing the two formats throws FHvnrFormatError, and
 * some invalid letter values show an error box through the program's dialogs.
 */
#include "supplynotes/fhvnr.h"

#include "core/util/jqutil.h"
#include "platform/dialogs.h"

namespace kv::supplynotes {

namespace {

// I, O and U never appear in either position of a letter value.
bool skipped(QChar c)
{
    return c == u'I' || c == u'O' || c == u'U';
}

// Walks upward past skipped letters, so 'T' gives 'V' because 'U' is passed over. Nothing stops it
// at 'Z', so callers only pass characters below 'Z'.
QChar nextLetter(QChar c)
{
    QChar n(c.unicode() + 1);
    while (skipped(n))
        n = QChar(n.unicode() + 1);
    return n;
}

// Positions from the value up to "ZZ" inclusive; -1 when the first character is no valid one.
int positionsToEnd(const QString& v, bool showErrors)
{
    // The first character counts its positions from itself to the end: a digit d gives 33 - d ('0'
    // gives ten digits plus 23 letters, 33), and a letter counts the unskipped letters from it to
    // 'Z' ('Z' gives 1). The result is (c1 - 1) x 23 + c2, so "ZZ" gives 1 and "0A" gives 32 x 23
    // + 23 = 759.
    const QChar first = v.at(0);
    int c1 = 0;
    if (first >= u'0' && first <= u'9')
        c1 = 33 - (first.unicode() - u'0');
    else if (first >= u'A' && first <= u'Z') {
        for (QChar c = first; c <= u'Z'; c = QChar(c.unicode() + 1))
            if (!skipped(c))
                ++c1;
    } else {
        // An invalid first character gives 0 positions, with an error box only when showErrors is
        // set.
        if (showErrors)
            ui::Dialogs::current().error(QStringLiteral("%1 is ongeldig FH volgnummer").arg(v));
        return 0;
    }
    const QChar second = v.at(1);
    // A '@' second character counts as 760 whatever the first character is, one more than "0A".
    if (second == u'@')
        return 760;
    int c2 = 0;
    for (QChar c = second; c <= u'Z'; c = QChar(c.unicode() + 1))
        if (!skipped(c))
            ++c2;
    return (c1 - 1) * 23 + c2;
}

} // namespace

// An empty value counts as letter format, and a value ending in a digit counts as numeric, so "A1"
// is numeric.
bool IsAlphaFHvnr(const QString& vnr)
{
    const QString t = vnr.trimmed();
    return t.isEmpty() || !t.back().isDigit();
}

QString NextVnr(const QString& vnr, int step)
{
    const QString t = vnr.trimmed();
    if (IsAlphaFHvnr(t)) {
        if (t.size() != 2)
            return t;
        QChar first = t.at(0).toUpper();
        QChar second = t.at(1).toUpper();
        if (step < 0)
            return QString(first) + u'@';
        if (first == u'Z' && second == u'Z')
            return QStringLiteral("0A");
        if (second < u'Z') {
            second = second < u'A' ? QChar(u'A') : nextLetter(second);
        } else {
            second = u'A';
            if (first >= u'0' && first <= u'8')
                first = QChar(first.unicode() + 1);
            else if (first == u'9')
                first = u'A';
            else
                first = nextLetter(first);
        }
        return QString(first) + second;
    }
    const int n = t.toInt() + step;
    if (n < 0)
        return u'-' + util::ZeroPad(QString::number(-n), 2);
    return util::ZeroPad(QString::number(n), 3);
}

// Numeric values compare as integers, so "9" comes before "10". Letter values of equal length
// compare by code unit, which keeps series order because digits sort before letters. The
// length-mismatch error box is always shown.
int CompareVnr(const QString& a, const QString& b)
{
    const bool alphaA = IsAlphaFHvnr(a);
    if (alphaA != IsAlphaFHvnr(b))
        throw FHvnrFormatError();
    if (!alphaA) {
        const int x = a.trimmed().toInt();
        const int y = b.trimmed().toInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString ta = a.trimmed();
    const QString tb = b.trimmed();
    if (ta.size() != tb.size()) {
        ui::Dialogs::current().error(QStringLiteral("Aanvoerbrief nummers hebben verschillend formaat"));
        return 0;
    }
    const int c = QString::compare(ta, tb, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// For example, last "0A" (759) and max "0C" (32 x 23 + 21 = 757) leave 2 numbers: 0B and 0C. The
// letter count never goes below 0, and a value that is not two characters long gives -1. The
// numeric difference is not clamped and can be negative.
int FHvnrsLeft(const QString& maxVnr, const QString& lastVnr, bool showErrors)
{
    const bool alpha = IsAlphaFHvnr(maxVnr);
    if (alpha != IsAlphaFHvnr(lastVnr))
        throw FHvnrFormatError();
    const QString m = maxVnr.trimmed().toUpper();
    const QString l = lastVnr.trimmed().toUpper();
    if (alpha) {
        if (m.size() != 2 || l.size() != 2)
            return -1;
        const int left = positionsToEnd(l, showErrors) - positionsToEnd(m, showErrors);
        return left > 0 ? left : 0;
    }
    bool okM = false;
    bool okL = false;
    const int mv = m.toInt(&okM);
    const int lv = l.toInt(&okL);
    if (!okM || !okL) {
        if (showErrors)
            ui::Dialogs::current().error(QStringLiteral("%1 is ongeldig FH volgnummer").arg((okM ? lastVnr : maxVnr).trimmed()));
        return 0;
    }
    return mv - lv;
}

} // namespace kv::supplynotes
