#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

// Placement rules of the FloraHolland paper note (blank A4 or the pre-printed form), in millimetres
// from the top-left corner of the sheet.
namespace kv::supplynotes::fhpaper {

inline constexpr int kPartijenPerPage = 5;

// The origin the drawing subtracts: the printer's own offsets on blank A4, else 10 - the user's offsets.
QPointF PrintOrigin(bool blankA4, double printerOffsetX, double printerOffsetY, double bvfXoff, double bvfYoff);
// Row pitch: 11 mm on blank A4, 12.7 mm on the pre-printed form.
double RowPitch(bool blankA4);
// First and second line of partij row n (0-based).
double RowY1(int row, double pitch);
double RowY2(int row, double pitch);
// Y of the total line (162 + 10 x P) and of the remark (158 + 10 x P).
double TotalY(double pitch);
double RemarkY(double pitch);
// Partij numbers on the sheet: page NoteIndex of the note itself, or (follow cart) from 1 up to 5 x NoteIndex.
QPair<int, int> PartijRange(int cartIndex, int noteIndex);
// The price field: thousandths "%7.0f", trimmed, zero-padded to 4 when 3 or fewer digits, then "%7s".
QString PriceDigits(double price);
// The GP mark: GPcode, + "D" for Danish carts with a related note, + "/M" (the note) or "/V" (follow cart).
QString GPMark(const QString& gpcode, int ladingdrager, const QString& relatedAvbnr, int cartIndex);
// The four sort-characteristic columns; for product types other than 3 an empty third moves the fourth up.
QStringList SortColumns(const QString& sk1, const QString& sk2, const QString& sk3, const QString& sk4, int productType);
// The cart sequence number of the sheet.
int CartSequence(int eigenKarvolgnr, int cartIndex, int vestnr);
// "%Ns": right-aligned in width n.
QString RightAligned(const QString& text, int width);

} // namespace kv::supplynotes::fhpaper
