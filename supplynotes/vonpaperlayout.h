#pragma once

#include <QDate>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace kv::toolkit {
class PrinterObject;
class TPrintSet;
}

namespace kv::supplynotes {

class NoteDrawing;

// What one sheet of the Plantion paper note shows, already read from the note and the settings.
struct VONPaperSheetView
{
    bool blankA4 = true;
    int cartIndex = 1;
    int noteIndex = 1;
    QString sheetNumber;    // the note number of this sheet's cart
    QString supplierNumber; // AANVOERDERNR as text
    QString veilgroepnr;
    QImage logo;

    // Company data, empty when not printed.
    QString bedrNaam, bedrAdres, bedrPCPlaats, bedrTel, bedrFax, bedrEmail, bedrGGN;

    QString qcode;
    bool selfInspection = false;
    bool eenkoop = false;
    QDate sellDate;
    QString weekdayCode; // blank A4 with the weekday letters only
    bool hasCartNumber = false;
    QString cartNumber; // the cart's line of the cart numbers, trimmed
    bool gp = false;
    bool bbNote = false;
    bool printPrice = false;
    int productType = 0;
    int nwagensCount = 1;
    int ladingdrager = 0;
    int totaalLegborden = 0;
    int looseShelvesOnCart = 0;
    int aanvoertype = 0;
    int abtype = 0;
    bool singleAvb = false;
    int vestnr = 6;
    QString firstNoteNumber;   // ABVOLGNR (GP info of a follow cart)
    int firstPartijFustCount = 0;
    QString buyerName, buyerNumber, buyerLocation; // BB note

    struct Partij
    {
        int number = 0;
        int fustenRegel = 0;
        QString aantalPerFust, fustCode, productCode, description;
        QString sk[4], skCode[4];
        QString bbOrdernr, infoCode, keur1, keur2, pka, pkb, pkc;
        double bbPrijs = 0;
    };
    int partijCount = 0;
    QList<Partij> partijen; // the rows of this sheet, in order
};

namespace vonpaper {

// The origin the drawing subtracts (mm): on continuous paper 10 - the offsets, on blank A4 the printer's
// margins - the offsets + (12, 22.8), so that the A4 form lands on the sheet whatever the margins.
QPointF PrintOrigin(bool blankA4, double printerOffsetX, double printerOffsetY, double xoff, double yoff);
// The partij numbers that get a block on blank A4.
QList<int> BlockPartijen(int noteIndex, int partijCount);
// Sale type text of the A4 form: KLOK, BDO, BBDIS or IB, "   GP" after it for a GP note.
QString SaleTypeText(int abtype, int aanvoertype, bool gp);
// The location suffix of the A4 form by VEILVESTNR, empty for other values.
QString LocationSuffix(int vestnr);
// Number of carriers on the A4 form.
QString CarrierCount(int nwagensCount, int aanvoertype, int abtype, bool singleAvb);
// "%Ns" and "%Nd" of the run-time formatting routine.
QString RightAligned(const QString& text, int width);
// "%w.df" with the decimal separator of the user's locale.
QString FixedNumber(double value, int width, int decimals);

} // namespace vonpaper

// Draws one sheet: on continuous paper the data alone; on blank A4 the whole form with the Code 39 barcode
// of supplier and note number, then the data. Coordinates are millimetres; the caller sets the origin.
class VONPaperLayout
{
public:
    VONPaperLayout(NoteDrawing& drawing, kv::toolkit::TPrintSet& printSet, const kv::toolkit::PrinterObject& printer);

    void drawSheet(const VONPaperSheetView& view);

private:
    void drawContinuous(const VONPaperSheetView& v);
    void drawForm(const VONPaperSheetView& v);
    void drawBarcode(const VONPaperSheetView& v);
    void drawA4Data(const VONPaperSheetView& v);
    void setFont(const QString& family, double points, bool bold);
    void setSize(double points);
    double lineHeightMm() const;

    NoteDrawing& m_d;
    kv::toolkit::TPrintSet& m_printSet;
    const kv::toolkit::PrinterObject& m_printer;
};

} // namespace kv::supplynotes
