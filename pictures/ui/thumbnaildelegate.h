#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

#include <functional>

namespace kv::pictures {

struct ImageCellStyle;

// Picture cells of a grid whose value is a file of the picture folder: the embedded thumbnail of each file, kept
// while the delegate lives. marker gives the category that marks a row (-1 none); sizeInfo whether the size and
// dpi are written under the picture.
class ThumbnailDelegate final : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(std::function<QString()> folder, std::function<int(const QModelIndex&)> marker,
                      std::function<bool()> sizeInfo, QSize cellSize, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell with the given look (its background flag and marker); the state comes from option.
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   ImageCellStyle style) const;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return m_cellSize; }
    void clear() { m_cache.clear(); }

private:
    QImage cached(const QString& file, ImageCellStyle& style) const;

    struct Entry
    {
        QDateTime modified;
        QImage image;
        QString info;
    };
    std::function<QString()> m_folder;
    std::function<int(const QModelIndex&)> m_marker;
    std::function<bool()> m_sizeInfo;
    QSize m_cellSize;
    mutable QHash<QString, Entry> m_cache;
};

} // namespace kv::pictures
