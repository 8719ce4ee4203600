/*
 * Draws the current style's unchecked and checked check-box indicators into pixmaps once, on the
 * first call, and returns the same cached pair on every later call. A Qt post routine deletes the
 * pair when the application object is destroyed.
 */
#include "toolkit/ui/checkboxpictures.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace kv::toolkit {

namespace {

CheckBoxPictures* g_pictures = nullptr;

void freePictures()
{
    delete g_pictures;
    g_pictures = nullptr;
}

// Renders one enabled indicator at the style's indicator size. The pixmap is filled transparent
// first, so only the drawn box is opaque.
QPixmap draw(QStyle* style, QStyle::StateFlag state)
{
    QStyleOptionButton opt;
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight);
    opt.rect = QRect(0, 0, w, h);
    opt.state = QStyle::State_Enabled | state;
    opt.palette = QApplication::palette();
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
    return pm;
}

} // namespace

const CheckBoxPictures& checkBoxPictures()
{
    if (!g_pictures) {
        g_pictures = new CheckBoxPictures;
        QStyle* style = QApplication::style();
        g_pictures->unchecked = draw(style, QStyle::State_Off);
        g_pictures->checked = draw(style, QStyle::State_On);
        // Registered inside the first-use branch, so the free routine is added only once.
        qAddPostRoutine(freePictures);
    }
    return *g_pictures;
}

} // namespace kv::toolkit
