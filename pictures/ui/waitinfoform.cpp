/*
 * Builds a fixed-size frameless box holding one centred, word-wrapped label, and shows it centred
 * on the primary screen without blocking the caller.
 */
#include "pictures/ui/waitinfoform.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kv::pictures {

TWaitInfoForm::TWaitInfoForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WaitInfoForm"));
    // Non-modal, so the caller goes on with its step once showNow returns.
    setModal(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(166, 202, 240)); // sky blue
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("WaitInfoLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    // A 326 by 60 label area plus the 6-pixel margin on each side.
    setFixedSize(326 + 12, 60 + 12);
}

void TWaitInfoForm::setText(const QString& text)
{
    m_label->setText(text);
}

void TWaitInfoForm::showNow()
{
    // Without a primary screen, the window shows wherever it already is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void TWaitInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Painted before the caller's long step starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace kv::pictures
