/*
 * Decides, for one key typed into a numeric field, whether it is applied, refused with a beep or
 * dropped, and what text and cursor result. filterNumKey first filters keys by kind, then follows
 * one of two rule sets chosen by the numeric type. General, exponent and parameter fields go
 * through exponentRefuses. Fixed, number and currency fields first clean the text and then check
 * the room left for integer and decimal digits. Both paths end in applyKey, which edits a copy of
 * the text and writes it into the result.
 */
#include "toolkit/format/numkeyfilter.h"

namespace kv::toolkit {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype indexOfE(const QString& t)
{
    return t.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
}

// Plain edit behaviour: the key replaces the selection, a backspace removes it or the character before.
void applyKey(NumKeyResult& r, QString text, int selStart, int selLength, QChar key, int maxLength)
{
    // A backspace at caret 0 with no selection changes nothing but still counts as accepted. For
    // other keys the length limit is checked after the selection is removed, so typing over a
    // selection in a full field still works. A refusal returns before r.text is set, leaving the
    // caller's text in it.
    if (key == kBackspace) {
        if (selLength > 0) {
            text.remove(selStart, selLength);
        } else if (selStart > 0) {
            text.remove(selStart - 1, 1);
            --selStart;
        }
        r.action = NumKeyAction::Accept;
    } else {
        text.remove(selStart, selLength);
        if (text.size() >= maxLength) {
            r.action = NumKeyAction::Beep;
            return;
        }
        text.insert(selStart, key);
        ++selStart;
        r.action = NumKeyAction::Accept;
    }
    r.text = text;
    r.cursor = selStart;
}

// Gets the selection start as caret and 'E' already upper-cased. A second separator or E is
// refused, '-' may stand only at the start or right after E, '+' only right after E, and E only
// after a digit. When the text has an E and the character after the caret is a sign, every other
// key is refused. Example: "1.5E3" with caret 4 takes '-', giving "1.5E-3".
bool exponentRefuses(const QString& t, int caret, QChar c, QChar sep)
{
    const qsizetype e = indexOfE(t);
    const bool hasE = e >= 0;
    const QChar after = caret < t.size() ? t.at(caret) : QChar();
    const bool signAfter = after == QLatin1Char('+') || after == QLatin1Char('-');
    // A backspace is refused only when it would delete the E and leave its sign standing after the
    // mantissa.
    if (c == kBackspace)
        return hasE && caret == e + 1 && signAfter;
    if (c == sep && t.contains(sep))
        return true;
    if (c == QLatin1Char('E') && hasE)
        return true;
    if (c == QLatin1Char('-') && !hasE && caret != 0)
        return true;
    if (c == QLatin1Char('+') && !hasE)
        return true;
    if (c == QLatin1Char('-') && hasE && caret != 0 && caret != e + 1)
        return true;
    if (hasE && signAfter)
        return true;
    if (c == QLatin1Char('+') && hasE && caret != e + 1)
        return true;
    if (c == QLatin1Char('E') && (caret == 0 || !isDigit(t.at(caret - 1))))
        return true;
    return false;
}

} // namespace

NumKeyResult filterNumKey(const NumKeyInput& in, QChar key, const NumKeyConfig& cfg)
{
    NumKeyResult r;
    r.text = in.text;
    // Until a rule changes them, the result holds the unchanged text with the cursor at the
    // selection's end and action Drop.
    r.cursor = in.selStart + in.selLength;
    r.cleanedText = in.text;
    r.cleanedCursor = in.selStart;
    const QChar sep = cfg.decimalSeparator;

    // First filter.
    const bool passes = key == kBackspace || key == QLatin1Char('+') || key == QLatin1Char('-') || isDigit(key)
                        || key == QLatin1Char('E') || key == QLatin1Char('e') || key == sep;
    // Only backspace, signs, digits, 'E'/'e' and the configured separator pass. firesKeyPress and
    // keyPressChar record this before any rule, and a failing key leaves a null character.
    QChar c = passes ? key : QChar();
    // A whole-number field takes the decimal separator too: a fraction typed is refused as a whole when the field
    // is left, not glued into another number ("10,5" to 105).
    if (passes && isIntegerType(cfg.dataType) && (key == QLatin1Char('E') || key == QLatin1Char('e')))
        c = QChar();
    r.firesKeyPress = passes;
    r.keyPressChar = c;

    const TNumericType nt = cfg.numericType;
    // Fixed, number and currency fields follow the digit-count rules below; every other numeric
    // type uses the exponent rules.
    const bool fixedRules = nt == TNumericType::ntFixed || nt == TNumericType::ntNumber || nt == TNumericType::ntCurrency;
    if (!fixedRules) {
        // A key dropped by the first filter, or nulled for an integer field, leaves action Drop
        // with the text unchanged.
        if (c.isNull())
            return r; // dropped
        if (c == QLatin1Char('e'))
            c = QLatin1Char('E');
        if (exponentRefuses(in.text, in.selStart, c, sep)) {
            r.action = NumKeyAction::Beep;
            return r;
        }
        r.appliedKey = c;
        applyKey(r, in.text, in.selStart, in.selLength, c, cfg.maxLength);
        return r;
    }

    // Fixed rules: the selection goes first, then everything but '-', digits and the separator.
    QString t = in.text;
    int caret = in.selStart;
    // A selection holding the separator takes everything from its start to the end of the text, so
    // decimals never remain without their separator.
    if (in.selLength > 0) {
        if (t.mid(in.selStart, in.selLength).contains(sep))
            t.truncate(in.selStart);
        else
            t.remove(in.selStart, in.selLength);
    }
    QString stripped;
    int newCaret = caret;
    // Example: "1 234,5" with caret 5 loses the blank before the caret, giving "1234,5" with caret
    // 4.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        if (ch == QLatin1Char('-') || isDigit(ch) || ch == sep)
            stripped += ch;
        else if (i < caret)
            --newCaret;
    }
    t = stripped;
    caret = newCaret;
    r.text = t;
    r.cursor = caret;
    r.cleanedText = t;
    r.cleanedCursor = caret;
    r.cleanedSelection = in.selLength > 0;
    // The cleaned text and cursor are returned even for a dropped key.
    if (c.isNull())
        return r; // dropped, silently

    const int len = static_cast<int>(t.size());
    const int ml = cfg.maxLength;
    const int dec = cfg.decimals;
    const qsizetype sepIndex = t.indexOf(sep);
    const int p = sepIndex < 0 ? 0 : static_cast<int>(sepIndex) + 1; // position counted from 1
    auto beep = [&] {
        r.action = NumKeyAction::Beep;
        return r;
    };

    // Deleting the separator would join the decimals to the integer part. That is refused once the
    // text is longer than the room for integer digits, maxLength minus decimals.
    if (c == kBackspace && caret > 0 && t.at(caret - 1) == sep && caret < len && len > ml - dec)
        return beep();
    // A separator is refused when no decimals are allowed, when one is already present, or when
    // more than decimals characters would follow it.
    if (c == sep && (dec == 0 || sepIndex >= 0 || len - caret > dec))
        return beep();
    if (c == QLatin1Char('-') && caret != 0)
        return beep();

    // Example with maxLength 12 and decimals 2: text "123456789" without separator, caret 9, key
    // '5' makes fullB true. The caret equals 12 - 2 - 1, so the digit is replaced by the
    // separator, giving "123456789," with cursor 10; at any other caret the digit beeps.
    const bool fullA = c != kBackspace && sepIndex >= 0 && p >= ml - dec && caret < p;
    const bool fullB = sepIndex < 0 && isDigit(c) && dec > 0 && caret <= ml - dec && len >= ml - dec - 1;
    if (fullA || fullB) {
        if (isDigit(c) && sepIndex < 0 && caret == ml - dec - 1)
            c = sep;
        else
            return beep();
    }
    // Decimals count as full only when the characters after the separator reach decimals both
    // counted plainly and after subtracting the exponent width of parTypeFormat. With the default
    // "0.0000E+00" that width is 4, so four more characters fit before this refuses.
    if (c != kBackspace && sepIndex >= 0 && caret >= p && len - p >= dec
        && len - exponentWidth(cfg.parTypeFormat) - p >= dec)
        return beep();

    r.appliedKey = c;
    // The selection is already gone, so applyKey gets a selection length of 0.
    applyKey(r, t, caret, 0, c, ml);
    return r;
}

} // namespace kv::toolkit
