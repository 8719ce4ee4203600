#pragma once

#include <QtGlobal>

namespace kv::db {
class Connection;
}

namespace kv::core {

class AflevDMod;

// The unit of work of one note edit from the main window: the note with its partijen, purchases and
// container stock, inserted or opened in the main transaction and then kept or undone as a whole.
// An edit neither kept nor undone is undone when the unit ends.
class NoteEditUnit
{
public:
    enum class Start {
        Started,
        NoAuction, // a new note without an auction that takes notes: nothing done
        NoNumber,  // no note number could be had: nothing done
        Gone,      // the note to edit is no longer in the database (deleted on another workstation): nothing done
    };

    NoteEditUnit(db::Connection& connection, AflevDMod& aflev);
    ~NoteEditUnit();
    NoteEditUnit(const NoteEditUnit&) = delete;
    NoteEditUnit& operator=(const NoteEditUnit&) = delete;

    // Commits what went before, then opens the module's current note (when it edits an existing one) or
    // inserts a new note of the auction. A failure undoes whatever part ran and is thrown on.
    Start begin(int veilingnr);
    // The note's ID once begun (also after a failed start that got that far), else -1.
    qint64 noteId() const { return m_noteId; }
    bool isOpen() const { return m_open; }
    // Commits the edit; on failure it stays open (to be undone) and the error is thrown on.
    void keep();
    // Rolls the edit back; when the module cannot end it, the transaction is rolled back directly.
    void undo();

private:
    db::Connection& m_conn;
    AflevDMod& m_aflev;
    qint64 m_noteId = -1;
    bool m_open = false;
};

// What a mailbox window booked in the main transaction (responses, settlements, orders) is committed
// (retaining) when it closes.
void CommitMailboxWork(db::Connection& connection);

} // namespace kv::core
