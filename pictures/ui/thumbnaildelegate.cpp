/*
 * Paints grid cells whose raw value names a picture file, drawing a small preview through
 * DrawImageCell and caching one entry per resolved path. paint adds the row's marker and hands off
 * to paintCell, which resolves the file against the folder callback on every paint. cached
 * re-reads an entry whenever the file's modification time changes, so an edited picture shows anew
 * at its next paint.
 */
#include "pictures/ui/thumbnaildelegate.h"

#include "core/services/pictureservices.h"
#include "pictures/imagecelldrawing.h"
#include "pictures/imageio.h"
#include "platform/ui/grid/gridcolumn.h"

#include <QFileInfo>
#include <QPainter>

namespace kv::pictures {

ThumbnailDelegate::ThumbnailDelegate(std::function<QString()> folder, std::function<int(const QModelIndex&)> marker,
                                     std::function<bool()> sizeInfo, QSize cellSize, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_folder(std::move(folder))
    , m_marker(std::move(marker))
    , m_sizeInfo(std::move(sizeInfo))
    , m_cellSize(cellSize)
{
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ImageCellStyle style;
    style.marker = m_marker ? m_marker(index) : -1;
    paintCell(painter, option, index, style);
}

void ThumbnailDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  ImageCellStyle style) const
{
    const QString name = index.data(kv::ui::GridRawValueRole).toString().trimmed();
    // A blank value is painted as plain text, with no picture.
    if (name.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Focus outranks selection: a cell that is both focused and selected counts as Focused.
    style.state = option.state & QStyle::State_HasFocus  ? CellState::Focused
                  : option.state & QStyle::State_Selected ? CellState::Selected
                                                          : CellState::Normal;
    const QString folder = m_folder();
    const QString file = kv::core::pictures::ResolvePicturePath(folder, name);
    QImage thumb;
    // A missing file is still drawn, with a null image, leaving the look of an absent picture to
    // DrawImageCell.
    if (!file.isEmpty() && QFileInfo::exists(file))
        thumb = cached(file, style);
    painter->save();
    DrawImageCell(*painter, option.rect, folder, name, thumb, style);
    painter->restore();
}

QImage ThumbnailDelegate::cached(const QString& file, ImageCellStyle& style) const
{
    const QFileInfo info(file);
    auto it = m_cache.find(file);
    if (it == m_cache.end() || it->modified != info.lastModified()) {
        Entry e;
        e.modified = info.lastModified();
        e.image = imageio::exifThumbnail(file);
        // The embedded EXIF thumbnail is tried first; only when there is none is the file itself
        // loaded, asked for at 160 by 120.
        if (e.image.isNull())
            e.image = imageio::load(file, nullptr, QSize(160, 120));
        const ImageFileParams p = imageio::readParams(file);
        // info stays empty when the parameters cannot be read.
        if (p.valid)
            e.info = QStringLiteral("%1x%2 %3/%4 dpi").arg(p.width).arg(p.height).arg(p.dpiX).arg(p.dpiY);
        it = m_cache.insert(file, e);
    }
    // The size text is copied on every call, even on a cache hit, because the setting may change
    // between paints.
    if (m_sizeInfo && m_sizeInfo())
        style.sizeInfo = it->info;
    return it->image;
}

} // namespace kv::pictures
