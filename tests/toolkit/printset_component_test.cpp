// TPrintSet over printers described by fixture PPD files (read with libcups), and the QPrinter it prepares.
#include "toolkit/print/printset.h"
#include "toolkit/ui/printerbinding.h"
#include "tests/support/pdfcheck.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::toolkit;

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString fixture(const char* name) { return qEnvironmentVariable("KV_TEST_DATA") + u'/' + QLatin1String(name); }

class PrintSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        system.addPrinter(QStringLiteral("Lade"), fixture("trays.ppd"));
        system.addPrinter(QStringLiteral("Plain"), fixture("plain.ppd"));
    }

    PpdFilePrintSystem system;
    PrinterObject printer{system};
};

TEST_F(PrintSetTest, PpdTraysSizesAndResolution)
{
    const auto caps = readPpdCapabilities(fixture("trays.ppd"));
    ASSERT_TRUE(caps);
    ASSERT_EQ(caps->inputSlots.size(), 4);
    const struct {
        const char* key;
        const char* name;
        quint16 code;
    } slots_[] = {{"Upper", "Bovenste lade", 1},
                  {"Lower", "Onderste lade", 2},
                  {"Tractor", "Kettingpapier (tractor)", 8},
                  {"BigTray", "Large capacity feeder for continuous forms", 256 + 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(caps->inputSlots[i].key, QLatin1String(slots_[i].key));
        EXPECT_EQ(caps->inputSlots[i].name, QLatin1String(slots_[i].name));
        EXPECT_EQ(caps->inputSlots[i].code, slots_[i].code);
    }
    EXPECT_EQ(caps->defaultSlot, QStringLiteral("Lower"));
    QList<quint16> codes;
    for (const PaperSize& p : caps->paperSizes)
        codes.append(p.code);
    EXPECT_EQ(codes, (QList<quint16>{kPaperA4, 1 /* Letter */, kPaperFanfold}));
    EXPECT_EQ(caps->defaultPaper, QStringLiteral("A4"));
    EXPECT_EQ(caps->dpiX, 600);

    const auto plain = readPpdCapabilities(fixture("plain.ppd"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->inputSlots.isEmpty());
    EXPECT_EQ(plain->dpiX, 300);
    EXPECT_EQ(plain->dpiY, 600);

    EXPECT_FALSE(readPpdCapabilities(fixture("no-such.ppd")));
    EXPECT_EQ(paperKeyForCode(kPaperA4), QStringLiteral("A4"));
    EXPECT_EQ(paperKeyForCode(kPaperFanfold), QStringLiteral("FanFoldGerman"));
}

TEST_F(PrintSetTest, TrayListAsTheDeliverySettingsFillIt)
{
    TPrintSet ps(printer);
    ps.initialize();
    ASSERT_TRUE(printer.selectPrinter(QStringLiteral("Lade")));
    ps.loadDeviceMode(false);
    const auto names = ps.getBinNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList{QStringLiteral("Bovenste lade"), QStringLiteral("Onderste lade"),
                                   QStringLiteral("Kettingpapier (tractor)"), QStringLiteral("Large capacity feeder fo")}));
    EXPECT_EQ(ps.getBinIndex(), 1) << "the PPD's default tray";

    ps.setBinByIndex(3);
    EXPECT_EQ(ps.getBinIndex(), 3) << "last position selects the last tray";
    ps.setBinByIndex(4);
    ps.setBinByIndex(255);
    EXPECT_EQ(ps.getBinIndex(), 3) << "a position past the list does nothing";

    ps.setBin(999);
    EXPECT_EQ(ps.getBinIndex(), 0) << "a source not among the trays";

    // A new tray list for another printer starts from a clean component.
    ps.initialize();
    EXPECT_TRUE(ps.binCodes().isEmpty());
    EXPECT_EQ(ps.printerIndex(), -99);
    ASSERT_TRUE(printer.selectPrinter(QStringLiteral("Plain")));
    ps.loadDeviceMode(false);
    EXPECT_FALSE(ps.getBinNames()) << "no trays: no list";
    ps.setBinByIndex(0);
    EXPECT_EQ(ps.getBinIndex(), 0);
    EXPECT_FALSE(ps.deviceMode()->fields & DM_DEFAULTSOURCE);
}

TEST_F(PrintSetTest, NoteSetupMarksOnlyWhatWasWritten)
{
    TPrintSet ps(printer);
    printer.selectPrinter(QStringLiteral("Lade"));
    ps.loadDeviceMode(false);
    ASSERT_NE(ps.deviceMode(), nullptr);
    EXPECT_EQ(ps.deviceMode()->fields, 0u);
    EXPECT_EQ(ps.deviceMode()->paperSize, kPaperA4) << "completed from the printer's default";
    EXPECT_TRUE(printer.jobOptions().isEmpty());

    ps.setOrientation(1);
    ps.setPaperSize(kPaperFanfold);
    ps.setBinByIndex(2);
    EXPECT_EQ(ps.deviceMode()->fields, quint32(DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE));
    EXPECT_EQ(printer.orientation(), 0);
    using Option = QPair<QString, QString>;
    EXPECT_EQ(printer.jobOptions(), (QList<Option>{{QStringLiteral("PageSize"), QStringLiteral("FanFoldGerman")},
                                                   {QStringLiteral("InputSlot"), QStringLiteral("Tractor")}}));
    ps.setOrientation(2);
    EXPECT_EQ(printer.orientation(), 1);

    // The record survives its text form; junk is ignored.
    const DeviceMode copy = DeviceMode::fromString(ps.deviceMode()->toString());
    EXPECT_EQ(copy, *ps.deviceMode());
    const DeviceMode junk = DeviceMode::fromString(QStringLiteral("orientation=7;paper=x;bin=-4;fields=999999"));
    EXPECT_EQ(junk.orientation, 1);
    EXPECT_EQ(junk.defaultSource, 0);
    EXPECT_EQ(junk.fields, 999999u & kDeviceModeAllFields);
}

TEST_F(PrintSetTest, AnotherPrinterChosenMeanwhileIsReloadedFirst)
{
    TPrintSet ps(printer);
    printer.selectPrinter(QStringLiteral("Lade"));
    ps.loadDeviceMode(false);
    ps.setPaperSize(kPaperA4);
    const DeviceMode lade = *ps.deviceMode();

    printer.selectPrinter(QStringLiteral("Plain"));
    ps.setPaperSize(kPaperFanfold);
    EXPECT_EQ(ps.deviceName(), QStringLiteral("Plain"));
    EXPECT_TRUE(ps.binCodes().isEmpty());
    EXPECT_EQ(ps.deviceMode()->paperSize, kPaperFanfold);
    EXPECT_EQ(ps.deviceMode()->fields, quint32(DM_PAPERSIZE));
    EXPECT_EQ(ps.dpiX(), 300);

    printer.selectPrinter(QStringLiteral("Lade"));
    EXPECT_EQ(*printer.deviceMode(), lade) << "each printer keeps its own settings";
}

TEST_F(PrintSetTest, MissingPrinterFailsOrFallsBack)
{
    PpdFilePrintSystem none;
    PrinterObject empty(none);
    TPrintSet ps(empty);
    try {
        ps.loadDeviceMode(false);
        FAIL() << "no exception";
    } catch (const PrinterError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error retrieving DeviceMode"));
    }
    EXPECT_NO_THROW(ps.loadDeviceMode(true));
    EXPECT_EQ(ps.printerIndex(), -99);
    EXPECT_EQ(ps.deviceMode(), nullptr);
    EXPECT_THROW(ps.setPaperSize(kPaperA4), PrinterError);

    // A printer whose description cannot be read: the settings window falls back to the default printer.
    system.addPrinter(QStringLiteral("Broken"), fixture("no-such.ppd"));
    TPrintSet settings(printer);
    ASSERT_TRUE(printer.selectPrinter(QStringLiteral("Broken")));
    EXPECT_THROW(settings.loadDeviceMode(false), PrinterError);
    printer.setPrinterIndex(-1);
    settings.loadDeviceMode(false);
    EXPECT_EQ(settings.deviceName(), QStringLiteral("Lade"));
}

TEST_F(PrintSetTest, InchesToPixelsTruncate)
{
    TPrintSet ps(printer);
    printer.selectPrinter(QStringLiteral("Lade"));
    ps.loadDeviceMode(false);
    EXPECT_EQ(ps.inchToPixelX(0.5 / 25.4), 11);
    EXPECT_EQ(ps.inchToPixelY(0.5 / 25.4), 11);
    EXPECT_EQ(ps.inchToPixelX(-0.5 / 25.4), -11);
    EXPECT_EQ(ps.inchToPixelX(8.5), 5100);
    printer.selectPrinter(QStringLiteral("Plain"));
    ps.checkPrinter();
    EXPECT_EQ(ps.inchToPixelX(1.0), 300);
    EXPECT_EQ(ps.inchToPixelY(1.0), 600);
    int x = 0;
    int y = 0;
    getPrinterDpi(printer, x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 600);
}

// Without a reachable scheduler the CUPS printers are simply none; nothing hangs.
TEST(PrintSetCups, NoSchedulerMeansNoPrinters)
{
    QTemporaryDir dir;
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("no-cupsd.sock"))));
    CupsPrintSystem cups;
    EXPECT_TRUE(cups.printerNames().isEmpty());
    EXPECT_TRUE(cups.defaultPrinterName().isEmpty());
    EXPECT_FALSE(cups.capabilities(QStringLiteral("Lade")));
    PrinterObject printer(cups);
    TPrintSet ps(printer);
    EXPECT_THROW(ps.loadDeviceMode(false), PrinterError);
    EXPECT_NO_THROW(ps.loadDeviceMode(true));
    EXPECT_EQ(ps.printerIndex(), -99);
}

QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The prepared printer writes the chosen paper; text lands at its place in inches (pdfinfo, pdftotext).
TEST_F(PrintSetTest, PreparedPrinterPaperAndTextPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    for (auto [code, size] : {std::pair{kPaperFanfold, "612 x 864 pts"}, {kPaperA4, "595 x 842 pts (A4)"}}) {
        TPrintSet ps(printer);
        printer.selectPrinter(QStringLiteral("Lade"));
        ps.loadDeviceMode(false);
        ps.setOrientation(1);
        ps.setPaperSize(code);
        const QString pdf = dir.filePath(QStringLiteral("note%1.pdf").arg(code));
        QPrinter target(QPrinter::HighResolution);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(pdf);
        target.setFullPage(true);
        applyToPrinter(printer, target);
        EXPECT_EQ(target.resolution(), 600);
        {
            QPainter painter(&target);
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPointSize(12);
            painter.setFont(font);
            printer.setCanvas(&painter);
            resetPrinterFontDpi(printer);
            ps.textOutAt(QStringLiteral("Aanvoerbrief"), 1.0, 2.0);
            printer.setCanvas(nullptr);
        }
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QLatin1String(size))) << code << info.toStdString();

        const auto word = kv::test::findWord(kv::test::pdfWords(pdf), QStringLiteral("Aanvoerbrief"));
        ASSERT_TRUE(word) << code;
        // At 1 and 2 inches, in points.
        EXPECT_NEAR(word->x0 / kv::test::kPdfMmPerPt, 72.0, 2.0);
        EXPECT_NEAR(word->y0 / kv::test::kPdfMmPerPt, 144.0, 4.0);
    }
    TPrintSet idle(printer);
    idle.checkPrinter();
    try {
        idle.textOutAt(QStringLiteral("x"), 0, 0);
        ADD_FAILURE() << "no document being printed";
    } catch (const PrinterError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("De printer is niet bezig met een afdruk."));
    }
}

} // namespace
