#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv::db {
class Dataset;
}

// Field rules of the note editor's windows on the note and partij rows.
namespace kv::supplynotes {

// The sheet the note was printed on (AVBSPRINTED), posted at once: a note without partijen records it too.
void RecordPrintedSheet(kv::db::Dataset& note, int sheet);
// The note's location and paper type (1 blank A4, 0 the auction's printed notes); the note goes into edit.
void SetNoteLocationAndPaper(kv::db::Dataset& note, int vestnr, bool printA4);
// The container price of the partij being edited follows its container code, from that code's row of the
// container table; nothing when the partij is not in edit or the code is not in the table.
void ApplyFustPrice(kv::db::Dataset& partij, kv::db::Dataset& fust, const QVariant& fustcode);

// --- The note's own fields. Each puts the note into edit when it is not; the caller posts. ---

// The location (VEILVESTNR).
void SetNoteLocation(kv::db::Dataset& note, int vestnr);
// The paper type (AVBPAPERTYPE): 1 blank A4, 0 the auction's printed notes.
void SetNotePaperType(kv::db::Dataset& note, bool blankA4);
// The sale type (ABTYPE).
void SetNoteSaleType(kv::db::Dataset& note, int abtype);
// Self inspection (ZELFKEUREN).
void SetNoteSelfInspection(kv::db::Dataset& note, bool value);
// The number of carts (NWAGENS).
void SetNoteCartCount(kv::db::Dataset& note, int carts);
// The GP indication an auction's rule gives for the carts: written when it differs (empty as null).
void SetNoteGPCode(kv::db::Dataset& note, const QString& code);
// These clear a field that holds a value; a note without a row or with the field empty is left alone.
void ClearNoteGPCode(kv::db::Dataset& note);          // GPCODE
void ClearNoteAuctionGroup(kv::db::Dataset& note);    // VEILGROEPNR
void ClearNoteRestCartFusten(kv::db::Dataset& note);  // FUSTENRESTKAR
// A new note starts without cart numbers (KARNRS).
void ClearNoteCartNumbers(kv::db::Dataset& note);
// FloraHolland: a BB note has no auction group, and only a note of the sample kind is a sample note
// (MONSTERBRIEF). Only a field that changes is written; a note without a row is left alone.
void ApplyFHNoteKind(kv::db::Dataset& note, bool bbNote, bool sampleKind);

// The numbers of the follow carts (ABVOLGNRS_VOLGWAGENS), one a line; none as null.
void SetFollowCartNumbers(kv::db::Dataset& note, const QStringList& numbers);
// The follow carts numbered on from number (the note's own), for noteCount notes in all.
void FillFollowCartNumbers(kv::db::Dataset& note, const QString& number, int veilingnr, int noteCount);
// The note's number and its follow carts' numbers.
void SetNoteNumbers(kv::db::Dataset& note, const QString& number, const QStringList& followNumbers);

// --- The buyer and delivery place of a BB note. False when the note has no row or cannot go into edit. ---

// The buyer (EANBUYER).
bool SetNoteBuyer(kv::db::Dataset& note, const QString& ean);
// The Incoterms location (INCOTERMSLOCID) is taken away.
bool ClearIncotermsLocation(kv::db::Dataset& note);
// The Incoterms location's name (INCOTERMSLOCDESCR), cut to the column's length.
bool SetIncotermsLocationName(kv::db::Dataset& note, const QString& name);

} // namespace kv::supplynotes
