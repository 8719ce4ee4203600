/*
 * Builds EDIFACT settlement messages as lists of segment lines. EdaPurchase and EdaLot hold
 * per-purchase and per-lot values with defaults, and buy() fills a purchase from positional
 * arguments. edaHeader() emits the interchange and message header. edaLot() emits a lot's fixed
 * segments followed by one QTY, DTM, NAD, optional FTX and PRI group per purchase. edaMessage()
 * joins a header, the lots and the UNT/UNZ trailer. ScopedLocale swaps the default QLocale for the
 * lifetime of one object.
 */
#pragma once

// Small hand-made day settlements: a header and lots with purchases, one segment per line.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace kv::test {

struct EdaPurchase
{
    int qty = 10;
    QString qtyUnit = QStringLiteral("1");
    QString price = QStringLiteral("1.00");
    QString priceUnit = QStringLiteral("1");
    int buyer = 1001;
    QString name = QStringLiteral("Bloem BV");
    QString correction; // FTX+CHG code; empty: no FTX
    QString correctionText;
};

// Price comes before the quantity unit, unlike the field order of EdaPurchase, so buy(30, "2.00",
// "2", "3") sets qtyUnit 2 and priceUnit 3.
inline EdaPurchase buy(int qty, const QString& price = QStringLiteral("1.00"), const QString& qtyUnit = QStringLiteral("1"),
                       const QString& priceUnit = QStringLiteral("1"), int buyer = 1001,
                       const QString& name = QStringLiteral("Bloem BV"), const QString& correction = QString(),
                       const QString& correctionText = QString())
{
    EdaPurchase p;
    p.qty = qty;
    p.price = price;
    p.qtyUnit = qtyUnit;
    p.priceUnit = priceUnit;
    p.buyer = buyer;
    p.name = name;
    p.correction = correction;
    p.correctionText = correctionText;
    return p;
}

struct EdaLot
{
    QString avbnr = QStringLiteral("123");
    QString partij = QStringLiteral("1");
    QString date = QStringLiteral("20261212");
    // One default purchase, so a default-constructed lot already has a buyer group: quantity 10 at
    // 1.00 by buyer 1001.
    QList<EdaPurchase> purchases{EdaPurchase{}};
    QStringList extra; // lines after the purchases
};

// Uses the fixed control reference 1; edaUnb builds the same segment with any reference.
inline const QString kEdaUnb = QStringLiteral("UNB+UNOA:2+8714231140214:14+8712345678901:14+261212:0800+1'");

// The UNB of an interchange with this control reference.
inline QString edaUnb(const QString& reference)
{
    return QStringLiteral("UNB+UNOA:2+8714231140214:14+8712345678901:14+261212:0800+%1'").arg(reference);
}

// Each settlement its own reference, as an auction sends them.
inline QString nextEdaUnb()
{
    // This function-local static is shared by every caller in the process and never reset, so
    // references start at 101 and keep rising from test to test.
    static int next = 100;
    return edaUnb(QString::number(++next));
}

// The default unb is evaluated on each call, so every default header gets a new reference. A null
// supplier leaves out NAD+MF entirely.
inline QStringList edaHeader(const QString& unb = nextEdaUnb(),
                             const QString& supplier = QStringLiteral("1234"), const QString& bgm = QStringLiteral("BGM+492+77+9'"))
{
    QStringList l{unb, QStringLiteral("UNH+1+PTYVWD:D:96A:UN:EAB006'"), bgm,
                  QStringLiteral("DTM+137:202612121530:203'")};
    if (!supplier.isNull())
        l << QStringLiteral("NAD+MF+%1::9'").arg(supplier);
    return l;
}

inline QStringList edaLot(const EdaLot& lot)
{
    // PGI carries the lot part and note number, and DTM+35 carries the lot date. The remaining
    // segments are constants that the reader tests read back.
    QStringList l{QStringLiteral("PGI+1+%1:::%2'").arg(lot.partij, lot.avbnr),
                  QStringLiteral("DTM+35:%1:102'").arg(lot.date),
                  QStringLiteral("PRI+AAD:1.50:::40'"),
                  QStringLiteral("TAX+7+VAT::9+S'"),
                  QStringLiteral("NAD+AV+8714231140214::9'"),
                  QStringLiteral("RFF+IL:REF1'"),
                  QStringLiteral("RFF+ACL:SVC'"),
                  QStringLiteral("PAT+1+K:ZZ'"),
                  QStringLiteral("PIA+5+12345:VBN'"),
                  QStringLiteral("IMD+C+K01+C:K01:VBN'")};
    for (const EdaPurchase& p : lot.purchases) {
        l << QStringLiteral("QTY+66:%1:%2'").arg(p.qty).arg(p.qtyUnit);
        // The purchase time is the lot date with a fixed 0815 appended, so every purchase is dated
        // at 08:15 on the lot date.
        l << QStringLiteral("DTM+7:%1:203'").arg(lot.date + QStringLiteral("0815"));
        l << QStringLiteral("NAD+BY+%1::9++%2'").arg(p.buyer).arg(p.name);
        // Only a non-null correction emits FTX+CHG, placed between the buyer NAD and the PRI.
        if (!p.correction.isNull())
            l << QStringLiteral("FTX+CHG+1+%1:ZZ+%2'").arg(p.correction, p.correctionText);
        l << QStringLiteral("PRI+INV:%1:::%2'").arg(p.price, p.priceUnit);
    }
    l << lot.extra;
    return l;
}

// The header is taken by value and defaults to a fresh edaHeader(). UNT and UNZ carry fixed values
// whatever precedes them.
inline QStringList edaMessage(std::initializer_list<EdaLot> lots, QStringList header = edaHeader())
{
    QStringList l = header;
    for (const EdaLot& lot : lots)
        l << edaLot(lot);
    l << QStringLiteral("UNT+99+1'") << QStringLiteral("UNZ+1+1'");
    return l;
}

// Sets the default locale for a scope.
struct ScopedLocale
{
    // Captures the current default before replacing it, and the destructor restores it, so nested
    // scopes unwind in reverse order.
    explicit ScopedLocale(const QLocale& l) : old(QLocale()) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(old); }
    QLocale old;
};

} // namespace kv::test
