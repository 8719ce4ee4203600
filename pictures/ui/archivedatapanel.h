#pragma once

#include "pictures/archiveedit.h"
#include "pictures/archiverules.h"
#include "pictures/ui/beeldenform.h"

#include <QGroupBox>

#include <functional>
#include <utility>

class QGridLayout;
class QLineEdit;

namespace kv::db {
class Dataset;
}
namespace kv::ui {
class LookupCombo;
class MomentEdit;
}

namespace kv::pictures {

// The picture's data beside it ("Gegevens"): number, quick code, product, comment, period of validity, sort
// characteristics, quality and information codes, subject, category and the banks' send status, bound to the
// focused row of the archive's picture table.
class ArchiveDataPanel : public QGroupBox
{
    Q_OBJECT
public:
    // edit: the archive's row changes; usageTab: the archive's tab (0 auction pictures, 1 logos, 2 close-ups).
    ArchiveDataPanel(BeeldenEnvironment env, ArchiveEdit& edit, std::function<int()> usageTab, QWidget* parent);

    // Fills the lists: quick codes, product codes (active ones only when so set) and sort codes.
    void FillDataPanelLookups();
    // Locks the auction data of a picture sent once; "Updaten" for status 1 of a bank it went to.
    void UpdateRowLocks();
    // The focused picture row as the archive rules read it.
    ArchiveImageRow currentArchiveRow() const;
    // Shows the controls of a tab's pictures.
    void ConfigureForUsage(int usage);

signals:
    // A new end date was handled (stored, refused or failed).
    void endDateEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit(QWidget* owner, const char* name, const char* field);
    QLineEdit* line(const char* name, const char* field, const QString& label, int row, int column);
    std::pair<kv::ui::LookupCombo*, QWidget*> lookup(QWidget* owner, const char* name, const QStringList& columns,
                                                     int key, const char* field, bool editable);
    void buildProductRow();
    void buildDateRow();
    void buildSortCodes();
    void buildCodeLists();
    void buildGroups();
    void buildStatusBoxes();
    void postNow();
    void ShowEndDate();
    void EndDateEdited();
    kv::db::Dataset& images() const;

    BeeldenEnvironment m_env;
    ArchiveEdit& m_edit;
    QGridLayout* m_grid = nullptr;
    kv::ui::MomentEdit* m_endDate = nullptr;
    bool m_endDateChecking = false;
    std::function<int()> m_usageTab;
};

} // namespace kv::pictures
