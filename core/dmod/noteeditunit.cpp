#include "core/dmod/noteeditunit.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace kv::core {

NoteEditUnit::NoteEditUnit(db::Connection& connection, AflevDMod& aflev)
    : m_conn(connection)
    , m_aflev(aflev)
{
}

NoteEditUnit::~NoteEditUnit()
{
    undo();
}

NoteEditUnit::Start NoteEditUnit::begin(int veilingnr)
{
    const bool existing = m_aflev.EditingExisting();
    if (!existing && veilingnr != 0 && veilingnr != 1 && veilingnr != 3 && veilingnr != 4)
        return Start::NoAuction;
    try {
        m_conn.commitRetaining();
        if (existing) {
            m_aflev.BeginEditSession(true);
            m_open = true;
            if (m_aflev.tbEditAVbrieven().isEmpty()) {
                // Read in the list before another workstation deleted it.
                undo();
                return Start::Gone;
            }
            m_noteId = m_aflev.tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong();
            return Start::Started;
        }
        m_aflev.setCurrentVeilingNr(veilingnr);
        const std::optional<qint64> id = m_aflev.NewAVB();
        if (!id)
            return Start::NoNumber; // the insert ends before its unit of work starts without a number
        m_open = true;
        m_noteId = *id;
        return Start::Started;
    } catch (...) {
        // Whatever part of the insert ran is undone.
        m_open = true;
        undo();
        throw;
    }
}

void NoteEditUnit::keep()
{
    if (!m_open)
        return;
    m_aflev.EndEditSession(true);
    m_open = false;
}

void NoteEditUnit::undo()
{
    if (!m_open)
        return;
    m_open = false;
    try {
        m_aflev.EndEditSession(false);
    } catch (const std::exception&) {
        try {
            m_conn.rollbackRetaining();
        } catch (const std::exception&) {
            // The connection is gone: nothing of the edit was kept.
        }
    }
}

void CommitMailboxWork(db::Connection& connection)
{
    connection.commitRetaining();
}

} // namespace kv::core
