/*
 * Reads and writes the note status one position at a time through a table from code to position
 * and character, and turns a status into a flag word with bit (1 << code) set for each recognised
 * position. The string and flag-word outbox tests, and the SQL built for them, share one rule:
 * position 2 or 7 holding '1' or '3'. DocumentHasLeft and StatusAsPartOfDocument build on the flag
 * word and SetStatusCode, and MergeStatus lets a writer's changed positions win over a status
 * stored meanwhile.
 */
#include "core/notes/notestatus.h"

#include <algorithm>

namespace kv::core {

namespace {

// One row per code: the 1-based position it lives at and the digit it writes there; within a
// position the digits count from '1' in code order, which AVBStatusFlags relies on when it reads a
// digit back.
struct StatusRow
{
    char position;
    char character;
};

// Indexed by code.
constexpr StatusRow kRows[StLastCode + 1] = {
    {1, '1'},
    {2, '1'}, {2, '2'}, {2, '3'}, {2, '4'}, {2, '5'}, {2, '6'},
    {3, '1'},
    {4, '1'}, {4, '2'}, {4, '3'}, {4, '4'},
    {5, '1'}, {5, '2'}, {5, '3'}, {5, '4'},
    {6, '1'}, {6, '2'}, {6, '3'}, {6, '4'},
    {7, '1'}, {7, '2'}, {7, '3'},
};

// First code of each position (index = position), for reading a digit back into its code.
constexpr int kFirstCode[8] = {-1, StPrinted, StInOutbox, StTestMessage, StOrigineel, StEDAReceived, StBeeld1, StEKTQueued};
// Number of states of each position (index = position), so a digit above it, such as '5' at
// position 7, gives no flag.
constexpr int kStatesOf[8] = {0, 1, 6, 1, 4, 4, 4, 3};

bool validCode(int code)
{
    return code >= 0 && code <= StLastCode;
}

// 1-based read that treats any position past the end of a short or empty status as a blank, so
// callers need not pad first.
QChar at(const QString& status, int position)
{
    return position <= status.size() ? status.at(position - 1) : QChar(u' ');
}

} // namespace

int AVBStatusPosition(int code)
{
    return validCode(code) ? kRows[code].position : 0;
}

QChar AVBStatusChar(int code)
{
    return validCode(code) ? QChar(QLatin1Char(kRows[code].character)) : QChar();
}

QString SetStatusCode(const QString& status, int code, bool value)
{
    QString result = status;
    if (result.size() < AVBStatusLength)
        result.append(QString(AVBStatusLength - result.size(), QLatin1Char(' ')));
    if (validCode(code))
        result[kRows[code].position - 1] = value ? QLatin1Char(kRows[code].character) : QLatin1Char(' ');
    return result;
}

quint32 AVBStatusFlags(const QString& status)
{
    quint32 flags = 0;
    for (int position = 1; position <= 7; ++position) {
        const QChar c = at(status, position);
        if (c < u'1' || c > u'9')
            continue;
        const int digit = c.unicode() - u'0';
        // Example: '3' at position 2 gives code 1 + 3 - 1 = 3 (StSendFailed); '2' at position 7
        // gives 20 + 2 - 1 = 21 (StEKTSent).
        if (digit <= kStatesOf[position])
            flags |= AVBStatusFlag(kFirstCode[position] + digit - 1);
    }
    return flags;
}

bool IsInEABOutbox(const QString& status)
{
    const auto waiting = [](QChar c) { return c == u'1' || c == u'3'; };
    return waiting(at(status, 2)) || waiting(at(status, 7));
}

bool IsInEABOutboxCount(const QString& status)
{
    const QChar c = at(status, 2);
    return c == u'1' || c == u'3';
}

bool IsInEABOutbox(quint32 statusFlags)
{
    // Agrees with the string rule because codes 1 and 3 are the '1' and '3' of position 2, and
    // codes 20 and 22 those of position 7.
    return IsInEABOutboxCount(statusFlags) || (statusFlags & (AVBStatusFlag(StEKTQueued) | AVBStatusFlag(StEKTFailed)));
}

bool IsInEABOutboxCount(quint32 statusFlags)
{
    return statusFlags & (AVBStatusFlag(StInOutbox) | AVBStatusFlag(StSendFailed));
}

namespace {

// True when the position of the status holds '1' (waiting) or '3' (failed).
QString waitingAtSql(QStringView alias, int position)
{
    // The alias is pasted into the SQL text unquoted, so in debug builds the assertion holds it to
    // letters, digits and underscores.
    Q_ASSERT(std::all_of(alias.begin(), alias.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; }));
    const QString prefix = alias.isEmpty() ? QString() : alias.toString() + u'.';
    return QStringLiteral("SUBSTRING(%1STATUS FROM %2 FOR 1) IN ('1', '3')").arg(prefix).arg(position);
}

} // namespace

QString EABOutboxSql(QStringView alias)
{
    return QStringLiteral("(%1 OR %2)").arg(waitingAtSql(alias, 2), waitingAtSql(alias, 7));
}

QString EABOutboxCountSql(QStringView alias)
{
    return QStringLiteral("(%1)").arg(waitingAtSql(alias, 2));
}

QString MessageCodeText(int code)
{
    switch (code) {
    case StOrigineel: return QStringLiteral("Origineel");
    case StVervang: return QStringLiteral("Vervang reeds verzonden bericht");
    case StAnnuleer: return QStringLiteral("Annuleer reeds verzonden bericht");
    case StAddition: return QStringLiteral("EAB zonder kar      ('Addition')");
    default: return {};
    }
}

bool DocumentHasLeft(const QString& status, int avbsPrinted)
{
    // Counts as left: printed, every position-2 step from outbox to confirmed cancel, and every
    // EKT step; test, message code, settlement and picture marks do not.
    quint32 left = AVBStatusFlag(StPrinted) | AVBStatusFlag(StEKTQueued) | AVBStatusFlag(StEKTSent) | AVBStatusFlag(StEKTFailed);
    for (int code = StInOutbox; code <= StCancelConfirmed; ++code)
        left |= AVBStatusFlag(code);
    return avbsPrinted > 0 || (AVBStatusFlags(status) & left) != 0;
}

int DocumentExitCode(DocumentExit how)
{
    switch (how) {
    case DocumentExit::Printed:
    case DocumentExit::Exported:
    case DocumentExit::Copied: return StPrinted;
    case DocumentExit::Mailed:
    case DocumentExit::SentByMailbox: return StSent;
    case DocumentExit::InOutbox: return StInOutbox;
    case DocumentExit::EKTInOutbox: return StEKTQueued;
    case DocumentExit::PrintStopped: break;
    }
    return -1;
}

QString StatusAsPartOfDocument(const QString& status, DocumentExit how)
{
    switch (how) {
    case DocumentExit::Printed:
    case DocumentExit::Exported:
    case DocumentExit::Copied: return SetStatusCode(status, StPrinted, true);
    // A note waiting or failed in the outbox keeps its status, so a mail does not replace its '1'
    // or '3' with the sent mark.
    case DocumentExit::Mailed: return IsInEABOutboxCount(status) ? status : SetStatusCode(status, StSent, true);
    default: return status;
    }
}

QString MergeStatus(const QString& read, const QString& mine, const QString& stored)
{
    if (mine == read)
        return stored;
    const qsizetype length = std::max({qsizetype(AVBStatusLength), read.size(), mine.size(), stored.size()});
    const QString r = read.leftJustified(length);
    const QString m = mine.leftJustified(length);
    QString result = stored.leftJustified(length);
    // Example: read "1 1", mine "1", stored "1 12": only position 3 differs, blank against '1', so
    // the writer's blank replaces the stored '1' and the result is "1  2" after the chop.
    for (qsizetype i = 0; i < length; ++i)
        if (m.at(i) != r.at(i))
            result[i] = m.at(i);
    // Only as long as the writer's text or the stored one: padding of its own it does not add.
    const qsizetype kept = std::max(mine.size(), stored.size());
    while (result.size() > kept && result.endsWith(u' '))
        result.chop(1);
    return result;
}

} // namespace kv::core
