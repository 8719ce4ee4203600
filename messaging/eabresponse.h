#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::core {
class AflevDMod;
}
namespace kv::ui {
class Dialogs;
}

// Reading an auction's response to electronic supply notes (APERAK or EABRSP) and booking it on
// the notes and their partijen.
namespace kv::messaging {

// One ERC line of a response.
struct TEABResponse
{
    QString AVBnr;      // note reference of the line (the response's when the line has none)
    QString PartijCode; // partij letter or digit; "1" when the reference has none; empty without reference
    QString ErrorText1;
    QString ErrorText2;
    QString ErrorCode;
    QString Severity;   // "1" warning, "2" error, "3" fatal
    bool HasText = false;
};

// The last response read; refilled by every ReadEABResponse.
extern QList<TEABResponse> EABResponses;
extern int ResponseVeilingNr;   // 1, 3 or 4; -1 when not determined
extern int ResponseVestNr;      // sender as a number (0 when not a number, -1 without UNB); 6 for Plantion
extern QString ResponseAVBnr;
extern QString ResponseAanvoerdernr;
extern QString ResponseBerichtID;
extern QDateTime ResponseDate;

// Reads one interchange, one segment per line. errorText is empty on success, otherwise the reason
// (also shown in a message box). Records read before an error stay.
// Boxes go to dialogs (the current service when null).
void ReadEABResponse(const QStringList& lines, QString& errorText, kv::ui::Dialogs* dialogs = nullptr);

// Books the records of the last read on the notes of its auction and supplier, through the
// settlement-check datasets of mod. Messages go to log (each one line-break terminated); with
// manualErrors they are also shown. A record sent before the answer booked last on its note (by
// DTM+137, kept per note) is logged, not booked. True when at least one record changed a note or was
// set aside as older. Every booked record is committed (retaining); an error stops the loop and keeps
// what was booked before, and sets failed: the message was not booked to its end (its mail stays on the
// server for the next run).
bool BookEABResponse(kv::core::AflevDMod& mod, bool manualErrors, const std::function<void(const QString&)>& log,
                     kv::ui::Dialogs* dialogs = nullptr, bool* failed = nullptr);

} // namespace kv::messaging
