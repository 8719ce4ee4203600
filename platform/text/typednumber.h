#pragma once

#include <QString>

// The refusals of a number a user typed, naming the control it was typed in.
namespace kv {

// Typed text that is no number: "'12a' is geen geldig getal." (with a caption: ... voor "Aantal".)
QString notANumberRefusal(const QString& typed, const QString& caption);
// A number with a fraction typed where only whole numbers go: "\"Fstn\" is een heel getal; '10,5' is dat niet."
QString wholeNumberRefusal(const QString& typed, const QString& caption);
// Text that is no whole number from minimum to maximum: "\"Karren\" is een heel getal van 0 tot en met 999; '1000' is
// dat niet."
QString wholeNumberRangeRefusal(const QString& typed, const QString& caption, int minimum, int maximum);

} // namespace kv
