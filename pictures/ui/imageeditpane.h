#pragma once

#include "pictures/objectlayer.h"

#include <QColor>
#include <QFont>
#include <QGraphicsView>

#include <functional>
#include <optional>

class QGraphicsItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsTextItem;

namespace kv::pictures {

// The archive's detail view: one picture with its overlay objects, zoom, a rectangle selection, the
// editing steps with one level of undo, and saving over the shown file.
class ImageEditPane : public QGraphicsView, public PictureView
{
    Q_OBJECT
public:
    enum class Tool { Select, Pan, Object, Transparent, Text };

    // How the text tool's next object starts.
    struct TextDefaults
    {
        QFont font; // pixel-sized
        QColor color = Qt::black;
        bool backgroundTransparent = true;
        QColor backgroundColor = Qt::white;
    };

    explicit ImageEditPane(QWidget* parent = nullptr);

    // Loads file (empty or missing: a blank view); clears undo and Modified.
    bool loadFile(const QString& file);
    void clearPicture();
    QString fileName() const { return m_file; }

    bool isModified() const { return m_modified; }
    void setModified(bool on);

    void setTool(Tool tool);
    Tool tool() const { return m_tool; }
    void setAutoZoom(bool on);
    bool autoZoom() const { return m_autoZoom; }

    // The selection in picture pixels (empty: none).
    QRect selection() const { return m_selection; }
    void setSelection(const QRect& rect);

    // Editing steps; false when there was nothing to do.
    bool crop();
    void rotate(bool clockwise);
    void autoWhite();
    // "Kleuren": the colour dialog over the picture; false when it was cancelled.
    bool adjustColors();
    bool makeTransparentAt(const QPoint& picturePoint);
    QImage copyImage() const;
    bool pasteStretched(const QImage& source);
    void deleteSelectedObjects();

    // The text tool: drops the selection, takes an undo step and lets the next rectangle drawn with the
    // mouse place an editable text object.
    void beginTextTool(const TextDefaults& defaults);
    // The text object being edited (null: none).
    QGraphicsTextItem* editingText() const { return m_editing; }
    // Starts editing the text of object index; false when it is no editable text.
    bool editText(int index);
    // Gives the text being edited font, colour and alignment; false when no text is edited.
    bool applyTextFormat(const QFont& font, const QColor& color, Qt::Alignment alignment);
    void endTextEditing();
    // The picture with its objects drawn in, as shown.
    QImage composedImage();
    // One level: the picture and its objects as before the last step.
    bool canUndo() const { return m_undo.has_value(); }
    void undo();

    // Burns the objects in and writes the picture over the shown file; Modified is cleared only on success.
    bool save(int quality, QString* error);

    // PictureView
    bool isOnScreen() const override { return isVisible(); }
    void prepareInteractiveAddition() override;
    void objectAdded(int index) override;
    void changed() override;

signals:
    void modifiedChanged(bool modified);
    void autoZoomChanged(bool on);
    void stateChanged();
    // A text object started being edited: placed by the text tool or double-clicked.
    void textEditingStarted();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Snapshot
    {
        QImage image;
        ImageObjectLayer layer;
    };
    void pushUndo();
    void rebuild();
    void syncObjectsFromItems();
    void fit();
    QGraphicsItem* addTextItem(int index, const ImageObject& object);
    void startEditing(QGraphicsTextItem* text);
    void placeText(const QRect& rect);
    void syncText(QGraphicsItem* box, ImageObject& object);

    QGraphicsScene* m_scene;
    QGraphicsPixmapItem* m_pixmap = nullptr;
    QGraphicsRectItem* m_band = nullptr;
    QList<QGraphicsItem*> m_objectItems;
    QGraphicsTextItem* m_editing = nullptr;
    TextDefaults m_textDefaults;
    QString m_file;
    bool m_modified = false;
    bool m_autoZoom = true;
    Tool m_tool = Tool::Select;
    QRect m_selection;
    std::optional<QPoint> m_dragStart;
    std::optional<Snapshot> m_undo;
};

} // namespace kv::pictures
