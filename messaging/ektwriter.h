#pragma once

#include "messaging/edifactwriter.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

// The CLOCKT (EKT) interchange of one supply note for its buyer.
namespace kv::messaging {

// The note's values the EKT message reads (outbox row and its lookups), as stored.
struct EktNote
{
    QString aanvoerdernr;
    int veilingnr = 0; // 0: direct delivery
    QString abvolgnr;
    QString status;
    QDate sellDate;
    QDateTime deliveryDateTime;
    QString eanBuyer;
    QString locatie;
    int ladingdrager = 0; // LADINGDRAGER; null reads as 0
    QString qcode;
    QString koperNrFH;
    QString koperNrPlantion;
    int ektNadFla = 0;
    QString companyGln; // GetBedrijfsgegeven(.., "BedrEAN") for the note's supplier
};

// One lot of the note, as stored.
struct EktLot
{
    int partijnr = 0;
    QString productCode;
    QString aantalPerFust;
    QString fustCount;
    int fustcode = 0;
    double bbPrijs = 0;
    QString bbKoperOrdNr;
    QString aanbodRegelId;
    QString beeldIrns; // one picture reference per line
    QString opm;
    QString countryOfOrigin;
    QString keurcode1;
    QString keurcode2;
    QString pka;
    QString pkb;
    QString pkc;
    QString piaCC;
    QString piaSA;
    QString piaIN;
    QString piaUA;
    std::array<QString, 10> sk;
    std::array<QString, 10> skValue;
};

// What one interchange needs beyond the note.
struct EktContext
{
    QDateTime now;
    QString applicationReference; // "OVK" + program version
    QString* lastControlRef = nullptr; // shared with the FLOWAV interchanges of the run
    ControlReferenceSource references;  // empty: NextControlReference
};

// Appends the interchange, UNB to UNZ, to lines. On a failure throws EEABError whose text is the
// failure followed by the "Error EDI 3" lines; lines written before the failure stay. Every value
// goes out in level A (LevelA).
void AddEKTmessage(const EktNote& note, const QList<EktLot>& lots, const EktContext& context, QStringList& lines);

} // namespace kv::messaging
