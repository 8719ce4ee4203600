/*
 * Builds and shows the borderless start-up window of a fixed size, with two labels over a green
 * gradient. The constructor sets up a navy start-up line in the middle and a footer line at the
 * bottom. showNow centres the window on the primary screen and paints it at once. paintEvent draws
 * the gradient background and a navy frame behind the labels.
 */
#include "core/ui/splashform.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace kv::core {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    // Closing only hides the window, so the caller keeps ownership and can close it more than
    // once.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(520, 300);

    auto* message = new QLabel(startingText(), this);
    message->setObjectName(QStringLiteral("MessageLabel"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // Bold italic at 20 points; the serif style hint picks a serif substitute when this family is
    // not installed.
    QFont big(QStringLiteral("Liberation Serif"), 20, QFont::Bold, true);
    big.setStyleHint(QFont::Serif);
    message->setFont(big);
    QPalette navy = message->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    message->setPalette(navy);

    auto* footer = new QLabel(footerText(), this);
    footer->setObjectName(QStringLiteral("FooterLabel"));
    footer->setAlignment(Qt::AlignCenter);
    // Plain text, so the footer string is never read as rich text.
    footer->setTextFormat(Qt::PlainText);
    footer->setPalette(navy);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->addStretch(1);
    layout->addWidget(message);
    layout->addStretch(1);
    layout->addWidget(footer);
}

void TSplashForm::showNow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    repaint();
    // Handles the pending paint and layout events without the event loop running, while
    // ExcludeUserInputEvents keeps clicks and keys queued until start-up is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    // The background stretched over the whole window.
    QPainter painter(this);
    // The gradient runs from top to bottom over the full height, from pale to darker green.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(236, 244, 232));
    gradient.setColorAt(0.6, QColor(198, 224, 190));
    gradient.setColorAt(1.0, QColor(150, 196, 140));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(0, 0, 128));
    // Shrinking by one pixel on the right and bottom keeps those frame edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kv::core
