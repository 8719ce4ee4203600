#pragma once

#include "platform/settings/settingkey.h"

#include <QString>

// Rules of the EAB outbox and its send loop, on plain values.
namespace kv::messaging {

// An FH Aalsmeer "MV" note or a FloraHolland sample note: its interchange waits for the next note.
bool HoldsInterchange(int veilingnr, int abtype, bool monsterbrief);
// An FH Aalsmeer "VV" note or a FloraHolland note with a related note number.
bool IsFollowNote(int veilingnr, int abtype, const QString& relatedAvbnr);

// The FLOWAV message of a note is written only while position 2 is '1' (in outbox) or '3' (failed).
bool FlowavDue(const QString& status);

// Taking a note out of the outbox: position 2 and 7 are blanked only where they hold '1' or '3'; a
// sent, confirmed, error or cancelled state stays.
QString TakeOutStatus(const QString& status);

// After an EKT message: position 7 '2' (sent) or '3' (failed); no other position changes.
QString StatusAfterEkt(const QString& status, bool sent);

// The delivery setting that holds the EDI mailbox of an auction note (kind = auction code), null for
// a direct delivery (kind 0, mailed to the buyer) or an auction without one.
const kv::settings::StringKey* EdiAddressSetting(int kind, int vestnr, bool buyerBound, int abtype);

// What an interchange's UNB and mail carry; a held interchange travels on only with a next note
// whose values are all the same.
struct InterchangeKey
{
    int veilingnr = 0;
    QString sender;
    int recipientCode = 0;
    QString testIndicator;
    QString recipients;

    bool operator==(const InterchangeKey&) const = default;
};

} // namespace kv::messaging
