// "Netwerk Instellingen" and the master-right window over the global module: a database file with the
// embedded engine and a database on the loopback Firebird server, read back with isql-fb.

#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "core/schema/schema.h"
#include "core/ui/application.h"
#include "core/ui/formnetoptions.h"
#include "core/ui/jqinstalgform.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUuid>

using namespace kv;
using core::TFormNetOptions;
using core::TJQglobalDmod;
using ui::Button;

namespace {

// Suffix added to the window title when the user may not change the settings;
// ReadOnlyWithoutAdministratorRights compares the whole title against "Netwerk Instellingen"
// followed by this text.
const QString kReadOnly = QStringLiteral("    (alleen lezen, aanpassen kan alleen door administrator)");

// Builds the global module and the network-options window over GlobalDmodTest's settings and
// folder. No test gets a running module from SetUp: each calls start() itself, so it can first
// write registry values, flip m_admin or replace parts of the environment.
class LocationWindow : public test::GlobalDmodTest
{
protected:
    void SetUp() override
    {
        GlobalDmodTest::SetUp();
        // Gives this PC master rights by default, which is why the first window shows the MASTER
        // text in Label2. The read-only test writes 0 over it after SetUp.
        reg().write(keys::UserRightsLevel, 1);
    }

    void TearDown() override
    {
        // The window is reset before the module, because it was handed the module's raw pointer
        // through setGlobal in start().
        form.reset();
        dmod.reset();
        // Only makeServerDatabase sets m_serverFile, so a database file on the server folder is
        // removed only by tests that made one.
        if (!m_serverFile.isEmpty())
            QFile::remove(m_serverFile);
    }

    // The window gets the module before JQglobalDmodCreate runs. A showLocationWindow hook that
    // the module calls during its creation can therefore already use `form`, as
    // OpenErrorOffersTheWindowAndTheStartGoesOn does.
    void start(core::GlobalDmodEnvironment env)
    {
        dmod = std::make_unique<TJQglobalDmod>(std::move(env));
        core::NetOptionsEnvironment netEnv;
        netEnv.settings = m_settings.get();
        netEnv.defaultPicturesFolder = QDir(m_dir.path()).filePath(QStringLiteral("beelden"));
        // The lambda reads m_admin at each call, not when start() runs, so the window always sees
        // the fixture's current value.
        netEnv.isUserAdmin = [this] { return m_admin; };
        form = std::make_unique<TFormNetOptions>(netEnv);
        form->setGlobal(dmod.get());
        dmod->JQglobalDmodCreate();
    }
    // Starts with the fixture's unchanged environment.
    void start() { start(environment()); }

    void showForm()
    {
        // A non-modal show lets the test click the window directly instead of blocking in exec().
        // Tests call this again after OK or Cancel has hidden the window.
        form->setWindowModality(Qt::NonModal);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    template <class W>
    W* child(const char* name) const
    {
        // Looks the widget up by object name. A missing widget records a failure naming it, and
        // the call returns null.
        W* w = form->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // A real mouse click, so the button's handler runs as it would for a user.
    void click(const char* name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }

    // A database with the program's schema and the given version on the loopback server; empty when none runs.
    db::ConnectParams makeServerDatabase(const QString& version)
    {
        // Both variables are needed. Without either, the default ConnectParams comes back with an
        // empty database, which the caller uses to skip the test.
        if (qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST") || qEnvironmentVariableIsEmpty("KV_TEST_FB_DBDIR"))
            return {};
        m_serverFile = QDir(qEnvironmentVariable("KV_TEST_FB_DBDIR"))
                           .filePath(QStringLiteral("loc-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
        db::ConnectParams p;
        // Firebird's "host:path" form makes the connection go through the server instead of the
        // embedded engine.
        p.database = qEnvironmentVariable("KV_TEST_FB_HOST") + u':' + m_serverFile;
        // The user falls back to SYSDBA when KV_TEST_FB_USER is unset. The password is taken as
        // given and may be empty.
        p.user = qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA"));
        p.password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
        db::Connection::createDatabase(p);
        db::Connection c;
        c.open(p);
        c.executeScript(core::schema::createScript());
        // A single SETTINGS row carries the given version. The first test passes an older one so
        // that OK has something to upgrade.
        c.execute(QStringLiteral("INSERT INTO SETTINGS (DBASEVERSION) VALUES (:V)"), {{QStringLiteral("V"), version}});
        // Committed before closing, so the window's own connection and storedVersionOf see the
        // row.
        c.commit();
        c.close();
        return p;
    }

    // What isql-fb prints for the engine version of the database.
    static QString isqlEngineVersion(const db::ConnectParams& p)
    {
        // Returns empty when isql-fb is not on the path, when it runs longer than 30 s, or when it
        // exits non-zero. The caller asserts on a non-empty answer.
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (isql.isEmpty())
            return {};
        QProcess proc;
        proc.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), p.user, QStringLiteral("-password"), p.password,
                          p.database});
        // isql reads the statement from standard input. Closing the write channel ends that input,
        // so isql runs the statement and quits.
        proc.write("SELECT rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database;\n");
        proc.closeWriteChannel();
        if (!proc.waitForFinished(30000) || proc.exitCode() != 0)
            return {};
        const QStringList lines = QString::fromLocal8Bit(proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // The value is the last non-empty line, below isql's column heading and separator. It is
        // trimmed of padding.
        return lines.isEmpty() ? QString() : lines.last().trimmed();
    }

    static QString storedVersionOf(const db::ConnectParams& p)
    {
        // A connection of its own, separate from the module's, so it reads only what the window
        // has committed to the server.
        db::Connection c;
        c.open(p);
        const QString v = c.scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed();
        c.close();
        return v;
    }

    QByteArray userFile() const
    {
        // The raw bytes of the user's settings file, or empty if it cannot be opened. Tests
        // compare snapshots of it and search it for plain-text passwords.
        QFile f(m_settings->Reg().roots().userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Answers the message boxes the code under test shows. Tests script expected questions with
    // expect() and read the shown texts back.
    test::ScriptedDialogs dialogs;
    bool m_admin = true;
    QString m_serverFile;
    std::unique_ptr<TJQglobalDmod> dmod;
    std::unique_ptr<TFormNetOptions> form;
};

TEST_F(LocationWindow, ConnectsToTheServerAndBackToTheFile)
{
    // The database is made with a version older than the program's, so the upgrade on OK can be
    // observed.
    const db::ConnectParams server = makeServerDatabase(QStringLiteral("10.0.5.2"));
    if (server.database.isEmpty())
        GTEST_SKIP() << "KV_TEST_FB_HOST is not set: no Firebird test server";
    const QString engine = isqlEngineVersion(server);
    ASSERT_FALSE(engine.isEmpty()) << "isql-fb gave no engine version";
    const QString host = qEnvironmentVariable("KV_TEST_FB_HOST");
    const QString client = db::Connection::clientVersion();

    // A blank stored server path makes the window fill in the embedded file's path when the server
    // is chosen, as checked a few lines below.
    reg().write(keys::ServerDatabase, QString());
    start();
    ASSERT_TRUE(dmod->JQDatabase().isOpen());
    showForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Netwerk Instellingen"));
    EXPECT_EQ(text("Label1"), QStringLiteral("Database local embedded"));
    EXPECT_EQ(text("Label2"), QStringLiteral("Deze PC heeft MASTER (hoge/server) beheerrechten"));
    EXPECT_EQ(text("LabelConnectStatus"), QStringLiteral("Verbonden"));
    EXPECT_EQ(child<QPushButton>("ConnectButton")->text(), QStringLiteral("Verbinding verbreken"));
    // While the embedded engine is in use, both labels show only the client library's version.
    EXPECT_EQ(text("LocalDbaseVersionLabel"), QStringLiteral("(versie: %1)").arg(client));
    EXPECT_EQ(text("ServerDbaseVersionLabel"), QStringLiteral("(client versie: %1)").arg(client));
    EXPECT_TRUE(child<QGroupBox>("LocalDbaseGroupBox")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("ServerGroupBox")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("ServerPassWordEdit")->echoMode(), QLineEdit::Password);

    // Choosing the server while connected closes the connection.
    click("FirebirdServerDbaseRadioButton");
    EXPECT_FALSE(dmod->JQDatabase().isOpen());
    EXPECT_EQ(text("LabelConnectStatus"), QStringLiteral("NIET verbonden"));
    EXPECT_EQ(child<QLabel>("LabelConnectStatus")->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(child<QPushButton>("ConnectButton")->text(), QStringLiteral("Verbinding maken"));
    EXPECT_EQ(text("ServerDbaseVersionLabel"), QStringLiteral("(geen versie informatie)"));
    EXPECT_EQ(child<QLineEdit>("ServerDatabaseEdit")->text(), dbPath()); // the blank server path took the file's
    EXPECT_TRUE(child<QGroupBox>("ServerGroupBox")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("LocalDbaseGroupBox")->isEnabled());

    QLineEdit* user = child<QLineEdit>("ServerUserNameEdit");
    // Each field is cleared and then typed into key by key, so the window's edit handlers run as
    // they would for a user.
    user->clear();
    QTest::keyClicks(user, server.user);
    QLineEdit* password = child<QLineEdit>("ServerPassWordEdit");
    password->clear();
    QTest::keyClicks(password, server.password);
    QComboBox* serverName = child<QComboBox>("ServerNameComboBox");
    serverName->clearEditText();
    QTest::keyClicks(serverName->lineEdit(), host);
    QLineEdit* path = child<QLineEdit>("ServerDatabaseEdit");
    path->clear();
    QTest::keyClicks(path, m_serverFile);
    click("ConnectButton");
    // On failure, the texts of every dialog shown are printed, so the reason the connection failed
    // is visible.
    ASSERT_TRUE(dmod->JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_FALSE(dmod->IsEmbeddedConnection());
    EXPECT_EQ(text("LabelConnectStatus"), QStringLiteral("Verbonden"));
    // Once connected to the server, the label adds the engine version that isql-fb reported for
    // the same database.
    EXPECT_EQ(text("ServerDbaseVersionLabel"), QStringLiteral("(client versie: %1  Server versie: %2)").arg(client, engine));

    // OK stores the server and upgrades the older database only when nobody else is attached.
    {
        db::Connection other;
        // This second attachment makes the database "in use". The window's warning is answered
        // with Cancel, so the version stays 10.0.5.2. The server settings are still stored and the
        // window still closes.
        other.open(server);
        dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("wordt gebruikt door een andere gebruiker"));
        click("OKButton");
        dialogs.verifyDone();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(storedVersionOf(server), QStringLiteral("10.0.5.2"));
        other.close();
    }
    // 1 marks the server choice; the last part of this test reads 0 after going back to the
    // embedded file.
    EXPECT_EQ(reg().read(keys::FBdbaseType, -1), 1);
    EXPECT_EQ(reg().read(keys::ServerName), host);
    EXPECT_EQ(reg().read(keys::ServerDatabase), m_serverFile);
    EXPECT_EQ(reg().read(keys::ServerUserName), server.user);
    // The password read back through AppSettings matches, while the next line shows the file never
    // holds it in plain bytes.
    EXPECT_EQ(m_settings->read(keys::ServerPassWord), server.password);
    EXPECT_FALSE(userFile().contains(server.password.toUtf8()));
    ASSERT_TRUE(dmod->JQDatabase().isOpen());

    // Alone on the database, the next OK upgrades it; the window shows the live connection.
    showForm();
    EXPECT_EQ(text("Label1"), QStringLiteral("Database op Server"));
    EXPECT_EQ(child<QComboBox>("ServerNameComboBox")->currentText(), host);
    EXPECT_TRUE(child<QRadioButton>("FirebirdServerDbaseRadioButton")->isChecked());
    click("OKButton");
    EXPECT_EQ(storedVersionOf(server), QStringLiteral(KV_PROGRAM_VERSION));
    EXPECT_TRUE(dmod->JQDatabase().isOpen());

    // Back to the file: "S&tandaard" connects to the standard local database.
    showForm();
    click("LocalEmbeddedDbaseRadioButton");
    EXPECT_FALSE(dmod->JQDatabase().isOpen());
    // Another path is typed first, so the test can show that "S&tandaard" replaces it with the
    // standard database path.
    child<QLineEdit>("EmbeddedDBaseFile")->setText(QStringLiteral("/elders/ander.fdb"));
    click("StandardDbaseFileButton");
    EXPECT_EQ(child<QLineEdit>("EmbeddedDBaseFile")->text(), dbPath());
    ASSERT_TRUE(dmod->JQDatabase().isOpen());
    EXPECT_TRUE(dmod->IsEmbeddedConnection());
    EXPECT_EQ(dmod->JQDatabase().params().database, dbPath());
    click("OKButton");
    EXPECT_EQ(reg().read(keys::FBdbaseType, -1), 0);
    EXPECT_EQ(reg().read(keys::FBembeddeddbasepath), dbPath());
}

TEST_F(LocationWindow, ReadOnlyWithoutAdministratorRights)
{
    // Both are needed: m_admin drives isUserAdmin, and level 0 removes the master right that SetUp
    // wrote.
    m_admin = false;
    reg().write(keys::UserRightsLevel, 0);
    start();
    ASSERT_TRUE(dmod->JQDatabase().isOpen());
    // Snapshot taken before the window is shown; Cancel, OK and the master-right window must all
    // leave these bytes unchanged.
    const QByteArray before = userFile();
    showForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Netwerk Instellingen") + kReadOnly);
    // Only these three stay usable; every other button, edit and combo box must be disabled.
    const QStringList open = {QStringLiteral("OKButton"), QStringLiteral("CancelButton"), QStringLiteral("HelpButton")};
    int controls = 0;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w))
            continue;
        // A combo box's own line edit follows the combo, so it is not counted separately.
        if (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget()))
            continue; // the line edit inside the server combo
        ++controls;
        EXPECT_EQ(w->isEnabled(), open.contains(w->objectName())) << w->objectName().toStdString();
    }
    // The lower bound shows the loop really visited the window's controls, not an empty set.
    EXPECT_GE(controls, 14);

    // A change handler reached anyway does nothing but say why.
    form->ConnectButtonClick();
    EXPECT_TRUE(dmod->JQDatabase().isOpen());
    // value(0) gives an empty string when no warning was shown, so the comparison fails instead of
    // indexing past the end.
    EXPECT_EQ(dialogs.texts(ui::Icon::Warning).value(0),
              QStringLiteral("U kunt netwerkinstellingen alleen aanpassen indien u als\r\nAdministrator/Beheerder ingelogd bent\r\n"
                             "(log in as Administrator en probeer opnieuw\r\nof informeer bij uw systeembeheerder)"));

    // Neither Cancel (no question) nor OK changes anything.
    click("CancelButton");
    showForm();
    click("OKButton");
    EXPECT_TRUE(dmod->JQDatabase().isOpen());
    EXPECT_EQ(userFile(), before);

    // Nor can such a user give himself the master right.
    core::TNetAccessForm access(*m_settings, dialogs, QStringLiteral("Kolvanta EAB"), dbPath(), true, false);
    auto* box = access.findChild<QCheckBox*>(QStringLiteral("ServerControlCBox"));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    box->setChecked(true);
    QTest::mouseClick(access.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    EXPECT_EQ(reg().read(keys::UserRightsLevel, -1), 0);
    EXPECT_EQ(userFile(), before);
}

TEST_F(LocationWindow, CancelAndOkRestoresTheStoredDatabase)
{
    start();
    ASSERT_TRUE(dmod->JQDatabase().isOpen());
    // The question both Cancel cases expect. The answer decides whether the stored settings are
    // reconnected.
    const QString question = QStringLiteral("Wilt u terugkeren naar de originele database-netwerk instelling?\r\n"
                                            "(dus de wijzigingen ongedaan maken?)");

    // Cancel answered with Cancel leaves the connection as it is: closed by the server choice.
    showForm();
    click("FirebirdServerDbaseRadioButton");
    ASSERT_FALSE(dmod->JQDatabase().isOpen());
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, question);
    // Cancel on the question keeps the window's changes, here the connection that the server
    // choice closed.
    click("CancelButton");
    dialogs.verifyDone();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(dmod->JQDatabase().isOpen());

    // Answered with OK, the stored settings come back and are connected.
    showForm();
    // The window shows the connection as the previous Cancel left it.
    EXPECT_EQ(text("LabelConnectStatus"), QStringLiteral("NIET verbonden"));
    click("FirebirdServerDbaseRadioButton");
    // A server name that does not exist shows that OK on the question restores the stored
    // settings, not what the window holds.
    child<QComboBox>("ServerNameComboBox")->setCurrentText(QStringLiteral("nergens"));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, question);
    click("CancelButton");
    dialogs.verifyDone();
    ASSERT_TRUE(dmod->JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(dmod->IsEmbeddedConnection());
    EXPECT_EQ(dmod->JQDatabase().params().database, dbPath());
    EXPECT_TRUE(child<QRadioButton>("LocalEmbeddedDbaseRadioButton")->isChecked());
    // Restoring never stored the server choice, so the key that the fixture never wrote stays
    // absent.
    EXPECT_FALSE(reg().exists(keys::ServerName));
}

TEST_F(LocationWindow, ServerListAndMasterRight)
{
    // A stored server name is added to the list after the built-in "localhost".
    reg().write(keys::ServerName, QStringLiteral("fbserver"));
    start();
    showForm();
    QComboBox* servers = child<QComboBox>("ServerNameComboBox");
    const QStringList expected = {QStringLiteral("localhost"), QStringLiteral("fbserver")};
    // Lists the combo box's items in order, for comparing before and after the refresh.
    auto items = [servers] {
        QStringList list;
        for (int i = 0; i < servers->count(); ++i)
            list << servers->itemText(i);
        return list;
    };
    EXPECT_EQ(items(), expected);
    click("FirebirdServerDbaseRadioButton");
    // Refreshing keeps the same two entries and the stored server as the current one.
    click("RefreshServersButton");
    EXPECT_EQ(items(), expected);
    EXPECT_EQ(servers->currentText(), QStringLiteral("fbserver"));
    servers->hidePopup();

    // An administrator's workstation: the box starts checked; OK writes what it says.
    for (const bool checked : {false, true}) {
        core::TNetAccessForm access(*m_settings, dialogs, QStringLiteral("Kolvanta EAB"), dbPath(), true, true);
        EXPECT_EQ(access.windowTitle(), QStringLiteral("Instelling Kolvanta EAB Netwerk-database beheer-rechten"));
        auto* box = access.findChild<QCheckBox*>(QStringLiteral("ServerControlCBox"));
        ASSERT_TRUE(box && box->isChecked() && box->isEnabled());
        const QString memo = access.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        // The memo opens with the database path given to the constructor, indented on its own
        // line.
        EXPECT_TRUE(memo.startsWith(QStringLiteral("De Kolvanta EAB database staat momenteel op:\n\n    ") + dbPath() + u'\n'))
            << memo.toStdString();
        EXPECT_TRUE(memo.contains(QStringLiteral("Dit is lokaal op deze PC\nUw PC is dus SERVER\n")));
        EXPECT_TRUE(memo.contains(QStringLiteral("Aanbevolen is Kolvanta EAB CLIENTS geen server beheer-rechten,")));
        // In the unchecked case a click clears the box, so OK writes 0; otherwise OK writes 1.
        if (!checked)
            QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(access.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        EXPECT_EQ(reg().read(keys::UserRightsLevel, -1), checked ? 1 : 0);
    }
}

TEST_F(LocationWindow, OpenErrorOffersTheWindowAndTheStartGoesOn)
{
    // Points the embedded path at a file in the database folder that does not exist, so the
    // module's first open fails.
    reg().write(keys::FBembeddeddbasepath, QDir(dbaseFolder()).filePath(QStringLiteral("weg.fdb")));
    core::GlobalDmodEnvironment env = environment();
    QString caption;
    // Replaces the hook the module calls to offer another location. The queued lambda runs once
    // execWithCaption's modal loop is going. It checks that the form is the active modal window,
    // records its caption, enters the working path and presses OK.
    env.showLocationWindow = [this, &caption](const QString& c) {
        QTimer::singleShot(0, [this, &caption] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w != form.get()) {
                ADD_FAILURE() << "the location window is not shown";
                return;
            }
            caption = w->windowTitle();
            child<QLineEdit>("EmbeddedDBaseFile")->setText(dbPath());
            click("OKButton");
        });
        // The module receives whatever execWithCaption returns.
        return form->execWithCaption(c);
    };
    // The open error is answered with OK, which leads the module to call showLocationWindow.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Error DB 3"));
    start(env);
    dialogs.verifyDone();
    EXPECT_EQ(caption, QStringLiteral("Probeer andere database locatie...."));
    ASSERT_TRUE(dmod->JQDatabase().isOpen());
    EXPECT_EQ(reg().read(keys::FBembeddeddbasepath), dbPath());
    // The rest of the start ran on the chosen database.
    EXPECT_EQ(m_codeListChecks, 1);
    EXPECT_TRUE(dmod->tbSettings().isActive());
}

// The running program opens both windows from its settings menu.
TEST(SettingsMenu, OpensGeneralAndNetworkSettings)
{
    // The program below runs over these temporary user folders.
    test::TempUserFolders folders;
    ASSERT_TRUE(folders.isValid());
    {
        settings::AppSettings settings;
        settings.setUp();
        settings.Reg().write(keys::SettingsSet_QO, 1);
        settings.Reg().write(keys::UserRightsLevel, 1);
    }
    test::ScriptedDialogs dialogs;
    // The program asks for "Seizoen" while starting; the script answers it.
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    core::Application program(dialogs);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    dialogs.verifyDone();
    core::TJQaflevform* win = program.mainWindow();

    // Object name and title of the modal window that a menu action opened.
    struct Seen
    {
        QString object;
        QString title;
    } seen;
    // trigger() runs the window modally and does not return until it closes. The click is
    // therefore queued first and fires inside that modal loop. `button` points to a string
    // literal, so it outlives the queued call.
    auto answer = [&seen](const char* button) {
        QTimer::singleShot(0, [&seen, button] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) {
                ADD_FAILURE() << "no window opened";
                return;
            }
            seen = {w->objectName(), w->windowTitle()};
            QTest::mouseClick(w->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        });
    };

    auto* general = win->findChild<QAction*>(QStringLiteral("AlgemeenItem"));
    ASSERT_TRUE(general && general->isEnabled());
    EXPECT_EQ(general->text(), QStringLiteral("Algemeen/&Printen/Backup"));
    answer("CancelButton");
    general->trigger();
    EXPECT_EQ(seen.object, QStringLiteral("TJQInstAlgForm"));
    EXPECT_EQ(seen.title, QStringLiteral("Instellingen Algemeen"));
    // The general settings window stays with the program after Cancel, and shows the program's own
    // version.
    EXPECT_EQ(program.generalSettingsWindow()->findChild<QLabel*>(QStringLiteral("DBaseVersionLabel"))->text(),
              QStringLiteral(KV_PROGRAM_VERSION));

    auto* network = win->findChild<QAction*>(QStringLiteral("NetwerkItem"));
    ASSERT_TRUE(network && network->isEnabled());
    EXPECT_EQ(network->text(), QStringLiteral("&Netwerk..."));
    answer("OKButton");
    network->trigger();
    EXPECT_EQ(seen.object, QStringLiteral("TFormNetOptions"));
    EXPECT_EQ(seen.title, QStringLiteral("Netwerk Instellingen"));
    // OK on an unchanged network window leaves the database open.
    EXPECT_TRUE(program.globalDmod()->JQDatabase().isOpen());
    dialogs.verifyDone();
}

} // namespace
