#pragma once

#include "messaging/edifactwriter.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The electronic supply note (FLOWAV 2.7, 2.8 or 2.12) of an auction note.
namespace kv::messaging {

// The note's values the writer reads (outbox row and its lookups), as stored.
struct FlowavNote
{
    QString aanvoerdernr;
    int veilingnr = 0;
    int veilvestnr = 0;
    int abtype = 0;
    QString abvolgnr;
    QString volgwagens; // note numbers of carts 2, 3, ... one per line
    QString status;
    QDate sellDate;
    QDateTime deliveryDateTime;
    int nwagens = 0;
    int aanvoertype = 0;
    bool singleAvb = false;
    int producttype = 0;
    QString gpcode;
    bool monsterbrief = false;
    QString relatedAvbnr;
    int ladingdrager = 0;
    QString karnrs;
    int fustenPerKar = 0;
    std::optional<int> fustenRestKar;
    int legbordenPerKar = 0;
    std::optional<int> legbordenRestKar;
    bool noFustCharge = false;
    QString rfidWagenNrs;
    QString rfidRefVer;
    QString koperNrFH;
    QString koperNrPlantion;
    QString fustAanvNr;
    QString dcAfrekNr;
    QString locatie, locStraatNr, locPlaats, locPostcode, locLandcode;
    QString carrier, connectCar, overslagLoc, distributor, fiscalRep;
    QString incotermsTod, incotermsLocId, incotermsLocDescr;
    bool zelfkeuren = false;
    QString qcode;
    bool bbZelfBesteld = false;
    QString veilgroepnr;
    bool fotodienst = false;
    QString companyGln; // GetBedrijfsgegeven(.., "BedrEAN") for the note's supplier
    QString sellDateShortText; // the sale date in the short date format, for photo-service references
};

struct FlowavLot
{
    QString aantalPerFust;
    QString productCode;
    int fustcode = 0;
    int fustCount = 0;
    QString serviceCode;
    QString pka, pkb, pkc;
    QString keurcode1, keurcode2;
    std::array<QString, 10> sk;
    std::array<QString, 10> skValue;
    QString infoCode;
    QString countryOfOrigin;
    QString productNaamAlt;
    QString piaCC, piaSA, piaIN, piaUA;
    QString plantenPasPoortnr;
    QString bbOrderNr;
    QString bbKoperOrdNr;
    QString aanbodRegelId;
    QString beeldIrns;
    QString opm;
    double bbPrijs = 0;
    double prijsAP = 0;
    double prijsNE = 0;
    double prijsPRO = 0;
};

// The open interchange: what its UNB set and how many messages it holds.
struct FlowavInterchange
{
    int recipientCode = 0;
    QString flowavVersion; // such as "002:012"
    int flowavMinor = 12;
    int messageCount = 0;
    QString controlRef;
};

// The recipient the UNB names (and NAD+DO) for a note of auction 1, 3 or 4.
int FlowavRecipientCode(const FlowavNote& note);

// The UNB of a new interchange for note. versionSetting is the auction's FLOWAV version setting
// (27, 28 or 212). Throws std::runtime_error for an auction without FLOWAV or another version.
QString MakeUNB(const FlowavNote& note, int versionSetting, const QDateTime& now, const QString& applicationReference,
                QString& lastControlRef, FlowavInterchange& interchange, const ControlReferenceSource& references = {});

// The closing UNZ of the interchange.
QString MakeUNZ(const FlowavInterchange& interchange);

// Appends the note's messages, UNH to UNT. On a failure the lines and the message count are as they
// were before the call, and EEABError is thrown with the failure and the "Error EDI 3" lines.
void AddEDImessage(const FlowavNote& note, const QList<FlowavLot>& lots, FlowavInterchange& interchange,
                   QStringList& lines);

// The remark of an FTX+ACB: line breaks as blanks, level A, split over two components after 70 data
// characters.
QString FlowavRemark(const QString& remark);

} // namespace kv::messaging
