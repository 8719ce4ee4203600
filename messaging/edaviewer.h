#pragma once

#include "core/report/kvrtemplate.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kv::db {
class Connection;
class Dataset;
}

namespace kv {
class Progress;
}

namespace kv::messaging {

// The settlement state of a note (position 5 of its status) as the viewer shows it; icon -1 for none.
struct SettlementIcon
{
    QString caption;
    int icon = -1;
};
SettlementIcon SettlementIconOf(const QString& status);

// A company of the buyer drop-down.
struct BuyerChoice
{
    QString ean;
    int number = 0;
    QString name;
};

// What the EDA viewer shows and changes, without its window: the notes of the current list (or of
// one sale day), their lots with the settlement report and the lots' purchases.
class EDAViewer
{
public:
    // lists: the current note list (its current row); the notes follow it.
    EDAViewer(kv::db::Connection& conn, kv::db::Dataset& lists);
    ~EDAViewer();

    kv::db::Dataset& notes() { return *m_notes; }
    kv::db::Dataset& lots() { return *m_lots; }
    kv::db::Dataset& purchases() { return *m_purchases; }
    kv::db::Dataset& days() { return *m_days; }

    // Opens notes (shown as the main window's auction filter shows them: -1 all), lots and purchases
    // on the note noteId (the first when it is not there).
    void Open(int veilingFilter, qint64 noteId);
    // Posts a pending purchase edit and closes the datasets; a refused post throws and leaves them open.
    void Close();
    // Close for a viewer going away: a pending edit the database refuses is dropped; never throws.
    void CloseDiscarding() noexcept;

    // "Per dag" (true) or "Per brief/partij". selectorVeiling: the main window's auction (above 0 limits
    // the days to that auction's).
    void ShowPage(bool perDay, int selectorVeiling);
    void FilterNotesByDay();
    bool dayMode() const { return m_dayMode; }

    // The current note's settlement is accepted: position 5 becomes "1" (settled).
    void ResetEDA_OK();
    // Rebuilding the purchase from the lot is offered for a buyer-bound note's lot with at most one.
    bool CanSetBBkoper();
    // The lot's one purchase made again from the lot's own data; false when not allowed.
    bool SetBBkoper();
    // The company chosen in the buyer column of the current purchase.
    void PickBuyer(const BuyerChoice& buyer);
    // The companies of the buyer drop-down of an auction (empty for an auction without buyer numbers), by name:
    // read on the cancellable path with progress (shown once it takes a while) the first time, then kept for
    // this viewer. A cancel is thrown.
    QList<BuyerChoice> Buyers(int veilingnr, bool activeOnly, kv::Progress& progress);

    // The data of "eda_avb" (the current note) or "eda_dag" (the notes shown of the day).
    kv::core::reports::TemplateData ReportData(bool perDay);

    // Called after a note's status changed (the main window reads its notes again).
    std::function<void()> notesChanged;

private:
    kv::db::Connection& m_conn;
    std::unique_ptr<kv::db::Dataset> m_notes;
    std::unique_ptr<kv::db::Dataset> m_lots;
    std::unique_ptr<kv::db::Dataset> m_purchases;
    std::unique_ptr<kv::db::Dataset> m_days;
    bool m_dayMode = false;
    qint64 m_listId = 0;
    // The buyer lists read, by number column and active-only.
    QHash<QString, QList<BuyerChoice>> m_buyers;
};

} // namespace kv::messaging
