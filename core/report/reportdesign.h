#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QFileSystemWatcher;
class QTimer;

namespace kv::core::reports {

// Names of the standard templates.
inline const QString LevNotaTemplate = QStringLiteral("levnota.kvr");
inline const QString FactuurTemplate = QStringLiteral("factuur.kvr");
inline const QString LevNotaVkeTemplate = QStringLiteral("levnota_vke.kvr");
inline const QString FactuurVkeTemplate = QStringLiteral("factuur_vke.kvr");
inline const QString EdaNoteTemplate = QStringLiteral("eda_avb.kvr");
inline const QString EdaDayTemplate = QStringLiteral("eda_dag.kvr");

// The standard template `name`: the installation's file in `stdReportsFolder` when there is one, else
// the copy built into the program. Empty when neither exists.
QString StandardTemplatePath(const QString& stdReportsFolder, const QString& name);

// The template of a choice from SelectReportDesign: `fileName` in `folder`, or the standard one when
// `fileName` is empty ("Standaard").
QString ChosenTemplatePath(const QString& folder, const QString& fileName, const QString& stdReportsFolder,
                           const QString& standardName);

// Where the user edits the template of a choice: `folder` + the chosen name, or + the standard name
// for "Standaard". When that file does not exist yet the template is copied there (writable).
// Returns the path, or an empty string with `error` set (Dutch) when it cannot be made.
QString TemplateForEditing(const QString& folder, const QString& fileName, const QString& stdReportsFolder,
                           const QString& standardName, QString* error = nullptr);

// Opens a file in the desktop's program for it (xdg-open). Tests replace it.
using DesktopOpener = std::function<bool(const QUrl&)>;
bool OpenWithDesktop(const QString& path);
// Replaces the opener; an empty one restores the desktop's.
void SetDesktopOpener(DesktopOpener opener);

// Tells when a template file was saved. Editors often save by writing a new file and renaming it over
// the old one, so the file is watched again after each change; a save is told once the file has been
// quiet for a moment, so that a file still being written is not read half.
class TemplateWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TemplateWatcher(const QString& path, QObject* parent = nullptr);
    QString path() const { return m_path; }

signals:
    void changed(const QString& path);

private:
    void touched();
    void rewatch();
    void settle();

    QString m_path;
    QFileSystemWatcher* m_watcher;
    QTimer* m_quiet;
    QByteArray m_lastContents; // as last told

};

} // namespace kv::core::reports
