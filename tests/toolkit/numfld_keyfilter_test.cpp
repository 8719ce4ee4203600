/*
 * Table-checks filterNumKey, which decides for one typed key whether a number field accepts it,
 * beeps, or drops it silently, and returns the resulting text and cursor. Each case gives the
 * current text, selection and key, and a NumKeyConfig of data type, numeric type and decimals. The
 * cases treat ',' as the decimal separator and '.' as a key with no meaning. The second test
 * checks which keys still reach the key-press event, and with which character.
 */
#include "toolkit/format/numkeyfilter.h"

#include <gtest/gtest.h>

using namespace kv::toolkit;

namespace {

struct KeyCase
{
    const char* name;
    TDataType dataType;
    TNumericType numericType;
    int decimals;
    const char* text;
    int selStart;
    int selLength;
    QChar key;
    NumKeyAction action;
    const char* result; // text after the key (nullptr: unchanged)
    // -1 leaves the cursor unchecked.
    int cursor = -1;
};

// Short aliases keep each table row on one line.
constexpr auto X = TDataType::dtExtended;
constexpr auto I = TDataType::dtInteger;
constexpr auto G = TNumericType::ntGeneral;
constexpr auto C = TNumericType::ntCurrency;
constexpr auto F = TNumericType::ntFixed;
constexpr auto A = NumKeyAction::Accept;
constexpr auto B = NumKeyAction::Beep;
constexpr auto D = NumKeyAction::Drop;
const QChar BS = kBackspace;

} // namespace

TEST(NumKeyFilter, FollowsTheTypingRules)
{
    // Worked cases: in "12345", a separator typed at 0 would leave five decimals and beeps, while
    // at 3 it leaves two and gives "123,45". "€ 1.234,50" loses its sign, space and grouping
    // before the 7 is added at the end, giving "1234,507" with the cursor at 8. Selecting "2," in
    // "12,50" and typing 7 cuts everything from the selection on, giving "17".
    const KeyCase cases[] = {
        // exponent rules, Dutch separator
        {"minus after digits", X, G, 2, "12", 2, 0, QLatin1Char('-'), B, nullptr},
        {"minus at the start", X, G, 2, "12", 0, 0, QLatin1Char('-'), A, "-12", 1},
        {"plus before any E", X, G, 2, "1,5", 3, 0, QLatin1Char('+'), B, nullptr},
        {"minus after 1,5E", X, G, 2, "1,5E", 4, 0, QLatin1Char('-'), A, "1,5E-", 5},
        {"E after the separator", X, G, 2, "1,", 2, 0, QLatin1Char('E'), B, nullptr},
        {"E at the start", X, G, 2, "", 0, 0, QLatin1Char('E'), B, nullptr},
        {"second separator", X, G, 2, "1,5", 3, 0, QLatin1Char(','), B, nullptr},
        {"point is no separator here", X, G, 2, "1", 1, 0, QLatin1Char('.'), D, nullptr},
        {"e becomes E", X, G, 2, "1,5", 3, 0, QLatin1Char('e'), A, "1,5E", 4},
        {"second E", X, G, 2, "1E5", 3, 0, QLatin1Char('E'), B, nullptr},
        {"digit before the exponent sign", X, G, 2, "1E-5", 2, 0, QLatin1Char('3'), B, nullptr},
        {"backspace would orphan the sign", X, G, 2, "1E-5", 2, 0, BS, B, nullptr},
        {"plus right after E", X, G, 2, "1E5", 2, 0, QLatin1Char('+'), A, "1E+5", 3},
        {"plus elsewhere with E", X, G, 2, "1E5", 3, 0, QLatin1Char('+'), B, nullptr},
        {"letter dropped silently", X, G, 2, "1", 1, 0, QLatin1Char('x'), D, nullptr},
        {"selection replaced", X, G, 2, "123", 0, 3, QLatin1Char('7'), A, "7", 1},
        {"typing stops at MaxLength", X, G, 2, "12345678901234567", 17, 0, QLatin1Char('7'), B, nullptr},
        // integer types drop E without a sound; the separator stays, so that "10,5" is refused whole on leaving
        // and not glued into 105
        {"integer keeps comma", I, G, 0, "1", 1, 0, QLatin1Char(','), A, "1,", 2},
        {"integer second comma", I, G, 0, "1,5", 3, 0, QLatin1Char(','), B, nullptr},
        {"integer drops e", I, G, 0, "1", 1, 0, QLatin1Char('e'), D, nullptr},
        {"integer takes digits", I, G, 0, "1", 1, 0, QLatin1Char('5'), A, "15", 2},
        // fixed rules: currency, 2 decimals, MaxLength 12
        {"currency text stripped first", X, C, 2, "€ 1.234,50", 10, 0, QLatin1Char('7'), A, "1234,507", 8},
        {"separator with too much after it", X, C, 2, "12345", 0, 0, QLatin1Char(','), B, "12345"},
        {"separator two from the end", X, C, 2, "12345", 3, 0, QLatin1Char(','), A, "123,45", 4},
        {"minus not at start", X, C, 2, "123", 1, 0, QLatin1Char('-'), B, "123"},
        {"minus at start", X, C, 2, "123", 0, 0, QLatin1Char('-'), A, "-123", 1},
        {"tenth integer digit becomes separator", X, C, 2, "123456789", 9, 0, QLatin1Char('1'), A, "123456789,", 10},
        {"integer part full", X, C, 2, "123456789", 5, 0, QLatin1Char('1'), B, "123456789"},
        {"integer part full before separator", X, C, 2, "1234567890,1", 3, 0, QLatin1Char('1'), B, "1234567890,1"},
        {"decimals beyond the exponent allowance", X, C, 2, "1,123456", 8, 0, QLatin1Char('7'), B, "1,123456"},
        {"selection with separator cuts to the end", X, C, 2, "12,50", 1, 2, QLatin1Char('7'), A, "17", 2},
        {"backspace removes the separator", X, C, 2, "12,34", 3, 0, BS, A, "1234", 2},
        {"no decimals, no separator", X, F, 0, "12", 2, 0, QLatin1Char(','), B, "12"},
        {"dropped key still cleans the text", X, C, 2, "€ 5", 3, 0, QLatin1Char('x'), D, "5", 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        NumKeyConfig cfg;
        cfg.dataType = c.dataType;
        cfg.numericType = c.numericType;
        cfg.decimals = c.decimals;
        // General extended numbers get 17 characters and all others 12; "12345678901234567" is
        // already 17 long, so one more digit beeps.
        cfg.maxLength = c.numericType == G && c.dataType == X ? 12 + 2 + 3 : 12;
        NumKeyInput in{QString::fromUtf8(c.text), c.selStart, c.selLength};
        const NumKeyResult r = filterNumKey(in, c.key, cfg);
        EXPECT_EQ(r.action, c.action);
        // A null result means the text must come back exactly as given.
        EXPECT_EQ(r.text, c.result ? QString::fromUtf8(c.result) : in.text);
        if (c.cursor >= 0) {
            EXPECT_EQ(r.cursor, c.cursor);
        }
    }
}

TEST(NumKeyFilter, KeyPressEventSeesPassingKeysOnly)
{
    NumKeyConfig cfg;
    cfg.dataType = TDataType::dtInteger;
    cfg.decimals = 0;
    const NumKeyInput in{QStringLiteral("1"), 1, 0};
    // For an integer field 'e' is dropped, yet the event still fires with a null character.
    NumKeyResult r = filterNumKey(in, QLatin1Char('e'), cfg);
    EXPECT_TRUE(r.firesKeyPress);
    EXPECT_TRUE(r.keyPressChar.isNull()); // dropped for the integer type: the event sees a null key
    r = filterNumKey(in, QLatin1Char(','), cfg);
    EXPECT_EQ(r.keyPressChar, QLatin1Char(',')); // kept: a fraction is refused by the field, not by the key
    r = filterNumKey(in, QLatin1Char('4'), cfg);
    EXPECT_TRUE(r.firesKeyPress);
    EXPECT_EQ(r.keyPressChar, QLatin1Char('4'));
    // 'q' is no number key at all and does not reach the event.
    r = filterNumKey(in, QLatin1Char('q'), cfg);
    EXPECT_FALSE(r.firesKeyPress);
}
