/*
 * A tool button whose icon is a bordered swatch of its colour. A click asks one chooser function,
 * shared by all panels, for a new colour starting from the current one. The chooser is
 * QColorDialog unless replaced.
 */
#include "pictures/ui/colorpanel.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace kv::pictures {

namespace {

std::function<QColor(const QColor&, QWidget*)> standardChooser()
{
    return [](const QColor& start, QWidget* parent) { return QColorDialog::getColor(start, parent); };
}

std::function<QColor(const QColor&, QWidget*)>& colorChooser()
{
    // A function-local static, built on first use, so every panel and every setColorChooser call
    // see the same chooser.
    static std::function<QColor(const QColor&, QWidget*)> chooser = standardChooser();
    return chooser;
}

} // namespace

ColorPanel::ColorPanel(QWidget* parent, QSize swatch)
    : QToolButton(parent)
    , m_swatch(swatch)
{
    setMinimumSize(swatch + QSize(16, 8));
    setColor(Qt::black);
    connect(this, &QToolButton::clicked, this, [this] {
        const QColor chosen = colorChooser()(m_color, window());
        // An invalid colour is a cancel: the colour stays, yet dialogClosed is emitted either way.
        if (chosen.isValid())
            setColor(chosen);
        emit dialogClosed();
    });
}

void ColorPanel::setColor(const QColor& color)
{
    m_color = color;
    QPixmap swatch(m_swatch);
    swatch.fill(color);
    QPainter p(&swatch);
    p.setPen(Qt::gray);
    // The rect is shrunk by one pixel so the gray outline falls inside the pixmap.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void ColorPanel::setColorChooser(std::function<QColor(const QColor&, QWidget*)> chooser)
{
    colorChooser() = chooser ? std::move(chooser) : standardChooser();
}

} // namespace kv::pictures
