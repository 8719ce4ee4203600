#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::toolkit {
class PrinterObject;
class TPrintSet;
}

namespace kv::supplynotes {

class NoteDrawing;

// What one sheet of the FloraHolland paper note shows, already read from the note and the settings.
struct FHPaperSheetView
{
    bool blankA4 = true;
    bool isCopy = false;
    QString sheetNumber;      // the note number of this sheet (barcodes and the printed numbers)
    QString preprintedNumber; // pre-printed form: the number spaced into its boxes
    QImage logo;

    // Header
    QStringList companyLines; // at X 55 from Y 20 down, empty when not printed
    QString weekdayCode;
    QString day, month, year;
    QString pageNumber; // empty on a one-page note
    QString supplierNumber;
    QString cartNumber;
    QString looseShelves;
    bool selfInspection = false;
    QString danishCarts, danishPlates;
    QString buyerNumber, buyerName;
    QStringList buyerLocation; // pieces of 24 characters
    QString carrier, connectingCarrier;
    QString saleTypeOrGP;
    QString location;
    QString deliveryKindOrGroup;
    bool bbNote = false;
    bool smallGroupPrefix = false; // "B " before the auction group
    QString cartSequence;

    struct Partij
    {
        int number = 0;
        int containers = 0;
        QString perContainer, containerCode, productCode, description, remark;
        QStringList sortColumns; // four, already moved
        int stems = 0;
        QString keur1, keur2, infoCode, pka, pkb, pkc, serviceCode;
        QString priceDigits; // seven characters, empty when no price
        QString orderNumber;
    };
    QList<Partij> partijen; // at most five
    QChar decimalSeparator = u',';

    // Footer
    QString firstNoteNumber; // GP note
    QString gpCarts, gpContainers, gpShelves;
    QString total; // empty when not on this sheet
    QString relatedNote;
    QString remark;
};

// Draws one sheet: on blank A4 the whole form (frames, captions, logo, both Code 39 barcodes, "KOPIE"),
// then the data. Coordinates are millimetres; the drawing's origin is set by the caller.
class FHPaperLayout
{
public:
    FHPaperLayout(NoteDrawing& drawing, kv::toolkit::TPrintSet& printSet, const kv::toolkit::PrinterObject& printer);

    void drawSheet(const FHPaperSheetView& view);
    void drawForm(const FHPaperSheetView& view);
    void drawData(const FHPaperSheetView& view);

private:
    void setFont(const QString& family, int points, bool bold);
    void setPen(bool thick);
    void barcode(const QString& number, double left, double top, double heightMm);
    void line(double x0, double y0, double x1, double y1);

    NoteDrawing& m_d;
    kv::toolkit::TPrintSet& m_printSet;
    const kv::toolkit::PrinterObject& m_printer;
};

} // namespace kv::supplynotes
