#include "messaging/outboxrules.h"

#include "core/notes/notestatus.h"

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

QString EdiAddressSetting(int kind, int vestnr, bool buyerBound, int abtype)
{
    switch (kind) {
    case 1:
        return QStringLiteral("EDIadresVBA");
    case 3:
        if (vestnr == 24)
            return QStringLiteral("EDIadresFH_VRM");
        if (buyerBound && !(abtype == 4 && (vestnr == 5 || vestnr == 7)))
            return QStringLiteral("EDIadresFH_BB");
        if (vestnr == 2 || vestnr == 4)
            return QStringLiteral("EDIadresFH_BB");
        if (vestnr == 7)
            return QStringLiteral("EDIadresBVF_ELD");
        return QStringLiteral("EDIadresBVF");
    case 4:
        return QStringLiteral("EDIadresVON");
    default:
        return {};
    }
}

} // namespace kv::messaging
