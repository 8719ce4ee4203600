#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QVariant>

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

// The send status of a picture at one bank: 1 to send, 2 sent, anything else (empty, 0) new.
enum class SendState { New, ToSend, Sent };
SendState sendStateOf(const QVariant& value);

// The 16 x 16 icon of a send state.
QImage SendStatusIcon(SendState state);

// A status cell: the icon of its value centred on the focused colour, the selection colour, the odd-row
// colour or the window colour.
void DrawStatusCell(QPainter& painter, const QRect& rect, const QVariant& value, CellState state, bool oddRow,
                    const QColor& window);

} // namespace kv::pictures
