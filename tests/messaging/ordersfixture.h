#pragma once

// Floricode ORDERS interchanges for the tests: one line group (LIN) per ordered line, messages of
// such groups and the interchange around them.

#include <QString>
#include <QStringList>

namespace kv::test {

struct OrderGroup
{
    int product = 12345;
    QString on = QStringLiteral("PO-1");       // the buyer's order number; empty: no RFF ON
    QString price = QStringLiteral("12.50");
    QString qty = QStringLiteral("QTY+21:10:3'");
    QString ordered = QStringLiteral("DTM+137:202603101200:203'");
    QString delivery = QStringLiteral("DTM+2:202603121400:203'");
    QString pat = QStringLiteral("VBA");
    QString buyer = QStringLiteral("8712345678906");
    QString deliveryPlace;                        // NAD DP, none when empty
    QStringList buyerContacts;                    // segments after the buyer's NAD (RFF, CTA, COM)
    QString pia = QStringLiteral("PIA+1+A1:SA+B2:IN'");
    QString description = QStringLiteral("Roos Red Naomi"); // IMD
    QString remark = QStringLiteral("Graag voor 10 uur");    // FTX COI
    bool sortCharacteristics = true;              // S20 and S98 with their values
    QStringList characteristics;                  // more CCI/CAV after the two of every group
    QStringList extra;                            // more segments before the parties
};

inline QStringList orderGroup(int n, const OrderGroup& g)
{
    QStringList s;
    s << QStringLiteral("LIN+%1++%2:VBN'").arg(n).arg(g.product) << g.pia
      << QStringLiteral("IMD+F++:::%1'").arg(g.description);
    if (!g.qty.isEmpty())
        s << g.qty;
    if (!g.ordered.isEmpty())
        s << g.ordered;
    if (!g.delivery.isEmpty())
        s << g.delivery;
    s << QStringLiteral("FTX+COI+++%1'").arg(g.remark);
    if (g.sortCharacteristics)
        s << QStringLiteral("CCI+++S20'") << QStringLiteral("CAV+050'") << QStringLiteral("CCI+++S98'") << QStringLiteral("CAV+A1'");
    s << g.characteristics << QStringLiteral("PRI+INV:%1::14'").arg(g.price)
      << QStringLiteral("CUX+2:EUR:9'") << QStringLiteral("PAC+++575:VBN'") << QStringLiteral("MEA+AAE++1:50'")
      << QStringLiteral("PAC++:2+1:EF'") << QStringLiteral("MEA+AAE++1:300'") << QStringLiteral("PAT+%1'").arg(g.pat);
    s << g.extra;
    s << QStringLiteral("NAD+BY+%1::9'").arg(g.buyer);
    if (!g.on.isEmpty())
        s << QStringLiteral("RFF+ON:%1'").arg(g.on);
    s << g.buyerContacts;
    if (!g.deliveryPlace.isEmpty())
        s << QStringLiteral("NAD+DP+%1::9'").arg(g.deliveryPlace);
    return s;
}

inline QStringList orderMessage(const QString& docId, int version, const QList<OrderGroup>& groups, int ref = 1)
{
    QStringList m;
    m << QStringLiteral("UNH+%1+ORDERS:D:96A:UN:EAN008'").arg(ref) << QStringLiteral("BGM+220+%1:%2+9'").arg(docId).arg(version)
      << QStringLiteral("DTM+137:202603101200:203'");
    for (int i = 0; i < groups.size(); ++i)
        m << orderGroup(i + 1, groups.at(i));
    m << QStringLiteral("UNS+S'");
    m << QStringLiteral("UNT+%1+%2'").arg(m.size() + 1).arg(ref);
    return m;
}

inline QStringList orderInterchange(const QList<QStringList>& messages)
{
    QStringList all{QStringLiteral("UNB+UNOA:2+8712345000001:14+8712345000009:14+260310:1200+ICR1'")};
    for (const QStringList& m : messages)
        all << m;
    all << QStringLiteral("UNZ+%1+ICR1'").arg(messages.size());
    return all;
}

} // namespace kv::test
