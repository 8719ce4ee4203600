#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kv {
class Progress;
}
namespace kv::db {
class Connection;
class Dataset;
} // namespace kv::db
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class AflevDMod;
class TJQglobalDmod;

// What the lists module takes from the program around it. Every hook may be left empty.
struct ListsEnvironment
{
    TJQglobalDmod* global = nullptr;           // busy flag, progress box, NoOtherUsers, ShowOpenError
    db::Connection* connection = nullptr;      // the main connection; null: global->JQDatabase()
    settings::TYqRegistry* registry = nullptr; // required: LastListID
    ui::Dialogs* dialogs = nullptr;            // null: Dialogs::current()
    AflevDMod* aflev = nullptr;                // may be set later with setAflevDMod
    QString tempFolder;                        // work folders of export and import go here
    kv::Progress* progress = nullptr;          // progress of export and import; null: global's box
    // True when a database of an earlier version was converted during this start (no first-list question).
    std::function<bool()> oldDatabaseConverted;
    // The backup-folder check of the target folder; empty: the folder must exist and not be tempFolder.
    // Shows its own message and answers false to refuse.
    std::function<bool(const QString& folder)> checkBackupFolder;
    // No other user attached to the main database; empty: global->NoOtherUsers(), else the connection's view.
    std::function<bool()> noOtherUsers;
};

// The lists module: the table of note lists (AVBLISTMASTER) whose current row is the current list,
// the first-list question, the delete guard and list archives (".abl").
class TJQEABDMod : public QObject
{
    Q_OBJECT
public:
    explicit TJQEABDMod(ListsEnvironment environment, QObject* parent = nullptr);
    // Stores LastListID.
    ~TJQEABDMod() override;

    void setAflevDMod(AflevDMod* aflev);

    // The create handler: opens the lists when the main connection is open (errors shown, "Lijsten").
    void JQEABDModCreate();
    // Reads LastListID, opens the list table, offers a first list on a first start and goes to the stored list.
    void OpenLists();
    // Writes LastListID and closes the list table.
    void StoreLastListID();

    // The list table on the main connection; its current row is the current list.
    db::Dataset& tbAVBlistmaster() const;
    // The list table of the archive connection (open only during an export or import).
    db::Dataset& tbAVBlistmasterArchive() const;

    // -1 when there is no current list.
    qint64 currentListId() const;
    QString currentListName() const;
    // Makes the list with that ID current; false when it does not exist.
    bool selectList(qint64 id);
    // Inserts and posts a new list; false (after the duplicate-name or invalid-name message) when refused.
    bool newList(const QString& name);
    // Posts a pending edit of the list table; a duplicate name shows its message, cancels the edit and answers false.
    bool PostListEdit();
    // Deletes the current list through the delete guard (questions, other users, last list).
    // False when refused or cancelled. A refusal for other users is reported as a message.
    bool deleteCurrentList();

    // Writes the current list to zipFile (".abl") with a database named baseName + ".FDB".
    // False when the target folder was refused or the export failed (the user is told; the list and an
    // existing zipFile stay as they were), or when it was cancelled. The archive holds no code.
    bool ExportList(const QString& zipFile, const QString& baseName);
    // Reads a list archive back as a new list (new IDs). False when the archive was refused or the
    // import failed (the user is told; nothing is written), or when it was cancelled.
    // An archive is data: one holding code (views, procedures, triggers, ...) is refused unread.
    bool ImportList(const QString& zipFile);

    bool importing() const { return m_importing; }
    ui::Dialogs& dialogs() const;
    // The folder offered next time for list archives.
    QString archiveFolder() const;

    // The name made unique among the lists: name, name_1, name_2 ... (at most 20 characters).
    QString uniqueListName(const QString& name);

signals:
    // The current list changed (another row, a new list, a deleted list, after open or import).
    void currentListChanged(qint64 id);

private:
    struct Private;
    std::unique_ptr<Private> d;
    bool m_importing = false;
};

} // namespace kv::core
