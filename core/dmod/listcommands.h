#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kv::db {
class Connection;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class AflevDMod;
class TJQEABDMod;
class TJQglobalDmod;

// What the list commands take from the program around them.
struct ListCommandsEnvironment
{
    TJQEABDMod* lists = nullptr;          // required
    db::Connection* connection = nullptr; // required: the main connection
    AflevDMod* aflev = nullptr;           // its list notes are refreshed after a move or an import
    TJQglobalDmod* global = nullptr;      // busy flag while a list is moved to an archive
    ui::Dialogs* dialogs = nullptr;       // null: Dialogs::current()
    QString listsFolder;                  // offered for archives until one was written or read
    // No other user attached to the database; empty: global->NoOtherUsers(), else the connection's view.
    std::function<bool()> noOtherUsers;
};

// The commands of the main window's list menu: list archives, list deletion and moving notes to
// another list. The window picks the files and the list; these do the work and tell the user.
class ListCommands
{
public:
    explicit ListCommands(ListCommandsEnvironment environment);

    // The filter of the archive file dialogs.
    static QString archiveFilter();
    // The list name without the characters \ / : * ? " < > | (the name of the database in the archive).
    static QString ArchiveBaseName(const QString& listDescr);
    // The archive name offered for the current list.
    QString suggestedArchiveName() const;
    // The folder offered for archives: the one last written or read, else the lists folder.
    QString archiveFolder() const;
    bool hasCurrentList() const;

    // Writes the current list to the archive file; true when it was written.
    bool ExportCurrentList(const QString& zipFile);
    // Writes the current list to the archive file and then deletes it without the usual question.
    bool MoveCurrentListToArchive(const QString& zipFile);
    // Deletes the current list through the lists module's guard and questions.
    bool DeleteCurrentList();
    // Whether a list may be imported now (no other users); otherwise tells the user and answers false.
    bool MayImport();
    // Reads an archive back as a new list, which becomes the current list.
    bool ImportArchive(const QString& zipFile);
    // Moves the notes to the list as one unit of work; false (nothing moved, the user told) on a failure
    // or when there are no notes.
    bool MoveNotesToList(const QList<qint64>& noteIds, qint64 targetListId);

private:
    ui::Dialogs& dialogs() const;
    void refreshNotes();

    ListCommandsEnvironment m_env;
};

} // namespace kv::core
