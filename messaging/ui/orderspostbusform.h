#pragma once

#include "core/services/auctionmessaging.h"
#include "messaging/orderspostbus.h"
#include "messaging/ui/edipostbusform.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QTableWidget;
class QTimer;

namespace kv::db {
class DatasetModel;
}
namespace kv::ui {
class DataGrid;
}

namespace kv::messaging {

// What the orders window calls on the main window.
struct OrdersHost
{
    // The main window's auction selection to "Alle aanvoerbrieven".
    std::function<void()> showAllNotes;
    // A new note of the auction (the note editor fills it from this window's selection).
    std::function<void(int veilingnr)> newAVB;
    // Makes the list current and opens its note; false when the note is not in it.
    std::function<bool(qint64 listId, qint64 noteId)> editNote;
    // The auction picker with these items: the chosen index, or -1.
    std::function<int(const QStringList& items)> pickItem;
};

// The orders mailbox window "Orders FloraMondo/E-trade": buyers' orders by POP3 or from files as
// order lines, and supply notes made of them.
class TOrdersPostbusform : public TEDIpostbusform, public kv::core::messaging::OrdersPostbus
{
    Q_OBJECT

public:
    TOrdersPostbusform(std::unique_ptr<kv::messaging::OrdersPostbus> logic, kv::settings::TYqRegistry* registry,
                       OrdersHost host, QWidget* parent = nullptr);
    ~TOrdersPostbusform() override;

    kv::messaging::OrdersPostbus& postbus() { return *m_orders; }
    kv::ui::DataGrid* grid() const { return m_grid; }
    QTimer* autoSendReceiveTimer() const { return m_timer; }

    // kv::core::messaging::OrdersPostbus
    void showModal() override;
    bool isVisible() const override { return QWidget::isVisible(); }
    QDateTime focusedDeliveryDateTime() const override;
    QString focusedEanBy() const override;
    QList<qint64> selectedOrderLineIds() const override;
    kv::core::messaging::OrderLineFields orderLineFields(qint64 selectId) override;
    int locationNumber() const override { return m_orders->LocationNr; }

    void EABActionExecute();
    void DecoupleEABActionExecute();
    void FromfileBtnClick();
    void AutoSendReceiveTimerTimer();
    void ButtonSendReceiveClick();
    void SendReceiveSchedOptionscxImageComboBoxClick();
    void ArmAutoSendReceiveTimer();
    void KopieernaarClipboard1Click();

    // Shows a prepared file dialog; the chosen files (none on cancel). Tests answer it themselves.
    using OpenFiles = std::function<QStringList(QFileDialog& dialog)>;
    void setOpenFiles(OpenFiles open) { m_openFiles = std::move(open); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void deleteOutboxRow(int) override {}
    void testMessage() override {}
    void applyEdiTest() override;

private:
    QWidget* buildOrdersPage();
    QWidget* buildDetails();
    void defineColumns();
    void rowChanged();
    void paintRedCaptions();
    QList<SelectedOrderLine> selectedLines() const;
    // The order-line view reads the rows of ids again.
    void refreshView(const QList<qint64>& ids);

    kv::messaging::OrdersPostbus* m_orders;
    kv::settings::TYqRegistry* m_registry;
    OrdersHost m_host;
    kv::ui::DataGrid* m_grid = nullptr;
    kv::db::DatasetModel* m_model = nullptr;
    QAction* m_eabAction = nullptr;
    QAction* m_decoupleAction = nullptr;
    QCheckBox* m_autoEABvnr = nullptr;
    QCheckBox* m_sendReceiveOnShow = nullptr;
    QComboBox* m_schedule = nullptr;
    QTimer* m_timer = nullptr;
    QLabel* m_voorstel = nullptr;
    QTableWidget* m_sortGrid = nullptr;
    class QTabWidget* m_contacts = nullptr;
    QList<class QTabWidget*> m_redTabs;
    QFileDialog* m_fileDialog = nullptr;
    OpenFiles m_openFiles;
};

} // namespace kv::messaging
