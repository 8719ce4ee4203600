#include "core/dmod/masterdataedit.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace kv::core {

MasterDataEdit::MasterDataEdit(AflevDMod& aflev)
    : m_aflev(aflev)
{
}

void MasterDataEdit::companiesOpened()
{
    m_aflev.tbEANcom().setAutoCommit(!m_aflev.editSessionOpen());
}

void MasterDataEdit::newCompany()
{
    db::Dataset& companies = m_aflev.tbEANcom();
    if (companies.value(QStringLiteral("ROLE_CODE")).isNull())
        companies.fieldByName(QStringLiteral("ROLE_CODE")).setValue(QStringLiteral("B"));
}

void MasterDataEdit::companiesClosed()
{
    m_aflev.tbEANcom().setAutoCommit(true);
    if (!m_aflev.editSessionOpen())
        m_aflev.tbEANcom().connection().commitRetaining();
    db::Dataset& buyers = m_aflev.tbEANkopersLU();
    if (buyers.isActive())
        buyers.refresh();
}

QString MasterDataEdit::currentSortCode() const
{
    db::Dataset& codes = m_aflev.tbSortcodes();
    return codes.isActive() && !codes.isEmpty() ? codes.value(QStringLiteral("CODE")).toString().trimmed() : QString();
}

void MasterDataEdit::newSortValue()
{
    db::Dataset& values = m_aflev.tbSKvalues();
    if (values.value(QStringLiteral("SKCODE")).isNull())
        values.fieldByName(QStringLiteral("SKCODE")).setValue(m_aflev.tbSortcodes().value(QStringLiteral("CODE")).toString().trimmed());
}

void MasterDataEdit::showValuesOfCurrentCode()
{
    db::Dataset& values = m_aflev.tbSKvalues();
    if (values.isEditing())
        values.checkBrowseMode();
    values.setServerFilter(QStringLiteral("SKCODE = :SKCODE"), {{QStringLiteral("SKCODE"), currentSortCode()}});
    if (!values.isActive())
        values.open();
}

} // namespace kv::core
