#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kv {
class Progress;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

// What the update window (TUpdateForm) shows and gives back.
struct UpdateFormRequest
{
    QString memoText;
    bool newMajorVersion = false; // the memo coloured, the button "Nu upgraden"
    QString okCaption;            // "Nu updaten" or "Nu upgraden"
};
struct UpdateFormAnswer
{
    bool ok = false;
    bool standard = true; // "Standaard" (else "Geavanceerd")
};

struct UpdateEnvironment
{
    kv::settings::TYqRegistry* reg = nullptr; // required: UpdateAddress, ProgramAutoUpdate
    kv::ui::Dialogs* dialogs = nullptr;       // null: Dialogs::current()
    kv::Progress* progress = nullptr;         // the progress box; required with ShowProgress and for the download
    QString programVersion;
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    QString tempFolder;
    QString caFile; // empty: the system's certificate store
    std::function<bool()> noOtherUsers;
    std::function<bool()> isUserAdmin;
    std::function<UpdateFormAnswer(const UpdateFormRequest&)> showUpdateForm;
    // Starts the installer; default: a detached process.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
};

// The check for a newer program version on the maker's web site (the address is a setting; empty, the
// check asks nothing of anyone). UpdateInfo.ini publishes the version and the installer's SHA-256; the
// installer runs only when the downloaded file has that hash.
class ProgramUpdate
{
public:
    explicit ProgramUpdate(UpdateEnvironment environment);

    enum class Newer { None, Update, MajorVersion };
    // Versions compared part by part ("10.2.0.0" is an update of "10.1.11.0"); a larger first number is
    // a new major version.
    static Newer compareVersions(const QString& newVersion, const QString& programVersion);
    // All digits of a version joined ("10.1.12.0" -> "101120").
    static QString versionDigits(const QString& version);

    // True when an installer was started (the caller then closes the program).
    bool CheckForUpdate(bool showProgress);

private:
    kv::ui::Dialogs& dialogs() const;
    bool downloadAndStart(const QString& address, const QString& digits, const QString& sha256, bool standard);

    UpdateEnvironment m_env;
};

} // namespace kv::core
