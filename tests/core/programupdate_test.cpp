// The update check against a fake of the maker's site on loopback (HTTPS with the tests' own CA).

#include "core/services/programupdate.h"
#include "core/settings/generalkeys.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "tests/support/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using kv::core::ProgramUpdate;

namespace {

TEST(ProgramUpdateVersions, ComparedPartByPart)
{
    const QString current = QStringLiteral("10.1.11.0");
    struct Case
    {
        const char* offered;
        ProgramUpdate::Newer newer;
    };
    const Case cases[] = {
        {"10.1.12.0", ProgramUpdate::Newer::Update},     {"11.0.0.1", ProgramUpdate::Newer::MajorVersion},
        {"10.0.99.9", ProgramUpdate::Newer::None},       {"10.2.0.0", ProgramUpdate::Newer::Update},
        {"10.1.11.0", ProgramUpdate::Newer::None},       {"10.1.11.1", ProgramUpdate::Newer::Update},
        {"9.9.9.9", ProgramUpdate::Newer::None},         {"", ProgramUpdate::Newer::None},
        {"10.1.11", ProgramUpdate::Newer::None},
    };
    // The offered string is streamed after a failure, so the message names the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(ProgramUpdate::compareVersions(QString::fromLatin1(c.offered), current), c.newer) << c.offered;
    EXPECT_EQ(ProgramUpdate::versionDigits(QStringLiteral("10.1.12.0")), QStringLiteral("101120"));
}

// Each test gets a registry in its own temporary directory, a folder of its own on the site, and
// an environment whose callbacks record every update form and every started program instead of
// showing or launching anything unseen.
class ProgramUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test in this fixture needs the test update host, so all of them are skipped when
        // KV_TEST_UPDATE_HOST is unset.
        if (qEnvironmentVariableIsEmpty("KV_TEST_UPDATE_HOST"))
            GTEST_SKIP() << "the update site of the test servers is not running";
        ASSERT_TRUE(m_dir.isValid());
        // Both the user and the machine settings roots point into the temporary directory.
        settings::SettingsRoots roots;
        roots.userRoot = m_dir.filePath(QStringLiteral("config"));
        roots.machineRoot = m_dir.filePath(QStringLiteral("etc"));
        m_reg = std::make_unique<settings::TYqRegistry>(roots);
        m_reg->setCompany(QStringLiteral("Ostrevan"));
        m_reg->setApplicName(QStringLiteral("Kolvanta EAB"));
        m_reg->setVersion(QStringLiteral("10.1"));
        // Each test publishes under a folder of its own on the shared site.
        m_site = QStringLiteral("t") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(qHash(m_dir.path()));
    }

    // Publishes an installer and UpdateInfo.ini; hash: the SHA-256 to publish (null: the installer's own).
    void publish(const QString& version, const QByteArray& installer, const std::optional<QString>& hash = std::nullopt)
    {
        // Files go below KV_TEST_UPDATE_DIR, in the test's own folder name, which is the same name
        // that site() appends to the host address.
        const QString zip = qEnvironmentVariable("KV_TEST_UPDATE_DIR") + u'/' + m_site + QStringLiteral("/zip");
        ASSERT_TRUE(QDir().mkpath(zip));
        QFile run(zip + QStringLiteral("/JQEAB") + ProgramUpdate::versionDigits(version) + QStringLiteral(".run"));
        ASSERT_TRUE(run.open(QIODevice::WriteOnly));
        run.write(installer);
        run.close();
        // The ini uses CRLF line endings, with one section named after the application.
        QString ini = QStringLiteral("[Kolvanta EAB]\r\nFileVersionNew=%1\r\n").arg(version);
        // With no hash given, the real SHA-256 of the installer is published as hex. A given hash
        // is published as it is, even when it is wrong.
        const QString sha = hash ? *hash : QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
        // An empty hash, such as the QString() that NothingRunsWithoutTheRightHash passes, leaves
        // out the SHA256 line entirely.
        if (!sha.isEmpty())
            ini += QStringLiteral("SHA256=%1\r\n").arg(sha);
        QFile info(zip + QStringLiteral("/UpdateInfo.ini"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(ini.toUtf8());
    }

    // The address is stored in the registry under UpdateAddress, which is where the update reads
    // it from. The environment that is returned points to the fixture's members, so the fixture
    // must outlive every ProgramUpdate built from it.
    core::UpdateEnvironment environment(const QString& address)
    {
        m_reg->write(keys::UpdateAddress, address);
        core::UpdateEnvironment env;
        env.reg = m_reg.get();
        env.dialogs = &m_dialogs;
        env.progress = &m_progress;
        env.programVersion = QStringLiteral("10.1.11.0");
        // Downloads land in this folder, and installerPath looks for them there.
        env.tempFolder = m_dir.filePath(QStringLiteral("temp"));
        // This CA file decides which server certificates are accepted. FailuresAndNoAddress swaps
        // it for a foreign one.
        env.caFile = qEnvironmentVariable("KV_TEST_UPDATE_CA");
        // Both checks always report true, so neither other users nor missing admin rights can stop
        // the update.
        env.noOtherUsers = [] { return true; };
        env.isUserAdmin = [] { return true; };
        // Every form request is kept in m_forms, and both answer fields come back true.
        env.showUpdateForm = [this](const core::UpdateFormRequest& r) {
            m_forms << r;
            return core::UpdateFormAnswer{true, true};
        };
        // The path and its permissions are recorded at the moment of starting, before the script
        // runs. The start counts as a success only when the process exits with 0.
        env.startProgram = [this](const QString& program, const QStringList& arguments) {
            m_started << program;
            m_modes << QFile::permissions(program);
            // The installer really runs: it writes its arguments next to itself.
            return QProcess::execute(program, arguments) == 0;
        };
        return env;
    }

    // This is the base address of the test's own folder on the host.
    QString site() const { return qEnvironmentVariable("KV_TEST_UPDATE_HOST") + u'/' + m_site; }
    // A downloaded installer is expected here, under the temp folder of the environment.
    QString installerPath(const QString& digits) const { return m_dir.filePath(QStringLiteral("temp/JQEAB%1.run").arg(digits)); }

    QTemporaryDir m_dir;
    std::unique_ptr<settings::TYqRegistry> m_reg;
    QString m_site;
    kv::test::ScriptedDialogs m_dialogs{false};
    kv::HeadlessProgress m_progress;
    QList<core::UpdateFormRequest> m_forms;
    QStringList m_started;
    QList<QFileDevice::Permissions> m_modes;
};

// The installer is a shell script that writes its arguments into installed.txt. Running it shows
// that the download was made executable, started from temp, and given the expected arguments.
TEST_F(ProgramUpdateTest, MatchingInstallerRuns)
{
    const QString out = m_dir.filePath(QStringLiteral("installed.txt"));
    publish(QStringLiteral("10.1.12.0"), QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(out).toUtf8());
    ProgramUpdate update(environment(site()));
    // If the check fails, every dialog text is printed to explain why.
    EXPECT_TRUE(update.CheckForUpdate(true)) << m_dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_EQ(m_forms.size(), 1);
    EXPECT_FALSE(m_forms.first().newMajorVersion);
    EXPECT_EQ(m_forms.first().okCaption, QStringLiteral("Nu updaten"));
    EXPECT_TRUE(m_forms.first().memoText.startsWith(QStringLiteral("Gratis update 10.1.12.0 is beschikbaar op ") + site()));
    ASSERT_EQ(m_started, QStringList{installerPath(QStringLiteral("101120"))});
    // The installer must be readable, writable and executable by its owner, with no group or other
    // bits set.
    EXPECT_EQ(m_modes.first(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // trimmed() removes the newline that echo adds after the arguments.
    EXPECT_EQ(f.readAll().trimmed(), QByteArray("/silent"));
}

// The loop runs twice. The first pass publishes a hash of 64 zeros, which matches no installer.
// The second passes an empty hash, so UpdateInfo.ini has no SHA256 line at all. Either way nothing
// may be started, and no downloaded file may stay behind.
TEST_F(ProgramUpdateTest, NothingRunsWithoutTheRightHash)
{
    for (const QString& hash : {QString(64, u'0'), QString()}) {
        SCOPED_TRACE(hash.isEmpty() ? "no hash" : "wrong hash");
        m_dialogs.clear();
        m_started.clear();
        // The second pass overwrites the same files in the same site folder. m_forms is not
        // cleared between passes, so each pass checks its last entry.
        publish(QStringLiteral("11.0.0.1"), "#!/bin/sh\nexit 0\n", hash);
        ProgramUpdate update(environment(site()));
        EXPECT_FALSE(update.CheckForUpdate(false));
        EXPECT_TRUE(m_forms.last().newMajorVersion);
        EXPECT_EQ(m_forms.last().okCaption, QStringLiteral("Nu upgraden"));
        EXPECT_TRUE(m_started.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(installerPath(QStringLiteral("11001"))));
        EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("controlegetal (SHA-256)")));
    }
}

// The published version is older than the current one, so no form is shown. The message that is
// shown includes the current version, with CRLF line breaks.
TEST_F(ProgramUpdateTest, NoNewerVersion)
{
    publish(QStringLiteral("10.0.99.9"), "x");
    ProgramUpdate update(environment(site()));
    EXPECT_FALSE(update.CheckForUpdate(true));
    EXPECT_TRUE(m_forms.isEmpty());
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Er is geen update beschikbaar voor\r\nKolvanta EAB.\r\nHuidige versie is 10.1.11.0")));
}

TEST_F(ProgramUpdateTest, CancelDuringTheDownload)
{
    // A 2 MiB installer leaves room for the download to be cancelled partway through.
    publish(QStringLiteral("10.2.0.0"), QByteArray(2 * 1024 * 1024, 'x'));
    // The hook runs on each progress poll and cancels once the position passes 3.
    m_progress.setPollHook([](kv::HeadlessProgress& p) {
        if (p.position() > 3)
            p.cancel();
    });
    // The download goes through the host's /slow/ route. The test relies on that route being slow
    // enough for the hook to cancel before the download completes.
    ProgramUpdate update(environment(qEnvironmentVariable("KV_TEST_UPDATE_HOST") + QStringLiteral("/slow/") + m_site));
    EXPECT_FALSE(update.CheckForUpdate(false));
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Downloaden van update bestand afgebroken")));
    // The partly downloaded file must not stay behind in temp.
    EXPECT_FALSE(QFileInfo::exists(installerPath(QStringLiteral("10200"))));
    // A position below 50 shows that the download stopped early and did not run on to the end.
    EXPECT_LT(m_progress.position(), 50);
}

TEST_F(ProgramUpdateTest, FailuresAndNoAddress)
{
    {
        // The /fail503 address makes the check fail. The check is asked for with true, and the
        // failure is reported in a dialog.
        ProgramUpdate update(environment(qEnvironmentVariable("KV_TEST_UPDATE_HOST") + QStringLiteral("/fail503")));
        EXPECT_FALSE(update.CheckForUpdate(true));
        EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Zoeken naar update mislukt")));
    }
    // Without a progress box (at start-up) a failure shows nothing.
    m_dialogs.clear();
    {
        // Nothing listens on port 1 of the loopback address, so the connection fails. With the
        // argument false, neither this failure nor the empty address below shows any dialog.
        ProgramUpdate update(environment(QStringLiteral("https://127.0.0.1:1")));
        EXPECT_FALSE(update.CheckForUpdate(false));
        ProgramUpdate empty(environment(QString()));
        EXPECT_FALSE(empty.CheckForUpdate(false));
        EXPECT_TRUE(m_dialogs.allTexts().isEmpty()) << m_dialogs.allTexts().join(u'\n').toStdString();
        // Asked for by hand, the missing address is explained.
        EXPECT_FALSE(empty.CheckForUpdate(true));
        EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("geen adres")));
    }
    // The peer must prove itself with a certificate the store trusts.
    m_dialogs.clear();
    // The published update would be accepted, so only the certificate check can make this attempt
    // fail.
    publish(QStringLiteral("10.1.12.0"), "x");
    auto env = environment(site());
    // This CA did not sign the test site's certificate, so the TLS handshake fails before any form
    // can be offered.
    env.caFile = qEnvironmentVariable("KV_TEST_SOAP_FOREIGN_CA");
    ProgramUpdate foreign(std::move(env));
    EXPECT_FALSE(foreign.CheckForUpdate(true));
    EXPECT_TRUE(m_forms.isEmpty());
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Zoeken naar update mislukt")));
}

} // namespace
