/*
 * Provides a modal list dialog for choosing an auction or delivery type, reused once for other
 * items. The constructor fills the list with four fixed entries and wires OK, Cancel and
 * double-click. SelectedVeilingNr maps the selected row to its auction number. ask and askItems
 * centre the dialog and run it. askItems puts the four entries back afterwards. showEvent makes
 * sure a row is selected when the dialog opens.
 */
#include "core/ui/veilselectform.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::core {

TVeilSelectForm::TVeilSelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VeilSelectForm"));
    setWindowTitle(QStringLiteral("Selecteer Veiling / type levering"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("VeilingList"));
    m_list->addItems({QStringLiteral("FH Aalsmeer"), QStringLiteral("FloraHolland"), QStringLiteral("Plantion"),
                      QStringLiteral("Directe levering")});
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Annuleer"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-clicking an entry accepts the dialog at once.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

int TVeilSelectForm::SelectedVeilingNr() const
{
    // Indexed by row in the constructor's order, so row 0 gives 1, row 1 gives 3, row 2 gives 4
    // and row 3 gives 0.
    static const int veilingnrs[] = {1, 3, 4, 0};
    // The current item counts only when it is also selected. A current row that was deselected
    // gives -1.
    const int row = m_list->currentItem() && m_list->currentItem()->isSelected() ? m_list->currentRow() : -1;
    return row >= 0 && row < 4 ? veilingnrs[row] : -1;
}

int TVeilSelectForm::ask(QWidget* centreOn)
{
    if (centreOn) {
        // The dialog is sized first, so the centring uses its final width and height.
        adjustSize();
        const QRect r = centreOn->geometry();
        move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
    }
    return exec() == QDialog::Accepted ? SelectedVeilingNr() : -1;
}

int TVeilSelectForm::askItems(const QStringList& items, QWidget* centreOn)
{
    // The current entries are saved so they can be restored after this one-off question.
    QStringList kept;
    for (int i = 0; i < m_list->count(); ++i)
        kept << m_list->item(i)->text();
    m_list->clear();
    m_list->addItems(items);
    m_list->setCurrentRow(0);
    if (centreOn) {
        adjustSize();
        const QRect r = centreOn->geometry();
        move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
    }
    const bool ok = exec() == QDialog::Accepted;
    // The row is read before the list is cleared, because clearing drops the selection.
    const int row = m_list->currentItem() && m_list->currentItem()->isSelected() ? m_list->currentRow() : -1;
    m_list->clear();
    m_list->addItems(kept);
    // The row is an index into items. Cancel gives -1 even when a row was selected.
    return ok ? row : -1;
}

void TVeilSelectForm::showEvent(QShowEvent* event)
{
    // Opening with no selection selects the first row, so OK always has a choice when the list is
    // not empty.
    if (m_list->selectedItems().isEmpty())
        m_list->setCurrentRow(0);
    QDialog::showEvent(event);
}

} // namespace kv::core
