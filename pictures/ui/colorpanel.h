#pragma once

#include <QColor>
#include <QSize>
#include <QToolButton>

#include <functional>

namespace kv::pictures {

// A button showing a colour as a swatch; a click opens the colour dialog.
class ColorPanel : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    explicit ColorPanel(QWidget* parent = nullptr, QSize swatch = QSize(32, 14));
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The colour dialog; tests replace it (empty: QColorDialog). Returns an invalid colour when cancelled.
    static void setColorChooser(std::function<QColor(const QColor&, QWidget*)> chooser);

signals:
    // After the dialog, whether a colour was chosen or not.
    void dialogClosed();

private:
    QColor m_color;
    QSize m_swatch;
};

} // namespace kv::pictures
