#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

// The picture cells of the picture grids (archive, pickers, fetch window).
namespace kv::pictures {

enum class CellState { Normal, Selected, Focused };

struct ImageCellStyle
{
    bool drawBackground = true;
    CellState state = CellState::Normal;
    int marker = -1;     // the category that marks the picture (1: commercial), -1 none
    QString sizeInfo;    // "WxH h/v dpi" at the bottom left, empty none
};

// Draws a loaded picture into rect: background by state, a marker fill, the picture fitted (never larger
// than 160 x 120 unless the cell is), at the inner rectangle's top left.
void DrawImageThumbnail(QPainter& painter, const QRect& rect, const QImage& picture, const ImageCellStyle& style);

// The picture of a file of the picture folder: when missing, the cell names it and says "Bestand niet
// gevonden".
void DrawImageCell(QPainter& painter, const QRect& rect, const QString& folder, const QString& imagePath,
                   const QImage& loaded, const ImageCellStyle& style);

} // namespace kv::pictures
