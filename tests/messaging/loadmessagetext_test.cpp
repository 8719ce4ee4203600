/*
 * Tests of the mailbox's LoadMessageText through the TestMailbox fixture. Each test parses a
 * stored mail from KV_TEST_DATA/mails and lets the mailbox save its attachment into folder under a
 * temporary root. It then checks the path put in the file argument, the EDIFACT lines read into
 * MessageLines, the files left in the folder, and the dialogs recorded by ScriptedDialogs.
 */
#include "messaging/edipostbus.h"
#include "platform/mail/mimemessage.h"

#include "tests/messaging/mailboxfixture.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kv::test::ScriptedDialogs;
using kv::test::TestMailbox;

namespace {

QByteArray fixture(const char* name)
{
    // A missing fixture is reported as a test failure, but an empty byte array is still returned.
    QFile f(qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/mails/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

class LoadMessageText : public ::testing::Test
{
protected:
    QTemporaryDir root;
    // The folder does not exist yet, so saving into it has to create it.
    QString folder = root.filePath(QStringLiteral("EABresp/FH"));
    ScriptedDialogs dialogs;
    TestMailbox mailbox{{}, root.path()};

    QString load(const char* name)
    {
        // Preset so that an empty result shows the call really cleared the name.
        QString file = QStringLiteral("unchanged");
        mailbox.LoadMessageText(kv::mail::parseMail(fixture(name)), folder, file);
        return file;
    }
    // QDir::System also lists broken symbolic links, so a planted link counts as a file.
    QStringList filesIn(const QString& dir) const { return QDir(dir).entryList(QDir::Files | QDir::System); }
};

const QStringList kEdiLines = {
    QStringLiteral("UNB+UNOA:3+8713783000000:14+8712345000000:14+121212:1200+REF1'"),
    QStringLiteral("UNH+1+APERAK:D:96A:UN'"), QStringLiteral("UNT+2+1'"), QStringLiteral("UNZ+1+REF1'")};

TEST_F(LoadMessageText, FirstOfTwoAttachmentsIsSavedAndRead)
{
    // Kept under its own name, as a text "Vanuit Bestand" shows.
    EXPECT_EQ(load("two-attachments.eml"), folder + QStringLiteral("/first.edi.txt"));
    EXPECT_EQ(mailbox.MessageLines, kEdiLines);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("first.edi.txt")});
    // The same text again is the file kept before.
    EXPECT_EQ(load("two-attachments.eml"), folder + QStringLiteral("/first.edi.txt"));
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("first.edi.txt")});
}

TEST_F(LoadMessageText, TakenNamesGetANumberBeforeTheExtension)
{
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QDir().mkpath(folder);
    write(folder + QStringLiteral("/first.edi.txt"), "een andere tekst\r\n");
    // A taken name with other content gets "_1" before the last extension.
    EXPECT_EQ(load("two-attachments.eml"), folder + QStringLiteral("/first.edi_1.txt"));
    // A link planted under the next name is not followed: the file is made under another name.
    write(folder + QStringLiteral("/first.edi_1.txt"), "nog een andere tekst\r\n");
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside")), folder + QStringLiteral("/first.edi_2.txt")));
    // The link at "_2" is skipped rather than written through, so the file lands at "_3" and the
    // link's target is never created.
    EXPECT_EQ(load("two-attachments.eml"), folder + QStringLiteral("/first.edi_3.txt"));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("outside"))));
    EXPECT_EQ(mailbox.MessageLines, kEdiLines);
}

TEST_F(LoadMessageText, NamesFromTheMail)
{
    struct Case
    {
        const char* fixture;
        QString savedAs;
    } cases[] = {
        {"no-name.eml", QStringLiteral("Unknown_temp.xml.txt")},
        {"traversal.eml", QStringLiteral("x.txt")},
        {"absolute.eml", QStringLiteral("passwd.txt")},
        {"rfc2231-name.eml", QStringLiteral("afrekening \u00e9\u00e9n.edi.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Emptied for each case, so a name kept from the previous case cannot force a numbered
        // one.
        QDir(folder).removeRecursively();
        EXPECT_EQ(load(c.fixture), folder + QLatin1Char('/') + c.savedAs);
        EXPECT_EQ(mailbox.MessageLines, kEdiLines);
        // Nothing was written beside the folder.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("EABresp")});
        EXPECT_EQ(filesIn(folder), QStringList{c.savedAs});
    }
}

TEST_F(LoadMessageText, EmptyAttachmentOrNoneReadsTheBody)
{
    // An empty attachment holds no EDIFACT: it is not the text read.
    EXPECT_EQ(load("empty-attachment.eml"), QString());
    EXPECT_EQ(mailbox.MessageLines, (QStringList{QStringLiteral("LINE1'"), QStringLiteral("LINE2'")}));

    EXPECT_EQ(load("body-only.eml"), QString());
    EXPECT_EQ(mailbox.MessageLines, (QStringList{QStringLiteral("UNH+1+ORDERS'"), QStringLiteral("UNT+2+1'")}));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(LoadMessageText, AFolderThatCannotBeWrittenSaysErrorEdi13)
{
    QFile blocker(root.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "blocked" is a plain file, so "blocked/sub" cannot be created as a folder.
    folder = root.filePath(QStringLiteral("blocked/sub"));
    EXPECT_EQ(load("two-attachments.eml"), QString());
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).first().startsWith(QStringLiteral("Error EDI 13\r\nKan file ")));
    // Its text is not read, and not taken from the body either: the mail stays on the server.
    EXPECT_TRUE(mailbox.MessageLines.isEmpty());
    EXPECT_TRUE(mailbox.textSaveFailed());
}

} // namespace
