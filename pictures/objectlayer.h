#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

// The object layer of a picture: bitmaps and texts above the picture, moved and sized freely, merged into
// the picture when it is finished. The editing pane shows the same objects.
namespace kv::pictures {

struct ImageObject
{
    enum class Kind { Bitmap, Text };

    Kind kind = Kind::Bitmap;
    QRect rect;                 // place and size on the picture, in its pixels
    int opacity = 255;          // 0 (invisible) .. 255 (opaque)
    bool aspectLocked = false;  // sizing keeps the bitmap's aspect
    QString name;

    // Bitmap: drawn stretched over rect.
    QImage bitmap;

    // Text: lines (CR LF or LF separated) drawn in textColor without background of their own.
    QString text;
    QFont font;                 // pixel-sized
    QColor textColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool editable = true;
    bool fontLocked = false;
    bool autoSize = false;
    bool backgroundTransparent = true;
    QColor backgroundColor = Qt::white;

    // A frame line around the object.
    bool frameLine = false;
    QColor frameColor = Qt::black;
    int frameWidth = 1;

    // The text's lines.
    QStringList lines() const;
};

// Draws one object with painter (in picture coordinates).
void paintImageObject(QPainter& painter, const ImageObject& object);

class ImageObjectLayer
{
public:
    int count() const { return int(m_objects.size()); }
    bool isEmpty() const { return m_objects.isEmpty(); }
    const ImageObject& at(int index) const { return m_objects.at(index); }
    ImageObject& object(int index) { return m_objects[index]; }
    // Adds the object on top; its index.
    int add(const ImageObject& object);
    void remove(int index);
    void clear() { m_objects.clear(); }

    // Draws every object, bottom first.
    void paint(QPainter& painter) const;
    // Draws every object into picture and empties the layer.
    void mergeInto(QImage& picture);

private:
    QList<ImageObject> m_objects;
};

// A picture with its object layer, as an operation on a picture sees it. The archive's editing pane
// derives from it to take part in interactive additions; an invisible one serves automatic work.
class PictureView
{
public:
    PictureView() = default;
    explicit PictureView(QImage image) : m_image(std::move(image)) {}
    virtual ~PictureView();

    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    bool isEmpty() const { return m_image.isNull(); }
    ImageObjectLayer& layer() { return m_layer; }
    const ImageObjectLayer& layer() const { return m_layer; }

    // Whether the view is shown to the user (only then do interactive additions touch its selection).
    virtual bool isOnScreen() const { return false; }
    // Before an interactive addition on screen: clear the selection, take the focus, unselect all objects.
    virtual void prepareInteractiveAddition() {}
    // After an interactive addition: select objects with the mouse, and this new one.
    virtual void objectAdded(int index) { Q_UNUSED(index) }
    // The picture or its objects changed.
    virtual void changed() {}

    // Merges the objects into the picture and empties the layer.
    void mergeObjects();

private:
    QImage m_image;
    ImageObjectLayer m_layer;
};

} // namespace kv::pictures
