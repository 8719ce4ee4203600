#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace kv::core {

// The auction picker "Selecteer Veiling / type levering": FH Aalsmeer, FloraHolland, Plantion or direct delivery.
class TVeilSelectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVeilSelectForm(QWidget* parent = nullptr);

    // The chosen auction: 1 FH Aalsmeer, 3 FloraHolland, 4 Plantion, 0 direct delivery; -1 when none is selected.
    int SelectedVeilingNr() const;
    // Shows the picker modally centred over centreOn; the chosen auction on OK, else -1.
    int ask(QWidget* centreOn);
    // The picker with other items for once: the chosen index on OK, else -1. The auctions come back after.
    int askItems(const QStringList& items, QWidget* centreOn);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_list;
};

} // namespace kv::core
