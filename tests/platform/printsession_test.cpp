// The printer session: a sheet goes out only when it is complete, each sheet on its own.
#include "platform/print/printsession.h"
#include "tests/support/mountedfolders.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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
        // Out of turn: refused in Dutch.
        const auto refusal = [](const std::function<void()>& step) {
            try {
                step();
            } catch (const PrintError& e) {
                return e.message();
            }
            return QString();
        };
        EXPECT_EQ(refusal([&] { session.endDoc(); }), QStringLiteral("De printer is niet bezig met een afdruk."));
        EXPECT_EQ(refusal([&] { session.newPage(); }), QStringLiteral("De printer is niet bezig met een afdruk."));
        for (int sheet = 1; sheet <= 3; ++sheet) {
            session.beginDoc(QStringLiteral("Aanvoerbrief %1").arg(sheet));
            EXPECT_EQ(refusal([&] { session.beginDoc(QStringLiteral("twice")); }),
                      QStringLiteral("De printer is al bezig met een afdruk."));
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

// Printing to a file on a full disk: the sheet is refused in Dutch, and the file of an earlier print stays as it was.
TEST(PrinterSession, DISABLED_ToAFileOnAFullDisk)
{
    const QString full = kv::test::fullFolder();
    ASSERT_FALSE(full.isEmpty());
    QFile filler(QDir(full).filePath(QStringLiteral("vol")));
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - 64 * 1024)));
    const QString target = QDir(full).filePath(QStringLiteral("brief.pdf"));
    const QByteArray before = "%PDF-1.4 de vorige afdruk\n";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(before), before.size());
    }
    // What room is left is taken again.
    {
        QFile rest(QDir(full).filePath(QStringLiteral("rest")));
        ASSERT_TRUE(rest.open(QIODevice::WriteOnly));
        const QByteArray block(4096, '\0');
        while (rest.write(block) == block.size() && rest.flush()) {
        }
    }
    SheetSettings settings;
    settings.outputFile = target;
    settings.pageSize = pageSizeForCode(40);
    PrinterSession session(settings);
    session.beginDoc(QStringLiteral("Aanvoerbrief"));
    session.canvas()->drawText(100, 100, QStringLiteral("het nieuwe vel"));
    try {
        session.endDoc();
        ADD_FAILURE() << "printed to a full disk";
    } catch (const PrintError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is vol"))) << e.message().toStdString();
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("brief.pdf"), QStringLiteral("rest"), QStringLiteral("vol")}));
}

TEST(PrinterSession, ToAFileOnAFullDiskKeepsTheEarlierFile)
{
    kv::test::expectPassesWithMountedFolders(QStringLiteral("PrinterSession.DISABLED_ToAFileOnAFullDisk"));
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
