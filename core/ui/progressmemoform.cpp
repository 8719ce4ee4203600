/*
 * Implements ProgressLog as a dialog that frees itself when closed. The m_busy flag blocks closing
 * through both done and closeEvent, and setBusy or finish clear it. Because closing deletes the
 * object, waitUntilClosed watches it through a QPointer and through the destroyed signal.
 */
#include "core/ui/progressmemoform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kv::core {

TProgressMemoForm::TProgressMemoForm(QWidget* parent)
    : QDialog(parent)
    , m_memo(new QPlainTextEdit(this))
    , m_info(new QLabel(this))
    , m_continue(new QPushButton(QStringLiteral("Doorgaan"), this))
{
    setObjectName(QStringLiteral("TProgressMemoForm"));
    // The dialog deletes itself after closing, so a caller must not use the pointer once it is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_info->setObjectName(QStringLiteral("InfoLabel"));
    m_info->setWordWrap(true);
    m_continue->setObjectName(QStringLiteral("ContinueButton"));
    m_continue->setDefault(true);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_info, 1);
    row->addWidget(m_continue);
    layout->addLayout(row);
    resize(560, 420);
}

TProgressMemoForm::~TProgressMemoForm() = default;

void TProgressMemoForm::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TProgressMemoForm::addLine(const QString& line)
{
    m_memo->appendPlainText(line);
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
    // Only while visible, events other than user input are processed, so the log repaints during
    // long work, but clicks and keys cannot start anything new in the middle of it.
    if (isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressMemoForm::setInfo(const QString& text)
{
    m_info->setText(text);
    // An empty text also hides the label.
    m_info->setVisible(!text.isEmpty());
}

void TProgressMemoForm::setBusy(bool busy)
{
    m_busy = busy;
    m_continue->setEnabled(!busy);
}

QStringList TProgressMemoForm::lines() const
{
    QStringList result = m_memo->toPlainText().split(QLatin1Char('\n'));
    // An empty memo splits into one empty string, which is cleared so that lines returns an empty
    // list; for example "a\nb" gives ["a","b"].
    if (result.size() == 1 && result.first().isEmpty())
        result.clear();
    return result;
}

void TProgressMemoForm::finish()
{
    setBusy(false);
    m_info->hide();
    m_continue->setFocus();
}

void TProgressMemoForm::waitUntilClosed()
{
    QPointer<TProgressMemoForm> self(this);
    if (!isVisible())
        show();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // The destroyed signal also ends the loop, because closing deletes the dialog and the loop
    // must never wait on a dead window.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (self && isVisible())
        loop.exec();
}

void TProgressMemoForm::done(int result)
{
    // Refusing done while busy blocks "Doorgaan", Esc and any other accept or reject path.
    if (m_busy)
        return;
    QDialog::done(result);
}

void TProgressMemoForm::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        // Ignoring the close event keeps the window open while the work runs.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kv::core
