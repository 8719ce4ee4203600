#pragma once

#include <QListView>

#include <functional>

namespace kv::ui {
class DataGrid;
}

namespace kv::pictures {

class ThumbnailDelegate;

// The pictures of a grid as cards: the thumbnail, the number, the product name and the category. It shows the
// grid's rows (filter and order alike) and shares its current row and selection.
class ImageCardView final : public QListView
{
public:
    ImageCardView(kv::ui::DataGrid* grid, std::function<QString()> picturesFolder, std::function<bool()> sizeInfo,
                  QWidget* parent);

    void setCardWidth(int width);
    int cardWidth() const { return m_cardWidth; }
    // The card of a grid row (its rectangle in the viewport).
    QRect cardRect(int gridRow) const;

private:
    int m_cardWidth = 168;
};

} // namespace kv::pictures
