#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QPainter;

// Drawing of the picture cells of the "Beelden" tab.
namespace kv::supplynotes {

// What a picture cell needs of its IMAGES row.
struct PictureRowInfo
{
    QString imageId;
    QString imagePath;
    QString productName;
    int productCode = 0;
    int subjectIndex = -1;
    int categoryIndex = -1;
    int bankStatus = 0; // the status column of the picture bank
};

// Everything one cell shows.
struct PictureCellInput
{
    QString imageId;        // the ID of this column; empty: the cell stays empty
    bool photoService = false;
    std::optional<PictureRowInfo> row; // nullopt: not in the archive
    QString picturesFolder;
    bool idInfo = true;     // EABImageIDinfo
    bool sizeInfo = true;   // SizeandDPIinfo
};

// A text placed in the cell.
struct PictureCellText
{
    QString text;
    QRect rect;
    int flags = 0;          // Qt alignment flags
    bool small = false;     // the small info font
    QColor background;      // invalid: none
};

// The cell worked out before drawing, so that tests can check what is drawn where.
struct PictureCellLayout
{
    enum class Kind { Empty, NotInArchive, FileMissing, Picture };
    Kind kind = Kind::Empty;
    QList<PictureCellText> texts;
    QImage thumbnail;       // scaled to thumbRect's size
    QRect thumbRect;
    QRect iconRect;
    int bankStatus = 0;
    QSize imageSize;        // of the file
    int dpiX = 0;
    int dpiY = 0;
};

// The small font of the info texts.
QFont PictureInfoFont();
// Loads the file and places texts, thumbnail and icon in cell; font is the cell's normal font.
PictureCellLayout LayoutPictureCell(const PictureCellInput& input, const QRect& cell, const QFont& font);
// Fills the cell (light blue when selected) and draws the layout.
void PaintPictureCell(QPainter& painter, const QRect& cell, const PictureCellLayout& layout, const QFont& font,
                      bool selected);

// The delegate of the picture columns. The model gives the ID (Qt::DisplayRole) and whether it is a
// photo-service reference (PhotoServiceRole); lookup finds the IMAGES row.
class PictureCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int PhotoServiceRole = Qt::UserRole + 1;

    struct Settings
    {
        QString picturesFolder;
        bool idInfo = true;
        bool sizeInfo = true;
    };
    using Lookup = std::function<std::optional<PictureRowInfo>(const QString& imageId)>;

    PictureCellDelegate(Lookup lookup, QObject* parent = nullptr);
    void setSettings(const Settings& settings) { m_settings = settings; }
    const Settings& settings() const { return m_settings; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Lookup m_lookup;
    Settings m_settings;
};

} // namespace kv::supplynotes
