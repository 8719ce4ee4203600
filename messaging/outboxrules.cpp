#include "messaging/outboxrules.h"

#include "core/notes/notestatus.h"
#include "core/settings/deliverykeys.h"

namespace kv::messaging {

namespace {

QChar at(const QString& status, int position)
{
    return position <= status.size() ? status.at(position - 1) : QLatin1Char(' ');
}

bool waiting(QChar c)
{
    return c == QLatin1Char('1') || c == QLatin1Char('3');
}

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
    return waiting(at(status, 2));
}

QString TakeOutStatus(const QString& status)
{
    QString s = status;
    for (int position : {2, 7}) {
        if (waiting(at(s, position)))
            s = withChar(s, position, QLatin1Char(' '));
    }
    return s;
}

QString StatusAfterEkt(const QString& status, bool sent)
{
    return kv::core::SetStatusCode(status, sent ? kv::core::StEKTSent : kv::core::StEKTFailed, true);
}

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
