#pragma once

#include <QString>

#include <stdexcept>

// Sequence numbers inside a FloraHolland note-number series. Letter format is two characters:
// "0".."9","A".."Z" then "A".."Z", both without I, O and U ("0@" stands before "0A"); a series
// "0A".."ZZ" holds 33 x 23 = 759 numbers. Numeric format is a plain whole number.
namespace kv::supplynotes {

class FHvnrFormatError : public std::runtime_error
{
public:
    FHvnrFormatError() : std::runtime_error("Incompatible FHvnr formats") {}
};

inline constexpr int kFHSeriesSize = 759;
// At most this many numbers are held available: two full series.
inline constexpr int kFHMaxAvailable = 2 * kFHSeriesSize;

// True when the trimmed value is empty or does not end in a digit.
bool IsAlphaFHvnr(const QString& vnr);
// One step forward in letter format (a negative step gives the first character + "@"); numeric: vnr + step.
QString NextVnr(const QString& vnr, int step = 1);
// -1, 0, 1. Throws FHvnrFormatError on mixed formats; letter values of different length show an error box and give 0.
int CompareVnr(const QString& a, const QString& b);
// Numbers left after lastVnr up to and including maxVnr. Throws FHvnrFormatError on mixed formats.
int FHvnrsLeft(const QString& maxVnr, const QString& lastVnr, bool showErrors);

} // namespace kv::supplynotes
