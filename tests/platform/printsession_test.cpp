// The printer session: a sheet goes out only when it is complete, each sheet on its own.
#include "platform/print/printsession.h"

#include <QDir>
#include <QFile>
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

} // namespace
