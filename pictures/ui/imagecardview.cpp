/*
 * Shows a data grid's rows as cards in a wrapping icon-mode list. Each card is a thumbnail above
 * three caption/text rows: number, product name and category. The list uses the grid's own model
 * and selection model, so filtering, order, current row and selection follow the grid. A private
 * delegate reads fields by name through the grid's column lookup. It hands the picture area to a
 * ThumbnailDelegate, with that delegate's background turned off and the category passed as its
 * marker.
 */
#include "pictures/ui/imagecardview.h"

#include "core/services/pictureservices.h"
#include "pictures/imagecelldrawing.h"
#include "pictures/ui/thumbnaildelegate.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridcolumn.h"
#include "platform/ui/grid/gridmodel.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

namespace kv::pictures {

namespace {

// Thumbnail height in pixels; a card's height adds three text lines and 4 pixels of margin.
const int PictureHeight = 128;
// Width of the caption column on the left of each text row.
const int CaptionWidth = 62;

class CardDelegate final : public QStyledItemDelegate
{
public:
    CardDelegate(kv::ui::DataGrid* grid, ImageCardView* view, std::function<QString()> folder,
                 std::function<bool()> sizeInfo)
        : QStyledItemDelegate(view)
        , m_grid(grid)
        , m_view(view)
        , m_thumbs(std::move(folder), {}, std::move(sizeInfo), QSize(168, PictureHeight), nullptr)
    {
    }

    // A font 16 pixels high gives 20-pixel rows and cards 128 + 3 * 20 + 4 = 192 pixels high.
    int lineHeight() const { return m_view->fontMetrics().height() + 4; }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The width is read from the view on each call, so setCardWidth changes every card at
        // once.
        return {m_view->cardWidth(), PictureHeight + 3 * lineHeight() + 4};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Focus is taken from the view's current index rather than option.state, so the blue
        // border marks the current row shared with the grid.
        const bool focused = index == m_view->currentIndex();
        const bool selected = option.state & QStyle::State_Selected;
        const QColor selection(170, 203, 240);
        // Border order: current row blue, otherwise selected light blue, otherwise the palette's
        // button colour.
        const QColor border = focused ? QColor(Qt::blue) : selected ? selection : option.palette.color(QPalette::Button);
        painter->save();
        const QRect card = option.rect.adjusted(1, 1, -1, -1);
        painter->fillRect(card, option.palette.color(QPalette::Base));
        painter->setPen(QPen(border, 2));
        // The 2-pixel pen is drawn a further pixel inside the card so the stroke stays within it.
        painter->drawRect(card.adjusted(1, 1, -1, -1));

        // A null value, or a grid without this column, gives -1, which means no category text and
        // marker -1.
        const int category = value(index, "CATEGORYINDEX").isNull() ? -1 : value(index, "CATEGORYINDEX").toInt();
        // The picture without its own background: the category marks it.
        QStyleOptionViewItem picture = option;
        // The thumbnail takes the card's width less 2 pixels a side. Selection and focus are
        // cleared from its state so the thumbnail delegate draws no highlight of its own.
        picture.rect = QRect(card.left() + 2, card.top() + 2, card.width() - 4, PictureHeight);
        picture.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        ImageCellStyle style;
        style.drawBackground = false;
        style.marker = category;
        m_thumbs.paintCell(painter, picture, index, style);

        const bool highlight = focused || selected;
        const QString categoryText = category < 0 ? QString() : kv::core::pictures::ImageCategoryName(category);
        const struct
        {
            QString caption;
            QString text;
            QColor fill;
        } rows[] = {
            {QStringLiteral("No"), value(index, "IMAGEID").toString().trimmed(), {}},
            {QStringLiteral("Product"), value(index, "ProductName").toString().trimmed(), {}},
            {QStringLiteral("Categorie"), categoryText,
             category == 1 ? QColor(242, 107, 104) : category == 4 ? QColor(213, 228, 242) : QColor()},
        };
        int y = picture.rect.bottom() + 1;
        painter->setPen(option.palette.color(QPalette::Text));
        for (const auto& r : rows) {
            const QRect caption(card.left() + 2, y, CaptionWidth, lineHeight());
            // The text cell runs from just right of the caption to 2 pixels inside the card's
            // right edge. For example, with the card left at 1, the caption spans 3 to 64 and the
            // text starts at 65.
            const QRect text(caption.right() + 1, y, card.right() - 2 - caption.right(), lineHeight());
            if (highlight)
                painter->fillRect(caption, selection);
            // A category colour wins over the highlight. Without one, only the category row's text
            // cell takes the selection colour, while captions take it on every row.
            if (r.fill.isValid())
                painter->fillRect(text, r.fill);
            else if (highlight && r.caption == u"Categorie")
                painter->fillRect(text, selection);
            painter->drawText(caption.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, r.caption);
            // Elided to fit the cell less its 2-pixel padding on each side.
            painter->drawText(text.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(r.text, Qt::ElideRight, text.width() - 4));
            y += lineHeight();
        }
        painter->restore();
    }

private:
    QVariant value(const QModelIndex& index, const char* field) const
    {
        // Looked up by name on each call; a field the grid lacks yields a null QVariant. The raw
        // value role gives the unformatted data.
        const int c = m_grid->columnOfField(QLatin1String(field));
        return c < 0 ? QVariant() : index.sibling(index.row(), c).data(kv::ui::GridRawValueRole);
    }

    kv::ui::DataGrid* m_grid;
    ImageCardView* m_view;
    ThumbnailDelegate m_thumbs;
};

} // namespace

ImageCardView::ImageCardView(kv::ui::DataGrid* grid, std::function<QString()> picturesFolder,
                             std::function<bool()> sizeInfo, QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(2);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(grid->gridModel());
    // A list view lays out one model column; IMAGEPATH is used when present, and a negative lookup
    // is clamped to column 0.
    setModelColumn(std::max(0, grid->columnOfField(QStringLiteral("IMAGEPATH"))));
    // One current row and one selection for both views.
    setSelectionModel(grid->view()->selectionModel());
    // The delegate is parented to this view, which therefore owns it.
    setItemDelegate(new CardDelegate(grid, this, std::move(picturesFolder), std::move(sizeInfo)));
}

void ImageCardView::setCardWidth(int width)
{
    m_cardWidth = width;
    // Item sizes are uniform and cached, so a new width only shows after a fresh layout.
    doItemsLayout();
}

QRect ImageCardView::cardRect(int gridRow) const
{
    // Rows are mapped through the model column the list shows, since only that column's items have
    // visual rects.
    return visualRect(model()->index(gridRow, modelColumn()));
}

} // namespace kv::pictures
