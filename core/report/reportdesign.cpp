/*
 * Finds and watches report template files. A standard template resolves to the installation's
 * folder first, then the copy under the program's resources. A user's choice resolves to its file
 * in the user's folder, and editing copies the standard template there once. Files open through a
 * replaceable opener or the desktop. TemplateWatcher reports a save only when the file's bytes
 * differ from those it last saw, after a short quiet period.
 */
#include "core/report/reportdesign.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace kv::core::reports {

namespace {

DesktopOpener& opener()
{
    // One opener for the program; while it is empty, OpenWithDesktop falls back to
    // QDesktopServices.
    static DesktopOpener o;
    return o;
}

// A template's bytes; templates are small (the reader refuses large ones).
QByteArray contents(const QString& path)
{
    QFile f(path);
    // At most 2 MiB is read; a file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.read(2 * 1024 * 1024) : QByteArray();
}

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

QString StandardTemplatePath(const QString& stdReportsFolder, const QString& name)
{
    // An installed file wins over the built-in resource copy.
    if (!stdReportsFolder.isEmpty()) {
        const QString installed = inFolder(stdReportsFolder, name);
        if (QFileInfo(installed).isFile())
            return installed;
    }
    const QString builtIn = QStringLiteral(":/stdreports/") + name;
    return QFileInfo::exists(builtIn) ? builtIn : QString();
}

QString ChosenTemplatePath(const QString& folder, const QString& fileName, const QString& stdReportsFolder,
                           const QString& standardName)
{
    if (fileName.isEmpty())
        return StandardTemplatePath(stdReportsFolder, standardName);
    return inFolder(folder, fileName);
}

QString TemplateForEditing(const QString& folder, const QString& fileName, const QString& stdReportsFolder,
                           const QString& standardName, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    const QString target = inFolder(folder, fileName.isEmpty() ? standardName : fileName);
    // An existing user file is used as it is and is never overwritten by the standard one.
    if (QFileInfo(target).isFile())
        return target;
    const QString source = StandardTemplatePath(stdReportsFolder, standardName);
    if (source.isEmpty())
        return fail(QStringLiteral("Het standaard rapport ontwerp %1 ontbreekt.").arg(standardName));
    if (!QDir().mkpath(folder) || !QFile::copy(source, target))
        return fail(QStringLiteral("Het rapport ontwerp kan niet worden gekopieerd naar %1.").arg(QDir::toNativeSeparators(target)));
    // A copy of a built-in or installed template is read-only; the user's own must be writable.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

bool OpenWithDesktop(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void SetDesktopOpener(DesktopOpener o) { opener() = std::move(o); }

TemplateWatcher::TemplateWatcher(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(QFileInfo(path).absoluteFilePath())
    , m_watcher(new QFileSystemWatcher(this))
    , m_quiet(new QTimer(this))
{
    // The single-shot timer restarts on every notification, so a burst of writes gives one settle
    // 250 ms after the last.
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(250);
    connect(m_quiet, &QTimer::timeout, this, &TemplateWatcher::settle);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TemplateWatcher::touched);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TemplateWatcher::touched);
    // The folder is watched too, so a file removed and renamed back into place is still noticed.
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    rewatch();
    // The starting bytes, so a save that changes nothing is not reported.
    m_lastContents = contents(m_path);
}

void TemplateWatcher::rewatch()
{
    // The file path is added again once it exists, as a removed file is no longer watched.
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

void TemplateWatcher::touched()
{
    rewatch();
    m_quiet->start();
}

void TemplateWatcher::settle()
{
    rewatch();
    if (!QFileInfo::exists(m_path))
        return; // replaced by a rename: the folder tells when the new file is there
    // Another file of the folder changed, or this file is as it was when last told.
    QByteArray now = contents(m_path);
    if (now == m_lastContents)
        return;
    m_lastContents = std::move(now);
    emit changed(m_path);
}

} // namespace kv::core::reports
