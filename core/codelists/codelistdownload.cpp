/*
 * Fetches the code-list archives from a configured server and decides when that is due.
 * CheckCodeListSchedule reads the stored time of the last download and the interval from the
 * registry. It asks the user first when the settings want that, then calls DownloadCodeLists. That
 * method fetches each archive of codeListArchives in turn with one shared request, unpacks only
 * the files matching that archive's masks into the code-list folder, and stops at the first
 * failure. The new time is stored only after a run in which no archive failed and none was
 * cancelled; that run also hands over to the import callback when asked.
 */
#include "core/codelists/codelistdownload.h"

#include "core/settings/codelistkeys.h"
#include "core/settings/generalsettings.h"
#include "platform/dialogs.h"
#include "platform/net/filedownload.h"
#include "platform/progress.h"
#include "platform/settings/appsettings.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace kv::core {

namespace {

// The box counts from 0 to 199 and then wraps, because the transfer's byte counts are ignored;
// each progress call moves it one step.
constexpr int kDownloadBoxMax = 200;
// 365.25 days over 12 months, so interval 1 is due from 30.4375 days after the last download.
constexpr double kDaysPerMonth = 30.4375;
constexpr int kStallSeconds = 10;

// Reduces an entry path to its file name so the masks match whatever folder the archive keeps it
// in; backslashes become slashes first, so "lists\CC1.txt" gives "CC1.txt".
QString bareName(const QString& entryName)
{
    QString name = entryName;
    name.replace(u'\\', u'/');
    return name.mid(name.lastIndexOf(u'/') + 1);
}

} // namespace

const QList<CodeListArchive>& codeListArchives()
{
    static const QList<CodeListArchive> archives = {
        {"FEC010104.zip", {QStringLiteral("CC*.txt")}},
        {"FEC020104.zip", {QStringLiteral("CL*.txt")}},
        {"florecompc2.zip", {QStringLiteral("CE*.txt"), QStringLiteral("CP*.txt"), QStringLiteral("CV*.txt")}},
        {"VBN020101.zip", {QStringLiteral("CK*.txt")}},
    };
    return archives;
}

// Example: interval 2 with 6.9 days since the last download gives false and with 7.0 gives true;
// an interval of 0 or 4 is never due, so the schedule then never downloads.
bool CodeListUpdateDue(int interval, double daysSinceLast)
{
    switch (interval) {
    case 1: return daysSinceLast >= kDaysPerMonth;
    case 2: return daysSinceLast >= 7;
    case 3: return daysSinceLast >= 1;
    default: return false;
    }
}

QString LastCodeListUpdateText(const QDateTime& last)
{
    // Windows' Dutch month abbreviations, without the dot the locale adds.
    static const char* const kMonths[] = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                          "jul", "aug", "sep", "okt", "nov", "dec"};
    // An invalid time, or one dated before the cutoff in this check, reads as never; the month
    // name is picked by index month - 1, so month 1 gives "jan".
    if (!last.isValid() || last.date() < QDate(2012, 10, 18))
        return QStringLiteral("Nooit / Onbekend");
    const QDate d = last.date();
    return QStringLiteral("%1-%2-%3 %4 uur")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[d.month() - 1]))
        .arg(d.year())
        .arg(last.time().toString(QStringLiteral("HH:mm")));
}

SettingGroup CodeListServerSettings()
{
    return {QStringLiteral("OnderhoudTabSheet"), QStringLiteral("CodelijstServerGroupBox"), QStringLiteral("Codelijst server"),
            {SettingField::text(keys::CodeListServerUrl, QStringLiteral("Adres (ftp://, ftps:// of https://)"),
                                QStringLiteral("CodeListServerUrlEdit")),
             SettingField::text(keys::CodeListUser, QStringLiteral("Gebruiker"), QStringLiteral("CodeListUserEdit")),
             SettingField::secret(keys::CodeListPassword, QStringLiteral("Wachtwoord"), QStringLiteral("CodeListPasswordEdit")),
             SettingField::text(keys::CodeListCAfile, QStringLiteral("CA-certificaten (leeg: die van het systeem)"),
                                QStringLiteral("CodeListCAfileEdit"))}};
}

CodeListServer CodeListServerFromFields(const QVariantMap& shown)
{
    return {shown.value(keys::CodeListServerUrl.name()).toString(), shown.value(keys::CodeListUser.name()).toString(),
            shown.value(keys::CodeListPassword.name()).toString(), shown.value(keys::CodeListCAfile.name()).toString()};
}

CodeListDownloader::CodeListDownloader(CodeListDownloadEnvironment environment) : m_env(std::move(environment)) {}

ui::Dialogs& CodeListDownloader::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : ui::Dialogs::current();
}

QDateTime CodeListDownloader::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

bool CodeListDownloader::CheckCodeListSchedule()
{
    settings::TYqRegistry& reg = m_env.settings->Reg();
    const QDateTime last = reg.read(keys::LastClupddatetime);
    // A stored time that converts to about zero counts as the first start. The current time is
    // stored so the interval is measured from now, and nothing is fetched.
    if (settings::toOleDate(last) < 1e-14) {
        reg.write(keys::LastClupddatetime, now());
        return false;
    }
    // Milliseconds to fractional days: 36 hours after the last download gives 1.5, which is due
    // for interval 3 but not for interval 2.
    const double days = double(last.msecsTo(now())) / 86400000.0;
    if (!CodeListUpdateDue(reg.read(keys::clupdinterval), days))
        return false;
    // Without a server nothing can be fetched: no question at every start.
    if (reg.read(keys::CodeListServerUrl).trimmed().isEmpty())
        return false;
    // With confirmation on, Cancel skips this run without storing a time, so the question comes
    // back at the next start.
    if (reg.read(keys::clupdconfirm)) {
        const QString text = QStringLiteral("Uw laatste codelijst update was op\r\n\r\n") + LastCodeListUpdateText(last)
                             + QStringLiteral("\r\n\r\n") + QStringLiteral("Volgens uw instellingen (Algemeen/Onderhoud) dient u")
                             + QStringLiteral("\r\n") + QStringLiteral("uw Floricode-codelijsten via internet te updaten.")
                             + QStringLiteral("\r\n") + QStringLiteral("Klik op Ok om door te gaan of op") + QStringLiteral("\r\n")
                             + QStringLiteral("Cancel/Annuleer om de update over te slaan.") + QStringLiteral("\r\n\r\n")
                             + QStringLiteral("(wijzig indien gewenst uw instellingen Algemeen/Onderhoud)");
        if (!dialogs().confirm(text))
            return false;
    }
    return DownloadCodeLists(false, false);
}

bool CodeListDownloader::DownloadCodeLists(bool importAfter, bool showAlways)
{
    settings::TYqRegistry& reg = m_env.settings->Reg();
    // A server given in the environment replaces all four stored values; otherwise the stored
    // password is read through the settings object, not the registry.
    const CodeListServer server = m_env.server.value_or(CodeListServer{
        reg.read(keys::CodeListServerUrl), reg.read(keys::CodeListUser), m_env.settings->read(keys::CodeListPassword),
        reg.read(keys::CodeListCAfile)});
    QString base = server.url.trimmed();
    if (base.isEmpty()) {
        if (showAlways)
            dialogs().warning(QStringLiteral("Er is geen server voor de Floricode codelijsten ingesteld.\r\n"
                                             "Vul het adres in bij Instellingen Algemeen/Onderhoud."));
        return false;
    }
    // A base without a trailing slash gets one, so "codes/" and the archive name are not glued to
    // its last path segment.
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString host = QUrl(base).host();

    net::DownloadRequest request;
    request.user = server.user;
    request.password = server.password;
    request.caFile = server.caFile;
    request.stallSeconds = kStallSeconds;
    request.maxBytes = net::kMaxReceivedBytes;
    kv::Progress* box = m_env.progress;
    // Each call of the transfer steps the box, round and round.
    request.progress = [box](qint64, qint64) {
        if (!box)
            return true;
        // Position 199 wraps to 0, keeping the box inside its range however long the transfer
        // runs; the callback returns the negation of setPosition's result.
        const double next = box->position() + 1 >= kDownloadBoxMax ? 0 : box->position() + 1;
        return !box->setPosition(next);
    };
    if (box) {
        box->setRange(0, kDownloadBoxMax);
        box->setPosition(0);
        box->setCaption(QStringLiteral("Verbinden met floricode codelijst server...."));
        box->setCancelVisible(true);
        box->show();
    }

    QDir().mkpath(m_env.codeListFolder);
    const QDir folder(m_env.codeListFolder);
    QString failure;
    bool cancelled = false;
    // Marks the first archive, the only one whose missing connection a scheduled run treats as a
    // quiet stop.
    bool first = true;
    for (const CodeListArchive& archive : codeListArchives()) {
        const QString name = QLatin1String(archive.name);
        const QString local = folder.filePath(name);
        if (box) {
            box->setCaption(QStringLiteral("Ophalen ") + name + QStringLiteral("...."));
            box->setPosition(0);
        }
        // The previous copy of the archive is deleted first, so a failed fetch does not leave an
        // older file under this name.
        QFile::remove(local);
        request.url = base + QStringLiteral("codes/") + name;
        try {
            net::downloadFile(request, local);
        } catch (const net::DownloadError& e) {
            if (e.kind() == net::DownloadError::Kind::Cancelled) {
                cancelled = true;
            } else if (e.kind() == net::DownloadError::Kind::NoConnection && first && !showAlways) {
                // A scheduled run without a connection ends quietly; it asks again at the next start.
                cancelled = true;
            } else {
                failure = e.message();
            }
            // Any download error ends the loop: later archives are not fetched, and lists unpacked
            // from earlier archives stay in the folder.
            break;
        }
        first = false;
        if (box)
            box->setCaption(QStringLiteral("Uitpakken ") + name + QStringLiteral("...."));
        try {
            zip::ZipReader reader(local);
            zip::ExtractOptions options;
            // Only regular files whose bare name matches one of this archive's masks are
            // extracted. They are flattened into the folder, overwrite older lists and keep the
            // entry's times.
            options.select = [&archive](const zip::ZipEntry& entry) {
                return !entry.isDir && !entry.isSymlink && zip::matchesAnyMask(bareName(entry.name), archive.masks);
            };
            options.keepFolders = false;
            options.overwrite = true;
            options.keepTimes = true;
            options.maxTotalSize = kMaxCodeListUnpackedBytes;
            const zip::ZipResult result = reader.extract(m_env.codeListFolder, options);
            if (!result.succeeded()) {
                // The extractor's own message is preferred; without one, its detail lines are
                // joined.
                failure = result.message.isEmpty() ? result.details.join(QStringLiteral("\r\n")) : result.message;
                break;
            }
        } catch (const zip::ZipError& e) {
            failure = e.message();
            break;
        }
    }
    if (box)
        box->hide();

    // A failure is reported before the cancel check, and neither one stores the time, so the
    // schedule stays due.
    if (!failure.isEmpty()) {
        dialogs().warning(QStringLiteral("Kan de Floricode codelijsten niet downloaden.\r\n\r\nFoutmelding: ") + failure
                          + QStringLiteral("\r\n\r\n") + QStringLiteral("Controleer uw internet verbinding (met ") + host
                          + QStringLiteral(")") + QStringLiteral("\r\n")
                          + QStringLiteral("en evt. uw virusscanner en/of firewall instellingen."));
        return false;
    }
    if (cancelled)
        return false;
    if (importAfter && m_env.importCodeListFiles)
        m_env.importCodeListFiles(showAlways);
    // The time is stored after the import callback returns, so the download counts as done
    // whatever the import read.
    reg.write(keys::LastClupddatetime, now());
    return true;
}

} // namespace kv::core
