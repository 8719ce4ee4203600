#pragma once

#include "core/services/auctionmessaging.h"
#include "core/ui/statusicons.h"
#include "messaging/eabpostbus.h"
#include "messaging/ui/edipostbusform.h"

#include <memory>
#include <vector>

class QFileDialog;
class QGroupBox;
class QMenu;
class QPlainTextEdit;

namespace kv::core {
class AflevDMod;
class DeliverySettings;
class TJQaflevform;
}
namespace kv::db {
class Connection;
class DatasetModel;
}
namespace kv::ui {
class DataGrid;
}

namespace kv::messaging {

class OverVeilAVBChooser;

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

    // "Vanuit &Bestand": the menu below the button, and its two items. Each shows its file dialog
    // and reads and books the chosen files.
    void FromfileBtnClick();
    void EABresponse1Click();
    void EDA1Click();
    // Shows a prepared file dialog; the chosen files (none on cancel). Tests answer it themselves.
    using OpenFiles = std::function<QStringList(QFileDialog& dialog)>;
    void setOpenFiles(OpenFiles open) { m_openFiles = std::move(open); }
    // Replaces the over-auctioned lot dialog (tests script it); null: the dialog of this window.
    void setOverVeilChooser(OverVeilAVBChooser* chooser);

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
    void readFiles(QFileDialog* dialog, bool settlements);

    // Owned by a child object, so that it outlives the window base that refers to it.
    kv::messaging::EABPostbus* eab;
    kv::ui::DataGrid* m_grid;
    kv::db::DatasetModel* m_model;
    QGroupBox* m_gridBox;
    QWidget* m_ektPage;
    QPlainTextEdit* m_ektMemo;
    QMenu* m_fromFileMenu;
    QFileDialog* m_responseDialog;
    QFileDialog* m_edaDialog;
    OpenFiles m_openFiles;
    std::unique_ptr<OverVeilAVBChooser> m_overVeilChooser;
    // Another window had the focus since the outbox was read: it is read again when this one gets it back.
    bool m_outboxStale = false;
};

// What the EAB mailbox of the running program works on.
struct EABMailboxContext
{
    kv::db::Connection* connection = nullptr;
    const kv::core::DeliverySettings* delivery = nullptr;
    kv::settings::TYqRegistry* registry = nullptr;
    kv::core::AflevDMod* aflev = nullptr;
    // Shows the notes anew after the mailbox sent or booked them.
    kv::core::TJQaflevform* mainWindow = nullptr;
    QString dbaseFolder; // the message folders and the mailbox's records of received mails
    std::function<void()> deliverySettings; // the delivery settings window on its EDI page; none: no button
    kv::core::NoteMailTextMaker mailTextMaker; // makes a direct delivery's made mail text again; none: not made
    kv::core::NoteMailTextSent mailTextSent;   // records the number of a direct delivery's document that went
    kv::core::NoteMailTextMayLeave mailTextMayLeave; // whether that document may go with its number and total
};

// The EAB mailbox window of the running program (shown by the user, or made for a scheduled run): it
// receives into the delivery data module, and every send and every booking is shown in the main window.
std::unique_ptr<TEABpostbusform> CreateEABPostbusWindow(const EABMailboxContext& context, QWidget* parent);

} // namespace kv::messaging
