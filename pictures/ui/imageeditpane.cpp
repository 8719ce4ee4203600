/*
 * Edits one picture in a QGraphicsView. The picture is a pixmap item at the bottom of the scene,
 * each layer object becomes an item above it, and a dashed rectangle shows the pixel selection.
 * While the user drags or types, the items hold the live state. syncObjectsFromItems writes their
 * positions and text back into the layer, so it must run before anything that rebuilds the scene,
 * reads the layer or snapshots it. Picture edits store a single undo snapshot, replace the
 * picture, rebuild the scene and mark the pane modified. The current tool decides what a mouse
 * press does.
 */
#include "pictures/ui/imageeditpane.h"

#include "pictures/imageio.h"
#include "pictures/pictureediting.h"
#include "pictures/ui/coloradjustdialog.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kv::pictures {

namespace {

// The box of a text object holds its text as its only child.
QGraphicsTextItem* textOf(QGraphicsItem* item)
{
    // Text boxes are rect items with a text child; a rect without children, such as the selection
    // band, gives null.
    if (!item || item->type() != QGraphicsRectItem::Type)
        return nullptr;
    const QList<QGraphicsItem*> children = item->childItems();
    return children.isEmpty() ? nullptr : qgraphicsitem_cast<QGraphicsTextItem*>(children.first());
}

// A text box shows a dashed outline while its text is edited, so that an empty clear box can be seen.
void showEditing(QGraphicsItem* box, bool on)
{
    if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(box))
        rect->setPen(on ? QPen(Qt::gray, 0, Qt::DashLine) : QPen(Qt::NoPen));
}

// The smallest text box a click without dragging places.
constexpr int MinTextBox = 8;

} // namespace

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
    // Wheel zoom keeps the scene point under the mouse in place.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
}

void ImageEditPane::clearPicture()
{
    setImage(QImage());
    layer().clear();
    m_file.clear();
    m_selection = QRect();
    // The undo snapshot goes too, so a cleared pane has nothing to undo.
    m_undo.reset();
    rebuild();
    setModified(false);
}

bool ImageEditPane::loadFile(const QString& file)
{
    clearPicture();
    // A missing file returns false with the pane already cleared.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    setImage(imageio::load(file));
    m_file = file;
    rebuild();
    // m_file is kept even when loading fails; the result tells whether a picture is shown.
    return !image().isNull();
}

void ImageEditPane::setModified(bool on)
{
    // modifiedChanged is emitted only when the flag actually flips.
    if (m_modified == on)
        return;
    m_modified = on;
    emit modifiedChanged(on);
}

void ImageEditPane::setTool(Tool tool)
{
    // Leaving the Object tool ends any text edit first, so its text is written back into the
    // layer.
    if (tool != Tool::Object)
        endTextEditing();
    m_tool = tool;
    setDragMode(tool == Tool::Pan ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    const bool objects = tool == Tool::Object;
    for (QGraphicsItem* item : std::as_const(m_objectItems)) {
        item->setFlag(QGraphicsItem::ItemIsMovable, objects);
        item->setFlag(QGraphicsItem::ItemIsSelectable, objects);
        if (!objects)
            item->setSelected(false);
    }
    // Object mode and a pixel selection exclude each other.
    if (objects)
        setSelection(QRect());
    setCursor(tool == Tool::Transparent || tool == Tool::Text ? Qt::CrossCursor : Qt::ArrowCursor);
    emit stateChanged();
}

void ImageEditPane::setAutoZoom(bool on)
{
    m_autoZoom = on;
    // Turning auto zoom off returns the view to 1:1 scale.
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
    // Normalized so a drag in any direction works, then clipped to the picture; with no picture
    // the result is empty.
    m_selection = rect.normalized().intersected(image().rect());
    // The band exists only once rebuild has built a scene for a picture.
    if (m_band) {
        m_band->setRect(m_selection);
        m_band->setVisible(!m_selection.isEmpty());
    }
    emit stateChanged();
}

void ImageEditPane::rebuild()
{
    // m_editing points into the scene, so it is dropped before clear() deletes the items. Unsynced
    // typing is lost here, which is why callers sync first.
    m_editing = nullptr;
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
    // Items follow layer order, so later objects stack above earlier ones, and each item's data(0)
    // holds its layer index.
    for (int i = 0; i < layer().count(); ++i) {
        const ImageObject& o = layer().at(i);
        if (o.kind == ImageObject::Kind::Text) {
            m_objectItems << addTextItem(i, o);
            continue;
        }
        // Non-text objects are painted once into a transparent image of their own size. The
        // painter is translated so the object's rect maps to the image origin, and moving the item
        // only changes its position.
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
    // Added last so the band sits above every object.
    m_band = m_scene->addRect(m_selection, QPen(Qt::DashLine));
    m_band->setVisible(!m_selection.isEmpty());
    if (m_autoZoom)
        fit();
    emit stateChanged();
}

void ImageEditPane::syncObjectsFromItems()
{
    for (QGraphicsItem* item : std::as_const(m_objectItems)) {
        const int i = item->data(0).toInt();
        if (i < 0 || i >= layer().count())
            continue;
        ImageObject& o = layer().object(i);
        // Non-text items only move, so only the top-left is written back.
        o.rect.moveTopLeft(item->pos().toPoint());
        if (o.kind == ImageObject::Kind::Text)
            syncText(item, o);
    }
}

QGraphicsItem* ImageEditPane::addTextItem(int index, const ImageObject& o)
{
    // The box uses local coordinates with the text as its child, so the box's opacity applies to
    // both.
    auto* box = m_scene->addRect(QRectF(QPointF(0, 0), o.rect.size()), QPen(Qt::NoPen),
                                 o.backgroundTransparent ? QBrush(Qt::NoBrush) : QBrush(o.backgroundColor));
    box->setPos(o.rect.topLeft());
    box->setOpacity(o.opacity / 255.0);
    box->setFlag(QGraphicsItem::ItemIsMovable, m_tool == Tool::Object);
    box->setFlag(QGraphicsItem::ItemIsSelectable, m_tool == Tool::Object);
    box->setData(0, index);
    auto* text = new QGraphicsTextItem(box);
    QTextDocument* doc = text->document();
    doc->setDocumentMargin(0);
    text->setFont(o.font);
    text->setDefaultTextColor(o.textColor);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(o.alignment);
    option.setWrapMode(QTextOption::NoWrap);
    doc->setDefaultTextOption(option);
    // A fixed width with no wrapping keeps the alignment relative to the box width.
    text->setTextWidth(o.rect.width());
    text->setPlainText(o.lines().join(u'\n'));
    // Typing (not a change of format) is an edit of the picture; the box grows with the lines.
    connect(doc, &QTextDocument::contentsChanged, this, [this, box, text, last = text->toPlainText()]() mutable {
        // The box only grows; deleting lines does not shrink it.
        const qreal height = text->boundingRect().height();
        if (height > box->rect().height())
            box->setRect(QRectF(QPointF(0, 0), QSizeF(box->rect().width(), height)));
        if (text->toPlainText() != last) {
            last = text->toPlainText();
            setModified(true);
        }
    });
    return box;
}

void ImageEditPane::syncText(QGraphicsItem* item, ImageObject& o)
{
    QGraphicsTextItem* text = textOf(item);
    if (!text)
        return;
    o.text = text->toPlainText();
    o.font = text->font();
    o.textColor = text->defaultTextColor();
    o.alignment = text->document()->defaultTextOption().alignment();
    if (auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(item))
        o.rect.setHeight(int(std::ceil(std::max(box->rect().height(), text->boundingRect().height()))));
}

void ImageEditPane::beginTextTool(const TextDefaults& defaults)
{
    endTextEditing();
    setSelection(QRect());
    if (image().isNull())
        return;
    // The snapshot is taken before any box is placed, so undo removes the new text together with
    // its typing.
    pushUndo();
    m_textDefaults = defaults;
    setTool(Tool::Text);
}

void ImageEditPane::placeText(const QRect& drawn)
{
    QRect rect = drawn.normalized();
    // A click or tiny drag gets a default box at least twelve "W" widths wide and one line high,
    // anchored at its top-left corner.
    if (rect.width() < MinTextBox || rect.height() < MinTextBox) {
        const QFontMetrics metrics(m_textDefaults.font);
        rect.setSize(QSize(std::max(rect.width(), metrics.horizontalAdvance(QStringLiteral("W")) * 12),
                           std::max(rect.height(), metrics.height())));
    }
    ImageObject o;
    o.kind = ImageObject::Kind::Text;
    // Clipped to the picture; a box wholly outside places nothing.
    o.rect = rect.intersected(image().rect());
    if (o.rect.isEmpty())
        return;
    o.editable = true;
    o.fontLocked = false;
    o.opacity = 255;
    o.font = m_textDefaults.font;
    o.name = o.font.family();
    o.textColor = m_textDefaults.color;
    o.backgroundTransparent = m_textDefaults.backgroundTransparent;
    o.backgroundColor = m_textDefaults.backgroundColor;
    o.frameLine = false;
    // Synced before add so moved or typed objects survive the rebuild.
    syncObjectsFromItems();
    const int index = layer().add(o);
    // Set before rebuild so the new items are created movable and selectable; setTool then clears
    // the selection and emits the state.
    m_tool = Tool::Object;
    rebuild();
    setTool(Tool::Object);
    editText(index);
}

bool ImageEditPane::editText(int index)
{
    for (QGraphicsItem* item : std::as_const(m_objectItems))
        if (item->data(0).toInt() == index) {
            QGraphicsTextItem* text = textOf(item);
            // The matching item is found but is not editable text, so the search stops with false.
            if (!text || index >= layer().count() || !layer().at(index).editable)
                return false;
            startEditing(text);
            return true;
        }
    return false;
}

void ImageEditPane::startEditing(QGraphicsTextItem* text)
{
    if (m_editing && m_editing != text)
        endTextEditing();
    m_editing = text;
    for (QGraphicsItem* item : std::as_const(m_objectItems))
        item->setSelected(item == text->parentItem());
    showEditing(text->parentItem(), true);
    text->setTextInteractionFlags(Qt::TextEditorInteraction);
    // The view needs focus before the text item can receive keys.
    setFocus();
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    // The cursor starts at the end of the existing text.
    cursor.movePosition(QTextCursor::End);
    text->setTextCursor(cursor);
    emit textEditingStarted();
}

void ImageEditPane::endTextEditing()
{
    if (!m_editing)
        return;
    QGraphicsTextItem* text = m_editing;
    // m_editing is cleared before the item is changed; the text is then synced into the layer.
    m_editing = nullptr;
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->clearFocus();
    QTextCursor cursor = text->textCursor();
    cursor.clearSelection();
    text->setTextCursor(cursor);
    showEditing(text->parentItem(), false);
    syncObjectsFromItems();
}

bool ImageEditPane::applyTextFormat(const QFont& font, const QColor& color, Qt::Alignment alignment)
{
    if (!m_editing)
        return false;
    QTextDocument* doc = m_editing->document();
    m_editing->setFont(font);
    m_editing->setDefaultTextColor(color);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(alignment);
    doc->setDefaultTextOption(option);
    // One format for the whole text, what was typed and what will be.
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextCharFormat chars;
    chars.setFont(font);
    chars.setForeground(color);
    all.setCharFormat(chars);
    QTextBlockFormat block;
    block.setAlignment(alignment);
    all.mergeBlockFormat(block);
    // The typing cursor gets the same format, so characters typed next match.
    QTextCursor typing = m_editing->textCursor();
    typing.setCharFormat(chars);
    m_editing->setTextCursor(typing);
    syncObjectsFromItems();
    return true;
}

QImage ImageEditPane::composedImage()
{
    syncObjectsFromItems();
    QImage composed = image();
    // A copy of the layer is merged, so the pane's picture and separate objects are left as they
    // are.
    ImageObjectLayer objects = layer();
    objects.mergeInto(composed);
    return composed;
}

void ImageEditPane::pushUndo()
{
    syncObjectsFromItems();
    // Only one snapshot is held; each edit overwrites the previous one.
    m_undo = Snapshot{image(), layer()};
}

bool ImageEditPane::crop()
{
    if (image().isNull() || m_selection.isEmpty())
        return false;
    pushUndo();
    setImage(CropPicture(image(), m_selection));
    // The selection is in picture pixels, and the picture's size has changed.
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
    endTextEditing();
    QList<int> chosen;
    for (QGraphicsItem* item : std::as_const(m_objectItems))
        if (item->isSelected())
            chosen << item->data(0).toInt();
    if (chosen.isEmpty())
        return;
    syncObjectsFromItems();
    // Removed from highest index down, so a removal does not shift indices still to remove: with 1
    // and 3 chosen, 3 goes first.
    std::sort(chosen.begin(), chosen.end(), std::greater<>());
    for (int i : chosen)
        layer().remove(i);
    rebuild();
}

void ImageEditPane::undo()
{
    if (!m_undo)
        return;
    // Picture and layer are restored together, then the snapshot is forgotten, so there is only
    // one step back.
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
    // Editing ends first so the typed text is in the layer merged into the file.
    endTextEditing();
    syncObjectsFromItems();
    QImage merged = image();
    layer().mergeInto(merged);
    if (!SavePictureOver(merged, m_file, quality, error)) {
        // On failure the scene is rebuilt from the unchanged picture and layer.
        rebuild();
        return false;
    }
    // On success the merged picture becomes the pane's picture and the snapshot is dropped.
    setImage(merged);
    m_undo.reset();
    rebuild();
    setModified(false);
    return true;
}

void ImageEditPane::prepareInteractiveAddition()
{
    // Clears text editing, the pixel selection and any object selection before an object is added
    // from elsewhere.
    endTextEditing();
    setSelection(QRect());
    setFocus();
    for (QGraphicsItem* item : std::as_const(m_objectItems))
        item->setSelected(false);
}

void ImageEditPane::objectAdded(int index)
{
    syncObjectsFromItems();
    m_tool = Tool::Object;
    rebuild();
    setTool(Tool::Object);
    // Only the item with the given layer index is left selected.
    for (QGraphicsItem* item : std::as_const(m_objectItems))
        item->setSelected(item->data(0).toInt() == index);
    setModified(true);
}

void ImageEditPane::changed()
{
    syncObjectsFromItems();
    rebuild();
}

void ImageEditPane::wheelEvent(QWheelEvent* event)
{
    // Each step scales by 1.15, and a zero or negative vertical delta zooms out. Zooming by hand
    // switches auto zoom off.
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
    // Mapped to scene coordinates, which match picture pixels because the pixmap sits at the scene
    // origin.
    const QPoint at = mapToScene(event->position().toPoint()).toPoint();
    if (event->button() == Qt::LeftButton && m_tool == Tool::Transparent) {
        // A successful pick returns to the Select tool; a press outside the picture keeps the
        // tool.
        if (makeTransparentAt(at))
            setTool(Tool::Select);
        event->accept();
        return;
    }
    // Select and Text both start a drag rectangle, and the view's own handling is skipped so no
    // item moves.
    if (event->button() == Qt::LeftButton && (m_tool == Tool::Select || m_tool == Tool::Text) && !image().isNull()) {
        m_dragStart = at;
        setSelection(QRect());
        event->accept();
        return;
    }
    if (m_editing) {
        // A press beside the text being edited ends its editing.
        QGraphicsItem* hit = itemAt(event->position().toPoint());
        // A hit on the text or on its box keeps the edit.
        if (hit != m_editing && hit != m_editing->parentItem())
            endTextEditing();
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
        const QPoint start = *m_dragStart;
        m_dragStart.reset();
        // For Text the drag becomes a new box; for Select the selection simply stays.
        if (m_tool == Tool::Text) {
            const QRect drawn = QRect(start, mapToScene(event->position().toPoint()).toPoint()).normalized();
            setSelection(QRect());
            placeText(drawn);
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    // After a drag in Object mode, item positions are written into the layer.
    if (m_tool == Tool::Object) {
        syncObjectsFromItems();
        emit stateChanged();
    }
}

void ImageEditPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    QGraphicsItem* hit = itemAt(event->position().toPoint());
    // A hit on the text child is lifted to its box, which is the item kept in m_objectItems.
    QGraphicsItem* box = hit && hit->parentItem() ? hit->parentItem() : hit;
    if (box && m_objectItems.contains(box) && textOf(box) && m_tool == Tool::Object) {
        if (textOf(box) != m_editing)
            editText(box->data(0).toInt());
        else
            emit textEditingStarted();
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    // A double-click anywhere else ends editing and deselects all objects.
    endTextEditing();
    for (QGraphicsItem* item : std::as_const(m_objectItems))
        item->setSelected(false);
    QGraphicsView::mouseDoubleClickEvent(event);
}

void ImageEditPane::keyPressEvent(QKeyEvent* event)
{
    if (m_editing) {
        // The keys belong to the text being edited; Escape ends the editing.
        if (event->key() == Qt::Key_Escape) {
            endTextEditing();
            event->accept();
            return;
        }
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // Delete reaches the objects only when no text is being edited.
    if (event->key() == Qt::Key_Delete) {
        deleteSelectedObjects();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

} // namespace kv::pictures
