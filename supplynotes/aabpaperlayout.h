#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::toolkit {
class PrinterObject;
class TPrintSet;
}

namespace kv::supplynotes {

class NoteDrawing;

// Placement and text rules of the FH Aalsmeer paper note (pre-printed form or A4), in millimetres.
namespace aabpaper {

inline constexpr int kPartijenPerPage = 4;
// The layout's own top edge on A4.
inline constexpr double kA4TopShift = 7.8;

// The origin the drawing subtracts: on A4 the printer's offsets less the user's (Y shifted by 7.8 mm),
// on the pre-printed form 10 less the user's offsets.
QPointF PrintOrigin(bool a4, double printerOffsetX, double printerOffsetY, double xoff, double yoff);
// First and second line of partij row n (0-based).
double RowY1(int row);
double RowY2(int row);
// Partij numbers on a sheet: page NoteIndex of the note itself, or (follow cart) from 1 up to 4 x NoteIndex.
QPair<int, int> PartijRange(int cartIndex, int noteIndex);
// Whether a sheet shows the partij rows and the quality code: not on a clock note's follow cart
// (other than plants).
bool ShowsPartijen(int cartIndex, int productType, int abtype);
// "PL" for plants, else "SNY".
QString ProductMark(int productType);
// The large sale-type mark of the header.
QString SaleTypeMark(int abtype, bool gp, int aanvoertype, int cartIndex);
// The large kind mark of the footer.
QString FooterKindMark(int abtype, bool gp, int cartIndex, int productType);
// The kind line of the footer and its size in points.
QPair<QString, int> KindLine(int abtype, int cartIndex, const QString& productMark, const QString& saleTypeMark,
                             const QString& noteNumberText);
// The first note's number on a follow-cart sheet ("VV:" or "GP:" and the note's number), else empty.
QString FirstNoteText(int abtype, bool gp, int cartIndex, const QString& noteNumberText);
// The sale date as "dd MMM yy" with the Dutch month abbreviations in capitals ("07 MRT 26").
QString SaleDateText(const QDate& date);
// The twelve digits of the EAN-13: "2", the supplier (6) and the note number (5); the check digit is the
// barcode's.
QString BarcodeDigits(int supplier, const QString& noteNumber);
// A sheet's number must be digits only: the Dutch message that stops the sheet, or empty.
QString SheetNumberError(int sheet, const QString& number);
// A description in at most three lines, each narrower than maxWidth as measured by width (mm).
QStringList WrapDescription(const QString& description, double maxWidth, const std::function<double(const QString&)>& width);
// The price as "0.00##" with the given decimal separator.
QString PriceText(double price, QChar decimalSeparator);
// "%Ns": right-aligned in width n.
QString RightAligned(const QString& text, int width);

} // namespace aabpaper

// What one sheet of the FH Aalsmeer paper note shows, already read from the note and the settings.
struct AabPaperSheetView
{
    bool a4 = true;
    bool background = true; // A4 only: the whole form under the data
    bool isCopy = false;

    // Header
    QString productMark;
    QString saleTypeMark;
    QString firstNote; // follow-cart sheets: "VV:" or "GP:" and the note's number
    QString weekdayCode;
    QString saleDate;     // "dd MMM yy"
    QString deliveryTime; // FHC: "hh:nn"
    QString veilgroep;
    QString supplierNumber; // six digits, empty when not printed
    QString sheetNumber;    // A4: the large number
    QString barcodeDigits;  // A4: the twelve digits of both barcodes
    bool company = false;
    QString bedrNaam, bedrAdres, bedrPCPlaats, bedrTel, bedrFax, bedrEmail, bedrGGN;
    QString qcode; // empty on the sheets without partij rows

    struct Partij
    {
        QString carts; // empty: nothing
        QString containers, perContainer, productCode, description;
        QStringList sortValues; // four
        QString serviceCode, fhcOrder, containerCode, pka, pkb, pkc, keur1, keur2, voorbehMiddel, price;
    };
    QList<Partij> partijen; // at most four
    QString remark;         // under the first row

    // Footer
    QString kindMark;
    QPair<QString, int> kindLine;
    QString danishCarts, danishShelves, danishAfrekNr, danishName;
    QString looseShelves;
    QString cartNoteNumber;
    QStringList fhcCounts; // three, empty when not printed
    QString buyerNumber, buyerName;
    bool fhcNote = false;
    QString deliveryPlace;         // "BLO" or "LOG" at (88, 285)
    QString locName;               // at (80, 283) in place of the place
    QStringList locDescrPieces;    // pieces of 12 characters under it
    QString deliveryTimeLarge;
};

// Draws one sheet: on A4 with the background the whole form, then the data.
class AabPaperLayout
{
public:
    AabPaperLayout(NoteDrawing& drawing, kv::toolkit::TPrintSet& printSet, const kv::toolkit::PrinterObject& printer);

    void drawSheet(const AabPaperSheetView& view);
    void drawBackground();
    void drawData(const AabPaperSheetView& view);
    // The description's lines as the layout measures them (Arial 12 bold).
    QStringList descriptionLines(const QString& description);

private:
    void setFont(const QString& family, int points, bool bold);
    double textHeightMm() const;
    void box(double l, double t, double r, double b, const QString& caption, const QString& caption2 = {});
    void barcode(const QString& digits, double left, double top);

    NoteDrawing& m_d;
    kv::toolkit::TPrintSet& m_printSet;
    const kv::toolkit::PrinterObject& m_printer;
};

} // namespace kv::supplynotes
