#include "pictures/ui/imageeditpane.h"

#include "pictures/imageio.h"
#include "pictures/pictureediting.h"
#include "pictures/ui/coloradjustdialog.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace kv::pictures {

ImageEditPane::ImageEditPane(QWidget* parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("DetailImageEnVect"));
    setToolTip(QStringLiteral("Gebruik muiswiel voor in/uitzoomen"));
    setScene(m_scene);
    setBackgroundBrush(palette().window());
    setAlignment(Qt::AlignCenter);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
}

void ImageEditPane::clearPicture()
{
    setImage(QImage());
    layer().clear();
    m_file.clear();
    m_selection = QRect();
    m_undo.reset();
    rebuild();
    setModified(false);
}

bool ImageEditPane::loadFile(const QString& file)
{
    clearPicture();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    setImage(imageio::load(file));
    m_file = file;
    rebuild();
    return !image().isNull();
}

void ImageEditPane::setModified(bool on)
{
    if (m_modified == on)
        return;
    m_modified = on;
    emit modifiedChanged(on);
}

void ImageEditPane::setTool(Tool tool)
{
    m_tool = tool;
    setDragMode(tool == Tool::Pan ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    const bool objects = tool == Tool::Object;
    for (QGraphicsPixmapItem* item : std::as_const(m_objectItems)) {
        item->setFlag(QGraphicsItem::ItemIsMovable, objects);
        item->setFlag(QGraphicsItem::ItemIsSelectable, objects);
        if (!objects)
            item->setSelected(false);
    }
    if (objects)
        setSelection(QRect());
    setCursor(tool == Tool::Transparent ? Qt::CrossCursor : Qt::ArrowCursor);
    emit stateChanged();
}

void ImageEditPane::setAutoZoom(bool on)
{
    m_autoZoom = on;
    if (on)
        fit();
    else
        resetTransform();
    emit autoZoomChanged(on);
}

void ImageEditPane::fit()
{
    if (m_pixmap)
        fitInView(m_pixmap, Qt::KeepAspectRatio);
}

void ImageEditPane::setSelection(const QRect& rect)
{
    m_selection = rect.normalized().intersected(image().rect());
    if (m_band) {
        m_band->setRect(m_selection);
        m_band->setVisible(!m_selection.isEmpty());
    }
    emit stateChanged();
}

void ImageEditPane::rebuild()
{
    m_scene->clear();
    m_objectItems.clear();
    m_pixmap = nullptr;
    m_band = nullptr;
    if (image().isNull()) {
        m_scene->setSceneRect(QRectF());
        emit stateChanged();
        return;
    }
    m_pixmap = m_scene->addPixmap(QPixmap::fromImage(image()));
    m_scene->setSceneRect(image().rect());
    for (int i = 0; i < layer().count(); ++i) {
        const ImageObject& o = layer().at(i);
        QImage drawn(o.rect.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.translate(-o.rect.topLeft());
            paintImageObject(p, o);
        }
        auto* item = m_scene->addPixmap(QPixmap::fromImage(drawn));
        item->setPos(o.rect.topLeft());
        item->setFlag(QGraphicsItem::ItemIsMovable, m_tool == Tool::Object);
        item->setFlag(QGraphicsItem::ItemIsSelectable, m_tool == Tool::Object);
        item->setData(0, i);
        m_objectItems << item;
    }
    m_band = m_scene->addRect(m_selection, QPen(Qt::DashLine));
    m_band->setVisible(!m_selection.isEmpty());
    if (m_autoZoom)
        fit();
    emit stateChanged();
}

void ImageEditPane::syncObjectsFromItems()
{
    for (QGraphicsPixmapItem* item : std::as_const(m_objectItems)) {
        const int i = item->data(0).toInt();
        if (i >= 0 && i < layer().count())
            layer().object(i).rect.moveTopLeft(item->pos().toPoint());
    }
}

void ImageEditPane::pushUndo()
{
    syncObjectsFromItems();
    m_undo = Snapshot{image(), layer()};
}

bool ImageEditPane::crop()
{
    if (image().isNull() || m_selection.isEmpty())
        return false;
    pushUndo();
    setImage(CropPicture(image(), m_selection));
    m_selection = QRect();
    rebuild();
    setModified(true);
    return true;
}

void ImageEditPane::rotate(bool clockwise)
{
    if (image().isNull())
        return;
    pushUndo();
    setImage(RotateQuarter(image(), clockwise));
    m_selection = QRect();
    rebuild();
    setModified(true);
}

void ImageEditPane::autoWhite()
{
    if (image().isNull())
        return;
    pushUndo();
    setImage(AutoWhiteBalance(image()));
    rebuild();
    setModified(true);
}

bool ImageEditPane::adjustColors()
{
    if (image().isNull())
        return false;
    const std::optional<QImage> adjusted = ColorAdjustDialog::adjust(image(), this);
    if (!adjusted)
        return false;
    pushUndo();
    setImage(*adjusted);
    rebuild();
    setModified(true);
    return true;
}

bool ImageEditPane::makeTransparentAt(const QPoint& picturePoint)
{
    if (!image().rect().contains(picturePoint))
        return false;
    pushUndo();
    QImage changed = image();
    MakeColorTransparent(changed, picturePoint);
    setImage(changed);
    rebuild();
    setModified(true);
    return true;
}

QImage ImageEditPane::copyImage() const
{
    if (image().isNull())
        return {};
    return m_selection.isEmpty() ? image() : image().copy(m_selection);
}

bool ImageEditPane::pasteStretched(const QImage& source)
{
    if (image().isNull() || source.isNull() || m_selection.isEmpty())
        return false;
    pushUndo();
    QImage target = image().convertToFormat(QImage::Format_ARGB32);
    PasteStretched(target, source, m_selection);
    setImage(target);
    rebuild();
    setModified(true);
    return true;
}

void ImageEditPane::deleteSelectedObjects()
{
    QList<int> chosen;
    for (QGraphicsPixmapItem* item : std::as_const(m_objectItems))
        if (item->isSelected())
            chosen << item->data(0).toInt();
    if (chosen.isEmpty())
        return;
    syncObjectsFromItems();
    std::sort(chosen.begin(), chosen.end(), std::greater<>());
    for (int i : chosen)
        layer().remove(i);
    rebuild();
}

void ImageEditPane::undo()
{
    if (!m_undo)
        return;
    setImage(m_undo->image);
    layer() = m_undo->layer;
    m_undo.reset();
    rebuild();
    setModified(false);
}

bool ImageEditPane::save(int quality, QString* error)
{
    if (m_file.isEmpty() || image().isNull())
        return false;
    syncObjectsFromItems();
    QImage merged = image();
    layer().mergeInto(merged);
    if (!SavePictureOver(merged, m_file, quality, error)) {
        rebuild();
        return false;
    }
    setImage(merged);
    m_undo.reset();
    rebuild();
    setModified(false);
    return true;
}

void ImageEditPane::prepareInteractiveAddition()
{
    setSelection(QRect());
    setFocus();
    for (QGraphicsPixmapItem* item : std::as_const(m_objectItems))
        item->setSelected(false);
}

void ImageEditPane::objectAdded(int index)
{
    syncObjectsFromItems();
    m_tool = Tool::Object;
    rebuild();
    setTool(Tool::Object);
    for (QGraphicsPixmapItem* item : std::as_const(m_objectItems))
        item->setSelected(item->data(0).toInt() == index);
    setModified(true);
}

void ImageEditPane::changed()
{
    rebuild();
}

void ImageEditPane::wheelEvent(QWheelEvent* event)
{
    const double factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
    if (m_autoZoom) {
        m_autoZoom = false;
        emit autoZoomChanged(false);
    }
    scale(factor, factor);
    event->accept();
}

void ImageEditPane::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_autoZoom)
        fit();
}

void ImageEditPane::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = mapToScene(event->position().toPoint()).toPoint();
    if (event->button() == Qt::LeftButton && m_tool == Tool::Transparent) {
        if (makeTransparentAt(at))
            setTool(Tool::Select);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_tool == Tool::Select && !image().isNull()) {
        m_dragStart = at;
        setSelection(QRect());
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void ImageEditPane::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStart) {
        const QPoint at = mapToScene(event->position().toPoint()).toPoint();
        setSelection(QRect(*m_dragStart, at));
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void ImageEditPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragStart) {
        m_dragStart.reset();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    if (m_tool == Tool::Object) {
        syncObjectsFromItems();
        emit stateChanged();
    }
}

void ImageEditPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    for (QGraphicsPixmapItem* item : std::as_const(m_objectItems))
        item->setSelected(false);
    QGraphicsView::mouseDoubleClickEvent(event);
}

void ImageEditPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        deleteSelectedObjects();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

} // namespace kv::pictures
