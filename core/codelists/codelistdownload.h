#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kv {
class Progress;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

struct SettingGroup;

// One archive of the code-list server and the files taken from it.
struct CodeListArchive
{
    const char* name;
    QStringList masks;
};
// The archives in the order they are fetched.
const QList<CodeListArchive>& codeListArchives();
// Most bytes the lists of one archive may have unpacked.
constexpr qint64 kMaxCodeListUnpackedBytes = qint64(256) * 1024 * 1024;

// Whether a download is due by the schedule: interval 1 a month (30.4375 days), 2 a week, 3 a day after
// the last one; any other interval never.
bool CodeListUpdateDue(int interval, double daysSinceLast);
// The date of the last download as the schedule's question shows it.
QString LastCodeListUpdateText(const QDateTime& last);

// The code-list server's address, login and CA certificates as a group of the general settings window
// (page "Onderhoud").
SettingGroup CodeListServerSettings();

// Where the code lists come from.
struct CodeListServer
{
    QString url;
    QString user;
    QString password;
    QString caFile;
};
// The server of the group above as its controls show it (values by key).
CodeListServer CodeListServerFromFields(const QVariantMap& shown);

struct CodeListDownloadEnvironment
{
    kv::settings::AppSettings* settings = nullptr; // required
    ui::Dialogs* dialogs = nullptr;                // null: Dialogs::current()
    kv::Progress* progress = nullptr;              // the progress box; null: none shown
    QString codeListFolder;
    // Imports the newest files after a download (ImportCodeListFiles); showAlways shows the log.
    std::function<void(bool showAlways)> importCodeListFiles;
    // The clock; empty: the current time.
    std::function<QDateTime()> now;
    // The server to use; none: the stored one.
    std::optional<CodeListServer> server;
};

// Fetches the code-list archives from the server of the settings and unpacks the lists' files.
class CodeListDownloader
{
public:
    explicit CodeListDownloader(CodeListDownloadEnvironment environment);

    // At start-up: downloads when the schedule says so (and the user agrees, when asked). The first start
    // only sets the clock. True when it downloaded.
    bool CheckCodeListSchedule();
    // Fetches and unpacks the four archives; true when all four succeeded. Then, with importAfter, the
    // import follows; the time of the download is stored. showAlways: started by the user, who hears of
    // every failure (also a server that cannot be reached or is not set).
    bool DownloadCodeLists(bool importAfter, bool showAlways);

private:
    ui::Dialogs& dialogs() const;
    QDateTime now() const;

    CodeListDownloadEnvironment m_env;
};

} // namespace kv::core
