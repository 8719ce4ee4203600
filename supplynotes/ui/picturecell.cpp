/*
 * Lays out and paints one picture cell of a table. LayoutPictureCell turns a PictureCellInput into
 * a PictureCellLayout: its kind, placed texts, thumbnail, and status icon box. PaintPictureCell
 * then only draws that layout. The delegate builds the input from the model's roles, its own
 * settings and its lookup on every paint, then calls both functions in that order. File reading
 * happens only during layout, through a process-wide thumbnail cache, so repaints of an unchanged
 * file in an unchanged box reuse the scaled image.
 */
#include "supplynotes/ui/picturecell.h"

#include "core/services/pictureservices.h"
#include "platform/imageread.h"

#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kv::supplynotes {

namespace {

// Margin in pixels kept free on every side of the cell, and the side of the square status icon.
constexpr int kInset = 4;
constexpr int kIconSize = 16;

const QColor kSelected(166, 202, 240);

// Background colour for the category label; any category other than 1 and 4 gets an invalid
// colour, so PaintPictureCell fills nothing behind it.
QColor categoryColour(int category)
{
    switch (category) {
    case 1: return QColor(242, 107, 104);
    case 4: return QColor(213, 228, 242);
    default: return QColor();
    }
}

// Converts dots per metre to dots per inch (1 inch = 0.0254 m), rounded; for example 3780 becomes
// 96. A file without resolution data gives 0.
int dpi(int dotsPerMeter)
{
    return qRound(dotsPerMeter * 0.0254);
}

// A loaded picture, reduced to what a cell draws.
struct LoadedPicture
{
    QImage thumbnail;
    QSize size;
    int dpiX = 0;
    int dpiY = 0;
};

// Thumbnails by file, change time and box, so that repainting does not read the files again.
QCache<QString, LoadedPicture>& pictureCache()
{
    // Default insert cost is 1, so the cache holds up to 200 entries and evicts the least recently
    // used beyond that.
    static QCache<QString, LoadedPicture> cache(200);
    return cache;
}

// Returns nullopt when the path is not a regular file or cannot be read as an image; callers treat
// both as a missing file.
std::optional<LoadedPicture> loadPicture(const QString& path, const QSize& box)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // The modification time and box size are part of the key, so an edited file or a resized
    // column produces a new entry instead of a stale thumbnail. Example key:
    // "C:/p/a.jpg|1700000000000|152x112".
    const QString key = path + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|'
                        + QString::number(box.width()) + u'x' + QString::number(box.height());
    // The hit is copied out at once, because the cache may delete the object on a later insert.
    if (const LoadedPicture* hit = pictureCache().object(key))
        return *hit;
    const QImage image = kv::images::fromFile(path);
    if (image.isNull())
        return std::nullopt;
    auto loaded = std::make_unique<LoadedPicture>();
    loaded->size = image.size();
    loaded->dpiX = dpi(image.dotsPerMeterX());
    loaded->dpiY = dpi(image.dotsPerMeterY());
    int w = image.width();
    int h = image.height();
    // Scales to the size FitImageSize reports; when it reports no fit, the full image is kept. The
    // max(1, …) keeps a collapsed dimension from producing an empty image.
    if (kv::core::pictures::FitImageSize(image.width(), image.height(), box.width(), box.height(), w, h))
        loaded->thumbnail = image.scaled(std::max(1, w), std::max(1, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        loaded->thumbnail = image;
    // The copy is taken before ownership passes to the cache, which may evict and delete the
    // object later.
    LoadedPicture copy = *loaded;
    pictureCache().insert(key, loaded.release());
    return copy;
}

} // namespace

QFont PictureInfoFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(6);
    return font;
}

PictureCellLayout LayoutPictureCell(const PictureCellInput& input, const QRect& cell, const QFont& font)
{
    PictureCellLayout layout;
    // An empty ID leaves the layout as Kind::Empty with no texts, so the cell is only filled with
    // its background.
    if (input.imageId.isEmpty())
        return layout;
    // For example, a 160x120 cell at (0,0) gives inner (4,4) with size 152x112.
    const QRect inner = cell.adjusted(kInset, kInset, -kInset, -kInset);

    if (!input.row) {
        layout.kind = PictureCellLayout::Kind::NotInArchive;
        const int lh = QFontMetrics(font).height();
        auto line = [&](int n, const QString& text) {
            layout.texts.append({text, QRect(inner.left(), inner.top() + (n - 1) * lh, inner.width(), lh),
                                 int(Qt::AlignLeft | Qt::AlignTop), false, QColor()});
        };
        line(1, input.photoService ? QStringLiteral("Fotodienst beeld no:") : QStringLiteral("Beeld no:"));
        line(3, input.imageId);
        if (input.photoService) {
            line(4, QStringLiteral("(zichtbaar na ophalen"));
            line(5, QStringLiteral("(na veilen) uit beeldbank)"));
        } else {
            line(4, QStringLiteral("niet in archief"));
        }
        return layout;
    }

    const PictureRowInfo& row = *input.row;
    // Only the message uses this plain concatenation; the file actually loaded comes from
    // ResolvePicturePath, and an empty result counts as missing.
    const QString shownPath = input.picturesFolder + row.imagePath;
    const QString file = kv::core::pictures::ResolvePicturePath(input.picturesFolder, row.imagePath);
    const std::optional<LoadedPicture> picture = file.isEmpty() ? std::nullopt : loadPicture(file, inner.size());
    if (!picture) {
        layout.kind = PictureCellLayout::Kind::FileMissing;
        layout.texts.append({QStringLiteral("%1 niet gevonden").arg(shownPath), inner,
                             int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere), false, QColor()});
        return layout;
    }

    layout.kind = PictureCellLayout::Kind::Picture;
    layout.thumbnail = picture->thumbnail;
    // The box starts at the inner top-left and takes the thumbnail's size, which can be smaller
    // than inner after scaling.
    layout.thumbRect = QRect(inner.topLeft(), picture->thumbnail.size());
    layout.imageSize = picture->size;
    layout.dpiX = picture->dpiX;
    layout.dpiY = picture->dpiY;
    layout.bankStatus = row.bankStatus;
    // Bottom-right corner of inner; QRect's right edge is inclusive, so with inner.right() = 155
    // the icon spans x 140..155.
    layout.iconRect = QRect(inner.right() - kIconSize + 1, inner.bottom() - kIconSize + 1, kIconSize, kIconSize);

    // All placed info texts use the small info font's line height, independent of the cell font.
    const int lh = QFontMetrics(PictureInfoFont()).height();
    const int left = Qt::AlignLeft | Qt::AlignTop;
    const int right = Qt::AlignRight | Qt::AlignTop;
    // Each line holds a left-aligned text and a right-aligned text sharing one rectangle. A zero
    // product code gives an empty text, which the painter skips.
    if (input.idInfo) {
        const QRect line1(inner.left(), inner.top(), inner.width(), lh);
        const QRect line2 = line1.translated(0, lh);
        layout.texts.append({row.productName, line1, left, true, QColor()});
        layout.texts.append({row.productCode ? QString::number(row.productCode) : QString(), line1, right, true, QColor()});
        layout.texts.append({row.imagePath, line2, left, true, QColor()});
        layout.texts.append({row.imageId, line2, right, true, QColor()});
        const int w = inner.width() - kIconSize;
        // Subject name sits two lines above the icon and stops at the icon's column.
        layout.texts.append({kv::core::pictures::ImageSubjectName(row.subjectIndex),
                             QRect(inner.left(), layout.iconRect.top() - 2 * lh, w, lh), right, true, QColor()});
        const QString category = kv::core::pictures::ImageCategoryName(row.categoryIndex);
        const QFontMetrics fm(PictureInfoFont());
        // The box is the text width plus 2 pixels, so the coloured background hugs the label at
        // the right edge, one line above the icon.
        const int cw = fm.horizontalAdvance(category) + 2;
        layout.texts.append({category, QRect(inner.right() - cw + 1, layout.iconRect.top() - lh, cw, lh),
                             int(Qt::AlignRight | Qt::AlignTop), true, categoryColour(row.categoryIndex)});
    }
    if (input.sizeInfo) {
        const QString text = QStringLiteral("%1x%2 %3/%4 dpi")
                                 .arg(picture->size.width())
                                 .arg(picture->size.height())
                                 .arg(picture->dpiX)
                                 .arg(picture->dpiY);
        // Bottom line of inner, beside the icon, which keeps the rightmost kIconSize pixels.
        layout.texts.append({text, QRect(inner.left(), inner.bottom() - lh + 1, inner.width() - kIconSize, lh), left,
                             true, QColor()});
    }
    return layout;
}

namespace {

// The bank status mark: to be sent, sent by the bank, or not for the bank.
void paintStatusIcon(QPainter& painter, const QRect& r, int bankStatus)
{
    // Save and restore keep the antialiasing, pen and brush changes from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Status 1 draws an up arrow, status 2 a tick, and any other value, 0 included, a grey dash.
    const QColor fill = bankStatus == 1 ? QColor(255, 160, 0) : bankStatus == 2 ? QColor(40, 160, 60) : QColor(150, 150, 150);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(fill);
    // Shrinking by one pixel keeps the 1-pixel outline inside r.
    painter.drawEllipse(r.adjusted(0, 0, -1, -1));
    QPen mark(Qt::white, 2);
    painter.setPen(mark);
    const QPointF c = QRectF(r).center();
    if (bankStatus == 1) { // arrow up
        painter.drawLine(QPointF(c.x(), c.y() + 4), QPointF(c.x(), c.y() - 4));
        painter.drawLine(QPointF(c.x() - 3, c.y() - 1), QPointF(c.x(), c.y() - 4));
        painter.drawLine(QPointF(c.x() + 3, c.y() - 1), QPointF(c.x(), c.y() - 4));
    } else if (bankStatus == 2) { // tick
        painter.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() - 1, c.y() + 3));
        painter.drawLine(QPointF(c.x() - 1, c.y() + 3), QPointF(c.x() + 4, c.y() - 3));
    } else { // dash
        painter.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
    }
    painter.restore();
}

} // namespace

void PaintPictureCell(QPainter& painter, const QRect& cell, const PictureCellLayout& layout, const QFont& font,
                      bool selected)
{
    painter.save();
    // The background is filled before clipping and covers the whole cell; the clip then keeps
    // thumbnail and texts from drawing into neighbouring cells.
    painter.fillRect(cell, selected ? kSelected : QColor(Qt::white));
    painter.setClipRect(cell);
    // Only the Picture kind has a thumbnail and an icon; the other kinds draw texts alone.
    if (layout.kind == PictureCellLayout::Kind::Picture) {
        painter.drawImage(layout.thumbRect, layout.thumbnail);
        paintStatusIcon(painter, layout.iconRect, layout.bankStatus);
    }
    const QFont small = PictureInfoFont();
    painter.setPen(Qt::black);
    for (const PictureCellText& t : layout.texts) {
        // Empty texts, such as a zero product code, are skipped, along with their background fill.
        if (t.text.isEmpty())
            continue;
        // Texts marked small use the info font; the others use the cell font passed in.
        painter.setFont(t.small ? small : font);
        if (t.background.isValid())
            painter.fillRect(t.rect, t.background);
        painter.drawText(t.rect, t.flags, t.text);
    }
    painter.restore();
}

PictureCellDelegate::PictureCellDelegate(Lookup lookup, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_lookup(std::move(lookup))
{
}

void PictureCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    PictureCellInput input;
    // The model's display text is the picture ID; an empty ID yields an empty cell without a
    // lookup.
    input.imageId = index.data(Qt::DisplayRole).toString();
    input.photoService = index.data(PhotoServiceRole).toBool();
    input.picturesFolder = m_settings.picturesFolder;
    input.idInfo = m_settings.idInfo;
    input.sizeInfo = m_settings.sizeInfo;
    // Without a lookup, input.row stays nullopt and the cell reports "not in archive".
    if (!input.imageId.isEmpty() && m_lookup)
        input.row = m_lookup(input.imageId);
    // The layout is computed again on every paint; only the file loading behind it is cached.
    const PictureCellLayout layout = LayoutPictureCell(input, option.rect, option.font);
    PaintPictureCell(*painter, option.rect, layout, option.font, option.state.testFlag(QStyle::State_Selected));
}

} // namespace kv::supplynotes
