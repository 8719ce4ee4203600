#pragma once

#include "core/services/auctionmessaging.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace kv::settings {
class TYqRegistry;
}

namespace kv::messaging {

class TEDIpostbusform;

// "Connectie Status": the log of a send/receive run with its Stop button.
class TFormConnectProgress : public QDialog, public kv::core::messaging::ConnectProgress
{
    Q_OBJECT

public:
    // registry keeps the two retry inputs (may be null).
    TFormConnectProgress(TEDIpostbusform* mailbox, kv::settings::TYqRegistry* registry, QWidget* parent = nullptr);

    void show() override;
    void close() override;
    void addLine(const QString& line) override;
    void setRetryHandler(std::function<void()> handler) override { m_retry = std::move(handler); }
    // Off while a run goes on (close, the retry inputs, restart), and Stop on when the run can be stopped.
    void SetControlsEnabled(bool enabled) override;
    void setStopHandler(std::function<void()> handler) { m_stop = std::move(handler); }

    TEDIpostbusform* Mailbox = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* m_memo;
    QPushButton* m_stopBtn;
    QPushButton* m_closeBtn;
    QPushButton* m_restartBtn;
    QSpinBox* m_tries;
    QComboBox* m_interval;
    QTimer* m_timer;
    kv::settings::TYqRegistry* m_registry;
    std::function<void()> m_retry;
    std::function<void()> m_stop;
    bool m_closable = true;
};

} // namespace kv::messaging
