#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// Helpers the readers of received EDIFACT messages share. A message is a list of lines, one segment
// per line; "+" separates elements, ":" components, "'" ends a segment and "?" releases the next
// character (so "?+" is a plain "+").
namespace kv::messaging {

// The value GetSegmentElement gives for an absent or empty part.
inline const QString kAbsent = QStringLiteral("-");

// Index of the first line from startLine on whose three-letter tag is tag (and that holds contains,
// when given), or -1. A line after startLine whose tag is stopTag1 or stopTag2 ends the search.
int FindSegment(const QStringList& lines, int startLine, const QString& tag,
                const std::optional<QString>& contains = std::nullopt,
                const std::optional<QString>& stopTag1 = std::nullopt,
                const std::optional<QString>& stopTag2 = std::nullopt);

// A segment without its terminator: the unreleased "'" at its end goes; a line without one stays as it is.
// Every reader of elements takes them from this text, so that no value ends in the terminator.
QString SegmentBody(const QString& segment);

// Element elementIndex (0 is the tag) of a segment, or its component componentIndex (-1: the whole
// element). Absent parts, and empty components, give "-". Released characters come back plain.
// An empty segment shows "Empty Segment string".
void GetSegmentElement(const QString& segment, int elementIndex, int componentIndex, QString& value);
QString GetSegmentElement(const QString& segment, int elementIndex, int componentIndex = -1);

// Date and time of a DTM segment in format 102 (CCYYMMDD), 203 (CCYYMMDDHHMM) or 402 (HHMMSS).
// date and time start as the defaults; another format leaves them so and returns true. A value that
// does not convert returns false (a part decoded before stays) and, when showError, says so.
bool DecodeDTM(const QString& segment, const QString& caption, QDate& date, const QDate& defaultDate,
               const QTime& defaultTime, QTime& time, bool showError);

// Splits an interchange into its segments, one per line, each ending in "'". Line breaks between
// segments are dropped; a released "'" does not end a segment. Text after the last terminator
// becomes a last line of its own.
QStringList SplitSegments(const QString& text);

// A text written in records of one fixed length (80 characters, say), its line breaks falling anywhere,
// also inside a segment: two or more lines before the last, all equally long, and one of them not
// ending in a terminator. Such lines are joined before the text is split into segments.
bool IsInFixedLengthRecords(const QStringList& lines);

// A received text without its release characters: "Fleur ?+ Co" is "Fleur + Co".
QString RemoveReleaseCharacters(const QString& text);

// Lines of segments without the blanks and empty lines between segments: before a segment and after
// its terminator. Blanks inside a segment, also at the start of a wrapped line, stay.
void TrimBetweenSegments(QStringList& lines);

// The text of received EDIFACT bytes in the character set the syntax identifier of its interchange header names
// (UNB+UNOW, UNB+UNOY: UTF-8); any other, or bytes that are not what it names, as Latin-1 byte for byte.
QString DecodeEdifact(const QByteArray& bytes);
// The bytes of an EDIFACT text as DecodeEdifact reads them back: in the character set its syntax identifier names.
QByteArray EncodeEdifact(const QString& text);

} // namespace kv::messaging
