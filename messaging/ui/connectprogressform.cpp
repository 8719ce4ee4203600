/*
 * A non-modal, stay-on-top dialog that logs a send/receive run line by line, lets the user stop or
 * restart it, and keeps the retry count and retry interval between runs. The run drives it through
 * the ConnectProgress interface. SetControlsEnabled(false) at the start of a run turns Stop on
 * (when a stop handler is set) and locks Close, the retry inputs and restart;
 * SetControlsEnabled(true) reverses this. m_closable gates closeEvent, but close() sets it first,
 * so a close asked for in code gets through. The retry inputs are loaded from the registry on each
 * show and written back on each hide.
 */
#include "messaging/ui/connectprogressform.h"

#include "core/settings/connectionkeys.h"
#include "platform/ui/progressbox.h"
#include "platform/ui/typedboxes.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/dropdown.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::messaging {

// CustomizeWindowHint with only WindowTitleHint drops the default title-bar buttons, so the Close
// button is the user's way out.
TFormConnectProgress::TFormConnectProgress(TEDIpostbusform* mailbox, kv::settings::TYqRegistry* registry,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Mailbox(mailbox), m_registry(registry)
{
    setObjectName(QStringLiteral("FormConnectProgress"));
    setWindowTitle(QStringLiteral("Connectie Status"));
    setModal(false);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));

    m_stopBtn = new QPushButton(QStringLiteral("S&top"), this);
    m_stopBtn->setObjectName(QStringLiteral("StopBtn"));
    m_stopBtn->setToolTip(QStringLiteral("Stop met zender/ontvangen"));
    // Only a run can be stopped; it stops also while a box of the run (a booking's) is up.
    m_stopBtn->setEnabled(false);
    kv::ui::TProgressBox::keepInputWhileHeld(m_stopBtn);
    m_closeBtn = new QPushButton(QStringLiteral("&Sluiten"), this);
    m_closeBtn->setObjectName(QStringLiteral("CloseBtn"));
    m_closeBtn->setToolTip(QStringLiteral("Sluit Zenden/Ontvangen venster"));
    m_restartBtn = new QPushButton(QStringLiteral("&Hervat Zenden/Ontvangen"), this);
    m_restartBtn->setObjectName(QStringLiteral("RestartSendReceiveBtn"));
    m_restartBtn->setToolTip(QStringLiteral("Hervat met zender/ontvangen"));

    m_tries = new kv::ui::WholeNumberBox(this);
    m_tries->setObjectName(QStringLiteral("MaxNrOfTrysSpinEdit"));
    // The number of extra tries, from none up to 40.
    m_tries->setRange(0, 40);
    m_interval = new kv::ui::DropDown(this);
    m_interval->setObjectName(QStringLiteral("RasRetryIntervalComboBox"));
    // Six intervals; index 2, "1 minuut", is the fallback when the stored index does not fit this
    // list.
    m_interval->addItems({QStringLiteral("10 seconden"), QStringLiteral("30 seconden"), QStringLiteral("1 minuut"),
                          QStringLiteral("2 minuten"), QStringLiteral("5 minuten"), QStringLiteral("10 minuten")});
    // Enter never stops or restarts a run: only Close, which is off during a run, takes it.
    m_stopBtn->setAutoDefault(false);
    m_restartBtn->setAutoDefault(false);
    m_closeBtn->setDefault(true);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // On timeout the timer only stops itself, so each start gives at most one timeout.
    connect(m_timer, &QTimer::timeout, m_timer, &QTimer::stop);

    auto* retry = new QHBoxLayout;
    retry->addWidget(new QLabel(QStringLiteral("Aantal extra pogingen indien verbinding mislukt:"), this));
    retry->addWidget(m_tries);
    retry->addWidget(new QLabel(QStringLiteral("Tijd tussen nieuwe pogingen:"), this));
    retry->addWidget(m_interval);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(image);
    buttons->addStretch();
    buttons->addWidget(m_stopBtn);
    buttons->addWidget(m_restartBtn);
    buttons->addWidget(m_closeBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addLayout(retry);
    layout->addLayout(buttons);
    resize(560, 380);

    // Without a stop handler, a click does nothing.
    connect(m_stopBtn, &QPushButton::clicked, this, [this] {
        if (m_stop)
            m_stop();
    });
    // Goes through this class's close(), which sets the closable flag before the dialog closes.
    connect(m_closeBtn, &QPushButton::clicked, this, [this] { close(); });
    connect(m_restartBtn, &QPushButton::clicked, this, [this] {
        if (m_retry)
            m_retry();
    });
}

void TFormConnectProgress::show()
{
    QDialog::show();
    // raise() also brings the window to the front when it was already shown behind others.
    raise();
}

void TFormConnectProgress::close()
{
    // Set before QDialog::close so that closeEvent lets an explicit close pass even during a run;
    // the next SetControlsEnabled(false) blocks closing again.
    m_closable = true;
    QDialog::close();
}

void TFormConnectProgress::addLine(const QString& line)
{
    m_memo->appendPlainText(line);
}

void TFormConnectProgress::SetControlsEnabled(bool enabled)
{
    // The controls are off while a run goes on, and Stop is on then: every end of a run turns it off.
    m_stopBtn->setEnabled(!enabled && m_stop);
    // While the controls are off, a close the user asks for (not through close()) is ignored in
    // closeEvent.
    m_closable = enabled;
    m_closeBtn->setEnabled(enabled);
    m_tries->setEnabled(enabled);
    m_interval->setEnabled(enabled);
    m_restartBtn->setEnabled(enabled);
}

void TFormConnectProgress::showEvent(QShowEvent* event)
{
    if (m_registry) {
        // Read on every show, so a value changed elsewhere shows up; the spin box clamps the value
        // to 0..40.
        m_tries->setValue(m_registry->read(keys::MaxNrOfRasTrys));
        const int index = m_registry->read(keys::RasRetryIntervalIndex);
        // An index of -1, or of 6 and up, falls back to 2.
        m_interval->setCurrentIndex(index >= 0 && index < m_interval->count() ? index : 2);
    }
    QDialog::showEvent(event);
}

void TFormConnectProgress::hideEvent(QHideEvent* event)
{
    if (m_registry) {
        try {
            // Written on every hide, which includes every close.
            m_registry->write(keys::MaxNrOfRasTrys, m_tries->value());
            m_registry->write(keys::RasRetryIntervalIndex, m_interval->currentIndex());
        } catch (const std::exception&) {
            // The two values are only remembered for the user; a store that cannot be written loses them.
        }
    }
    QDialog::hideEvent(event);
}

void TFormConnectProgress::closeEvent(QCloseEvent* event)
{
    // While a run goes on the window stays: it holds the Stop button.
    if (!m_closable) {
        // Ignoring the event keeps the window on screen for closes from the window system as well.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kv::messaging
