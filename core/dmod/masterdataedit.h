#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <memory>

namespace kv::ui {
class Dialogs;
}
namespace kv::db {
class Transaction;
}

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

    // The company window opens. Every save is committed; within a note edit (the note's buyer list) in a
    // transaction of the window's own, so that the note's pending changes are neither committed with it nor
    // undo it when the note is cancelled.
    void companiesOpened();
    // A new company (its table just went into insert) is a buyer unless a role was given.
    void newCompany();
    // Many companies change at once from now on (an import, all made active): the open company lists not read
    // again after this (an import reads the lists on its table) read every company when the window closes.
    void companiesRewritten();
    // The company window closes: what was edited is committed (retaining, the note's pending changes left alone
    // within a note edit); the open company lists then show the companies that
    // changed (every company after a rewrite, read on the cancellable path with a box of dialogs; a cancel is
    // thrown). Saves are committed again from here on.
    void companiesClosed(ui::Dialogs& dialogs);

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
    QSet<QString> m_changedSet; // m_changed as texts, for finding one
    bool m_rewritten = false;
    // The reads of each company list when the rewrite began.
    QHash<const void*, quint64> m_readsAtRewrite;
    QList<QMetaObject::Connection> m_watch;
    // The window's own transaction within a note edit.
    std::unique_ptr<db::Transaction> m_own;
};

} // namespace kv::core
