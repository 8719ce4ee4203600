// "Instellingen Algemeen" over a real settings file, read back by a reader of its own (Python's configparser),
// and the log window of long operations.

#include "core/codelists/codelistdownload.h"
#include "core/settings/codelistkeys.h"
#include "core/settings/generalsettings.h"
#include "core/ui/jqinstalgform.h"
#include "core/ui/progressmemoform.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "tests/support/scripteddialogs.h"
#include "toolkit/print/printsystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;
using core::TJQInstAlgForm;
using ui::Button;

namespace {

// Settings of another module, put on the window as a group.
constexpr settings::StringKey kCodeListURL{"CodeListURL", "ftps://codes.example"};
// Unlike the URL key it has no default. The window shows it as a password field, and the file
// keeps it enciphered.
constexpr settings::SecretKey kCodeListPassword{"CodeListPassword"};

// Each test gets a temporary tree with "config" as the user root and "etc" as the machine root,
// plus the "backups" and "elders" folders. The two printers only need names; their PPD paths do
// not exist.
class GeneralSettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("config")) && root.mkpath(QStringLiteral("etc"))
                    && root.mkpath(QStringLiteral("backups")) && root.mkpath(QStringLiteral("elders")));
        m_roots.userRoot = root.filePath(QStringLiteral("config"));
        m_roots.machineRoot = root.filePath(QStringLiteral("etc"));
        m_settings = std::make_unique<settings::AppSettings>(m_roots);
        m_settings->setUp();
        m_printers.addPrinter(QStringLiteral("Kantoor"), QStringLiteral("/nonexistent/kantoor.ppd"));
        m_printers.addPrinter(QStringLiteral("Etiketten"), QStringLiteral("/nonexistent/etiketten.ppd"));
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    // The default backup folder always ends in "/"; the tests compare stored and shown paths
    // against this exact text.
    QString defaultFolder() const { return path(QStringLiteral("backups")) + u'/'; }
    settings::TYqRegistry& reg() { return m_settings->Reg(); }

    core::InstAlgEnvironment environment()
    {
        core::InstAlgEnvironment env;
        env.settings = m_settings.get();
        env.dialogs = &dialogs;
        env.backupFolder = defaultFolder();
        env.printSystem = &m_printers;
        env.databaseVersion = [] { return QStringLiteral("10.1.11.0"); };
        env.setModuleBackupFolder = [this](const QString& folder) { m_moduleFolder = folder; };
        return env;
    }

    template <class W>
    W* child(QWidget* form, const char* name)
    {
        W* w = form->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    QByteArray userFileBytes() const
    {
        QFile f(m_roots.userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The application key of the user's settings file as an independent reader sees it.
    QJsonObject readWithConfigparser()
    {
        // Returns an empty object when python3 is absent. RawConfigParser does no "%"
        // interpolation, and optionxform=str keeps the key case. The application key's section is
        // printed as JSON, so values come back as "dword:5" or "sz:..." text.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return {};
        QProcess p;
        p.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import configparser,json,sys\n"
                                        "c=configparser.RawConfigParser(); c.optionxform=str; c.read(sys.argv[1])\n"
                                        "print(json.dumps(dict(c[sys.argv[2]])))"),
                         m_roots.userFile(), reg().applicationKeyPath()});
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    QTemporaryDir m_dir;
    settings::SettingsRoots m_roots;
    std::unique_ptr<settings::AppSettings> m_settings;
    toolkit::PpdFilePrintSystem m_printers;
    test::ScriptedDialogs dialogs;
    QString m_moduleFolder;
};

TEST_F(GeneralSettingsWindow, OkWritesEverySettingAsAnotherReaderSeesIt)
{
    reg().write(keys::AutoBUpath, defaultFolder());
    TJQInstAlgForm form(environment());
    // A group another module puts on the window is loaded and written with the rest.
    core::SettingGroup group{TJQInstAlgForm::MaintenancePage, QStringLiteral("CodelijstServerGroupBox"),
                             QStringLiteral("Codelijst server"),
                             {core::SettingField::text(kCodeListURL, QStringLiteral("Adres"), QStringLiteral("CodeListURLEdit")),
                              core::SettingField::secret(kCodeListPassword, QStringLiteral("Wachtwoord"),
                                                         QStringLiteral("CodeListPasswordEdit"))}};
    form.addSettingGroup(group);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Instellingen Algemeen"));
    EXPECT_EQ(child<QLabel>(&form, "DBaseVersionLabel")->text(), QStringLiteral("10.1.11.0"));
    EXPECT_EQ(child<QLineEdit>(&form, "CodeListURLEdit")->text(), QStringLiteral("ftps://codes.example"));
    EXPECT_EQ(child<QLineEdit>(&form, "CodeListPasswordEdit")->echoMode(), QLineEdit::Password);

    const QString elders = path(QStringLiteral("elders"));
    // Index 5 is written as "dword:5"; the paper-source index 12 and update interval 3 below are
    // stored the same way.
    child<QComboBox>(&form, "BUintervalcxImageComboBox")->setCurrentIndex(5);
    QLineEdit* folder = child<QLineEdit>(&form, "AutoBUpath");
    folder->clear();
    QTest::keyClicks(folder, elders);
    // Each click toggles the checked default, which is why these read back as "dword:0" while
    // BUemail reads "dword:1".
    QTest::mouseClick(child<QCheckBox>(&form, "BUconfirmCBox"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(&form, "BUemailCBox"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(&form, "BUemailaddress"), QStringLiteral("kees@kwekerij.nl"));
    child<QRadioButton>(&form, "ColorBWrgroupZwartWit")->click();
    child<QComboBox>(&form, "ReportPrinterComboBox")->setCurrentText(QStringLiteral("Etiketten"));
    child<QComboBox>(&form, "ReportPaperSourcecombobox")->setCurrentIndex(12);
    QTest::mouseClick(child<QCheckBox>(&form, "DoPageFooter"), Qt::LeftButton);
    child<QRadioButton>(&form, "ExportFormatRGroupWaarden")->click();
    QTest::mouseClick(child<QCheckBox>(&form, "ExportColumnHeaderCBox"), Qt::LeftButton);
    child<QComboBox>(&form, "CodelistupdateintervalcxImageComboBox")->setCurrentIndex(3);
    QTest::mouseClick(child<QCheckBox>(&form, "ClupdconfirmCBox"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(&form, "ProgramAutoUpdateCheckBox"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(&form, "cxPropertiesStoredRoamingCheckBox"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(&form, "CodeListPasswordEdit"), QStringLiteral("Tulp%2024"));

    QTest::mouseClick(child<QPushButton>(&form, "OKButton"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The module receives the chosen folder with a "/" added.
    EXPECT_EQ(m_moduleFolder, elders + u'/');

    const QJsonObject stored = readWithConfigparser();
    // Only the configparser part is skipped without python3; the checks above have already run.
    if (stored.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const std::pair<const char*, QString> expected[] = {
        {"BUinterval", QStringLiteral("dword:5")},
        {"AutoBUpath", QStringLiteral("sz:") + elders},
        {"BUconfirm", QStringLiteral("dword:0")},
        {"BUemail", QStringLiteral("dword:1")},
        {"BUemailaddress", QStringLiteral("sz:kees@kwekerij.nl")},
        {"PrintBlackWhite", QStringLiteral("dword:1")},
        {"ReportPrinter", QStringLiteral("sz:Etiketten")},
        {"Reportbin", QStringLiteral("dword:12")},
        {"DoPageFooter", QStringLiteral("dword:0")},
        {"ExportFormat", QStringLiteral("dword:1")},
        {"ExportColumnHeader", QStringLiteral("dword:0")},
        {"clupdinterval", QStringLiteral("dword:3")},
        {"clupdconfirm", QStringLiteral("dword:0")},
        {"ProgramAutoUpdate", QStringLiteral("dword:0")},
        {"cxPropertiesStoredRoaming", QStringLiteral("dword:0")},
        {"CodeListURL", QStringLiteral("sz:ftps://codes.example")},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(stored.value(QLatin1String(key)).toString(), value) << key;
    // The dates are shown, not written.
    EXPECT_FALSE(stored.contains(QStringLiteral("LastBUdatetime")));
    EXPECT_FALSE(stored.contains(QStringLiteral("LastClupddatetime")));
    // The secret is stored enciphered.
    EXPECT_FALSE(userFileBytes().contains("Tulp"));
    EXPECT_EQ(m_settings->read(kCodeListPassword), QStringLiteral("Tulp%2024"));

    // The window reloads what it wrote.
    EXPECT_EQ(child<QComboBox>(&form, "ReportPrinterComboBox")->currentText(), QStringLiteral("Etiketten"));
    EXPECT_TRUE(child<QRadioButton>(&form, "ColorBWrgroupZwartWit")->isChecked());
}

TEST_F(GeneralSettingsWindow, OkKeepsTheCodeListLoginItDidNotTouch)
{
    reg().write(keys::AutoBUpath, defaultFolder());
    // Nothing stored: the built-in login; stored: the user's own.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("KTE7MWQR")},
        {QStringLiteral("Eigen#Wacht 1"), QStringLiteral("Eigen#Wacht 1")},
    };
    for (const auto& [stored, expected] : cases) {
        // Removed each pass, so the first case really starts with nothing stored.
        reg().remove(keys::CodeListPassword);
        if (!stored.isEmpty())
            m_settings->write(keys::CodeListPassword, stored);
        TJQInstAlgForm form(environment());
        form.addSettingGroup(core::CodeListServerSettings());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(child<QLineEdit>(&form, "CodeListUserEdit")->text(), QStringLiteral("Tulk"));
        EXPECT_EQ(child<QLineEdit>(&form, "CodeListPasswordEdit")->echoMode(), QLineEdit::Password);
        QTest::mouseClick(child<QPushButton>(&form, "OKButton"), Qt::LeftButton);
        EXPECT_EQ(m_settings->read(keys::CodeListPassword), expected) << stored.toStdString();
        // Whatever OK wrote, the password is not in the file's plain bytes.
        EXPECT_FALSE(userFileBytes().contains(expected.toUtf8()));
    }
}

// The backup goes to one address: a list or a crafted address is refused at OK, naming the field, and nothing
// is written.
TEST_F(GeneralSettingsWindow, BackupAddressIsOneCheckedAddress)
{
    reg().write(keys::AutoBUpath, defaultFolder());
    // A list and an address with trailing shell text; each must be refused with its own reason.
    const struct
    {
        const char* typed;
        const char* told;
    } cases[] = {
        {"kees@kwekerij.nl; piet@kwekerij.nl", "hoort één e-mail adres, geen lijst"},
        {"kees@kwekerij.nl' --attach /etc/hostname", "geen gewoon e-mail adres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The file is hashed before the window opens, so any write at all, even of another
        // setting, fails the test.
        const QByteArray before = QCryptographicHash::hash(userFileBytes(), QCryptographicHash::Sha256);
        TJQInstAlgForm form(environment());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QLineEdit* address = child<QLineEdit>(&form, "BUemailaddress");
        address->clear();
        QTest::keyClicks(address, QString::fromUtf8(c.typed));
        // Cleared so only the messages from this OK are counted.
        dialogs.clear();
        QTest::mouseClick(child<QPushButton>(&form, "OKButton"), Qt::LeftButton);
        // A refused OK keeps the window open.
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'|').toStdString();
        const QString text = dialogs.texts(ui::Icon::Error).first();
        EXPECT_TRUE(text.contains(QStringLiteral("\"E-mail back-up naar\""))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.told))) << text.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(userFileBytes(), QCryptographicHash::Sha256), before);
        // Closes this window before the next case builds a fresh one.
        form.reject();
    }
}

TEST_F(GeneralSettingsWindow, CancelLeavesTheFileByteForByteAndTheNextShowReloads)
{
    reg().write(keys::AutoBUpath, defaultFolder());
    reg().write(keys::BUinterval, 3);
    reg().write(keys::ReportPrinter, QStringLiteral("Kantoor"));
    TJQInstAlgForm form(environment());
    // The hash is taken after construction, so only what Cancel does is compared.
    const QByteArray before = QCryptographicHash::hash(userFileBytes(), QCryptographicHash::Sha256);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    child<QComboBox>(&form, "BUintervalcxImageComboBox")->setCurrentIndex(0);
    child<QComboBox>(&form, "ReportPrinterComboBox")->setCurrentIndex(0);
    QTest::mouseClick(child<QCheckBox>(&form, "DoPageFooter"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(&form, "BUemailaddress"), QStringLiteral("x@y.nl"));
    QTest::mouseClick(child<QPushButton>(&form, "CancelButton"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(QCryptographicHash::hash(userFileBytes(), QCryptographicHash::Sha256), before);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Stored interval 3 shows as "Elke dag"; the reload replaces the index 0 chosen before Cancel.
    EXPECT_EQ(child<QComboBox>(&form, "BUintervalcxImageComboBox")->currentText(), QStringLiteral("Elke dag"));
    EXPECT_EQ(child<QComboBox>(&form, "ReportPrinterComboBox")->currentText(), QStringLiteral("Kantoor"));
    EXPECT_TRUE(child<QCheckBox>(&form, "DoPageFooter")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(&form, "BUemailaddress")->text().isEmpty());
    form.reject();
}

TEST_F(GeneralSettingsWindow, DeletedBackupFolderAsksForTheDefault)
{
    // A folder that is never created, so the window finds the stored backup folder missing.
    const QString gone = path(QStringLiteral("weg"));
    const struct
    {
        Button answer;
        QString edit;
        QString stored;
    } cases[] = {
        {Button::Yes, defaultFolder(), defaultFolder()},
        {Button::No, gone, gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == Button::Yes ? "Yes" : "No");
        reg().write(keys::AutoBUpath, gone);
        m_moduleFolder.clear();
        dialogs.clear();
        dialogs.expect(Button::Yes | Button::No, c.answer);
        TJQInstAlgForm form(environment());
        // The question is asked while the window is constructed, before it is shown.
        dialogs.verifyDone();
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().text,
                  QStringLiteral("Uw back-up map (%1) kan niet gevonden worden.\r\nBack-up map terugzetten naar standaard (%2)?")
                      .arg(gone, defaultFolder()));
        // Yes resets both the edit and the stored path to the default; No keeps the missing folder
        // in both.
        EXPECT_EQ(child<QLineEdit>(&form, "AutoBUpath")->text(), c.edit);
        EXPECT_EQ(reg().read(keys::AutoBUpath), c.stored);
        EXPECT_EQ(m_moduleFolder, core::withTrailingSeparator(c.edit));
    }
}

TEST_F(GeneralSettingsWindow, LoadsBeforeTheGlobalModuleExists)
{
    // Made at start-up before the modules: no module to give the folder to, and nothing fails.
    reg().write(keys::AutoBUpath, defaultFolder());
    core::InstAlgEnvironment env = environment();
    // Both hooks are null here. The version label stays empty and OK is still accepted.
    env.setModuleBackupFolder = nullptr;
    env.databaseVersion = nullptr;
    TJQInstAlgForm form(env);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(child<QLabel>(&form, "DBaseVersionLabel")->text().isEmpty());
    QTest::mouseClick(child<QPushButton>(&form, "OKButton"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(GeneralSettingsWindow, DatesPrintersBinsAndHookButtons)
{
    reg().write(keys::AutoBUpath, defaultFolder());
    reg().write(keys::LastClupddatetime, QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    reg().write(keys::LastBUdatetime, QDateTime(QDate(2023, 12, 31), QTime(8, 0)));
    // A printer that no longer exists falls back to index 0, "Standaard printer". The three
    // entries are that one plus the two fixture printers.
    reg().write(keys::ReportPrinter, QStringLiteral("Verhuisd"));
    TJQInstAlgForm form(environment());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(child<QLineEdit>(&form, "LastCodeListUpdcxEdit")->text(), QStringLiteral("05 maart 2024 14:07 uur"));
    EXPECT_EQ(child<QLineEdit>(&form, "LastBackcxEdit")->text(), QStringLiteral("31 december 2023 08:00 uur"));

    QComboBox* printer = child<QComboBox>(&form, "ReportPrinterComboBox");
    EXPECT_EQ(printer->count(), 3);
    EXPECT_EQ(printer->currentIndex(), 0);
    EXPECT_EQ(printer->currentText(), QStringLiteral("Standaard printer"));
    QComboBox* bins = child<QComboBox>(&form, "ReportPaperSourcecombobox");
    EXPECT_EQ(bins->count(), 14);
    EXPECT_EQ(bins->itemText(0), QStringLiteral("First"));
    EXPECT_EQ(bins->itemText(13), QStringLiteral("Last"));
    // No bin is stored in this test, so none of the 14 is selected.
    EXPECT_EQ(bins->currentIndex(), -1);
    EXPECT_TRUE(child<QPushButton>(&form, "CopyInstellingenFromPrevVersionButton")->text().contains(QStringLiteral("versie 9.0.")));

    // Without the code-list module its buttons are off; with it they call it.
    EXPECT_FALSE(child<QPushButton>(&form, "NuUpdatenButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&form, "UpdateUDBLandcodesButton")->isEnabled());
    int downloads = 0;
    // The hooks are set after construction, so LoadSettings is run again to enable the buttons.
    // The fake download writes a new date, and the edit shows it after the click, so the window
    // rereads the date after a download.
    form.environment().downloadCodeLists = [&](const QVariantMap&) {
        ++downloads;
        reg().write(keys::LastClupddatetime, QDateTime(QDate(2024, 10, 1), QTime(6, 30)));
    };
    form.environment().importCountryCodes = [](const QString&) {};
    form.LoadSettings();
    ASSERT_TRUE(child<QPushButton>(&form, "NuUpdatenButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&form, "UpdateUDBLandcodesButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(&form, "NuUpdatenButton"), Qt::LeftButton);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(child<QLineEdit>(&form, "LastCodeListUpdcxEdit")->text(), QStringLiteral("01 oktober 2024 06:30 uur"));
    form.reject();
}

TEST_F(GeneralSettingsWindow, RestoresTheMachineWideSettingsOfVersionNine)
{
    reg().write(keys::AutoBUpath, defaultFolder());
    {
        TJQInstAlgForm form(environment());
        // With no version 9.0 machine settings present, the copy button is disabled.
        EXPECT_FALSE(child<QPushButton>(&form, "CopyInstellingenFromPrevVersionButton")->isEnabled());
    }
    {
        // A second registry on the machine hive, with the same company and application but version
        // "9.0", holds the old values to restore.
        settings::TYqRegistry machine(m_roots);
        machine.setAppRootKey(settings::TRegistryHive::rhLocalMachine);
        machine.setCompany(reg().Company());
        machine.setApplicName(reg().ApplicName());
        machine.setVersion(QStringLiteral("9.0"));
        machine.write(keys::BUinterval, 6);
        machine.write(keys::BUemailaddress, QStringLiteral("oud@kwekerij.nl"));
    }
    TJQInstAlgForm form(environment());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QPushButton* copy = child<QPushButton>(&form, "CopyInstellingenFromPrevVersionButton");
    ASSERT_TRUE(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    // The click writes the restored interval at once, before OK.
    EXPECT_EQ(reg().read(keys::BUinterval, 0), 6);
    // The window shows the restored values, so OK keeps them.
    EXPECT_EQ(child<QLineEdit>(&form, "BUemailaddress")->text(), QStringLiteral("oud@kwekerij.nl"));
    QTest::mouseClick(child<QPushButton>(&form, "OKButton"), Qt::LeftButton);
    EXPECT_EQ(reg().read(keys::BUinterval, 0), 6);
    EXPECT_EQ(reg().read(keys::BUemailaddress), QStringLiteral("oud@kwekerij.nl"));
}

TEST_F(GeneralSettingsWindow, PrinterListComesFromCups)
{
    const QString server = qEnvironmentVariable("KV_TEST_CUPS_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "KV_TEST_CUPS_SERVER is not set: no CUPS test server";
    // CUPS_SERVER is the environment variable the CUPS client library reads for its server. With
    // printSystem null, the window asks the system for its printers.
    qputenv("CUPS_SERVER", server.toUtf8());
    reg().write(keys::AutoBUpath, defaultFolder());
    reg().write(keys::ReportPrinter, qEnvironmentVariable("KV_TEST_CUPS_PRINTER"));
    core::InstAlgEnvironment env = environment();
    env.printSystem = nullptr;
    TJQInstAlgForm form(env);
    QComboBox* printer = child<QComboBox>(&form, "ReportPrinterComboBox");
    EXPECT_EQ(printer->itemText(0), QStringLiteral("Standaard printer"));
    EXPECT_EQ(printer->currentText(), qEnvironmentVariable("KV_TEST_CUPS_PRINTER"));
}

TEST(ProgressMemoForm, RefusesToCloseWhileBusyAndGoesAfterDoorgaan)
{
    // QPointer becomes null once the window deletes itself, which the test checks at the end.
    QPointer<core::TProgressMemoForm> form = new core::TProgressMemoForm;
    form->begin(QStringLiteral("Importeren codelijsten"), QStringLiteral("Even geduld..."));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->addLine(QStringLiteral("florecompc2.txt: 1200 regels"));
    form->addLine(QStringLiteral("ec_land.udb: 250 regels"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Importeren codelijsten"));
    auto* cont = form->findChild<QPushButton*>(QStringLiteral("ContinueButton"));
    ASSERT_TRUE(cont);
    EXPECT_FALSE(cont->isEnabled());
    EXPECT_EQ(cont->text(), QStringLiteral("Doorgaan"));

    // The window's close button, Escape and a reject are all refused while busy.
    EXPECT_FALSE(form->close());
    QTest::keyClick(form, Qt::Key_Escape);
    form->reject();
    // Any deleteLater caused by the refused closes would run here; the pointer staying valid shows
    // none was queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());

    // finish() ends the busy state, hides the info label and enables "Doorgaan". The lines added
    // stay in order.
    form->finish();
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("InfoLabel"))->isVisible());
    EXPECT_TRUE(cont->isEnabled());
    EXPECT_EQ(form->lines(), (QStringList{QStringLiteral("florecompc2.txt: 1200 regels"), QStringLiteral("ec_land.udb: 250 regels")}));
    // Its user waits for "Doorgaan"; closing frees the window.
    QTimer::singleShot(0, cont, [cont] { QTest::mouseClick(cont, Qt::LeftButton); });
    form->waitUntilClosed();
    // Running deferred deletes clears the QPointer, showing that closing deleted the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
}

} // namespace
