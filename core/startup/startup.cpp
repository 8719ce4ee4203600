/*
 * Runs the start-up steps that come before the data modules: the single-instance lock, the
 * program's folders and the settings object. The four-argument constructor takes the folders,
 * settings roots and lock folder as given. The one-argument constructor reads all three from the
 * environment, so the steps themselves read no environment. Failures are shown through the given
 * Dialogs and reported to main() as false.
 */
#include "core/startup/startup.h"

#include "core/startup/singleinstance.h"
#include "core/util/jqglobal.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"

#include <QDir>
#include <QLoggingCategory>

namespace kv::core {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "kv.startup")
}

Startup::Startup(kv::ui::Dialogs& dialogs, AppFolders folders, kv::settings::SettingsRoots roots,
                 const QString& lockFolder)
    : m_dialogs(dialogs)
    , m_folders(std::move(folders))
    , m_roots(std::move(roots))
    , m_instance(std::make_unique<SingleInstance>(lockFolder))
{
}

Startup::Startup(kv::ui::Dialogs& dialogs)
    : Startup(dialogs, AppFolders::fromEnvironment(), kv::settings::SettingsRoots::fromEnvironment(),
              SingleInstance::defaultLockFolder())
{
}

Startup::~Startup() = default;

QString Startup::noHomeText()
{
    return QStringLiteral("De persoonlijke mappen van de gebruiker zijn niet te bepalen (HOME is niet ingesteld).\r\n"
                          "Kolvanta EAB kan niet starten.");
}

QString Startup::cannotCreateFolderText()
{
    return QStringLiteral("De map %1 kan niet worden aangemaakt.\r\nKolvanta EAB kan niet starten.");
}

bool Startup::claimInstance()
{
    // Only AlreadyRunning stops the start. Unavailable is logged and the start goes on, and
    // Acquired goes on through the default branch.
    switch (m_instance->acquire()) {
    case SingleInstance::State::AlreadyRunning:
        m_dialogs.error(SingleInstance::alreadyRunningText());
        return false;
    case SingleInstance::State::Unavailable:
        qCWarning(lcStartup) << "single-instance lock unavailable; starting without it";
        return true;
    default:
        return true;
    }
}

bool Startup::initialise()
{
    // Relative folders would land in the working directory, where PrivFolder would then be emptied.
    if (!m_folders.isComplete()) {
        m_dialogs.error(noHomeText());
        return false;
    }
    // Only the first folder that could not be made is named in the message.
    const QStringList failed = m_folders.createFolders();
    if (!failed.isEmpty()) {
        m_dialogs.error(cannotCreateFolderText().arg(failed.first()));
        return false;
    }
    // The user's copy of a template keeps the user's changes.
    kv::util::CopyFiles(m_folders.TemplatesFolder, m_folders.ReportTemplatesFolder, QStringLiteral("*.kvr"), false);
    // PrivFolder is not in foldersToCreate. Deleting from it is reached only after isComplete
    // passed, so the path is absolute.
    kv::util::DeleteFiles(m_folders.PrivFolder, QStringLiteral("*.*"));
    return true;
}

kv::settings::AppSettings& Startup::createSettings()
{
    // Only the first call builds the object. The notice handler is set before setUp, so a notice
    // raised during setUp already reaches the dialog.
    if (!m_settings) {
        m_settings = std::make_unique<kv::settings::AppSettings>(m_roots);
        // A damaged settings file copied aside is told once, when it happens.
        m_settings->Reg().setNoticeHandler([this](const QString& text) { m_dialogs.warning(text); });
        m_settings->setUp(ProgramVersion());
    }
    return *m_settings;
}

} // namespace kv::core
