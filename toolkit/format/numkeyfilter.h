#pragma once

#include "toolkit/format/partypes.h"

#include <QChar>
#include <QString>

namespace kv::toolkit {

// What a numeric field's key filter decides for one typed character.
struct NumKeyConfig
{
    TDataType dataType = TDataType::dtExtended;
    TNumericType numericType = TNumericType::ntGeneral;
    QChar decimalSeparator = QLatin1Char(',');
    int decimals = 2;
    int maxLength = 12;
    QString parTypeFormat = QStringLiteral("0.0000E+00"); // for the exponent width of the fixed rules
};

struct NumKeyInput
{
    QString text;
    int selStart = 0;
    int selLength = 0;
};

enum class NumKeyAction {
    Accept, // the (possibly replaced) key is applied: `text` and `cursor` hold the result
    Beep,   // refused with a beep; `text`/`cursor` may still hold a cleaned text (fixed rules)
    Drop,   // dropped without a sound
};

struct NumKeyResult
{
    NumKeyAction action = NumKeyAction::Drop;
    QString text;
    int cursor = 0;
    bool firesKeyPress = false; // the key passed the first filter
    QChar keyPressChar;         // what the key-press event sees (null for a key dropped for an integer type)
    // The text as cleaned before the key (fixed rules), its cursor, and the key as applied (it may be replaced).
    QString cleanedText;
    int cleanedCursor = 0;
    bool cleanedSelection = false; // the cleaning removed the selection
    QChar appliedKey;
};

inline constexpr QChar kBackspace = QChar(8);

// Typed-key rules of the numeric field, outside formula mode. A pure function of the field's state.
NumKeyResult filterNumKey(const NumKeyInput& in, QChar key, const NumKeyConfig& cfg);

} // namespace kv::toolkit
