#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>

// What the writers of outgoing EDIFACT interchanges share. Interchanges declare syntax UNOA
// (level A) without a UNA segment: "+" between elements, ":" between components, "'" after each
// segment and "?" as the release character.
namespace kv::messaging {

// A note's message could not be written; message() is the text for the user.
class EEABError : public std::runtime_error
{
public:
    explicit EEABError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A value as level A allows it: upper case, accents dropped, letters such as "Ø" and "æ" in their
// plain form ("O", "AE"), "€" as "EUR", line breaks and other characters outside level A as blanks,
// and the separators "'", "+", ":" and "?" released with "?"; level A's other signs stay.
QString LevelA(const QString& value);

// Number of data characters of a written value: a release character does not count.
int LevelADataLength(const QString& written);

// The next interchange control reference: now as "yyyyMMddhhmmss", stepped on by a second until it
// is above last (as text); last becomes the result.
QString NextControlReference(const QDateTime& now, QString& last);
// Where an interchange's control reference comes from: the next after last (which it sets to it). Empty:
// NextControlReference.
using ControlReferenceSource = std::function<QString(const QDateTime& now, QString& last)>;

// The IMD segment of sort characteristic n (1..10), or empty when its value is blank. Throws
// EEABError for a value without code.
QString SortCharacteristicSegment(const std::array<QString, 10>& codes, const std::array<QString, 10>& values, int n);

// The five-line "Error EDI 3" text that follows a writer's own failure text.
QString EdiMessageFailedText(const QString& noteNumber, const QString& supplierNumber, int veilingnr);

} // namespace kv::messaging
