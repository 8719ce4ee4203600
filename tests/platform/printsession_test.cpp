// The printer session: a sheet goes out only when it is complete, each sheet on its own.
#include "platform/print/printsession.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::print;

namespace {

TEST(PrinterSession, SheetsToFilesAndADroppedSheetLeavesNothing)
{
    QTemporaryDir dir;
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    SheetSettings settings;
    settings.outputFile = dir.filePath(QStringLiteral("brief.pdf"));
    settings.pageSize = pageSizeForCode(40);
    {
        PrinterSession session(settings);
        EXPECT_THROW(session.endDoc(), PrintError);
        for (int sheet = 1; sheet <= 3; ++sheet) {
            session.beginDoc(QStringLiteral("Aanvoerbrief %1").arg(sheet));
            EXPECT_THROW(session.beginDoc(QStringLiteral("twice")), PrintError);
            session.canvas()->drawText(100, 100, QStringLiteral("vel %1").arg(sheet));
            if (sheet == 2)
                session.abort(); // fails half-way: nothing of it is written
            else
                session.endDoc();
        }
        EXPECT_FALSE(session.printing());
        EXPECT_EQ(session.files(), (QStringList{dir.filePath(QStringLiteral("brief.pdf")), dir.filePath(QStringLiteral("brief-2.pdf"))}));
        // An open sheet is dropped with the session.
        session.beginDoc(QStringLiteral("Aanvoerbrief 4"));
    }
    const QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{QStringLiteral("brief-2.pdf"), QStringLiteral("brief.pdf")}));
    QFile pdf(dir.filePath(QStringLiteral("brief.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray head = pdf.read(5);
    EXPECT_EQ(head, QByteArray("%PDF-"));
    // No temporary sheet is left behind.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

TEST(PrinterSession, AQueueThatRefusesTheJobIsAnError)
{
    const QString server = qEnvironmentVariable("KV_TEST_CUPS_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "no test print scheduler (scripts/test-servers.sh)";
    qputenv("CUPS_SERVER", server.toUtf8());
    SheetSettings settings;
    settings.printer = QStringLiteral("geen-printer");
    PrinterSession session(settings);
    session.beginDoc(QStringLiteral("Aanvoerbrief"));
    try {
        session.endDoc();
        ADD_FAILURE() << "no error";
    } catch (const PrintError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Afdruk naar printer geen-printer mislukt: ")));
    }
    EXPECT_TRUE(session.jobIds().isEmpty());
}

QStringList printWarnings;

void keepPrintWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "kv.print") == 0)
        printWarnings.append(text);
}

// The fonts the paper notes and reports name are installed and drawn as themselves; a font that is missing
// is named in the log with its package, once.
TEST(PrintFonts, TheProgramsFontsAreThereAndAMissingOneIsLogged)
{
    printWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepPrintWarning);
    registerPrintFontSubstitutes();
    const QStringList startWarnings = printWarnings;
    printWarnings.clear();
    const QStringList missing = reportMissingFonts({{QStringLiteral("Liberation Sans"), QStringLiteral("fonts-liberation")},
                                                    {QStringLiteral("Kv Geen Letter"), QStringLiteral("fonts-kv-geen")},
                                                    {QStringLiteral("Kv Geen Letter"), QStringLiteral("fonts-kv-geen")}});
    qInstallMessageHandler(previous);

    EXPECT_TRUE(startWarnings.isEmpty()) << startWarnings.join(u'\n').toStdString();
    EXPECT_EQ(missing, QStringList{QStringLiteral("Kv Geen Letter")});
    ASSERT_EQ(printWarnings.size(), 1);
    EXPECT_TRUE(printWarnings.first().contains(QStringLiteral("Kv Geen Letter")));
    EXPECT_TRUE(printWarnings.first().contains(QStringLiteral("fonts-kv-geen")));

    const struct
    {
        const char* named;
        const char* drawn;
    } fonts[] = {
        {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Verdana", "DejaVu Sans"},
        {"Liberation Sans", "Liberation Sans"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& f : fonts)
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(f.named))).family().toStdString(), f.drawn) << f.named;
}

} // namespace
