/*
 * Lets the user choose where the program's database lives (an embedded local file, or a server
 * with user, password and database path) and where the images archive is, and connect or
 * disconnect on the spot. The constructor builds all controls once. Each programmatic show runs
 * showHandler, which loads the stored LocationSettings, lays the live connection's values over
 * them, and refreshes enabled states, status and version labels. Editing actions first pass
 * checkAdmin, and m_loading suppresses the reactions that programmatic changes would trigger. OK
 * saves and reconnects when the location differs, while Cancel may restore and reconnect to the
 * stored location. TNetAccessForm, opened from the access button, explains the rights and stores
 * whether this workstation has the master right.
 */
#include "core/ui/formnetoptions.h"

#include "core/dmod/globaldmod.h"
#include "core/util/yqutil.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kv::core {

namespace {

// Sets the object name and returns the same pointer, so creating, naming and assigning a widget
// fit in one expression.
template <class W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Only the WindowText role changes, which is the role a label draws its text with.
void setColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Appended to the window title for a non-administrator; the whole content area is disabled then.
const QString kReadOnlySuffix = QStringLiteral("    (alleen lezen, aanpassen kan alleen door administrator)");

} // namespace

// environment must carry settings (asserted). dialogs and isUserAdmin may be empty, in which case
// dialogs() and isAdmin() fall back to the process-wide versions.
TFormNetOptions::TFormNetOptions(NetOptionsEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_env(std::move(environment))
{
    Q_ASSERT(m_env.settings);
    setObjectName(QStringLiteral("TFormNetOptions"));
    m_caption = QStringLiteral("Netwerk Instellingen");
    setWindowTitle(m_caption);
    buildControls();
}

TFormNetOptions::~TFormNetOptions() = default;

// Without a global module the form still opens, but connected() stays false and the actions that
// need a database return early or do nothing.
void TFormNetOptions::setGlobal(TJQglobalDmod* global)
{
    m_global = global;
}

// The injected Dialogs wins; without one, Dialogs::current() is used.
kv::ui::Dialogs& TFormNetOptions::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

// An injected check replaces the utility check, so the caller decides what counts as
// administrator.
bool TFormNetOptions::isAdmin() const
{
    return m_env.isUserAdmin ? m_env.isUserAdmin() : kv::util::IsUserAdmin();
}

// Returns true for an administrator. Otherwise it warns and returns false, so each caller simply
// returns.
bool TFormNetOptions::checkAdmin()
{
    if (isAdmin())
        return true;
    dialogs().warning(adminOnlyText());
    return false;
}

// False without a global module; otherwise the open state of its database.
bool TFormNetOptions::connected() const
{
    return m_global && m_global->JQDatabase().isOpen();
}

// Everything except the button box sits in m_content, so a single setEnabled call in showHandler
// can lock it for non-administrators while OK and Cancel stay usable. The controls are only
// created here; their values come from showHandler.
void TFormNetOptions::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    m_content = new QWidget(this);
    outer->addWidget(m_content, 1);
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);

    m_label1 = named(new QLabel(m_content), QStringLiteral("Label1"));
    m_label2 = named(new QLabel(QStringLiteral("Deze PC heeft CLIENT (lage) beheerrechten"), m_content), QStringLiteral("Label2"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    v->addWidget(m_label1);
    v->addWidget(m_label2);

    m_localRadio = named(new QRadioButton(QStringLiteral("Locale database op deze PC              ('Firebird embedded server', "
                                                         "max. een gebruiker tegelijk)"),
                                          m_content),
                         QStringLiteral("LocalEmbeddedDbaseRadioButton"));
    v->addWidget(m_localRadio);
    m_fileGroup = named(new QGroupBox(QStringLiteral("Locaal database bestand"), m_content), QStringLiteral("LocalDbaseGroupBox"));
    {
        auto* g = new QGridLayout(m_fileGroup);
        m_file = named(new QLineEdit(m_fileGroup), QStringLiteral("EmbeddedDBaseFile"));
        // The path edit spans three columns above the row with Select, Standard and the version
        // label.
        g->addWidget(m_file, 0, 0, 1, 3);
        auto* select = named(new QPushButton(QStringLiteral("&Selecteer..."), m_fileGroup), QStringLiteral("SelectDbaseFileButton"));
        auto* standard = named(new QPushButton(QStringLiteral("S&tandaard"), m_fileGroup), QStringLiteral("StandardDbaseFileButton"));
        g->addWidget(select, 1, 0);
        g->addWidget(standard, 1, 1);
        m_localVersion = named(new QLabel(m_fileGroup), QStringLiteral("LocalDbaseVersionLabel"));
        g->addWidget(m_localVersion, 1, 2);
        g->setColumnStretch(2, 1);
        connect(select, &QPushButton::clicked, this, &TFormNetOptions::selectFile);
        connect(standard, &QPushButton::clicked, this, &TFormNetOptions::standardFile);
    }
    v->addWidget(m_fileGroup);

    m_serverRadio = named(new QRadioButton(QStringLiteral("Database op Firebird 2.5 server                     "
                                                          "(meerdere gebruikers tegelijk)"),
                                           m_content),
                          QStringLiteral("FirebirdServerDbaseRadioButton"));
    v->addWidget(m_serverRadio);
    m_serverGroup = named(new QGroupBox(QStringLiteral("Verbinding met server"), m_content), QStringLiteral("ServerGroupBox"));
    {
        auto* g = new QGridLayout(m_serverGroup);
        g->addWidget(new QLabel(QStringLiteral("Gebruiker"), m_serverGroup), 0, 0);
        m_user = named(new QLineEdit(m_serverGroup), QStringLiteral("ServerUserNameEdit"));
        g->addWidget(m_user, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Wachtwoord"), m_serverGroup), 1, 0);
        m_password = named(new QLineEdit(m_serverGroup), QStringLiteral("ServerPassWordEdit"));
        m_password->setEchoMode(QLineEdit::Password);
        g->addWidget(m_password, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Server"), m_serverGroup), 2, 0);
        m_server = named(new kv::ui::DropDown(m_serverGroup), QStringLiteral("ServerNameComboBox"));
        // Editable with NoInsert lets the user type a server that is not in the list without the
        // text being added as an item.
        m_server->setEditable(true);
        m_server->setInsertPolicy(QComboBox::NoInsert);
        g->addWidget(m_server, 2, 1);
        auto* refresh = named(new QPushButton(QStringLiteral("Vernieuw selectielijst met servers in netwerk."), m_serverGroup),
                              QStringLiteral("RefreshServersButton"));
        g->addWidget(refresh, 2, 2);
        g->addWidget(new QLabel(QStringLiteral("Database"), m_serverGroup), 3, 0);
        m_serverPath = named(new QLineEdit(m_serverGroup), QStringLiteral("ServerDatabaseEdit"));
        g->addWidget(m_serverPath, 3, 1, 1, 2);
        m_serverVersion = named(new QLabel(m_serverGroup), QStringLiteral("ServerDbaseVersionLabel"));
        g->addWidget(m_serverVersion, 4, 1, 1, 2);
        // Only the owner and SYSDBA may attach without the database's own triggers, which the check must come before.
        auto* owner = named(new QLabel(QStringLiteral("Gebruik de eigenaar van de database of SYSDBA."), m_serverGroup),
                            QStringLiteral("ServerUserOwnerLabel"));
        owner->setToolTip(QStringLiteral("Alleen als de eigenaar van de database of SYSDBA controleert het programma de "
                                         "database voordat er programmacode van de database zelf draait, en kan het zijn "
                                         "eigen programmacode in de database vervangen waar die afwijkt."));
        g->addWidget(owner, 0, 2);
        g->setColumnStretch(1, 1);
        connect(refresh, &QPushButton::clicked, this, &TFormNetOptions::refreshServers);
        // Typing a server name runs radioChanged(false), which rechecks rights and refreshes
        // states but never closes the open connection.
        connect(m_server, &QComboBox::currentTextChanged, this, [this] { radioChanged(false); });
    }
    v->addWidget(m_serverGroup);

    {
        auto* row = new QHBoxLayout;
        m_connect = named(new QPushButton(QStringLiteral("Verbinding maken"), m_content), QStringLiteral("ConnectButton"));
        m_status = named(new QLabel(m_content), QStringLiteral("LabelConnectStatus"));
        QFont f = m_status->font();
        f.setBold(true);
        m_status->setFont(f);
        auto* access = named(new QPushButton(QStringLiteral("&Beheerrechten..."), m_content), QStringLiteral("NetAccessButton"));
        row->addWidget(m_connect);
        row->addWidget(m_status, 1);
        row->addWidget(access);
        v->addLayout(row);
        connect(m_connect, &QPushButton::clicked, this, &TFormNetOptions::ConnectButtonClick);
        connect(access, &QPushButton::clicked, this, &TFormNetOptions::showNetAccess);
    }

    auto* images = named(new QGroupBox(QStringLiteral("Beelden archief locatie (ook aan te passen in Beeldveilinstellingen)"),
                                       m_content),
                         QStringLiteral("ImagesGroupBox"));
    {
        auto* iv = new QVBoxLayout(images);
        m_imagesLocal = named(new QCheckBox(QStringLiteral("Gebruik locaal beeldenarchief"), images),
                              QStringLiteral("ImagesTableLocalCheckBox"));
        iv->addWidget(m_imagesLocal);
        m_imagesFolderGroup = named(new QGroupBox(QStringLiteral("Beeldenarchief map (opnieuw verbinding maken om verandering "
                                                                 "toe te passen)"),
                                                  images),
                                    QStringLiteral("ImagesFolderGroupBox"));
        auto* h = new QHBoxLayout(m_imagesFolderGroup);
        m_imagesPath = named(new QLineEdit(m_imagesFolderGroup), QStringLiteral("DbaseImagesPathEdit"));
        m_imagesBrowse = named(new QPushButton(QStringLiteral("..."), m_imagesFolderGroup), QStringLiteral("DbaseImagesPathButton"));
        m_imagesBrowse->setMaximumWidth(32);
        h->addWidget(m_imagesPath, 1);
        h->addWidget(m_imagesBrowse);
        iv->addWidget(m_imagesFolderGroup);
        connect(m_imagesBrowse, &QPushButton::clicked, this, &TFormNetOptions::browseImagesFolder);
        // The folder controls follow this box through updateControlStates, but only after the
        // rights check.
        connect(m_imagesLocal, &QCheckBox::clicked, this, [this] {
            if (!checkAdmin())
                return;
            updateControlStates();
        });
    }
    v->addWidget(images);
    v->addStretch(1);

    // Only the user's own choice of a radio button closes the connection (clicked, not a load).
    connect(m_localRadio, &QRadioButton::clicked, this, [this] { radioChanged(true); });
    connect(m_serverRadio, &QRadioButton::clicked, this, [this] { radioChanged(true); });

    auto* buttons = new QDialogButtonBox(this);
    // OK and Cancel go to their own slots rather than the box's signals, so okClicked can save and
    // connect before the dialog closes.
    auto* ok = named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), QStringLiteral("OKButton"));
    auto* cancel = named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), QStringLiteral("CancelButton"));
    auto* help = named(buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole), QStringLiteral("HelpButton"));
    // The program has no help on this platform.
    help->setVisible(false);
    ok->setDefault(true);
    outer->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &TFormNetOptions::okClicked);
    connect(cancel, &QPushButton::clicked, this, &TFormNetOptions::reject);
}

// The caption is applied by showHandler, which runs during exec. The result is true only when OK
// was pressed and a connection is open afterwards; for example, OK followed by a failed connect
// returns false.
bool TFormNetOptions::execWithCaption(const QString& caption)
{
    m_caption = caption;
    return exec() == QDialog::Accepted && connected();
}

// Spontaneous show events come from the window system, e.g. restoring a minimised window. Only a
// show caused by the program reloads the values, so edits in progress are not overwritten.
void TFormNetOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        showHandler();
}

// Checking the local radio and then possibly the server one leaves exactly one of them checked,
// since they exclude each other. m_loading is saved and restored, so a nested call keeps the
// caller's state while the combo's text changes stay away from radioChanged.
void TFormNetOptions::showValues(const LocationSettings& s)
{
    const bool was = m_loading;
    m_loading = true;
    m_localRadio->setChecked(true);
    if (s.server)
        m_serverRadio->setChecked(true);
    m_server->clear();
    m_server->addItems(serverListItems(s.serverName));
    m_server->setCurrentText(s.serverName);
    m_user->setText(s.userName);
    m_password->setText(s.password);
    m_serverPath->setText(s.serverDatabase);
    m_file->setText(s.embeddedPath);
    m_imagesLocal->setChecked(s.imagesTableLocal);
    m_imagesPath->setText(s.imagesPath);
    m_loading = was;
}

// The order matters: stored values load with m_loading set, live values replace them when
// connected, and only after m_loading is cleared are the version labels and control states
// refreshed.
void TFormNetOptions::showHandler()
{
    m_loading = true;
    // Without a global module the standard local path passed to load is empty.
    const QString standard = m_global ? m_global->standardLocalPath() : QString();
    showValues(LocationSettings::load(*m_env.settings, standard, m_env.defaultPicturesFolder));

    const bool admin = isAdmin();
    setWindowTitle(admin ? m_caption : m_caption + kReadOnlySuffix);
    m_content->setEnabled(admin);

    // With no global module the heading reads as embedded.
    const bool embedded = !m_global || m_global->IsEmbeddedConnection();
    m_label1->setText(embedded ? QStringLiteral("Database local embedded") : QStringLiteral("Database op Server"));
    if (m_global && m_global->masterRight())
        m_label2->setText(QStringLiteral("Deze PC heeft MASTER (hoge/server) beheerrechten"));

    // The live connection's values in place of the stored ones.
    if (connected()) {
        const DatabaseLocation& live = m_global->location();
        if (live.isServer()) {
            m_server->setCurrentText(live.serverName);
            m_user->setText(live.user);
            m_password->setText(live.password);
            m_serverPath->setText(live.database);
        } else {
            m_file->setText(live.database);
        }
    }
    // Focus moves to the password when a user name is filled in but no password, so the user can
    // type it at once.
    if (!m_user->text().trimmed().isEmpty() && m_password->text().isEmpty())
        m_password->setFocus();
    m_loading = false;
    updateVersionLabels();
    updateControlStates();
}

// Enabled states change only for administrators, since for others the content area is already
// disabled as a whole. The status label and the connect button text always follow connected().
void TFormNetOptions::updateControlStates()
{
    if (isAdmin()) {
        m_fileGroup->setEnabled(m_localRadio->isChecked());
        m_serverGroup->setEnabled(m_serverRadio->isChecked());
        m_imagesFolderGroup->setEnabled(!m_imagesLocal->isChecked());
        m_imagesPath->setEnabled(!m_imagesLocal->isChecked());
        m_imagesBrowse->setEnabled(!m_imagesLocal->isChecked());
    }
    if (connected()) {
        m_status->setText(QStringLiteral("Verbonden"));
        setColour(m_status, Qt::blue);
        m_connect->setText(QStringLiteral("Verbinding verbreken"));
    } else {
        m_status->setText(QStringLiteral("NIET verbonden"));
        setColour(m_status, Qt::red);
        m_connect->setText(QStringLiteral("Verbinding maken"));
    }
}

void TFormNetOptions::updateVersionLabels()
{
    // The client version is always shown. The engine version is queried only when connected in
    // server mode, and a query error puts the error's message in the label instead.
    const QString client = kv::db::Connection::clientVersion();
    m_localVersion->setText(localVersionLabel(client));
    QString engine;
    const bool open = connected();
    if (open && m_serverRadio->isChecked()) {
        try {
            engine = m_global->JQDatabase().engineVersion();
        } catch (const kv::db::DbError& e) {
            engine = kv::db::userMessage(e);
        }
    }
    m_serverVersion->setText(serverVersionLabel(open, client, m_serverRadio->isChecked(), engine));
}

// fromRadio is true for a radio click and false for a change of server name. The call is ignored
// while loading and for non-administrators. Switching to server with an empty database path copies
// the local file path into it, e.g. "C:/data/kv.fdb" becomes the server path. Only a radio click
// on the visible form closes an open connection; a failed close is reported and the refresh still
// happens.
void TFormNetOptions::radioChanged(bool fromRadio)
{
    if (m_loading)
        return;
    if (!checkAdmin())
        return;
    if (m_serverRadio->isChecked() && m_serverPath->text().trimmed().isEmpty())
        m_serverPath->setText(m_file->text());
    if (fromRadio && isVisible() && connected()) {
        try {
            m_global->CloseDatabase(true);
        } catch (const kv::db::DbError& e) {
            dialogs().error(kv::db::userMessage(e));
        }
    }
    updateControlStates();
    updateVersionLabels();
}

// Every text except the password is trimmed, so spaces inside or around a password are kept.
LocationSettings TFormNetOptions::controlValues() const
{
    LocationSettings s;
    s.server = m_serverRadio->isChecked();
    s.serverName = m_server->currentText().trimmed();
    s.serverDatabase = m_serverPath->text().trimmed();
    s.embeddedPath = m_file->text().trimmed();
    s.userName = m_user->text().trimmed();
    s.password = m_password->text();
    s.imagesTableLocal = m_imagesLocal->isChecked();
    s.imagesPath = m_imagesPath->text().trimmed();
    return s;
}

// Nothing happens without a global module. The images path is written first and the connect is
// attempted regardless, so a failed setting write is reported but does not stop the connect. Both
// errors are shown in a dialog rather than passed on.
void TFormNetOptions::applyAndConnect()
{
    if (!m_global)
        return;
    const LocationSettings s = controlValues();
    try {
        m_env.settings->Reg().write(keys::DbaseImagesPath, s.imagesPath);
    } catch (const settings::SettingsError& e) {
        dialogs().error(e.message());
    }
    try {
        m_global->ConnectTo(s.location());
    } catch (const kv::db::DbError& e) {
        dialogs().error(QStringLiteral("Fout bij openen database.\r\n\r\nMelding: ") + kv::db::explainedMessage(e));
    }
}

// Acts as a toggle: it closes an open connection, otherwise it connects with the values in the
// controls, then refreshes status and versions.
void TFormNetOptions::ConnectButtonClick()
{
    if (!checkAdmin())
        return;
    if (connected()) {
        try {
            m_global->CloseDatabase(true);
        } catch (const kv::db::DbError& e) {
            dialogs().error(kv::db::userMessage(e));
        }
    } else {
        applyAndConnect();
    }
    updateControlStates();
    updateVersionLabels();
}

// Starts in the folder of the current path and preselects that file. A picked file is connected to
// at once, before OK is pressed.
void TFormNetOptions::selectFile()
{
    if (!checkAdmin())
        return;
    QFileDialog dialog(this, QString(), QFileInfo(m_file->text()).absolutePath(),
                       QStringLiteral("Firebird database (*.fdb);;Alle bestanden (*)"));
    dialog.setObjectName(QStringLiteral("SelectDbaseFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("fdb"));
    dialog.selectFile(m_file->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_file->setText(dialog.selectedFiles().constFirst());
    applyAndConnect();
    updateControlStates();
    updateVersionLabels();
}

// Puts the global module's standard local path in the edit and connects to it immediately.
void TFormNetOptions::standardFile()
{
    if (!checkAdmin() || !m_global)
        return;
    m_file->setText(m_global->standardLocalPath());
    applyAndConnect();
    updateControlStates();
    updateVersionLabels();
}

// Rebuilds the list from the stored server name while keeping whatever the user typed. m_loading
// is set so the text change does not reach radioChanged, and the list is opened afterwards.
void TFormNetOptions::refreshServers()
{
    if (!checkAdmin())
        return;
    const QString current = m_server->currentText();
    const bool was = m_loading;
    m_loading = true;
    m_server->clear();
    m_server->addItems(serverListItems(m_env.settings->Reg().read(keys::ServerName)));
    m_server->setCurrentText(current);
    m_loading = was;
    m_server->showPopup();
}

// Only the edit changes here; the folder is written to the settings at the next connect or save.
void TFormNetOptions::browseImagesFolder()
{
    if (!checkAdmin())
        return;
    QFileDialog dialog(this, QString(), m_imagesPath->text().trimmed());
    dialog.setObjectName(QStringLiteral("DbaseImagesPathDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_imagesPath->setText(dialog.selectedFiles().constFirst());
}

// The access form gets the current database path and mode; without a global module it shows an
// empty path as embedded.
void TFormNetOptions::showNetAccess()
{
    if (!checkAdmin())
        return;
    const QString path = m_global ? m_global->location().database : QString();
    const bool embedded = !m_global || m_global->IsEmbeddedConnection();
    TNetAccessForm form(*m_env.settings, dialogs(), m_env.applicName, path, embedded, isAdmin(), this);
    form.exec();
}

// Saves first, and a refused password or a save error keeps the dialog open. After a successful
// save it reuses the open connection when it points at the same database, and otherwise connects.
// On an open database it updates the local tables and runs a due upgrade. Database errors are
// reported, but the dialog still closes.
void TFormNetOptions::okClicked()
{
    // Read-only: nothing to write.
    if (!isAdmin() || !m_global) {
        accept();
        return;
    }
    const LocationSettings s = controlValues();
    try {
        // Nothing is written while the password is one the settings cannot keep enciphered.
        kv::db::refuseUnstorableText({{kv::ui::controlCaption(m_password), s.password, true}});
        s.save(*m_env.settings);
    } catch (const kv::db::UnstorableTextError& e) {
        dialogs().error(e.message());
        return;
    } catch (const settings::SettingsError& e) {
        dialogs().error(QStringLiteral("De netwerkinstellingen konden niet worden opgeslagen.\r\n\r\n") + e.message());
        return;
    }
    try {
        const DatabaseLocation location = s.location();
        // sameDatabase avoids a reconnect when OK is pressed on the location that is already open.
        bool open = connected() && m_global->location().sameDatabase(location);
        if (!open)
            open = m_global->ConnectTo(location);
        if (open) {
            m_global->UpdateLocalTables();
            // The upgrade runs as at start-up: with the master right or after the question, and only
            // when no other user is attached.
            m_global->UpgradeIfDue();
        }
    } catch (const kv::db::DbError& e) {
        dialogs().error(QStringLiteral("Fout bij openen database.\r\n\r\nMelding: ") + kv::db::explainedMessage(e));
    }
    accept();
}

// Cancel, the Escape key and closing the window all arrive here. For a visible form, an
// administrator and a global module, answering yes reloads the stored settings into the controls
// and reconnects to them, undoing connects made while the dialog was open. The dialog closes
// either way.
void TFormNetOptions::reject()
{
    if (isVisible() && isAdmin() && m_global
        && dialogs().confirm(QStringLiteral("Wilt u terugkeren naar de originele database-netwerk instelling?\r\n"
                                            "(dus de wijzigingen ongedaan maken?)"))) {
        showValues(LocationSettings::load(*m_env.settings, m_global->standardLocalPath(), m_env.defaultPicturesFolder));
        applyAndConnect();
    }
    QDialog::reject();
}

TNetAccessForm::TNetAccessForm(kv::settings::AppSettings& settings, kv::ui::Dialogs& dialogs, const QString& applicName,
                               const QString& databasePath, bool embedded, bool admin, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_box(new QCheckBox(QStringLiteral("Deze gebruiker heeft Server-beheer rechten"), this))
    , m_memo(new QPlainTextEdit(this))
    , m_admin(admin)
{
    setObjectName(QStringLiteral("TNetAccessForm"));
    setWindowTitle(netAccessCaption(applicName));
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    // The memo text has CRLF breaks, which are turned into LF as in the other forms.
    m_memo->setPlainText(QString(netAccessMemo(applicName, databasePath, embedded)).replace(QStringLiteral("\r\n"),
                                                                                           QStringLiteral("\n")));
    m_box->setObjectName(QStringLiteral("ServerControlCBox"));
    m_box->setChecked(admin);
    // Only an administrator gives a workstation the master right.
    m_box->setEnabled(admin);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addWidget(m_box);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), QStringLiteral("OKButton"));
    auto* cancel = named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), QStringLiteral("CancelButton"));
    auto* help = named(buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole), QStringLiteral("HelpButton"));
    help->setVisible(false);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &TNetAccessForm::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 460);
}

void TNetAccessForm::okClicked()
{
    // A non-administrator closes without writing anything. The right is stored as 1 when checked
    // and 0 otherwise, and a write error keeps the form open.
    if (m_admin) {
        try {
            m_settings.Reg().write(keys::UserRightsLevel, m_box->isChecked() ? 1 : 0);
        } catch (const settings::SettingsError& e) {
            m_dialogs.error(e.message());
            return;
        }
    }
    accept();
}

} // namespace kv::core
