#pragma once

#include <QList>
#include <QString>

#include <optional>

// The meaning and shown text of every coded column. Pure functions over fixed tables.
namespace kv::core {

struct CodeText
{
    int code;
    QString text;
};

// Code lists with one text per code and a fallback text for any other code.
enum class CodeList {
    Veiling,       // JQVEILINGNR; fallback empty
    ProductType,   // PRODUCTTYPE; fallback "onbekend"
    Ladingdrager,  // LADINGDRAGER; fallback empty
    Eenheid,       // quantity unit of auction data; fallback empty
    BeeldUsage,    // IMAGES.BEELDUSAGEINDEX; fallback (0 and null too) "Beeldveilbeeld"
    Rol,           // EANCOMNRS.ROLE_CODE, the code being the character; fallback empty
    LocType,       // EANLOCNRS.LOCTYPE; fallback "Onbekend"
    Materiaal,     // AFLEVFUST.MATERIAALCODE; fallback empty
    LabelStatus,   // LEVFUSTLABELS.STATUS; fallback empty
    PaperSize,     // LEVFUSTLABELS.PAPERSIZE; fallback empty
};

QString CodeListText(CodeList list, int code);
// The code with exactly this text; the fallback text has no code.
std::optional<int> CodeListCode(CodeList list, const QString& text);
// The listed codes and texts in table order.
QList<CodeText> CodeListEntries(CodeList list);

// Auctions and their locations.
QString VeilingName(int veilingnr);
// The auction number of a choice of an auction filter box: 1 to 4 as they are, 5 (direct delivery) 0,
// any other (all auctions) -1.
int FilterToVeilingnr(int filterValue);
std::optional<int> VeilingnrOfName(const QString& name);
QString VestigingCode(int vestnr);
QString VestigingName(int vestnr);
QString VestigingFullName(int vestnr);
// The auction owning the location, -1 for none.
int VeilingnrOfVestiging(int vestnr);
// The location whose three-letter code this is (the first of equal codes).
std::optional<int> VestigingnrOfCode(const QString& code);
// Auction and location as the mailbox names them.
QString VeilingVestigingName(int veilingnr, int vestnr);
// Corrects the auction of a note number arriving in a message: all digits is FH Aalsmeer, letters FloraHolland.
void CheckVeilingnrByAVBnr(const QString& avbnr, int& veilingnr);

// Sale type per auction, and back.
QString ABtypeText(int veilingnr, int abtype);
std::optional<int> ABtypeOfText(int veilingnr, const QString& text);
// Delivery kind of a buyer-bound note (empty for other notes), and back (the value the text stands for).
QString AanvoertypeText(int veilingnr, int abtype, int aanvoertype);
std::optional<int> AanvoertypeOfText(int veilingnr, const QString& text);

QString ProductTypeText(int productType);
QString LadingdragerText(int ladingdrager);
// The character the electronic note carries for a load carrier; empty for a code without one.
QString LadingdragerEDIcode(int ladingdrager);
std::optional<int> LadingdragerOfEDIcode(QChar ediCode);
QString EenheidText(int eenheid);
QString BeeldUsageText(int beeldUsage);
// Calculated column Rol of a company role character; empty for an unknown or empty code.
QString RolText(const QString& roleCode);
// Calculated column LocTypeDescr of a location type.
QString LocTypeDescr(int locType);
QString MateriaalcodeText(int materiaalcode);
// A container dimension stored in tenths, in whole units rounded half to even; empty for null.
QString FustMaatText(std::optional<int> tenths);
QString LabelStatusText(int status);
QString PaperSizeText(int paperSize);

} // namespace kv::core
