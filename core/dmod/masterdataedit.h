#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariantList>

namespace kv::core {

class AflevDMod;

// The row changes and the unit of work of the master-data windows: the values a new row starts with, the
// sort values shown with their characteristic, and what the company window keeps when it closes.
// Database errors are thrown on for the window to show.
class MasterDataEdit
{
public:
    // Notes the companies that change in the company table from now on.
    explicit MasterDataEdit(AflevDMod& aflev);
    ~MasterDataEdit();
    MasterDataEdit(const MasterDataEdit&) = delete;
    MasterDataEdit& operator=(const MasterDataEdit&) = delete;

    // The company window opens. Within a note edit (the note's buyer list) what it saves stays in the note's
    // unit of work, kept or undone with the note; otherwise every save is committed.
    void companiesOpened();
    // A new company (its table just went into insert) is a buyer unless a role was given.
    void newCompany();
    // Many companies changed at once (an import, all made active).
    void companiesRewritten();
    // The company window closes: what was edited is committed (retaining), unless a note edit shares the
    // transaction and keeps or undoes it with the note; the open company lists then show the companies that
    // changed (all of them after a rewrite). Saves are committed again from here on.
    void companiesClosed();

    // A new sort value (the values just went into insert) belongs to the current characteristic, unless
    // it was given one.
    void newSortValue();
    // Shows the values of the current characteristic (none without one), posting a value being edited.
    void showValuesOfCurrentCode();

private:
    QString currentSortCode() const;

    AflevDMod& m_aflev;
    // A company about to change, changed or removed (its EAN before and after a change).
    void companyChanged(const QVariant& ean);

    QVariantList m_changed;
    bool m_rewritten = false;
    QList<QMetaObject::Connection> m_watch;
};

} // namespace kv::core
