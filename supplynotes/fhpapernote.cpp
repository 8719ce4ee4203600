/*
 * Pure helpers for the paper note, each computing one value from its arguments with no shared
 * state: the print origin, row and footer positions, which partijen a sheet carries, and how
 * prices, GP marks, sort codes and cart numbers are formatted.
 */
#include "supplynotes/fhpapernote.h"

#include <QPair>

#include <cmath>

namespace kv::supplynotes::fhpaper {

QPointF PrintOrigin(bool blankA4, double printerOffsetX, double printerOffsetY, double bvfXoff, double bvfYoff)
{
    if (blankA4)
        return {printerOffsetX, printerOffsetY};
    return {10.0 - bvfXoff, 10.0 - bvfYoff};
}

double RowPitch(bool blankA4)
{
    return blankA4 ? 11.0 : 12.7;
}

double RowY1(int row, double pitch)
{
    return 162.0 + 2.0 * pitch * row;
}

double RowY2(int row, double pitch)
{
    return RowY1(row, pitch) + pitch;
}

double TotalY(double pitch)
{
    return 162.0 + 10.0 * pitch;
}

double RemarkY(double pitch)
{
    return 158.0 + 10.0 * pitch;
}

// With P partijen per page, note 2 covers P+1 to 2P; from the second cart on, the range starts at
// 1.
QPair<int, int> PartijRange(int cartIndex, int noteIndex)
{
    const int last = kPartijenPerPage * noteIndex;
    if (cartIndex >= 2)
        return {1, last};
    return {last - kPartijenPerPage + 1, last};
}

QString RightAligned(const QString& text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u' ') + text;
}

// Prices are rounded to thousandths and padded to at least 4 digits: 0.05 becomes 50, then "0050",
// then "   0050"; 12.5 becomes "  12500".
QString PriceDigits(double price)
{
    QString digits = QString::number(std::round(price * 1000.0), 'f', 0).trimmed();
    if (digits.size() <= 3)
        digits = QString(4 - digits.size(), u'0') + digits;
    return RightAligned(digits, 7);
}

// For example, "GP" with Danish containers and a related note gives "GPD/M" on cart 1 and "GPD/V"
// on later carts.
QString GPMark(const QString& gpcode, int ladingdrager, const QString& relatedAvbnr, int cartIndex)
{
    QString mark = gpcode;
    if (ladingdrager == 1 && !relatedAvbnr.trimmed().isEmpty())
        mark += u'D';
    mark += cartIndex == 1 ? QStringLiteral("/M") : QStringLiteral("/V");
    return mark;
}

// When sort code 3 is blank and the product type is not 3, code 4 moves into the third column and
// the fourth column is empty.
QStringList SortColumns(const QString& sk1, const QString& sk2, const QString& sk3, const QString& sk4, int productType)
{
    if (productType != 3 && sk3.trimmed().isEmpty())
        return {RightAligned(sk1, 3), RightAligned(sk2, 3), RightAligned(sk4, 3), QString()};
    return {RightAligned(sk1, 3), RightAligned(sk2, 3), RightAligned(sk3, 3), RightAligned(sk4, 3)};
}

// An own sequence number offsets each cart except at locations 2 and 4; for example, own number 10
// on cart 3 gives 12.
int CartSequence(int eigenKarvolgnr, int cartIndex, int vestnr)
{
    if (vestnr != 2 && vestnr != 4 && eigenKarvolgnr > 0)
        return eigenKarvolgnr + cartIndex - 1;
    return cartIndex;
}

} // namespace kv::supplynotes::fhpaper
