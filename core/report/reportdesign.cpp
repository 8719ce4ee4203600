#include "core/report/reportdesign.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace kv::core::reports {

namespace {

DesktopOpener& opener()
{
    static DesktopOpener o;
    return o;
}

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

QString StandardTemplatePath(const QString& stdReportsFolder, const QString& name)
{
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
    : QObject(parent), m_path(QFileInfo(path).absoluteFilePath()), m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TemplateWatcher::fileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TemplateWatcher::folderChanged);
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    rewatch();
    const QFileInfo fi(m_path);
    m_lastModified = fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1;
    m_lastSize = fi.exists() ? fi.size() : -1;
}

void TemplateWatcher::rewatch()
{
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

void TemplateWatcher::fileChanged()
{
    rewatch();
    if (!QFileInfo::exists(m_path))
        return; // replaced by a rename: the folder tells when the new file is there
    const QFileInfo fi(m_path);
    m_lastModified = fi.lastModified().toMSecsSinceEpoch();
    m_lastSize = fi.size();
    emit changed(m_path);
}

void TemplateWatcher::folderChanged()
{
    rewatch();
    const QFileInfo fi(m_path);
    if (!fi.exists())
        return;
    const qint64 modified = fi.lastModified().toMSecsSinceEpoch();
    // Another file of the folder changed, or this change was already told through fileChanged.
    if (modified == m_lastModified && fi.size() == m_lastSize)
        return;
    m_lastModified = modified;
    m_lastSize = fi.size();
    emit changed(m_path);
}

} // namespace kv::core::reports
