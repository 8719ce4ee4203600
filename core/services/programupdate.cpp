/*
 * Looks for a newer program version at the address in the UpdateAddress setting and, when the user
 * agrees, installs it. CheckForUpdate fetches UpdateInfo.ini, decides with compareVersions whether
 * it holds an update or a new major version, and shows the update form with a text built from the
 * address and versions. After the optional other-users and administrator checks, downloadAndStart
 * writes the installer to the temp folder as JQEAB plus the version digits plus ".run". It starts
 * the installer only when the file's SHA-256 matches the published one. Both methods share m_env's
 * progress box and hide it on every way out once shown.
 */
#include "core/services/programupdate.h"

#include "core/settings/generalkeys.h"
#include "platform/dialogs.h"
#include "platform/filefailure.h"
#include "platform/http/httpget.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/settings/inifile.h"
#include "platform/settings/yqregistry.h"
#include "platform/termination.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

namespace kv::core {

namespace {

// The section of UpdateInfo.ini that FileVersionNew and SHA256 are both read from.
const QString kSection = QStringLiteral("Kolvanta EAB");

// Each dot-separated part becomes the number of its leading ASCII digits; a part with none gives
// 0, so "10.2b.x" gives 10, 2, 0. An empty version still yields one part, 0.
QList<qint64> versionParts(const QString& version)
{
    QList<qint64> parts;
    for (const QString& part : version.trimmed().split(u'.')) {
        qsizetype n = 0;
        // At most 12 digits per part keep toLongLong far below the qint64 limit, so a long run of
        // digits cannot overflow.
        while (n < part.size() && part.at(n).isDigit() && part.at(n).unicode() < 128 && n < 12)
            ++n;
        parts << part.left(n).toLongLong();
    }
    return parts;
}

// Lower-case hex, the form toHex gives and the form the published hash is lowered to; empty when
// the file cannot be opened or fully read.
QString sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

ProgramUpdate::ProgramUpdate(UpdateEnvironment environment) : m_env(std::move(environment))
{
    Q_ASSERT(m_env.reg);
}

kv::ui::Dialogs& ProgramUpdate::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

ProgramUpdate::Newer ProgramUpdate::compareVersions(const QString& newVersion, const QString& programVersion)
{
    QList<qint64> a = versionParts(newVersion);
    QList<qint64> b = versionParts(programVersion);
    // versionParts never returns an empty list, so it is the trimmed check that turns away an
    // empty FileVersionNew.
    if (a.isEmpty() || newVersion.trimmed().isEmpty())
        return Newer::None;
    if (a.first() != b.value(0))
        return a.first() > b.value(0) ? Newer::MajorVersion : Newer::None;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 1; i < n; ++i) {
        if (a.value(i) != b.value(i))
            return a.value(i) > b.value(i) ? Newer::Update : Newer::None;
    }
    return Newer::None;
}

// Only ASCII digits are kept, so the installer's file name gets no other characters from the
// version.
QString ProgramUpdate::versionDigits(const QString& version)
{
    QString digits;
    for (const QChar c : version)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    return digits;
}

// Returns false on every path but a started installer. Messages before the update form appear only
// with showProgress; errors after the user accepted are always shown.
bool ProgramUpdate::CheckForUpdate(bool showProgress)
{
    QString address = m_env.reg->read(keys::UpdateAddress).trimmed();
    if (address.isEmpty()) {
        if (showProgress)
            dialogs().information(QStringLiteral("Er is geen adres ingesteld waar naar updates gezocht wordt.\r\n"
                                                 "Vul het in bij Algemene instellingen."));
        return false;
    }
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("https://"));
    while (address.endsWith(u'/'))
        address.chop(1);

    kv::Progress* progress = m_env.progress;
    if (showProgress && progress) {
        progress->setCaption(QStringLiteral("Zoeken naar updates op de website van Ostrevan...."));
        progress->setRange(0, 100);
        progress->setPosition(0);
        progress->setCancelVisible(true);
        progress->show();
    }
    QString newVersion;
    QString sha256;
    try {
        http::HttpRequest request;
        request.url = address + QStringLiteral("/zip/UpdateInfo.ini");
        request.caFile = m_env.caFile;
        // UpdateInfo.ini is small; anything above 64 KiB is refused.
        request.maxBytes = 64 * 1024;
        // Returning false stops the request: the user's cancel (poll) or a termination request;
        // without a shown box only termination stops it.
        request.progress = [progress, showProgress](qint64, qint64) {
            if (!showProgress || !progress)
                return !kv::terminationRequested();
            return !progress->poll() && !kv::terminationRequested();
        };
        settings::IniFile ini;
        // A parse failure is raised as an HttpError so it takes the same path that hides the box
        // and reports.
        if (!ini.parse(http::get(request)))
            throw http::HttpError(ini.errorString());
        newVersion = ini.value(kSection, QStringLiteral("FileVersionNew")).trimmed();
        sha256 = ini.value(kSection, QStringLiteral("SHA256")).trimmed().toLower();
    } catch (const http::HttpError& e) {
        if (showProgress && progress) {
            progress->hide();
            progress->setCancelVisible(false);
        }
        // A cancelled request ends silently, without an error message.
        if (showProgress && !e.cancelled())
            dialogs().error(QStringLiteral("Zoeken naar update mislukt") + QStringLiteral("\r\n\r\n") + e.message());
        return false;
    }
    if (showProgress && progress) {
        progress->hide();
        progress->setCancelVisible(false);
    }

    const Newer newer = compareVersions(newVersion, m_env.programVersion);
    if (newer == Newer::None) {
        if (showProgress)
            dialogs().information(texts::format(QStringLiteral("Er is geen update beschikbaar voor\r\n%s.\r\nHuidige versie is %s"),
                                                {m_env.applicationTitle, m_env.programVersion}));
        return false;
    }
    UpdateFormRequest form;
    form.newMajorVersion = newer == Newer::MajorVersion;
    form.okCaption = form.newMajorVersion ? QStringLiteral("Nu upgraden") : QStringLiteral("Nu updaten");
    const QString tail = QStringLiteral(".\r\nUw huidige versie is %1:s.\r\n\r\nU wordt aangeraden nu te updaten om van de "
                                        "laatste verbeteringen in %2:s gebruik te kunnen maken.\r\nKlik op \"")
        + form.okCaption
        + QStringLiteral("\" om het installatieprogramma nu te downloaden en te installeren.\r\n\r\n%2:s wordt automatisch "
                         "afgesloten. Het kan zijn dat dit niet lukt; sluit dan %2:s zelf af nadat het "
                         "installatieprogramma is opgestart.");
    const QString head = form.newMajorVersion ? QStringLiteral("Nieuwe versie %0:s is beschikbaar op ")
                                              : QStringLiteral("Gratis update %0:s is beschikbaar op ");
    form.memoText = texts::format(head + address + tail, {newVersion, m_env.programVersion, m_env.applicationTitle});
    // Without a showUpdateForm the default answer has ok false, so nothing is downloaded.
    const UpdateFormAnswer answer = m_env.showUpdateForm ? m_env.showUpdateForm(form) : UpdateFormAnswer{};
    if (!answer.ok)
        return false;
    // Each check runs only when its function is set; unset means it is skipped.
    if (m_env.noOtherUsers && !m_env.noOtherUsers()) {
        dialogs().error(texts::format(QStringLiteral("Er zijn andere gebruikers via Netwerk aangemeld op uw %s database.\r\n"
                                                     "Zorg dat u alleen aangemeld bent en probeer opnieuw."),
                                      {m_env.applicationTitle}));
        return false;
    }
    if (m_env.isUserAdmin && !m_env.isUserAdmin()) {
        dialogs().error(QStringLiteral("U kunt alleen updates installeren indien u als\r\nAdministrator/Beheerder ingelogd bent\r\n"
                                       "(log in as Administrator en probeer opnieuw\r\nof informeer bij uw systeembeheerder)."));
        return false;
    }
    return downloadAndStart(address, versionDigits(newVersion), sha256, answer.standard);
}

bool ProgramUpdate::downloadAndStart(const QString& address, const QString& digits, const QString& sha256, bool standard)
{
    kv::Progress* progress = m_env.progress;
    const QString name = QStringLiteral("JQEAB") + digits + QStringLiteral(".run");
    const QString file = QDir(m_env.tempFolder).filePath(name);
    QDir().mkpath(m_env.tempFolder);
    // A file left from an earlier attempt is removed first, because the NewOnly open below fails
    // when any entry has the name.
    QFile::remove(file);
    if (progress) {
        progress->setCaption(QStringLiteral("Even geduld, update bestand wordt gedownload..."));
        progress->setRange(0, 100);
        progress->setPosition(0);
        progress->setCancelVisible(true);
        progress->show();
    }
    auto hideBox = [progress] {
        if (progress) {
            progress->hide();
            progress->setCancelVisible(false);
        }
    };
    {
        QFile out(file);
        // NewOnly never writes into an existing entry; if the removal above failed, the download
        // stops here with the reason.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            hideBox();
            dialogs().information(QStringLiteral("Downloaden van update bestand afgebroken\r\nmelding : ")
                                  + kv::fileWriteFailure(file, out));
            return false;
        }
        // Only the owner may read or write the installer while it downloads.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        try {
            http::HttpRequest request;
            request.url = address + QStringLiteral("/zip/") + name;
            request.caFile = m_env.caFile;
            // The installer may be at most 2 GiB.
            request.maxBytes = qint64(2) * 1024 * 1024 * 1024;
            request.progress = [progress](qint64 done, qint64 total) {
                // setPosition's result is taken as a stop request; with an unknown total (0 or
                // less) the bar stays at 0 percent.
                const bool stop = progress ? progress->setPosition(total > 0 ? 100.0 * double(done) / double(total) : 0)
                                           : false;
                return !stop && !kv::terminationRequested();
            };
            http::download(request, out);
            // Data that cannot be flushed fails the download like a network error, and the partial
            // file is removed.
            if (!out.flush())
                throw http::HttpError(kv::fileWriteFailure(file, out));
        } catch (const http::HttpError& e) {
            out.close();
            QFile::remove(file);
            hideBox();
            dialogs().information(QStringLiteral("Downloaden van update bestand afgebroken\r\nmelding : ") + e.message());
            return false;
        }
    }
    hideBox();
    // Only the installer the maker published runs.
    if (sha256.isEmpty() || sha256Of(file) != sha256) {
        QFile::remove(file);
        dialogs().error(QStringLiteral("Het gedownloade update bestand is niet goedgekeurd: het controlegetal (SHA-256) "
                                       "komt niet overeen met dat op de website.\r\nHet bestand is verwijderd en niet "
                                       "uitgevoerd."));
        return false;
    }
    // The file becomes executable only after its hash matched.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The "Standaard" choice runs the installer with "/silent"; "Geavanceerd" runs it without
    // arguments so it asks its own questions.
    const QStringList arguments = standard ? QStringList{QStringLiteral("/silent")} : QStringList{};
    // startProgram, when set, replaces the default detached start.
    const bool started = m_env.startProgram ? m_env.startProgram(file, arguments) : QProcess::startDetached(file, arguments);
    // A running installer may still read its own file; one that did not start is removed.
    if (!started)
        QFile::remove(file);
    return started;
}

} // namespace kv::core
