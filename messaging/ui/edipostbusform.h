#pragma once

#include "messaging/edipostbus.h"

#include <QDialog>

#include <functional>

class QAbstractItemModel;
class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;

namespace kv::settings {
class TYqRegistry;
}

namespace kv::messaging {

class TFormConnectProgress;

// The window both mailboxes build on: outbox grid, log, EDI text and the send/receive buttons, over
// the send/receive logic it is given.
class TEDIpostbusform : public QDialog, public MailboxView
{
    Q_OBJECT

public:
    TEDIpostbusform(EDIPostbus& logic, kv::settings::TYqRegistry* registry, QWidget* parent = nullptr);
    ~TEDIpostbusform() override;

    // The rows the outbox grid shows (owned by the caller).
    void setOutboxModel(QAbstractItemModel* model);
    // Opens the delivery settings window on its "Internet" page; the button stays disabled without it.
    void setDeliverySettingsHook(std::function<void()> hook);
    // Opens the window's help topic.
    void setHelpHook(std::function<void(int context)> hook) { m_help = std::move(hook); }

    EDIPostbus& logic() { return m_logic; }
    TFormConnectProgress* ProgressForm() const { return m_progress; }
    static constexpr int kHelpContext = 75045;

    // The send/receive button's action (also the status window's restart button): one run; a failure
    // is shown in a box.
    void runSendReceive(const QString& caption, bool closeProgressWhenDone);

    // MailboxView
    void addInfo(const QString& line) override;
    void appendMemoInfo(const QString& text) override;
    void runStarted(const QString& caption) override;
    void runEnded(bool closeProgress) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The Delete key and the navigator's delete button: what it means is up to the subclass.
    virtual void deleteOutboxRow(int row);
    // The test button: the EDI text of the current outbox note.
    virtual void testMessage();
    // Shows the EDI test controls as the settings say.
    virtual void applyEdiTest();
    // Puts grid in place of the plain outbox view; view is the table inside it.
    void setOutboxGrid(QWidget* grid, QTableView* view);
    QTabWidget* pages() const { return m_pages; }
    QWidget* outboxPage() const { return m_outboxPage; }
    QPlainTextEdit* ediMemo() const { return m_ediMemo; }
    QPushButton* fromFileButton() const { return m_fromFile; }

private:
    void moveOutbox(int to);

    EDIPostbus& m_logic;
    TFormConnectProgress* m_progress;
    QTabWidget* m_pages;
    QTableView* m_outboxView;
    QWidget* m_outboxGrid;
    QPushButton* m_fromFile;
    QPlainTextEdit* m_memoInfo;
    QPlainTextEdit* m_ediMemo;
    QPushButton* m_sendReceive;
    QPushButton* m_aflOpt;
    QPushButton* m_testButton;
    QStatusBar* m_statusBar;
    QFileDialog* m_openDialog;
    QWidget* m_outboxPage;
    QWidget* m_infoPage;
    QWidget* m_ediPage;
    std::function<void()> m_deliverySettings;
    std::function<void(int)> m_help;
    bool m_showRunQueued = false;
};

} // namespace kv::messaging
