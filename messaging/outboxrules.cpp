/*
 * Holds the outbox rules for notes as plain functions: which notes carry an interchange or follow
 * another, when one is due, how its status text changes when it is taken out of the outbox or
 * after sending, and which EDI address setting applies. Status texts are edited one character at a
 * time by 1-based position.
 */
#include "messaging/outboxrules.h"

#include "core/notes/notestatus.h"
#include "core/settings/deliverykeys.h"

namespace kv::messaging {

namespace {

// Pads a short status with spaces to AVBStatusLength, so a 1-based position within that length can
// always be written; a longer status is left at its size.
QString withChar(QString status, int position, QChar c)
{
    if (status.size() < kv::core::AVBStatusLength)
        status = status.leftJustified(kv::core::AVBStatusLength);
    status[position - 1] = c;
    return status;
}

} // namespace

bool HoldsInterchange(int veilingnr, int abtype, bool monsterbrief)
{
    return (veilingnr == 1 && abtype == 2) || (veilingnr == 3 && monsterbrief);
}

bool IsFollowNote(int veilingnr, int abtype, const QString& relatedAvbnr)
{
    return (veilingnr == 1 && abtype == 3) || (veilingnr == 3 && !relatedAvbnr.trimmed().isEmpty());
}

bool FlowavDue(const QString& status)
{
    return kv::core::IsInEABOutboxCount(status);
}

QString TakeOutStatus(const QString& status)
{
    QString s = status;
    if (kv::core::IsInEABOutboxCount(s))
        s = withChar(s, 2, QLatin1Char(' '));
    // With position 2 blank, only position 7 can still hold the note in the outbox.
    if (kv::core::IsInEABOutbox(s))
        s = withChar(s, 7, QLatin1Char(' '));
    return s;
}

QString StatusAfterEkt(const QString& status, bool sent)
{
    return kv::core::SetStatusCode(status, sent ? kv::core::StEKTSent : kv::core::StEKTFailed, true);
}

// Checks run in order, so vestnr 24 wins even when buyer-bound; for example vestnr 7, abtype 4,
// buyer-bound gives EDIadresBVF_ELD. An unknown kind yields null, which callers must check.
const kv::settings::StringKey* EdiAddressSetting(int kind, int vestnr, bool buyerBound, int abtype)
{
    switch (kind) {
    case 1:
        return &kv::keys::EDIadresVBA;
    case 3:
        if (vestnr == 24)
            return &kv::keys::EDIadresFH_VRM;
        if (buyerBound && !(abtype == 4 && (vestnr == 5 || vestnr == 7)))
            return &kv::keys::EDIadresFH_BB;
        if (vestnr == 2 || vestnr == 4)
            return &kv::keys::EDIadresFH_BB;
        if (vestnr == 7)
            return &kv::keys::EDIadresBVF_ELD;
        return &kv::keys::EDIadresBVF;
    case 4:
        return &kv::keys::EDIadresVON;
    default:
        return nullptr;
    }
}

} // namespace kv::messaging
