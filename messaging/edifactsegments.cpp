/*
 * Reads and writes EDIFACT segment text: it splits an interchange into segment lines, tidies and
 * recognises wrapped or fixed-length layouts, finds segments by tag, reads elements and
 * components, and decodes DTM dates and times. The release-aware helpers at the top are shared by
 * every public function, so a "?"-released separator or terminator never splits or ends anything.
 * Element readers work on SegmentBody's text, so the terminator is gone before any split.
 * DecodeEdifact and EncodeEdifact choose UTF-8 or Latin-1 from the UNB syntax identifier.
 */
#include "messaging/edifactsegments.h"

#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace kv::messaging {

namespace {

constexpr QChar kRelease = QLatin1Char('?');
constexpr QChar kTerminator = QLatin1Char('\'');

QString tagOf(const QString& line)
{
    // A line shorter than three characters is its own tag.
    return line.left(3);
}

// Parts of text split at unreleased separators; the parts keep their release characters.
QStringList splitReleased(const QString& text, QChar separator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A release and the character after it are kept as a pair, so a released separator does
        // not split. A lone "?" at the very end falls through as a plain character.
        if (c == kRelease && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        if (c == separator) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last part is always appended. Empty text gives one empty part, and a trailing separator
    // gives an empty last part.
    parts << current;
    return parts;
}

QString unrelease(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == kRelease && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// True when the character at index is preceded by an odd number of release characters.
bool isReleased(const QString& text, qsizetype index)
{
    qsizetype n = 0;
    for (qsizetype i = index - 1; i >= 0 && text.at(i) == kRelease; --i)
        ++n;
    return n % 2 == 1;
}

bool toNumber(const QString& text, int& value)
{
    if (text.isEmpty())
        return false;
    // isDigit also accepts non-ASCII digits, so the code-point check limits input to ASCII digits.
    // Signs and blanks are refused too.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool decodeDate(const QString& value, QDate& date)
{
    int y = 0, m = 0, d = 0;
    // mid on a value that is too short gives short or empty parts, which toNumber refuses.
    if (!toNumber(value.mid(0, 4), y) || !toNumber(value.mid(4, 2), m) || !toNumber(value.mid(6, 2), d))
        return false;
    const QDate result(y, m, d);
    // QDate refuses a month 13 or a day past the month's end. date is only written on success.
    if (!result.isValid())
        return false;
    date = result;
    return true;
}

bool decodeTime(const QString& hh, const QString& mm, const QString& ss, QTime& time)
{
    int h = 0, m = 0, s = 0;
    // A null ss means there are no seconds (format 203), so seconds stay 0. An empty but non-null
    // ss fails.
    if (!toNumber(hh, h) || !toNumber(mm, m) || (!ss.isNull() && !toNumber(ss, s)))
        return false;
    const QTime result(h, m, s);
    if (!result.isValid())
        return false;
    time = result;
    return true;
}

} // namespace

int FindSegment(const QStringList& lines, int startLine, const QString& tag, const std::optional<QString>& contains,
                const std::optional<QString>& stopTag1, const std::optional<QString>& stopTag2)
{
    // A negative start is clamped to the first line.
    if (startLine < 0)
        startLine = 0;
    for (int i = startLine; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const QString lineTag = tagOf(line);
        // Stop tags only count after startLine, so a search that starts on a stop-tag line still
        // examines that line.
        if (i > startLine) {
            if (stopTag1 && *stopTag1 == lineTag)
                return -1;
            if (stopTag2 && *stopTag2 == lineTag)
                return -1;
        }
        // contains is searched in the whole line, tag included.
        if (lineTag == tag && (!contains || line.contains(*contains, Qt::CaseSensitive)))
            return i;
    }
    return -1;
}

QString SegmentBody(const QString& segment)
{
    // A terminator released by "?" is data and stays.
    if (segment.endsWith(kTerminator) && !isReleased(segment, segment.size() - 1))
        return segment.left(segment.size() - 1);
    return segment;
}

void GetSegmentElement(const QString& segment, int elementIndex, int componentIndex, QString& value)
{
    // value starts as kAbsent, so every early return below yields it.
    value = kAbsent;
    if (segment.isEmpty()) {
        kv::ui::Dialogs::current().error(QStringLiteral("Empty Segment string"));
        return;
    }
    const QString text = SegmentBody(segment);
    const QStringList elements = splitReleased(text, QLatin1Char('+'));
    if (elementIndex < 0 || elementIndex >= elements.size())
        return;
    const QString& element = elements.at(elementIndex);
    // With componentIndex below 0 the whole element comes back, even when empty, rather than "-".
    // For "NAD+BY+123:9", element 2 gives "123:9", and component 1 gives "9".
    if (componentIndex < 0) {
        value = unrelease(element);
        return;
    }
    if (element.isEmpty())
        return;
    const QStringList components = splitReleased(element, QLatin1Char(':'));
    if (componentIndex >= components.size() || components.at(componentIndex).isEmpty())
        return;
    value = unrelease(components.at(componentIndex));
}

QString GetSegmentElement(const QString& segment, int elementIndex, int componentIndex)
{
    QString value;
    GetSegmentElement(segment, elementIndex, componentIndex, value);
    return value;
}

bool DecodeDTM(const QString& segment, const QString& caption, QDate& date, const QDate& defaultDate,
               const QTime& defaultTime, QTime& time, bool showError)
{
    QString rest = SegmentBody(segment);
    // Everything up to the first colon (tag and qualifier) is skipped. Without a second colon,
    // value stays empty and format is the first three characters after the first colon. For
    // example, "DTM+137:<digits>:102'" gives value "<digits>" and format "102".
    const qsizetype firstColon = rest.indexOf(QLatin1Char(':'));
    if (firstColon >= 0)
        rest = rest.mid(firstColon + 1);
    QString value;
    QString format;
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        value = rest.left(colon);
        format = rest.mid(colon + 1, 3);
    } else {
        format = rest.left(3);
    }
    // The defaults are set before decoding, so an unknown format returns true with them unchanged.
    date = defaultDate;
    time = defaultTime;

    bool ok = true;
    if (format == QLatin1String("102")) {
        ok = decodeDate(value, date);
    } else if (format == QLatin1String("203")) {
        // In format 203 the date is written before the time is decoded, so a bad time leaves the
        // new date in place.
        ok = decodeDate(value, date) && decodeTime(value.mid(8, 2), value.mid(10, 2), QString(), time);
    } else if (format == QLatin1String("402")) {
        ok = decodeTime(value.mid(0, 2), value.mid(2, 2), value.mid(4, 2), time);
    }
    if (ok)
        return true;
    if (showError) {
        const QString text = QStringLiteral("Exception encoding ") + caption + QStringLiteral(" :\r") + value
                             + QStringLiteral("    (format type = ") + format + QStringLiteral(")\r")
                             + kv::texts::reportToOstrevan();
        kv::ui::Dialogs::current().ask(kv::ui::Icon::Error, kv::ui::Button::Ok | kv::ui::Button::Abort, text);
    }
    return false;
}

QStringList SplitSegments(const QString& text)
{
    QStringList segments;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A released "'" is copied with its release and does not end the segment.
        if (c == kRelease && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        // Line breaks between segments, and inside one (a line wrapped by a mail program), are dropped.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        // So are blanks between segments.
        if (current.isEmpty() && (c == QLatin1Char(' ') || c == QLatin1Char('\t')))
            continue;
        current += c;
        if (c == kTerminator) {
            segments << current;
            current.clear();
        }
    }
    // Leftover text counts only if it is not all whitespace.
    if (!current.trimmed().isEmpty())
        segments << current;
    return segments;
}

bool IsInFixedLengthRecords(const QStringList& lines)
{
    qsizetype count = lines.size();
    // Trailing empty lines are ignored. The last remaining record is left out of the checks
    // because it may be shorter.
    while (count > 0 && lines.at(count - 1).isEmpty())
        --count;
    // The last record may be shorter.
    const qsizetype full = count - 1;
    // At least two full records are needed, which means at least three non-empty lines.
    if (full < 2)
        return false;
    const qsizetype width = lines.first().size();
    if (width == 0)
        return false;
    bool brokenSegment = false;
    for (qsizetype i = 0; i < full; ++i) {
        const QString& line = lines.at(i);
        if (line.size() != width)
            return false;
        // Equal lengths alone are not enough. At least one record must break inside a segment,
        // otherwise equally long one-segment lines would be joined.
        if (!line.endsWith(kTerminator) || isReleased(line, line.size() - 1))
            brokenSegment = true;
    }
    return brokenSegment;
}

QString RemoveReleaseCharacters(const QString& text)
{
    return unrelease(text);
}

void TrimBetweenSegments(QStringList& lines)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    auto ended = [](const QString& line) {
        return line.endsWith(kTerminator) && !isReleased(line, line.size() - 1);
    };
    QStringList out;
    out.reserve(lines.size());
    bool betweenSegments = true;
    for (QString line : std::as_const(lines)) {
        // Leading blanks are only removed when the previous line ended a segment, so the
        // indentation of a wrapped segment stays.
        if (betweenSegments) {
            qsizetype start = 0;
            while (start < line.size() && blank(line.at(start)))
                ++start;
            line.remove(0, start);
        }
        qsizetype end = line.size();
        while (end > 0 && blank(line.at(end - 1)))
            --end;
        // Trailing blanks are removed only when what remains ends in an unreleased terminator.
        if (end < line.size() && ended(line.left(end)))
            line.truncate(end);
        // Empty lines are dropped only between segments.
        if (betweenSegments && line.isEmpty())
            continue;
        betweenSegments = ended(line);
        out << line;
    }
    lines = out;
}

namespace {

// Whether the syntax identifier of the first interchange header in text names UTF-8.
bool namesUtf8(const QString& text)
{
    // "UNB+UNOW:4+", the element separator whatever the service string advice made it.
    static const QRegularExpression header(QStringLiteral("UNB[^A-Za-z0-9\\s]UNO([A-Z])"));
    // The captured letter follows "UNO". W and Y are taken as UTF-8.
    const QRegularExpressionMatch m = header.match(text);
    return m.hasMatch() && (m.captured(1) == u"W" || m.captured(1) == u"Y");
}

} // namespace

QString DecodeEdifact(const QByteArray& bytes)
{
    // Latin-1 maps every byte, so the header can be searched before the character set is known.
    const QString latin = QString::fromLatin1(bytes);
    if (!namesUtf8(latin))
        return latin;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // Bytes that are not valid UTF-8 fall back to the Latin-1 text.
    return utf8.hasError() ? latin : text;
}

QByteArray EncodeEdifact(const QString& text)
{
    // The same header check runs on the text, so a written file decodes back the same way.
    return namesUtf8(text) ? text.toUtf8() : text.toLatin1();
}

} // namespace kv::messaging
