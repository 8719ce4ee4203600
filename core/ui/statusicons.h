#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

#include <vector>

namespace kv::core {

// One icon of a note's status row: its index in the status image list and its x offset in the cell.
struct StatusIconPlacement
{
    int icon = 0;
    int offset = 0;
    bool operator==(const StatusIconPlacement&) const = default;
};

// The icons drawn for a status flag word (AVBStatusFlags): per group only the first flag set.
std::vector<StatusIconPlacement> StatusIconsFor(quint32 flags);

constexpr int StatusIconCount = 25;
constexpr int StatusIconSize = 16;

// The status image list: 25 small glyphs drawn in code (indexes 1, 10 and 13 to 16 are blank).
QPixmap StatusIcon(int index);

// Paints the status cell of the notes grid: the window colour, then the icons of the row's STATUS.
class StatusIconDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws only the icons of the flags in shownFlags (AVBStatusFlag bits).
    StatusIconDelegate(quint32 shownFlags, QObject* parent) : QStyledItemDelegate(parent), m_shown(shownFlags) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    quint32 m_shown = ~0u;
};

} // namespace kv::core
