/*
 * The company window's unit of work and the starting values of new master-data rows. The
 * constructor hooks three signals of the company dataset so that each EAN touched is noted once.
 * companiesOpened clears that record and, inside an edit session, gives the dataset a transaction
 * of its own. companiesClosed posts and commits, then refreshes the company lists. After
 * companiesRewritten it reads every list not read since; otherwise it reads only the noted EANs.
 * Progress goes to a box that is made on first use, so a read that never reports shows nothing.
 */
#include "core/dmod/masterdataedit.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QScopeGuard>

#include <memory>
#include <utility>

namespace kv::core {

namespace {

// The box " Moment, inlezen...." of dialogs, made only when it is to show: a read by key shows none.
class BoxWhenShown : public kv::Progress
{
public:
    explicit BoxWhenShown(ui::Dialogs& dialogs) : m_dialogs(dialogs) {}

    void setCaption(const QString& caption) override { box().setCaption(caption); }
    // The getters answer with defaults when no box exists, so asking never creates one.
    QString caption() const override { return m_box ? m_box->caption() : QString(); }
    void setRange(int minimum, int maximum) override { box().setRange(minimum, maximum); }
    void setCancelVisible(bool visible) override { box().setCancelVisible(visible); }
    void setPauseVisible(bool visible) override { box().setPauseVisible(visible); }
    void show() override { box().show(); }
    void hide() override
    {
        if (m_box)
            m_box->hide();
    }
    bool setPosition(double value) override { return box().setPosition(value); }
    bool step(double delta) override { return box().step(delta); }
    bool poll() override { return box().poll(); }
    double position() const override { return m_box ? m_box->position() : 0; }
    bool cancelled() const override { return m_box && m_box->cancelled(); }
    void cancel() override { box().cancel(); }

private:
    // The first call creates the box with range 0 to 0. Later calls return that same box.
    kv::Progress& box()
    {
        if (!m_box) {
            m_box = m_dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
            m_box->setRange(0, 0);
        }
        return *m_box;
    }

    ui::Dialogs& m_dialogs;
    std::unique_ptr<kv::Progress> m_box;
};

} // namespace

MasterDataEdit::MasterDataEdit(AflevDMod& aflev)
    : m_aflev(aflev)
{
    db::Dataset* companies = &m_aflev.tbEANcom();
    // The EAN is read from the row when the signal fires; on rowAboutToBeRemoved that row is still
    // there.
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
    db::Dataset& companies = m_aflev.tbEANcom();
    if (m_aflev.editSessionOpen()) {
        // A transaction left from an earlier open that never closed is reused.
        if (!m_own)
            m_own = companies.connection().newTransaction();
        companies.setWriteTransaction(m_own.get());
    }
    companies.setAutoCommit(true);
    m_changed.clear();
    m_changedSet.clear();
    m_rewritten = false;
}

void MasterDataEdit::companyChanged(const QVariant& ean)
{
    // Null EANs are skipped. Duplicates are found by their text, so the number 5 and the string
    // "5" count as one.
    if (ean.isNull() || m_changedSet.contains(ean.toString()))
        return;
    m_changedSet.insert(ean.toString());
    m_changed << ean;
}

void MasterDataEdit::companiesRewritten()
{
    // Only the first call per session takes the read counts. A later call keeps the earlier
    // snapshot.
    if (m_rewritten)
        return;
    m_rewritten = true;
    m_readsAtRewrite.clear();
    for (db::Dataset* list : m_aflev.companyLists())
        m_readsAtRewrite.insert(list, list->readCount());
}

void MasterDataEdit::newCompany()
{
    db::Dataset& companies = m_aflev.tbEANcom();
    if (companies.value(QStringLiteral("ROLE_CODE")).isNull())
        companies.fieldByName(QStringLiteral("ROLE_CODE")).setValue(QStringLiteral("B"));
}

void MasterDataEdit::companiesClosed(ui::Dialogs& dialogs)
{
    db::Dataset& companies = m_aflev.tbEANcom();
    // A pending edit is posted before anything is committed.
    companies.checkBrowseMode();
    companies.setAutoCommit(true);
    if (m_own) {
        m_own->commit();
        // The dataset drops its pointer before the transaction is destroyed.
        companies.setWriteTransaction(nullptr);
        m_own.reset();
    }
    if (!m_aflev.editSessionOpen())
        companies.connection().commitRetaining();
    // The state is cleared before the reads, so a read that throws leaves nothing behind for the
    // next open.
    const bool rewritten = std::exchange(m_rewritten, false);
    const QVariantList changed = std::exchange(m_changed, {});
    m_changedSet.clear();
    BoxWhenShown box(dialogs);
    // The box is hidden even when a read or cancel throws.
    const auto hide = qScopeGuard([&box] { box.hide(); });
    if (rewritten) {
        // A list read again since the rewrite began shows it already.
        for (db::Dataset* list : m_aflev.companyLists())
            if (list->isActive() && list->readCount() == m_readsAtRewrite.value(list))
                list->readAll(box);
    } else if (!changed.isEmpty()) {
        // A few companies are read by key; many, every company again.
        m_aflev.refreshCompanies(changed, box);
    }
}

QString MasterDataEdit::currentSortCode() const
{
    db::Dataset& codes = m_aflev.tbSortcodes();
    // Gives an empty string when the characteristics are closed or empty.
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
    // A value being edited is posted first, before the filter changes under it.
    if (values.isEditing())
        values.checkBrowseMode();
    values.setServerFilter(QStringLiteral("SKCODE = :SKCODE"), {{QStringLiteral("SKCODE"), currentSortCode()}});
    // An open dataset is left open.
    if (!values.isActive())
        values.open();
}

} // namespace kv::core
