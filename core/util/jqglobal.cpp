/*
 * Shared file, text and mail helpers. Folder work goes through std::filesystem with
 * symlink_status, so a link is judged as a link and not by its target. Layout files for grid views
 * and reports are written through recreate and read through the LayoutFile interface, and
 * LayoutWriteWarning words a failed write. NextCopyName makes one copy name, which UniqueCopyName
 * repeats against the caller's exists test. Error reports become a MailDraft handed to the mail
 * program, by default through xdg-email.
 */
#include "core/util/jqglobal.h"
#include "core/settings/generalkeys.h"
#include "platform/filemask.h"

#include "core/util/waitcursor.h"
#include "platform/dialogs.h"
#include "platform/filefailure.h"
#include "platform/mailhandoff.h"
#include "platform/settings/yqregistry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kv::util {

namespace {

fs::path toPath(const QString& s)
{
    // toStdString gives UTF-8, and fromPath turns it back through fromStdString.
    return fs::path(s.toStdString());
}

QString fromPath(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Adds 1 to a text of decimal digits, of any length.
QString incrementDigits(QString digits)
{
    // Leading zeros go first, so "007" becomes "8". A carry through every digit adds a leading 1:
    // "099" becomes "99", then "00", then "100".
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

const QString kLayoutWarningTail = QStringLiteral(
    "voor onthouden beeldarchief layout instellingen niet opslaan.\r\n"
    "(waarschijnlijk fout/instelling in virusscanner Kaspersky of AVG)\r\n"
    "Pas evt. de instellingen van uw virusscanner aan.");

QString layoutWarning(const QString& file)
{
    return QStringLiteral("Kan bestand:\r\n\r\n") + file + QStringLiteral("\r\n\r\n") + kLayoutWarningTail;
}

QString layoutObjectWarning(const QString& file, const QString& object)
{
    return QStringLiteral("Kan bestand:\r\n\r\n") + file + QStringLiteral("\r\n\r\n(object ") + object
        + QStringLiteral(")\r\n\r\n") + kLayoutWarningTail;
}

// Replaces a file with a fresh one written by write(); false when that fails.
bool recreate(const QString& fileName, const std::function<bool(const QString&)>& write)
{
    // A folder at the path gives false before write runs.
    if (QFileInfo(fileName).isDir())
        return false;
    // A link is replaced, never written through; a file stays as it was until the new one is whole (the one save
    // routine replaces it in one step).
    if (QFileInfo(fileName).isSymLink())
        QFile::remove(fileName);
    return write(fileName);
}

} // namespace

QString LayoutWriteWarning(const QString& path, const QString& shown, const QString& object, const QString& what)
{
    // When the disk gives a known reason, it replaces the common-cause text and what names the
    // kind of layout. Otherwise object picks which generic message is used.
    const QString reason = kv::knownFileWriteFailure(path);
    if (reason.isEmpty())
        return object.isEmpty() ? layoutWarning(shown) : layoutObjectWarning(shown, object);
    return QStringLiteral("Kan bestand:\r\n\r\n") + shown + QStringLiteral("\r\n\r\n")
        + (object.isEmpty() ? QString() : QStringLiteral("(object ") + object + QStringLiteral(")\r\n\r\n"))
        + QStringLiteral("voor onthouden %1 instellingen niet opslaan.\r\n").arg(what) + reason;
}

QString PosIntToStr(int n)
{
    // Zero and negative numbers both give an empty text.
    return n > 0 ? QString::number(n) : QString();
}

bool ContainsAnyChar(const QString& chars, const QString& text)
{
    for (const QChar c : chars) {
        if (text.contains(c))
            return true;
    }
    return false;
}

QString StripLeadingZeros(const QString& text)
{
    // A text of zeros only, such as "000", becomes empty.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    return text.mid(i);
}

bool NameInList(const QString& name, const QStringList& list)
{
    return list.contains(name, Qt::CaseInsensitive);
}

void NextCopyName(QString& name, const QString& separator, int maxLen)
{
    // split walks back over ASCII digits only, so other Unicode digits stay in the base.
    qsizetype split = name.size();
    while (split > 0 && name.at(split - 1).isDigit() && name.at(split - 1).unicode() < 128)
        --split;
    QString base = name.left(split);
    const QString digits = name.mid(split);

    bool isYear = false;
    // At most nine digits are read as a number, which keeps toInt inside int. For "Veiling 2015"
    // the digits are a year, so the suffix becomes "2015" + separator + "1" and the year itself is
    // kept, not raised.
    if (!digits.isEmpty() && digits.size() <= 9) {
        const int d = digits.toInt();
        isYear = d >= 2001 && d <= 2049;
    }
    const QString suffix = isYear ? digits + separator + QStringLiteral("1")
                                  : digits.isEmpty() ? QStringLiteral("1") : incrementDigits(digits);

    // With maxLen zero or less nothing is cut. Otherwise only the base shrinks, down to empty, and
    // the suffix is never shortened. For example, "Etiket_9" with "_" and maxLen 8 gives suffix
    // "10"; the base "Etiket_" already ends in the separator, so it is cut to 6 characters, and
    // the result is "Etiket10".
    auto cut = [maxLen](QString& s, qsizetype room) {
        if (maxLen > 0)
            s.truncate(qMax<qsizetype>(room, 0));
    };
    // A separator is added only to a non-empty base that lacks one, so a bare "9" becomes "10".
    if (!base.isEmpty() && !base.endsWith(separator)) {
        cut(base, maxLen - suffix.size() - separator.size());
        base += separator;
    } else {
        cut(base, maxLen - suffix.size());
    }
    name = base + suffix;
}

QString UniqueCopyName(const QString& value, const QString& separator, int maxLen,
                       const std::function<bool(const QString&)>& exists)
{
    QString name = value;
    // Bounded: every step lengthens or raises the suffix, so a free name comes quickly.
    for (int i = 0; i < 100000; ++i) {
        NextCopyName(name, separator, maxLen);
        if (!exists(name))
            break;
    }
    return name;
}

bool MatchesMask(const QString& name, const QString& mask)
{
    return kv::matchesFileMask(name, mask);
}

void DeleteFiles(const QString& folder, const QString& mask)
{
    std::error_code ec;
    // A folder that cannot be opened, or an error while stepping, ends the run silently, keeping
    // what was already removed.
    fs::directory_iterator it(toPath(folder), ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const fs::path p = it->path();
        if (!MatchesMask(fromPath(p.filename()), mask))
            continue;
        std::error_code sec;
        // symlink_status judges the entry itself, so a real folder is skipped here. A link whose
        // target is a folder is skipped on the next line.
        const fs::file_status st = fs::symlink_status(p, sec);
        if (sec || fs::is_directory(st))
            continue;
        if (fs::is_symlink(st) && fs::is_directory(fs::status(p, sec)))
            continue; // a link to a folder counts as a folder
        fs::remove(p, sec); // removes a link itself, never its target
    }
}

namespace {

void deleteOldIn(const fs::path& folder, const QDateTime& limit)
{
    // Subfolders are gathered and visited after the loop, once this folder's iterator is done. A
    // link to a folder is not a directory under symlink_status, so it is never entered. The
    // throwing filesystem calls let an error reach DeleteOldEDIFiles.
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(folder); it != fs::directory_iterator(); ++it) {
        const fs::path p = it->path();
        const fs::file_status st = fs::symlink_status(p);
        if (fs::is_directory(st)) {
            subfolders.push_back(p);
            continue;
        }
        if (!fs::is_regular_file(st) || !MatchesMask(fromPath(p.filename()), QStringLiteral("*.txt")))
            continue;
        // A file counts as read-only when its owner write bit is clear.
        if ((st.permissions() & fs::perms::owner_write) == fs::perms::none)
            continue; // read-only
        if (QFileInfo(fromPath(p)).lastModified() < limit) {
            std::error_code ec;
            fs::remove(p, ec);
        }
    }
    for (const fs::path& sub : subfolders)
        deleteOldIn(sub, limit);
}

} // namespace

void DeleteOldEDIFiles(const QString& folder, double days, kv::ui::Dialogs& dialogs, const QDateTime& now)
{
    std::error_code ec;
    const fs::path root = toPath(folder);
    // A missing path, or a link in place of a real folder, returns without a message.
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return;
    WaitCursor wait;
    // limit lies days back from now, and fractions are allowed. With days = 0.5 it is now minus
    // 43,200,000 ms, and a file last changed before that is removed.
    const QDateTime limit = now.addMSecs(qint64(-days * 24.0 * 3600.0 * 1000.0));
    try {
        deleteOldIn(root, limit);
    } catch (const std::exception& e) {
        wait.restore();
        dialogs.error(QStringLiteral("Kan oude EDI berichten niet opruimen\r\nFoutmelding: ") + QString::fromLocal8Bit(e.what()));
    }
}

int CopyFiles(const QString& sourceFolder, const QString& destFolder, const QString& mask, bool overwrite)
{
    int copied = 0;
    std::error_code ec;
    fs::directory_iterator it(toPath(sourceFolder), ec);
    if (ec)
        return 0;
    const QDir dest(destFolder);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path p = it->path();
        const QString name = fromPath(p.filename());
        std::error_code sec;
        // Only regular files that are not links are copied. A folder at the target is always
        // skipped; an existing file there is skipped unless overwrite is set.
        if (!fs::is_regular_file(fs::symlink_status(p, sec)) || !MatchesMask(name, mask))
            continue;
        const QString target = dest.filePath(name);
        const fs::path targetPath = toPath(target);
        const bool exists = fs::exists(fs::symlink_status(targetPath, sec));
        if (exists && (!overwrite || fs::is_directory(fs::symlink_status(targetPath, sec))))
            continue;
        // Copy beside the target and rename over it, so a link at the target is replaced, not followed.
        const QString temp = dest.filePath(QStringLiteral(".%1.kvcopy").arg(name));
        // A leftover temp file is removed first, since QFile::copy will not write over an existing
        // file.
        QFile::remove(temp);
        if (!QFile::copy(fromPath(p), temp))
            continue;
        fs::rename(toPath(temp), targetPath, sec);
        // A failed rename removes the temp copy, and the file is not counted.
        if (sec) {
            QFile::remove(temp);
            continue;
        }
        ++copied;
    }
    return copied;
}

bool OpenWebPage(const QString& address)
{
    const QString text = address.trimmed();
    const bool hasScheme = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const QUrl url(hasScheme ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

QStringList XdgEmailArguments(const MailDraft& draft)
{
    // Recipients, subject and body as one mailto: link of our own encoding, which takes plain addresses only.
    QStringList args{QStringLiteral("--utf8"), kv::platform::mailtoLink(draft.to, draft.subject, draft.body, draft.named)};
    // Each attachment follows as its own --attach pair with an absolute path, so a relative name
    // still resolves for the mail program.
    for (const QString& file : draft.attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    return args;
}

bool XdgEmail(const MailDraft& draft)
{
    return kv::platform::startMailProgram(XdgEmailArguments(draft));
}

QString ErrorReportSenderName()
{
    // The full name is the first comma field of the account's GECOS entry. When that is empty the
    // login name is used, and when the account is not found, the USER variable.
    if (const passwd* pw = getpwuid(getuid())) {
        const QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(QLatin1Char(','), 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
        if (pw->pw_name && *pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}

bool MailErrorReport(const QString& errorText, const QString& context, kv::ui::Dialogs& dialogs,
                     const MailHandOff& handOff, const ErrorReportAddress& to)
{
    using kv::ui::Button;
    const QString text = QStringLiteral("Foutmelding:\r\n") + errorText + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Gaarne deze melding naar Ostrevan support e-mailen.") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Klik op Ok om de melding te e-mailen");
    // Anything but Ok returns false, and no mail is made.
    if (dialogs.ask(kv::ui::Icon::Error, Button::Ok | Button::Cancel, text) != Button::Ok)
        return false;
    MailDraft draft;
    // Name and address, as a mail program shows the recipient.
    if (to.name.trimmed().isEmpty())
        draft.to << to.address;
    else
        draft.named = {to.name.trimmed(), to.address};
    // The subject carries the program name and version, the caller's context and the sender from
    // ErrorReportSenderName.
    draft.subject = QStringLiteral("Foutmelding %1 %2 %3 van %4 ")
                        .arg(QStringLiteral("Kolvanta EAB"), QStringLiteral(KV_PROGRAM_VERSION), context,
                             ErrorReportSenderName());
    draft.body = QStringLiteral("Foutmelding:\r\n") + errorText + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Vul svp uw naam/adres in:") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Aanvullende opmerkingen:") + QStringLiteral("\r\n") + QStringLiteral("....(vul zelf aan)....");
    // A null handOff, or one that returns false, falls through to the error dialog that names the
    // support address.
    if (handOff && handOff(draft))
        return true;
    // The user would otherwise believe the report was sent.
    dialogs.error(kv::platform::mailProgramNotStartedText()
                  + QStringLiteral("\r\nStuur de melding zelf naar %1.").arg(to.address));
    return false;
}

QString GetLayoutFolder(const kv::settings::TYqRegistry& reg, const LayoutFolders& folders)
{
    // The roaming setting chooses the folder. mkpath's result is not checked, and the path, ending
    // in '/', is returned either way.
    const bool roaming = reg.read(keys::cxPropertiesStoredRoaming);
    const QString folder = withSlash(roaming ? folders.userAppData : folders.localAppData);
    QDir().mkpath(folder);
    return folder;
}

QString GetGridViewsFolder(const kv::settings::TYqRegistry& reg, const LayoutFolders& folders)
{
    const QString folder = GetLayoutFolder(reg, folders) + QStringLiteral("gridviews/");
    QDir().mkpath(folder);
    return folder;
}

LayoutFile::~LayoutFile() = default;

void SaveGridViewLayout(const QString& name, LayoutFile& view, const QString& gridViewsFolder, kv::ui::Dialogs& dialogs)
{
    // When the folder cannot be made, the save is dropped without a warning.
    if (!QDir().mkpath(gridViewsFolder))
        return;
    const QString file = withSlash(gridViewsFolder) + name + QStringLiteral(".ini");
    // The warning shows only "<name>.ini", while the full path goes in for the reason lookup.
    if (!recreate(file, [&view](const QString& f) { return view.saveLayout(f); }))
        dialogs.warning(LayoutWriteWarning(file, name + QStringLiteral(".ini")));
}

void RestoreGridViewLayout(const QString& name, LayoutFile& view, const QString& gridViewsFolder)
{
    const QString file = withSlash(gridViewsFolder) + name + QStringLiteral(".ini");
    // Only a regular file is loaded, and loadLayout's result is ignored.
    if (QFileInfo(file).isFile())
        view.loadLayout(file);
}

bool SaveReportLinkFile(LayoutFile& link, const QString& fileName)
{
    return recreate(fileName, [&link](const QString& f) { return link.saveLayout(f); });
}

bool LoadReportLinkFile(LayoutFile& link, const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    // The link is reset first, so reading starts from the layout it was made with.
    link.resetLayout();
    return link.loadLayout(fileName);
}

void InitReportLayout(LayoutFile& store, LayoutFile& link, const QString& name, const QString& layoutFolder,
                      kv::ui::Dialogs& dialogs)
{
    const QString base = withSlash(layoutFolder) + name;
    // The Std files are written before the user's files are loaded, while store and link still
    // hold their design-time layout. The && skips the link once the store has failed.
    const bool kept = recreate(base + QStringLiteral("Std.ini"), [&store](const QString& f) { return store.saveLayout(f); })
        && SaveReportLinkFile(link, base + QStringLiteral("Std.str"));
    if (!kept)
        dialogs.warning(LayoutWriteWarning(base + QStringLiteral("Std.ini"), store.storageName()));
    // Without a user .ini the design-time store layout stays; LoadReportLinkFile does the same for
    // a missing .str.
    if (QFileInfo(base + QStringLiteral(".ini")).isFile())
        store.loadLayout(base + QStringLiteral(".ini"));
    LoadReportLinkFile(link, base + QStringLiteral(".str"));
}

void RevertReportLayout(LayoutFile& store, LayoutFile& link, const QString& name, const QString& layoutFolder)
{
    const QString base = withSlash(layoutFolder) + name;
    // Only the Std files are read; the user's .ini and .str stay on disk.
    if (QFileInfo(base + QStringLiteral("Std.ini")).isFile())
        store.loadLayout(base + QStringLiteral("Std.ini"));
    LoadReportLinkFile(link, base + QStringLiteral("Std.str"));
}

bool SaveReportLayout(LayoutFile& store, LayoutFile& link, const QString& name, const QString& layoutFolder,
                      kv::ui::Dialogs& dialogs)
{
    const QString base = withSlash(layoutFolder) + name;
    // The .str file is written only after the .ini succeeds, and one warning covers either
    // failure.
    const bool ok = recreate(base + QStringLiteral(".ini"), [&store](const QString& f) { return store.saveLayout(f); })
        && SaveReportLinkFile(link, base + QStringLiteral(".str"));
    if (!ok)
        dialogs.warning(LayoutWriteWarning(base + QStringLiteral(".ini"), base + QStringLiteral(".str"), store.storageName()));
    return ok;
}

QStringList ReportDesignFiles(const QString& folder)
{
    QStringList files;
    // Hidden and system files are listed too, sorted by name. The mask test is MatchesMask's, not
    // QDir's own filter.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : entries) {
        if (MatchesMask(fi.fileName(), QStringLiteral("*.kvr")))
            files << fi.fileName();
    }
    return files;
}

} // namespace kv::util
