/*
 * Builds FLOWAV and EKT interchanges the way a send run would and hands them, one file each, to
 * the edifact check under node. The note and lot helpers carry awkward content: apostrophes, plus
 * signs, question marks, CRLF-separated lists, a 60-character tail and non-ASCII text, which
 * exercises escaping and segment splitting. A FLOWAV interchange held open while an EKT message is
 * written must keep its own count. A broken segment then confirms that the check rejects bad
 * input, so a passing run means something.
 */
#include "messaging/edifactwriter.h"
#include "messaging/ektwriter.h"
#include "messaging/flowavwriter.h"
#include "tests/messaging/edifactcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::messaging;

namespace {

// A fixed clock, so every run writes the same segments; the UNZ references 20260504100000 and
// 20260504100001 derive from it.
const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 0, 0));

FlowavNote flowavNote(int veilingnr, const QString& number)
{
    FlowavNote n;
    n.aanvoerdernr = QStringLiteral("1234");
    n.veilingnr = veilingnr;
    n.abvolgnr = number;
    n.status = QStringLiteral(" 1        ");
    n.sellDate = QDate(2026, 5, 4);
    n.deliveryDateTime = QDateTime(QDate(2026, 5, 4), QTime(6, 30));
    n.nwagens = 1;
    n.companyGln = QStringLiteral("8719876543210");
    return n;
}

FlowavLot flowavLot(const QString& remark = QString())
{
    FlowavLot l;
    l.aantalPerFust = QStringLiteral("10");
    l.productCode = QStringLiteral("1234");
    l.fustcode = 575;
    l.fustCount = 30;
    l.opm = remark;
    // Two image numbers separated by CRLF.
    l.beeldIrns = QStringLiteral("1234567890123\r\n12345678901234");
    l.sk[0] = QStringLiteral("S20");
    l.skValue[0] = QStringLiteral("5");
    l.productNaamAlt = QStringLiteral("Rosa 'Red Naomi!' ± café");
    return l;
}

// The interchanges of a send run: a held interchange of two notes, a message per cart, Plantion,
// and an EKT message written while a FLOWAV interchange is held open.
QList<QStringList> interchanges()
{
    QList<QStringList> out;
    // last is shared by every writer in the run. The EKT written after the held UNB ends on
    // 20260504100001, one past the held interchange's 20260504100000.
    QString last;
    FlowavInterchange held;
    QStringList first;
    // The held interchange opens here and stays open across the EKT message and the second note.
    first << MakeUNB(flowavNote(1, QStringLiteral("123456")), 212, kNow, QStringLiteral("OVK1.2.3"), last, held);
    AddEDImessage(flowavNote(1, QStringLiteral("123456")),
                  {flowavLot(QStringLiteral("Let's: 5+ stuks? ") + QString(60, QLatin1Char('x'))), flowavLot()}, held, first);

    EktNote ekt;
    ekt.aanvoerdernr = QStringLiteral("1234");
    ekt.veilingnr = 1;
    ekt.abvolgnr = QStringLiteral("123456");
    ekt.sellDate = QDate(2026, 5, 4);
    ekt.deliveryDateTime = kNow;
    ekt.eanBuyer = QStringLiteral("8712345678901");
    ekt.companyGln = QStringLiteral("8719876543210");
    EktLot ektLot;
    ektLot.partijnr = 1;
    ektLot.productCode = QStringLiteral("1234");
    ektLot.aantalPerFust = QStringLiteral("10");
    ektLot.fustCount = QStringLiteral("3");
    ektLot.opm = QStringLiteral("Bestelling #12\r\nvoor €5's");
    ektLot.beeldIrns = QStringLiteral("1234567890123");
    QStringList ektLines;
    AddEKTmessage(ekt, {ektLot}, {kNow, QStringLiteral("OVK1.2.3"), &last}, ektLines);
    out << ektLines;

    AddEDImessage(flowavNote(1, QStringLiteral("123457")), {flowavLot()}, held, first);
    // Closed only after its second note, so its UNZ counts 2 messages.
    first << MakeUNZ(held);
    out << first;

    // Three carts, given as CRLF-separated following cart numbers and three RFID numbers.
    FlowavNote perCart = flowavNote(3, QStringLiteral("AB1234"));
    perCart.volgwagens = QStringLiteral("AB1235\r\nAB1236");
    perCart.nwagens = 3;
    perCart.rfidWagenNrs = QStringLiteral("R1\r\nR2\r\nR3");
    FlowavInterchange x;
    QStringList carts;
    carts << MakeUNB(perCart, 28, kNow, QStringLiteral("OVK1.2.3"), last, x);
    AddEDImessage(perCart, {flowavLot()}, x, carts);
    carts << MakeUNZ(x);
    out << carts;

    // ABTYPE 1 with a Plantion buyer number and a location whose country code is DE.
    FlowavNote plantion = flowavNote(4, QStringLiteral("654321"));
    plantion.abtype = 1;
    plantion.koperNrPlantion = QStringLiteral("77");
    plantion.locatie = QStringLiteral("8712345678901");
    plantion.locLandcode = QStringLiteral("DE");
    QStringList p;
    p << MakeUNB(plantion, 27, kNow, QStringLiteral("OVK1.2.3"), last, x);
    AddEDImessage(plantion, {flowavLot(), flowavLot()}, x, p);
    p << MakeUNZ(x);
    out << p;
    return out;
}

TEST(EdifactReadBack, EveryInterchangeReadsBackWithTheEdifactPackage)
{
    if (kv::test::edifactCheckScript().isEmpty())
        GTEST_SKIP() << "node or tests/tools/node_modules missing: run scripts/install-deps.sh";
    QTemporaryDir dir;
    QStringList files;
    const QList<QStringList> all = interchanges();
    for (const QStringList& lines : all) {
        const QString path = dir.filePath(QStringLiteral("interchange%1.edi").arg(files.size() + 1));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The mailed body: one segment per line.
        file.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        files << path;
    }
    // The held interchange counts both notes; the EKT written between them kept its own count.
    EXPECT_EQ(all.at(1).last(), QStringLiteral("UNZ+2+20260504100000'"));
    EXPECT_EQ(all.at(0).last(), QStringLiteral("UNZ+1+20260504100001'"));

    QString output;
    EXPECT_EQ(kv::test::runEdifactCheck(files, &output), 0) << output.toStdString();

    // A text outside level A is refused by the same check.
    QFile bad(dir.filePath(QStringLiteral("bad.edi")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    QStringList broken = all.at(0);
    // Index 3 becomes an FTX whose free text holds an unescaped apostrophe, which ends the segment
    // early, so the check must exit with 1.
    broken[3] = QStringLiteral("FTX+ACB+++it's'");
    bad.write(broken.join(QStringLiteral("\r\n")).toLatin1());
    bad.close();
    EXPECT_EQ(kv::test::runEdifactCheck({bad.fileName()}), 1);
}

} // namespace
