/*
 * Tests the code-list schedule rules and CodeListDownloader against test FTP and HTTPS servers
 * named by KV_TEST_* environment variables. Each test gets a random folder below the FTP root,
 * writes the server URL, user and password into settings, and builds the archives there with
 * Info-ZIP or, for malformed ones, Python. The downloader is given a fixed clock of 1 June 2024
 * 12:00 and an import callback that only records its argument. Results are read back from the
 * unpacked folder, the scripted dialogs, that record and the stored last-update time.
 */
#include "core/codelists/codelistdownload.h"

#include "core/settings/codelistkeys.h"
#include "platform/progress.h"
#include "platform/settings/appsettings.h"
#include "tests/support/scripteddialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

// Lets gtest print a QString in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using kv::core::CodeListDownloader;

namespace {

// One row of the schedule table: the interval setting, the days since the last update and whether
// an update is then due.
struct DueCase
{
    int interval;
    double days;
    bool due;
};

TEST(CodeListScheduleTest, DueByIntervalAndDays)
{
    // The rows pin the boundaries: interval 1 turns due between 30.43 and 30.4375 days, 2 at
    // exactly 7 days, 3 at exactly 1 day, while 0 and 7 are never due, even after 1000 days.
    const DueCase cases[] = {
        {1, 30.43, false}, {1, 30.4375, true}, {1, 200, true}, {2, 6.99, false}, {2, 7, true},
        {3, 0.99, false},  {3, 1, true},       {0, 1000, false}, {7, 1000, false},
    };
    for (const DueCase& c : cases)
        EXPECT_EQ(kv::core::CodeListUpdateDue(c.interval, c.days), c.due) << c.interval << " " << c.days;
    // The test expects this particular moment to read as never or unknown, and any other time as
    // dd-MMM-yyyy hh:mm with Dutch month names and "uur".
    EXPECT_EQ(kv::core::LastCodeListUpdateText(QDateTime(QDate(2012, 10, 17), QTime(23, 0))), QStringLiteral("Nooit / Onbekend"));
    EXPECT_EQ(kv::core::LastCodeListUpdateText(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), QStringLiteral("05-mrt-2024 09:07 uur"));
}

// A folder of its own below the test FTP server's root, with the archives in its "codes" folder.
class CodeListDownloadTest : public ::testing::Test
{
protected:
    // Skips when KV_TEST_FTP_ROOT is unset; served is a fresh UUID without braces, so tests
    // sharing one server never see each other's archives.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("codelijsten"));
        root = qEnvironmentVariable("KV_TEST_FTP_ROOT");
        if (root.isEmpty())
            GTEST_SKIP() << "the test servers are not running (KV_TEST_FTP_ROOT)";
        served = QUuid::createUuid().toString(QUuid::Id128);
        codes = QDir(root).filePath(served + QStringLiteral("/codes"));
        ASSERT_TRUE(QDir().mkpath(codes));
        app.Reg().write(kv::keys::CodeListServerUrl, url("KV_TEST_FTP_URL"));
        app.Reg().write(kv::keys::CodeListUser, qEnvironmentVariable("KV_TEST_FTP_USER"));
        app.write(kv::keys::CodeListPassword, qEnvironmentVariable("KV_TEST_FTP_PASSWORD"));
    }
    // served stays empty when SetUp skipped before setting it, and then nothing on the server is
    // removed.
    void TearDown() override
    {
        if (!served.isEmpty())
            QDir(QDir(root).filePath(served)).removeRecursively();
    }

    QString url(const char* variable) const
    {
        return qEnvironmentVariable(variable) + QStringLiteral("/") + served + QStringLiteral("/");
    }

    // A new downloader per call, all sharing the fixture's settings, dialogs and progress; the
    // fixed now is what the clock assertions compare against.
    CodeListDownloader downloader()
    {
        kv::core::CodeListDownloadEnvironment env;
        env.settings = &app;
        env.dialogs = &dialogs;
        env.progress = &progress;
        env.codeListFolder = folder;
        env.importCodeListFiles = [this](bool showAlways) { imports << showAlways; };
        env.now = [] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); };
        return CodeListDownloader(env);
    }

    // Writes the files (name -> contents, all dated 3 March 2024 10:20:30 plus their index in minutes)
    // into a work folder and zips them with Info-ZIP into the served folder.
    void zipArchive(const QString& archive, const QList<QPair<QString, QByteArray>>& files)
    {
        // Files are written relative to this folder and zip runs inside it, so entry names keep
        // subfolders such as lijsten/.
        QTemporaryDir work;
        QStringList names;
        int i = 0;
        for (const auto& [name, bytes] : files) {
            const QString path = work.filePath(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            // Written out first: the write on closing would otherwise date the file now again.
            ASSERT_TRUE(f.flush());
            // The i-th file gets 10:20:30 plus i minutes, so the first file of an archive is dated
            // exactly 10:20:30.
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 3, 3), QTime(10, 20, 30)).addSecs(60 * i++),
                                      QFileDevice::FileModificationTime));
            names << name;
        }
        QProcess zip;
        zip.setWorkingDirectory(work.path());
        // -q silences zip and -X leaves out extra file attributes; the archive path is absolute,
        // inside the served codes folder.
        zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-X"),
                                                     QDir(codes).filePath(archive)} + names);
        ASSERT_TRUE(zip.waitForFinished(30000));
        // A nonzero exit fails the test with zip's error output attached.
        ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    }

    // Four archives holding six lists, one in a subfolder and one with an upper-case .TXT
    // extension, next to leesmij.txt and CA010124.txt, which the first test expects not to be
    // unpacked.
    void allArchives()
    {
        zipArchive(QStringLiteral("FEC010104.zip"), {{QStringLiteral("CC010124.txt"), "1;1;Bedrijf\r\n"},
                                                     {QStringLiteral("leesmij.txt"), "x"}});
        zipArchive(QStringLiteral("FEC020104.zip"), {{QStringLiteral("lijsten/CL010124.txt"), "4;1;2\r\n"}});
        zipArchive(QStringLiteral("florecompc2.zip"), {{QStringLiteral("CE010124.txt"), "8;S20;1;x\r\n"},
                                                       {QStringLiteral("cp010124.TXT"), "1;1;x;x;p;x;x;x;x;x;\r\n"},
                                                       {QStringLiteral("CV010124.txt"), "9;S20;1;x\r\n"},
                                                       {QStringLiteral("CA010124.txt"), "cultivar"}});
        zipArchive(QStringLiteral("VBN020101.zip"), {{QStringLiteral("CK010124.txt"), "901;1;1;1;x;;;;\r\n"}});
    }

    // The modification time zipinfo reports for an entry (yyyymmdd.hhmmss).
    QString zipinfoTime(const QString& archive, const QString& entry)
    {
        QProcess p;
        p.start(QStringLiteral("zipinfo"), {QStringLiteral("-T"), QStringLiteral("-l"), QDir(codes).filePath(archive), entry});
        EXPECT_TRUE(p.waitForFinished(30000));
        // With one entry named, zipinfo prints a single line whose second-to-last field is the -T
        // time and whose last is the entry name; an empty string comes back when fewer fields
        // appear.
        const QStringList parts = QString::fromLocal8Bit(p.readAllStandardOutput()).simplified().split(u' ');
        return parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    }

    // Name filters are case-insensitive unless asked otherwise, so cp010124.TXT is listed, and
    // sorting ignores case: CC, CE, CK, CL, cp, CV.
    QStringList unpacked() const
    {
        return QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }

    QDateTime last() const { return app.Reg().read(kv::keys::LastClupddatetime); }

    // dir must be declared before app, whose initializer takes its settings roots from dir.
    QTemporaryDir dir;
    QString folder;
    QString root;
    QString served;
    QString codes;
    kv::settings::AppSettings app{kv::settings::SettingsRoots{dir.filePath(QStringLiteral("user")),
                                                              dir.filePath(QStringLiteral("machine"))}};
    kv::test::ScriptedDialogs dialogs{false};
    kv::HeadlessProgress progress;
    // One entry per import call, holding the showAlways value passed.
    QList<bool> imports;
};

TEST_F(CodeListDownloadTest, FetchesTheFourArchivesAndUnpacksOnlyTheListsWithTheirTimes)
{
    allArchives();
    // An entry that would land outside the folder is refused (Python writes it; zip will not).
    QProcess py;
    // Appends an entry named ../CC9.txt to the first archive; the checks below expect it in
    // neither the test folder nor the list folder.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'a') as z: z.writestr('../CC9.txt','1;9\\r\\n')"),
              QDir(codes).filePath(QStringLiteral("FEC010104.zip"))});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    // Succeeds without any dialog, unpacks only the six lists and calls the import once with true.
    ASSERT_TRUE(downloader().DownloadCodeLists(true, true)) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(unpacked(), (QStringList{QStringLiteral("CC010124.txt"), QStringLiteral("CE010124.txt"),
                                       QStringLiteral("CK010124.txt"), QStringLiteral("CL010124.txt"),
                                       QStringLiteral("cp010124.TXT"), QStringLiteral("CV010124.txt")}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("CC9.txt"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("CC9.txt"))));
    // The unpacked file must carry the time stored in the archive, not the time of unpacking; for
    // cp010124.TXT, index 1 in its archive, that is 10:21:30.
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("cp010124.TXT"))).lastModified().toString(QStringLiteral("yyyyMMdd.HHmmss")),
              zipinfoTime(QStringLiteral("florecompc2.zip"), QStringLiteral("cp010124.TXT")));
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("CL010124.txt"))).lastModified().toString(QStringLiteral("yyyyMMdd.HHmmss")),
              zipinfoTime(QStringLiteral("FEC020104.zip"), QStringLiteral("lijsten/CL010124.txt")));
    // CL010124.txt is the only file in its archive, index 0, so its time is exactly 10:20:30.
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("CL010124.txt"))).lastModified(),
              QDateTime(QDate(2024, 3, 3), QTime(10, 20, 30)));
    // This archive itself is expected to remain in the list folder.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("VBN020101.zip"))));
    EXPECT_EQ(imports, QList<bool>{true});
    EXPECT_EQ(last(), QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    EXPECT_FALSE(progress.isVisible());
}

// A failed download shows one warning, stores no new time and does not import.
TEST_F(CodeListDownloadTest, AMissingArchiveFailsWithTheWarningAndKeepsTheClock)
{
    allArchives();
    QFile::remove(QDir(codes).filePath(QStringLiteral("VBN020101.zip")));
    const QDateTime before(QDate(2024, 1, 1), QTime(7, 0));
    app.Reg().write(kv::keys::LastClupddatetime, before);
    EXPECT_FALSE(downloader().DownloadCodeLists(true, false));
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    const QString warning = dialogs.texts(kv::ui::Icon::Warning).constFirst();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Kan de Floricode codelijsten niet downloaden.\r\n\r\nFoutmelding: ")));
    EXPECT_TRUE(warning.endsWith(QStringLiteral("\r\n\r\nControleer uw internet verbinding (met 127.0.0.1)\r\n"
                                                "en evt. uw virusscanner en/of firewall instellingen.")));
    // The server password must not appear in the warning.
    EXPECT_FALSE(warning.contains(qEnvironmentVariable("KV_TEST_FTP_PASSWORD")));
    EXPECT_EQ(last(), before);
    EXPECT_TRUE(imports.isEmpty());
}

// A server that sends without end, and an archive whose lists would unpack to more than lists can be:
// each stops at its bound with the warning, nothing of it is kept and the clock stays.
TEST_F(CodeListDownloadTest, DownloadAndUnpackingStopAtTheirBounds)
{
    const QDateTime before(QDate(2024, 1, 1), QTime(7, 0));
    app.Reg().write(kv::keys::LastClupddatetime, before);
    const QString endless = QStringLiteral("endless-") + served;
    ASSERT_TRUE(QDir().mkpath(QDir(root).filePath(endless + QStringLiteral("/codes"))));
    // Its destructor removes the endless folder even when an ASSERT below returns early.
    struct Remove
    {
        QString folder;
        ~Remove() { QDir(folder).removeRecursively(); }
    } remove{QDir(root).filePath(endless)};
    // Points the downloader at the endless folder; the download must stop with the 64 MB warning
    // and leave no file, hidden ones included.
    app.Reg().write(kv::keys::CodeListServerUrl, qEnvironmentVariable("KV_TEST_FTP_URL") + u'/' + endless + u'/');
    EXPECT_FALSE(downloader().DownloadCodeLists(true, true));
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).constFirst().contains(QStringLiteral("groter dan de toegestane 64 MB")))
        << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A list of zeros one byte over the bound, packed to a few hundred kB.
    dialogs.clear();
    app.Reg().write(kv::keys::CodeListServerUrl, url("KV_TEST_FTP_URL"));
    QProcess py;
    // Writes kMaxCodeListUnpackedBytes + 1 zero bytes in pieces of at most 1 MiB, so the script
    // never holds the whole list in memory.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                             "    with z.open('CC010124.txt','w',force_zip64=True) as f:\n"
                             "        left=int(sys.argv[2])\n"
                             "        while left>0:\n"
                             "            n=min(left,1<<20); f.write(bytes(n)); left-=n\n"),
              QDir(codes).filePath(QStringLiteral("FEC010104.zip")), QString::number(kv::core::kMaxCodeListUnpackedBytes + 1)});
    ASSERT_TRUE(py.waitForFinished(120000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // The packed archive stays under 2 MiB, so the unpack bound, not the download bound, is what
    // stops it.
    EXPECT_LT(QFileInfo(QDir(codes).filePath(QStringLiteral("FEC010104.zip"))).size(), 2 * 1024 * 1024);
    EXPECT_FALSE(downloader().DownloadCodeLists(true, true));
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).constFirst().contains(QStringLiteral("te groot om uit te pakken")))
        << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(unpacked().isEmpty());
    // Only the downloaded archive remains: no list, partial or whole, is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("FEC010104.zip")});
    EXPECT_TRUE(imports.isEmpty());
    EXPECT_EQ(last(), before);
}

TEST_F(CodeListDownloadTest, CancelDuringASlowTransferStopsQuietly)
{
    // Random bytes stored as they are: at the slow server's rate the first archive takes about a minute.
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    // Random bytes barely compress, so the archive stays about 1 MiB; fillRange fills size / 4
    // 32-bit words, which covers the whole buffer.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    allArchives();
    zipArchive(QStringLiteral("FEC010104.zip"), {{QStringLiteral("CC010124.txt"), noise}});
    app.Reg().write(kv::keys::CodeListServerUrl, url("KV_TEST_FTP_SLOW_URL"));
    // Cancels once the fetch caption is up and the position has reached 3, that is mid-transfer on
    // the slow server.
    progress.setPollHook([](kv::HeadlessProgress& p) {
        if (p.caption().startsWith(QStringLiteral("Ophalen")) && p.position() >= 3)
            p.cancel();
    });
    // A cancel is not an error: no dialog, no kept archive, no lists and no import.
    EXPECT_FALSE(downloader().DownloadCodeLists(true, true));
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("FEC010104.zip"))));
    EXPECT_TRUE(unpacked().isEmpty());
    EXPECT_TRUE(imports.isEmpty());
}

TEST_F(CodeListDownloadTest, TlsVerifiesTheServerAgainstTheGivenCertificates)
{
    allArchives();
    app.Reg().write(kv::keys::CodeListServerUrl, url("KV_TEST_FTPS_URL"));
    app.Reg().write(kv::keys::CodeListCAfile, qEnvironmentVariable("KV_TEST_FTP_FOREIGN_CA"));
    // With a CA that did not sign the server certificate the connection is refused with one
    // warning and nothing is unpacked.
    EXPECT_FALSE(downloader().DownloadCodeLists(false, true));
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    EXPECT_TRUE(unpacked().isEmpty());

    dialogs.clear();
    // With the right CA all six lists arrive; the first argument being false, the import is never
    // called.
    app.Reg().write(kv::keys::CodeListCAfile, qEnvironmentVariable("KV_TEST_FTP_CA"));
    EXPECT_TRUE(downloader().DownloadCodeLists(false, true)) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(unpacked().size(), 6);
    EXPECT_TRUE(imports.isEmpty());
}

TEST_F(CodeListDownloadTest, NoServerOrNoConnection)
{
    struct Case
    {
        const char* what;
        QString url;
        bool byHand;
        // Warnings are compared by their start only.
        const char* warning; // start of the warning, or empty for none
    };
    // Port 1 on the local host refuses connections; each failure is reported by hand and stays
    // silent when scheduled.
    const Case cases[] = {
        {"no server set, by hand", QString(), true, "Er is geen server voor de Floricode codelijsten ingesteld."},
        {"no server set, scheduled", QString(), false, ""},
        {"no connection, by hand", QStringLiteral("ftp://127.0.0.1:1/"), true, "Kan de Floricode codelijsten niet downloaden."},
        {"no connection, scheduled", QStringLiteral("ftp://127.0.0.1:1/"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        app.Reg().write(kv::keys::CodeListServerUrl, c.url);
        EXPECT_FALSE(downloader().DownloadCodeLists(true, c.byHand));
        const QStringList warnings = dialogs.texts(kv::ui::Icon::Warning);
        // An empty warning here means no dialog at all may be shown.
        if (*c.warning) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings.constFirst().startsWith(QString::fromUtf8(c.warning))) << warnings.constFirst().toStdString();
        } else {
            EXPECT_TRUE(dialogs.shown().isEmpty());
        }
        EXPECT_TRUE(imports.isEmpty());
    }
}

// A server that lacks the folder of the lists, or one archive (FTP, or HTTPS answering 404): the warning says so
// in Dutch; the server's and the library's own words stay out of it.
TEST_F(CodeListDownloadTest, AServerWithoutTheFolderOrAnArchiveIsNamedInDutch)
{
    // The arrange steps run in this order and their changes stay: the second recreates the codes
    // folder the first removed, the third moves to the HTTPS host.
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        QString reason;
    } cases[] = {
        {"no codes folder", [this] { QDir(codes).removeRecursively(); },
         QStringLiteral("De map /%1/codes/ staat niet op de server (of de server staat er geen toegang toe).").arg(served)},
        {"an archive missing",
         [this] {
             QDir().mkpath(codes);
             allArchives();
             QFile::remove(QDir(codes).filePath(QStringLiteral("FEC020104.zip")));
         },
         QStringLiteral("Het bestand FEC020104.zip staat niet op de server.")},
        {"an HTTPS server without the lists (404)",
         [this] {
             app.Reg().write(kv::keys::CodeListServerUrl, url("KV_TEST_UPDATE_HOST"));
             app.Reg().write(kv::keys::CodeListCAfile, qEnvironmentVariable("KV_TEST_UPDATE_CA"));
         },
         QStringLiteral("Het bestand FEC010104.zip staat niet op de server.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        c.arrange();
        EXPECT_FALSE(downloader().DownloadCodeLists(true, true));
        const QStringList warnings = dialogs.texts(kv::ui::Icon::Warning);
        ASSERT_EQ(warnings.size(), 1);
        // Everything after Foutmelding up to the next line break must be exactly the Dutch reason.
        EXPECT_TRUE(warnings.constFirst().startsWith(
            QStringLiteral("Kan de Floricode codelijsten niet downloaden.\r\n\r\nFoutmelding: ") + c.reason + QStringLiteral("\r\n")))
            << warnings.constFirst().toStdString();
    }
}

TEST_F(CodeListDownloadTest, TheScheduleSetsTheClockFirstThenAsksWhenDue)
{
    allArchives();
    // First start: only the clock.
    EXPECT_FALSE(downloader().CheckCodeListSchedule());
    EXPECT_EQ(last(), QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Six days later with a weekly interval: not yet.
    app.Reg().write(kv::keys::clupdinterval, 2);
    app.Reg().write(kv::keys::LastClupddatetime, QDateTime(QDate(2024, 5, 26), QTime(13, 0)));
    // 26 May 13:00 to 1 June 12:00 is 5 days 23 hours, below the 7 days interval 2 needs, so no
    // question is asked.
    EXPECT_FALSE(downloader().CheckCodeListSchedule());
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Due: the question, declined.
    app.Reg().write(kv::keys::LastClupddatetime, QDateTime(QDate(2024, 5, 20), QTime(8, 5)));
    dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Cancel,
                   QStringLiteral("Uw laatste codelijst update was op\r\n\r\n20-mei-2024 08:05 uur\r\n\r\n"
                                  "Volgens uw instellingen (Algemeen/Onderhoud) dient u\r\n"
                                  "uw Floricode-codelijsten via internet te updaten.\r\nKlik op Ok om door te gaan of op\r\n"
                                  "Cancel/Annuleer om de update over te slaan.\r\n\r\n"
                                  "(wijzig indien gewenst uw instellingen Algemeen/Onderhoud)"));
    // Declining returns false and unpacks nothing.
    EXPECT_FALSE(downloader().CheckCodeListSchedule());
    dialogs.verifyDone();
    EXPECT_TRUE(unpacked().isEmpty());

    // Accepted: downloaded without the import, the clock set.
    dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Ok);
    // Accepting downloads all six lists, does not import and stores now.
    EXPECT_TRUE(downloader().CheckCodeListSchedule());
    dialogs.verifyDone();
    EXPECT_EQ(unpacked().size(), 6);
    EXPECT_TRUE(imports.isEmpty());
    EXPECT_EQ(last(), QDateTime(QDate(2024, 6, 1), QTime(12, 0)));

    // Without the question when it is switched off.
    app.Reg().write(kv::keys::clupdconfirm, false);
    app.Reg().write(kv::keys::LastClupddatetime, QDateTime(QDate(2024, 5, 20), QTime(8, 5)));
    // With the confirmation off, a due update downloads at once; no dialog is expected, so any
    // shown would be unscripted.
    EXPECT_TRUE(downloader().CheckCodeListSchedule());
}

} // namespace
