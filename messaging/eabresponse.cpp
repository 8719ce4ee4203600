/*
 * Reads EAB response EDIFACT texts into shared globals and books them against delivery notes.
 * ReadEABResponse resets all Response globals and EABResponses and takes the sender from the first
 * UNB to derive the auction and branch numbers. readMessages then walks each UNH to UNT message
 * for its sending time, reference and supplier, adding one TEABResponse per ERC segment.
 * BookEABResponse must follow a read. For each record it locates the note, skips notes in an
 * outbox status and answers older than one already booked, sets status codes and partij error
 * messages, and commits after each note. A booking error cancels open edits, is shown in a dialog
 * and is reported through failed.
 */
#include "messaging/eabresponse.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "messaging/edifactsegments.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kv::messaging {

// Filled by ReadEABResponse, one record per ERC segment, and consumed by BookEABResponse; the
// globals below likewise hold the results of the last read.
QList<TEABResponse> EABResponses;
// -1 until a read recognises the sender; BookEABResponse books nothing while it is 0 or less.
int ResponseVeilingNr = -1;
int ResponseVestNr = -1;
QString ResponseAVBnr;
QString ResponseAanvoerdernr;
QString ResponseBerichtID;
QDateTime ResponseDate;

namespace {

const QString kKind = QStringLiteral("EAB response");

// DTM+137 of the last read gave the time of day, not only the date.
bool s_responseTimeKnown = false;

// The last read was sent before last, the sending time of the answer booked last on a note: at the time of day
// when both have it, else by the date.
bool sentBefore(const QDateTime& last)
{
    // When either time is invalid the answer does not count as older, so a note with no stored
    // answer time is always booked. With only a date known, dates are compared: a read dated 5 May
    // against a last answer of 5 May 14:00 is not older.
    if (!ResponseDate.isValid() || !last.isValid())
        return false;
    if (!s_responseTimeKnown)
        return ResponseDate.date() < last.date();
    return ResponseDate < last;
}

QString sendingTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

QString errorTextOf(const std::exception& e)
{
    // A DbError supplies its own message; any other exception's what() is taken as local 8-bit
    // text.
    if (auto* d = dynamic_cast<const kv::db::DbError*>(&e))
        return d->message();
    return QString::fromLocal8Bit(e.what());
}

// The text after the first "+", taken twice.
QString afterTwoPluses(QString line)
{
    // When a '+' is missing the line stays as it was for that step. For example "UNB+A:1+S:X+R'"
    // gives "S:X+R'".
    for (int i = 0; i < 2; ++i) {
        const qsizetype plus = line.indexOf(u'+');
        line = plus < 0 ? line : line.mid(plus + 1);
    }
    return line;
}

// A numeric sender is looked up first: 1 and 8 give 1; 2, 3, 4, 5, 7, 10 and 24 give 3; 6 gives 4.
// Any other number, or a non-numeric sender, falls back to the sender's first three letters and
// then to marks anywhere in the UNB. The result is -1 when nothing matches.
int auctionOf(const QString& unb, const QString& sender, bool numeric, int number)
{
    if (numeric) {
        switch (number) {
        case 1:
        case 8: return 1;
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
        case 10:
        case 24: return 3;
        case 6: return 4;
        default: break;
        }
    }
    const QString head = sender.left(3);
    if (head == u"VBA")
        return 1;
    if (head == u"FLO" || head == u"EEL")
        return 3;
    if (unb.contains(u"+FH"))
        return 3;
    if (unb.contains(u"+VBA"))
        return 1;
    if (unb.contains(u"+PLE"))
        return 4;
    return -1;
}

// An element (or one of its components) of a segment; nothing for an absent or empty one.
QString element(const QString& segment, int elementIndex, int componentIndex = -1)
{
    const QString value = GetSegmentElement(segment, elementIndex, componentIndex);
    return value == kAbsent ? QString() : value;
}

// Adds the record of the ERC at line e; returns the line of its text (-1 without one).
int addRecord(const QStringList& lines, int e, bool variantA)
{
    TEABResponse r;
    r.AVBnr = ResponseAVBnr;
    // In the other variant the error code is the ERC's own first component; in variant A it is
    // taken from the FTX instead.
    if (!variantA)
        r.ErrorCode = GetSegmentElement(lines.at(e), 1, 0);
    // Both searches end at the next ERC, so a line never takes the reference or text of the next one.
    const QString erc = QStringLiteral("ERC");
    const QString unt = QStringLiteral("UNT");
    // Variant A looks for the reference with qualifier 18, the other variant for ACL.
    const int rff = FindSegment(lines, e, QStringLiteral("RFF"), variantA ? QStringLiteral("18") : QStringLiteral("ACL"),
                                unt, erc);
    if (rff >= 0) {
        // "RFF+ACL:note:lot'": the note number, then the lot; a reference to the whole note is its first lot.
        r.AVBnr = element(lines.at(rff), 1, 1);
        if (ResponseAVBnr.isEmpty())
            ResponseAVBnr = r.AVBnr;
        r.PartijCode = element(lines.at(rff), 1, 2);
        if (r.PartijCode.isEmpty())
            r.PartijCode = QStringLiteral("1");
    }
    int ftx = FindSegment(lines, e, QStringLiteral("FTX"), QStringLiteral("AAO"), unt, erc);
    // Qualifier AAO is tried first, then AOO.
    if (ftx < 0)
        ftx = FindSegment(lines, e, QStringLiteral("FTX"), QStringLiteral("AOO"), unt, erc);
    if (ftx >= 0) {
        QString text = lines.at(ftx);
        // An FTX spread over several lines is joined until a line holds the terminator "'" or the
        // text ends.
        for (int j = ftx + 1; !text.contains(u'\'') && j < lines.size(); ++j)
            text += lines.at(j);
        r.HasText = true;
        r.Severity = GetSegmentElement(text, 2, 0);
        if (variantA)
            r.ErrorCode = GetSegmentElement(text, 3, 0);
        r.ErrorText1 = GetSegmentElement(text, 4, 0);
        r.ErrorText2 = GetSegmentElement(text, 4, 1);
    }
    EABResponses.append(r);
    // Returned so that the caller resumes scanning after the FTX rather than rescanning its lines.
    return ftx;
}

void readMessages(const QStringList& lines)
{
    // The scans below stop before this index, so the last line is never taken as the start of a
    // message or record.
    const int last = int(lines.size()) - 1;
    const QString unt = QStringLiteral("UNT");
    bool variantA = false;
    int b = 0;
    // Each pass reads one message from line b. The UNH search stops at BGM, the DTM search at PGI
    // and the RFF and NAD searches at UNT; then the ERC records are collected up to the UNT.
    while (b < last) {
        const int unh = FindSegment(lines, b, QStringLiteral("UNH"), std::nullopt, QStringLiteral("BGM"));
        if (unh >= 0)
            variantA = lines.at(unh).contains(QStringLiteral("APERAK:10"));

        const int dtm = FindSegment(lines, b, QStringLiteral("DTM"), QStringLiteral("+137"), QStringLiteral("PGI"));
        if (dtm >= 0) {
            QDate date;
            QTime time;
            DecodeDTM(lines.at(dtm), QStringLiteral("Verzenddatum/tijd (DTM 137)"), date, QDate(), QTime(), time, true);
            // A missing time becomes midnight, and the flag makes sentBefore compare only dates
            // for this read.
            s_responseTimeKnown = time.isValid();
            ResponseDate = QDateTime(date, time.isValid() ? time : QTime(0, 0));
        }

        const int acl = FindSegment(lines, b, QStringLiteral("RFF"), QStringLiteral("ACL"), unt);
        if (acl >= 0) {
            // The reference: all after the qualifier.
            const QString reference = element(lines.at(acl), 1);
            const qsizetype colon = reference.indexOf(u':');
            // A reference without ':' gives an empty message ID.
            ResponseBerichtID = colon < 0 ? QString() : reference.mid(colon + 1);
            // In variant A the note number comes instead from the first ERC's reference, in
            // addRecord.
            if (!variantA)
                ResponseAVBnr = ResponseBerichtID;
        }

        const int nad = FindSegment(lines, b, QStringLiteral("NAD"), QStringLiteral("MF"), unt);
        if (nad >= 0)
            ResponseAanvoerdernr = element(lines.at(nad), 2, 0);

        // Records are scanned from the NAD when one was found, otherwise from b (nad is -1 then).
        int i = std::max(b, nad);
        while (i < last) {
            const QString& line = lines.at(i);
            if (line.startsWith(unt))
                break;
            if (line.startsWith(QStringLiteral("ERC"))) {
                const int text = addRecord(lines, i, variantA);
                // Resumes after the FTX when one lies ahead, otherwise at the next line.
                i = std::max(text, i + 1);
            } else {
                ++i;
            }
        }
        // Moves past the UNT to the next message; without a UNT the scan has already reached last
        // and the loop ends.
        b = i + 1;
    }
}

// A severity other than "1", "2" or "3" gives an empty word, so the error text then starts with a
// space.
QString severityWord(const QString& severity)
{
    if (severity == u"1")
        return QStringLiteral("Waarschuwing");
    if (severity == u"2")
        return QStringLiteral("Fout");
    if (severity == u"3")
        return QStringLiteral("Fatale fout");
    return {};
}

} // namespace

// Every global is reset first, so after an early return or a caught exception none holds data from
// an earlier read. Failures are reported through errorText and a dialog, not thrown.
void ReadEABResponse(const QStringList& lines, QString& errorText, kv::ui::Dialogs* boxes)
{
    errorText.clear();
    EABResponses.clear();
    ResponseVeilingNr = -1;
    ResponseVestNr = -1;
    ResponseAVBnr.clear();
    ResponseAanvoerdernr.clear();
    ResponseBerichtID.clear();
    ResponseDate = QDateTime();
    s_responseTimeKnown = false;
    auto& dialogs = boxes ? *boxes : kv::ui::Dialogs::current();
    try {
        // The sender: the first UNB before any UNH.
        qsizetype unbLine = -1;
        // Only a UNB before the first UNH counts, and the first such UNB is taken.
        for (qsizetype i = 0; i < lines.size() && unbLine < 0; ++i) {
            if (lines.at(i).startsWith(QStringLiteral("UNH")))
                break;
            if (lines.at(i).startsWith(QStringLiteral("UNB")))
                unbLine = i;
        }
        if (unbLine >= 0) {
            const QString unb = lines.at(unbLine);
            const QString rest = afterTwoPluses(unb);
            const qsizetype colon = rest.indexOf(u':');
            // The sender is the text after the second '+' up to the next ':', upper-cased; without
            // a colon only its first two characters are taken. For example "UNB+A:1+S1:X+R'" gives
            // "S1".
            const QString sender = (colon < 0 ? rest.left(2) : rest.left(colon)).toUpper();
            bool numeric = false;
            const int number = sender.toInt(&numeric);
            // A non-numeric sender gets branch 0, and auction 4 always gets branch 6.
            ResponseVestNr = numeric ? number : 0;
            ResponseVeilingNr = auctionOf(unb, sender, numeric, number);
            if (ResponseVeilingNr == 4)
                ResponseVestNr = 6;
        }
        // Without a known auction the messages are not read, so EABResponses stays empty.
        if (ResponseVeilingNr < 0) {
            errorText = QStringLiteral("Cannot determine VeilingNr in APERAK");
            dialogs.error(errorText);
            return;
        }
        readMessages(lines);
    } catch (const std::exception& e) {
        errorText = kv::texts::text("EDI", 9, {kKind, errorTextOf(e)});
        dialogs.error(errorText + QStringLiteral("\r\n\r\n") + kv::texts::reportToOstrevan());
    }
}

bool BookEABResponse(kv::core::AflevDMod& mod, bool manualErrors, const std::function<void(const QString&)>& log,
                     kv::ui::Dialogs* boxes, bool* failed)
{
    // Reset first, so it is true only when this call caught an exception.
    if (failed)
        *failed = false;
    if (ResponseVeilingNr <= 0)
        return false;
    // boxes wins when given; otherwise the current dialogs are used.
    auto& dialogs = boxes ? *boxes : kv::ui::Dialogs::current();
    auto write = [&](const QString& text) {
        if (log)
            log(text + QStringLiteral("\r\n"));
    };
    kv::db::Dataset& notes = mod.tbEDAcheckAVbrieven();
    kv::db::Dataset& partijen = mod.tbEDAcheckAVpartijen();
    const QString vestiging = kv::core::VestigingFullName(ResponseVestNr);
    bool result = false;
    // The follow-cart lists are read once for all the responses.
    mod.BeginEDALookups();
    // The guard ends the lookups on every way out of the function, including exceptions that are
    // not caught here.
    const auto endLookups = qScopeGuard([&mod] { mod.EndEDALookups(); });
    try {
        for (const TEABResponse& r : std::as_const(EABResponses)) {
            QString avbnr6;
            QString mainAvbnr;
            int karIndex = -1;
            int firstPartij = 1;
            int veilingnr = ResponseVeilingNr;
            // Fills firstPartij, mainAvbnr and the other outputs through its reference arguments;
            // the code below reads the current rows of notes and partijen after it.
            const bool found = mod.LocateEDAcheckAVB(ResponseAanvoerdernr, r.AVBnr, QStringLiteral("1"),
                                                     ResponseVeilingNr, ResponseDate.date(), avbnr6, karIndex,
                                                     firstPartij, veilingnr, mainAvbnr);
            // An unknown note only warns, and only as a dialog under manual error handling. It
            // leaves result unchanged.
            if (!found) {
                const QString text =
                    kv::texts::text("EDI", 6, {r.AVBnr, vestiging, ResponseBerichtID, kKind}, "Warning");
                if (manualErrors)
                    dialogs.warning(text);
                write(text);
                continue;
            }
            const QString status = notes.value(QStringLiteral("STATUS")).toString();
            if (kv::core::IsInEABOutboxCount(status))
                continue; // in the outbox again, or its sending failed
            const int partijCount = partijen.recordCount();
            if (!mainAvbnr.isEmpty() && partijCount == 1)
                continue; // a follow cart of a one-partij note: the note's own response books it
            const QString abvolgnr = notes.value(QStringLiteral("ABVOLGNR")).toString();
            // An answer sent before the one booked last on the note does not overturn it (a database the upgrade
            // has not reached keeps no such time).
            const bool keepsAnswerTime = notes.fieldIndex(QStringLiteral("EABRESPONSEDATE")) >= 0;
            const QDateTime lastAnswer =
                keepsAnswerTime ? notes.value(QStringLiteral("EABRESPONSEDATE")).toDateTime() : QDateTime();
            if (sentBefore(lastAnswer)) {
                const QString text =
                    QStringLiteral("EAB response bericht (BerichtID=\"%1\") van %2 voor aanvoerbrief nummer %3 is verzonden "
                                   "op %4, eerder dan het antwoord dat al is verwerkt (verzonden op %5); het is niet verwerkt.")
                        .arg(ResponseBerichtID, vestiging, abvolgnr, sendingTimeText(ResponseDate), sendingTimeText(lastAnswer));
                if (manualErrors)
                    dialogs.warning(text);
                write(text);
                // An older answer still counts as handled, so result is true and the mail may
                // leave the server.
                result = true;
                continue;
            }
            if (r.HasText) {
                // Without a reference the partij is unknown: 0, which no partij has.
                const int partijnr = r.PartijCode.isEmpty()
                                         ? 0
                                         : kv::core::PartijLetterToNr(r.PartijCode.at(0)) + firstPartij - 1;
                const qint64 noteId = notes.value(QStringLiteral("ID")).toLongLong();
                if (partijnr > 0
                    && partijen.locate({QStringLiteral("IDAVB"), QStringLiteral("PARTIJNR")}, {noteId, partijnr})) {
                    const QString word = severityWord(r.Severity);
                    const QString errorText = word + QLatin1Char(' ') + r.ErrorCode + QStringLiteral(": ")
                                              + r.ErrorText1 + QLatin1Char(' ') + r.ErrorText2;
                    const QString text =
                        kv::texts::text("EDI", 10, {abvolgnr, partijnr, vestiging, errorText}, "Warning");
                    if (manualErrors)
                        dialogs.error(text);
                    write(text);
                    partijen.edit();
                    // Only the first 100 characters of the message are stored.
                    partijen.fieldByName(QStringLiteral("ERRORMESSAGES")).setValue(errorText.left(100));
                    partijen.post();
                } else {
                    const QString text = kv::texts::text("EDI", 7, {partijnr, abvolgnr, vestiging, kKind}, "Warning");
                    if (manualErrors)
                        dialogs.warning(text);
                    write(text);
                }
                // Code 5 is set whether or not the partij was found.
                mod.SetEDAcheckAVBStatusCode(5, true);
            } else if (status.size() >= 4 && status.at(3) == u'3') {
                mod.SetEDAcheckAVBStatusCode(6, true);
                mod.SetEDAcheckAVBStatusCode(8, true);
                write(kv::texts::format(QStringLiteral("Ontvangst verwijderopdracht van EAB nummer %s is bevestigd door %s."),
                                        {r.AVBnr, vestiging}));
            } else {
                mod.SetEDAcheckAVBStatusCode(4, true);
                mod.ClearEDAcheckErrorMessages();
                // Capped by the note's partij count. For example, firstPartij 5, PartijenPerKar 4
                // and 6 partijen give the range 5 - 6.
                const int lastPartij =
                    std::min(firstPartij + kv::core::PartijenPerKar(ResponseVeilingNr) - 1, partijCount);
                write(kv::texts::format(QStringLiteral("Ontvangst EAB nummer %s (partij %d - %d) is bevestigd door %s."),
                                        {abvolgnr, firstPartij, lastPartij, vestiging}));
            }
            result = true;
            // The stored answer time only moves forward, and only when the column exists.
            if (keepsAnswerTime && ResponseDate.isValid() && (!lastAnswer.isValid() || lastAnswer < ResponseDate)) {
                if (!notes.isEditing())
                    notes.edit();
                notes.fieldByName(QStringLiteral("EABRESPONSEDATE")).setValue(ResponseDate);
            }
            // Each note is posted and committed on its own, so a later failure does not undo notes
            // already booked.
            notes.post();
            // Booked before the message may leave the server.
            notes.connection().commitRetaining();
        }
    } catch (const std::exception& e) {
        // Open edits of both datasets are cancelled, so the record that failed is not posted
        // later.
        for (kv::db::Dataset* ds : {&partijen, &notes})
            if (ds->isActive() && ds->isEditing())
                ds->cancel();
        if (failed)
            *failed = true;
        // A note in use elsewhere is named in Dutch; the engine's words are no help to the user, and it is no fault
        // to report: the answer stays on the server for the next run.
        const auto* db = dynamic_cast<const kv::db::DbError*>(&e);
        const bool inUse = db && db->isLockConflict();
        dialogs.error(kv::texts::text("EDI", 11, {ResponseBerichtID, kv::ui::exceptionMessage(e)})
                      + (inUse ? QString() : QStringLiteral("\r\r") + kv::texts::reportToOstrevan()));
        // Commits what was posted before the error; a failing commit is ignored, so the function
        // still closes the check and returns.
        try {
            notes.connection().commitRetaining();
        } catch (const std::exception&) {
        }
    }
    // Runs after a success and after a caught error alike.
    mod.CloseEDAcheck();
    return result;
}

} // namespace kv::messaging
