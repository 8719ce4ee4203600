#pragma once

#include "core/services/auctionmessaging.h"
#include "core/ui/statusicons.h"
#include "messaging/eabpostbus.h"
#include "messaging/ui/edipostbusform.h"

#include <memory>
#include <vector>

class QGroupBox;
class QPlainTextEdit;

namespace kv::db {
class DatasetModel;
}
namespace kv::ui {
class DataGrid;
}

namespace kv::messaging {

// The icons of an outbox row: failed (5) or waiting (2) at the left, a test message (9) at 20 pixels,
// the EKT message queued, sent or failed (22, 23, 24) at 40.
std::vector<kv::core::StatusIconPlacement> OutboxStatusIcons(const QString& status);

// The EAB mailbox window: the outbox of notes waiting to be sent, take-out, the test preview and
// send/receive.
class TEABpostbusform : public TEDIpostbusform, public kv::core::messaging::EABPostbus
{
    Q_OBJECT

public:
    TEABpostbusform(std::unique_ptr<kv::messaging::EABPostbus> logic, kv::settings::TYqRegistry* registry,
                    QWidget* parent = nullptr);
    ~TEABpostbusform() override;

    kv::messaging::EABPostbus& postbus() { return *eab; }
    kv::ui::DataGrid* grid() const { return m_grid; }

    // kv::core::messaging::EABPostbus
    void showModal() override;
    void prepareScheduledRun() override;
    void SendReceive(const QString& caption, bool closeProgressWhenDone) override;
    void AddInfo(const QString& line) override;

    // The caption of the group box around the grid.
    QString outboxCaption() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void deleteOutboxRow(int row) override;
    void testMessage() override;
    void applyEdiTest() override;

private:
    void defineColumns();
    void updateCaption();

    // Owned by a child object, so that it outlives the window base that refers to it.
    kv::messaging::EABPostbus* eab;
    kv::ui::DataGrid* m_grid;
    kv::db::DatasetModel* m_model;
    QGroupBox* m_gridBox;
    QWidget* m_ektPage;
    QPlainTextEdit* m_ektMemo;
};

} // namespace kv::messaging
