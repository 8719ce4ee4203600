#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kv::core {
class AflevDMod;
}
namespace kv::db {
class Connection;
}

// The picture archive's changes of its picture rows and its unit of work, without the window: the window
// calls these and shows what they report.
namespace kv::pictures {

// What a chosen end date came to.
struct EndDateOutcome
{
    bool stored = false;     // the date was written (with the banks' statuses it sets)
    QString information;     // shown first: the picture goes to the banks again
    QString error;           // a refused date or a database error; nothing was written
};

class ArchiveEdit
{
public:
    ArchiveEdit(kv::db::Connection& connection, kv::core::AflevDMod& aflev);

    // A new end date of the focused picture of the auction tab: an empty, null or unchanged date stores
    // nothing; one less than a day ahead is refused. For a picture sent before, the banks that are on
    // (fhOn, plantionOn) get status 1 again ("Te verzenden/updaten"). The row is posted.
    EndDateOutcome setEndDate(const QDate& chosen, const QDateTime& now, bool fhOn, bool plantionOn);

    // Posts the focused picture's edit (category, subject, a bank's status); the Dutch message of a
    // refusal, empty when posted.
    QString postRow();

    // Posts the focused picture's edit before the window closes; the message of a refusal, empty when
    // posted. Leaving without a choice drops the refused changes first, so that nothing wrong is stored and
    // the window can be left next time; with a choice, or refused for a typed text the database cannot hold, they
    // stay to be corrected.
    QString postBeforeClose(bool leaving);

    // The archive opened on its own keeps its work when it closes (commit retaining); opened for a note
    // (standalone false) the note's edit keeps or undoes it. The message of a failure, empty otherwise.
    QString keepWork(bool standalone);

private:
    kv::db::Connection& m_connection;
    kv::core::AflevDMod& m_aflev;
};

} // namespace kv::pictures
