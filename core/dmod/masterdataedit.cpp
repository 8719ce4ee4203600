#include "core/dmod/masterdataedit.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace kv::core {

MasterDataEdit::MasterDataEdit(AflevDMod& aflev)
    : m_aflev(aflev)
{
    db::Dataset* companies = &m_aflev.tbEANcom();
    auto changedRow = [this, companies](int row) {
        companyChanged(companies->rowValue(row, companies->fieldIndex(QStringLiteral("EAN"))));
    };
    m_watch << QObject::connect(companies, &db::Dataset::rowChanged, companies, changedRow)
            << QObject::connect(companies, &db::Dataset::rowAboutToBeRemoved, companies, changedRow)
            << QObject::connect(companies, &db::Dataset::stateChanged, companies, [this, companies](db::DatasetState state) {
                   if (state == db::DatasetState::Edit)
                       companyChanged(companies->value(QStringLiteral("EAN")));
               });
}

MasterDataEdit::~MasterDataEdit()
{
    for (const QMetaObject::Connection& c : std::as_const(m_watch))
        QObject::disconnect(c);
}

void MasterDataEdit::companiesOpened()
{
    m_aflev.tbEANcom().setAutoCommit(!m_aflev.editSessionOpen());
    m_changed.clear();
    m_rewritten = false;
}

void MasterDataEdit::companyChanged(const QVariant& ean)
{
    if (!ean.isNull() && !m_changed.contains(ean))
        m_changed << ean;
}

void MasterDataEdit::companiesRewritten()
{
    m_rewritten = true;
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
    if (m_rewritten)
        m_aflev.refreshCompanies();
    else if (!m_changed.isEmpty())
        m_aflev.refreshCompanies(m_changed);
    m_changed.clear();
    m_rewritten = false;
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
