/*
 * Wraps a BeeldSender in a dialog. The constructor builds the memo, the byte counters, the buttons
 * and the count panels, then makeSender creates the sender for the given bank and routes its
 * addLine and progress callbacks into those widgets. setImageIds and setNoteNumber both keep the
 * value and pass it on, so a sender rebuilt by setImageBank gets them again. Before showing,
 * prepare runs once to list the sender's incomplete warnings and fill the counts. SendImages turns
 * every std::exception into an error dialog, then reads the counts and the ids back from the
 * sender.
 */
#include "pictures/ui/beeldsendform.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kv::pictures {

TBeeldSendForm::TBeeldSendForm(BeeldSendEnvironment env, int bank, QWidget* owner)
    : QDialog(owner)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("BeeldSendForm"));
    // A missing beep callback is filled with the system beep, and makeSender hands this filled
    // environment to each sender it creates.
    if (!m_env.beep)
        m_env.beep = [] { QApplication::beep(); };
    auto* layout = new QVBoxLayout(this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->appendPlainText(QStringLiteral("Klaar om te verzenden... (klik op Verzend om te starten)"));
    layout->addWidget(m_memo, 1);

    auto* bytes = new QGridLayout;
    bytes->addWidget(new QLabel(QStringLiteral("Bytes verzonden"), this), 0, 0);
    m_posted = new QLabel(this);
    m_posted->setObjectName(QStringLiteral("PostedBytesLabel"));
    bytes->addWidget(m_posted, 1, 0);
    bytes->addWidget(new QLabel(QStringLiteral("Bytes ontvangen"), this), 0, 1);
    m_received = new QLabel(this);
    m_received->setObjectName(QStringLiteral("ReceivedBytesLabel"));
    bytes->addWidget(m_received, 1, 1);
    layout->addLayout(bytes);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_send = new QPushButton(QStringLiteral("Verzend"), this);
    m_send->setObjectName(QStringLiteral("SendButton"));
    m_cancel = new QPushButton(QStringLiteral("Sluiten "), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("SendImagesStatusBar"));
    m_status->setSizeGripEnabled(false);
    m_status->addWidget(new QLabel(QStringLiteral("Te verzenden:"), m_status));
    m_newPanel = new QLabel(m_status);
    m_newPanel->setObjectName(QStringLiteral("NewCountPanel"));
    m_updatePanel = new QLabel(m_status);
    m_updatePanel->setObjectName(QStringLiteral("UpdateCountPanel"));
    m_status->addWidget(m_newPanel);
    m_status->addWidget(m_updatePanel);
    layout->addWidget(m_status);

    connect(m_send, &QPushButton::clicked, this, [this] { SendImages(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
    // The sender is built last, because its callbacks write into the memo and labels created
    // above.
    makeSender(bank);
}

TBeeldSendForm::~TBeeldSendForm() = default;

void TBeeldSendForm::makeSender(int bank)
{
    // Assigning m_sender drops the previous sender. The ids are passed on only after setImageIds
    // has been called at least once; the note number is always passed on.
    m_sender = std::make_unique<BeeldSender>(m_env, bank);
    if (m_useIds)
        m_sender->setImageIds(m_ids);
    m_sender->setNoteNumber(m_noteNumber);
    m_sender->addLine = [this](const QString& text) { addLine(text); };
    m_sender->progress = [this](const kv::soap::TransferProgress& p) {
        // When p.sent is 120 and p.sendTotal is 400, this shows "120 van 400".
        m_posted->setText(QStringLiteral("%1 van %2").arg(p.sent).arg(p.sendTotal));
        m_received->setText(QStringLiteral("%1 van %2").arg(p.received).arg(p.receiveTotal));
    };
    setWindowTitle(QStringLiteral("Zenden beelden naar %1 beeldbank").arg(m_sender->bank().name));
}

void TBeeldSendForm::addLine(const QString& text)
{
    QString shown = text;
    // CRLF endings become single newlines, so Windows-style text leaves no stray carriage returns
    // in the memo.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_memo->appendPlainText(shown);
}

void TBeeldSendForm::setImageBank(kv::core::pictures::ImageBank bank)
{
    makeSender(int(bank));
}

void TBeeldSendForm::setImageIds(const QStringList& ids)
{
    m_ids = ids;
    m_useIds = true;
    m_sender->setImageIds(ids);
}

void TBeeldSendForm::setNoteNumber(const QString& noteNumber)
{
    m_noteNumber = noteNumber;
    m_sender->setNoteNumber(noteNumber);
}

void TBeeldSendForm::setSendButtonsVisible(bool visible)
{
    m_send->setVisible(visible);
    m_cancel->setVisible(visible);
}

void TBeeldSendForm::prepare()
{
    // m_prepared is set before the work, so a prepare that throws is not retried on the next show.
    if (m_prepared)
        return;
    m_prepared = true;
    try {
        for (const QString& l : m_sender->incompleteWarning())
            addLine(l);
        UpdateCounts();
    } catch (const std::exception& e) {
        (m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current()).error(kv::ui::exceptionMessage(e));
    }
}

void TBeeldSendForm::showModal()
{
    prepare();
    setModal(true);
    exec();
}

void TBeeldSendForm::showNonModal()
{
    prepare();
    setModal(false);
    show();
    raise();
}

void TBeeldSendForm::close()
{
    QDialog::close();
}

void TBeeldSendForm::UpdateCounts()
{
    m_newPanel->clear();
    m_updatePanel->clear();
    // The panels are cleared first, so they stay empty rather than stale if the sender's
    // UpdateCounts throws.
    const BeeldSender::Counts c = m_sender->UpdateCounts();
    m_newPanel->setText(QStringLiteral("%1 nieuw").arg(c.newPictures));
    m_updatePanel->setText(QStringLiteral("%1 updates").arg(c.updates));
}

bool TBeeldSendForm::SendImages()
{
    if (m_sender->busy())
        return false; // a press of "Verzend" while a transfer runs
    prepare();
    bool ok = false;
    kv::ui::Dialogs& dialogs = m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
    try {
        ok = m_sender->SendImages();
    } catch (const ImageBankError& e) {
        dialogs.error(e.message());
    } catch (const std::exception& e) {
        dialogs.error(kv::ui::exceptionMessage(e));
    }
    // The counts are refreshed whether or not the send threw. This runs in its own try, so a
    // counting error is reported separately.
    try {
        UpdateCounts();
    } catch (const std::exception& e) {
        dialogs.error(kv::ui::exceptionMessage(e));
    }
    // Kept in m_ids so that a sender rebuilt by setImageBank receives the list as this sender left
    // it, once m_useIds is set.
    m_ids = m_sender->imageIds();
    return ok;
}

QStringList TBeeldSendForm::imageIds() const
{
    return m_sender->imageIds();
}

} // namespace kv::pictures
