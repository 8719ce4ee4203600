#pragma once

#include "core/notes/notemailtext.h"
#include "core/report/kvrtemplate.h"
#include "platform/report/preparedreport.h"
#include "platform/money/money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kv::db {
class Connection;
}

// What the delivery note and the invoice of direct deliveries print: the notes of one buyer to choose
// from, and the datasets "Notas", "Notapartijen" and "Instellingen" of the chosen notes.
namespace kv::supplynotes {

struct DirectPrintPartij
{
    qint64 id = 0;
    int partijNr = 0;
    int productCode = 0;
    QString productName;
    int aantalPerFust = 0;
    int fustCount = 0;
    int perBos = 0;
    qint64 bloemCount = 0;
    kv::Money bbPrijs;
    kv::Money partijPrijs;
};

struct DirectPrintNote
{
    qint64 id = 0;
    QString abvolgnr;
    QDate sellDate;
    QString companyName;
    QString opm;
    int rekenEenheid = 0;
    QString status;
    QList<DirectPrintPartij> partijen;
};

// The direct-delivery notes of the list with this buyer and kind, newest sale date first, each with its
// partijen.
QList<DirectPrintNote> DirectNotesOfBuyer(kv::db::Connection& connection, qint64 listId, qint64 eanBuyer, int abType);

// The note percentages the selected notes must share.
struct DirectNoteRates
{
    kv::Money btw, fustBtw, arbeidBtw, vakhef, overigBtw;
};
// The rate in which the first note that differs from the first note differs, each compared within 0.001: the last
// differing of "BTW", "Fustkosten BTW", "Arbeidskosten BTW" and "Vakheffing", else "Overige kosten BTW"; empty
// when all are equal.
QString DirectRateMismatch(const QList<DirectNoteRates>& notes);
QString DirectRateMismatchMessage(const QString& name);

struct DirectPrintOptions
{
    QString notanr;       // the delivery note's or the invoice's number as the user left it
    bool printPrijzen = true;
    bool printBetvoorw = true;
    // Terms changed for this printout only, in place of the settings' own.
    std::optional<QString> levVoorw;
    std::optional<QString> betVoorw;
};

// The data of the chosen notes (in the order of their numbers) for a delivery note or invoice template,
// with the rates of each note for the check across notes.
struct DirectPrintData
{
    kv::core::reports::TemplateData data;
    QList<DirectNoteRates> rates;
    // The total the document shows (its notes' totals together); none when it shows no prices.
    std::optional<kv::Money> total;
};
DirectPrintData LoadDirectPrintData(kv::db::Connection& connection, const QList<qint64>& noteIds,
                                    const DirectPrintOptions& options);

// Where the templates of the delivery note (invoice false) or invoice of notes of a kind (ABTYPE) are: the
// user's folder below reportsFolder, and the standard template's name.
struct DirectTemplate
{
    QString folder;
    QString standardName;
};
DirectTemplate DirectDocumentTemplate(const QString& reportsFolder, bool invoice, int abType);

// The document of source as its notes are now, from its template (the user's in folder, or the standard
// one). nullopt with the reason (Dutch) when it cannot be made: a template that is gone or wrong, notes
// whose rates now differ. Throws DbError.
std::optional<kv::report::PreparedReport> PrepareDirectDocument(kv::db::Connection& connection,
                                                                const DirectTemplate& where,
                                                                const QString& stdReportsFolder,
                                                                const kv::core::MailTextSource& source,
                                                                QString* reason = nullptr);

} // namespace kv::supplynotes
