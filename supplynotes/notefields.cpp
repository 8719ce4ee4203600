/*
 * Writes single fields of the note and partij rows for the editor's windows through three local
 * helpers. One puts the note into edit and sets a value. One clears a field only when the row
 * exists and the field holds a value. One gives false instead of writing when there is no row or
 * edit fails. Posting is left to the caller everywhere except RecordPrintedSheet, which posts
 * itself.
 */
#include "supplynotes/notefields.h"

#include "core/notes/numbering.h"
#include "platform/db/dataset.h"

namespace kv::supplynotes {

namespace {

void setNoteField(db::Dataset& note, const QString& field, const QVariant& value)
{
    // Edit is called only when the row is not already in edit, so several setters in a row share
    // one edit that the caller posts once.
    if (!note.isEditing())
        note.edit();
    note.fieldByName(field).setValue(value);
}

void clearNoteField(db::Dataset& note, const QString& field)
{
    // A null field returns early, so clearing an already empty field never puts an unchanged row
    // into edit.
    if (!note.isActive() || note.isEmpty() || note.value(field).isNull())
        return;
    if (!note.isEditing())
        note.edit();
    note.fieldByName(field).clear();
}

// For the BB tab: false when the note has no row or cannot go into edit.
bool trySetNoteField(db::Dataset& note, const QString& field, const QVariant& value)
{
    if (!note.isActive() || note.isEmpty())
        return false;
    // Unlike setNoteField, the result of edit is checked, so the BB tab learns when the note would
    // not go into edit.
    if (!note.isEditing() && !note.edit())
        return false;
    note.fieldByName(field).setValue(value);
    return true;
}

} // namespace

void RecordPrintedSheet(db::Dataset& note, int sheet)
{
    setNoteField(note, QStringLiteral("AVBSPRINTED"), sheet);
    // Posted at once, unlike the other setters, so the sheet is stored even when no other edit of
    // the note follows.
    note.post();
}

void SetNoteLocationAndPaper(db::Dataset& note, int vestnr, bool printA4)
{
    SetNoteLocation(note, vestnr);
    SetNotePaperType(note, printA4);
}

void ApplyFustPrice(db::Dataset& partij, db::Dataset& fust, const QVariant& fustcode)
{
    const int code = fust.fieldIndex(QStringLiteral("FUSTCODE"));
    const int prijs = fust.fieldIndex(QStringLiteral("PRIJS"));
    // A null code, or a container table without a FUSTCODE or PRIJS column, returns before the
    // scan.
    if (fustcode.isNull() || code < 0 || prijs < 0)
        return;
    for (int r = 0; r < fust.recordCount(); ++r) {
        // Codes are compared as integers, so a code held as the text 12 matches a row with 12. The
        // first match ends the scan even when the partij is not in edit, leaving its price as it
        // was.
        if (fust.rowValue(r, code).toLongLong() == fustcode.toLongLong()) {
            if (partij.isEditing())
                partij.fieldByName(QStringLiteral("PFUSTPRIJS")).setValue(fust.rowValue(r, prijs));
            return;
        }
    }
}

void SetNoteLocation(db::Dataset& note, int vestnr)
{
    setNoteField(note, QStringLiteral("VEILVESTNR"), vestnr);
}

void SetNotePaperType(db::Dataset& note, bool blankA4)
{
    setNoteField(note, QStringLiteral("AVBPAPERTYPE"), blankA4 ? 1 : 0);
}

void SetNoteSaleType(db::Dataset& note, int abtype)
{
    setNoteField(note, QStringLiteral("ABTYPE"), abtype);
}

void SetNoteSelfInspection(db::Dataset& note, bool value)
{
    setNoteField(note, QStringLiteral("ZELFKEUREN"), value);
}

void SetNoteCartCount(db::Dataset& note, int carts)
{
    setNoteField(note, QStringLiteral("NWAGENS"), carts);
}

void SetNoteGPCode(db::Dataset& note, const QString& code)
{
    // Null reads as empty text here, so setting an empty code on a null GPCODE, or the same code
    // again, writes nothing and starts no edit.
    if (note.value(QStringLiteral("GPCODE")).toString() == code)
        return;
    setNoteField(note, QStringLiteral("GPCODE"), code.isEmpty() ? QVariant() : QVariant(code));
}

void ClearNoteGPCode(db::Dataset& note)
{
    clearNoteField(note, QStringLiteral("GPCODE"));
}

void ClearNoteAuctionGroup(db::Dataset& note)
{
    clearNoteField(note, QStringLiteral("VEILGROEPNR"));
}

void ClearNoteRestCartFusten(db::Dataset& note)
{
    clearNoteField(note, QStringLiteral("FUSTENRESTKAR"));
}

void ClearNoteCartNumbers(db::Dataset& note)
{
    // Written through setNoteField rather than clearNoteField, so the note goes into edit even
    // when KARNRS is already empty.
    setNoteField(note, QStringLiteral("KARNRS"), QVariant());
}

void ApplyFHNoteKind(db::Dataset& note, bool bbNote, bool sampleKind)
{
    if (!note.isActive() || note.isEmpty())
        return;
    if (bbNote)
        ClearNoteAuctionGroup(note);
    // MONSTERBRIEF is only ever switched off here, never on: a note of the sample kind keeps
    // whatever it holds.
    if (!sampleKind && note.value(QStringLiteral("MONSTERBRIEF")).toBool())
        setNoteField(note, QStringLiteral("MONSTERBRIEF"), false);
}

void SetFollowCartNumbers(db::Dataset& note, const QStringList& numbers)
{
    setNoteField(note, QStringLiteral("ABVOLGNRS_VOLGWAGENS"),
                 numbers.isEmpty() ? QVariant() : QVariant(numbers.join(QStringLiteral("\r\n"))));
}

void FillFollowCartNumbers(db::Dataset& note, const QString& number, int veilingnr, int noteCount)
{
    QStringList numbers;
    // The count starts at 1 because the note's own number is the first note: noteCount 3 gives two
    // follow numbers from core::IncAVBvolgnr with steps 1 and 2, and noteCount 1 or less stores
    // null.
    for (int a = 1; a < noteCount; ++a)
        numbers << core::IncAVBvolgnr(number, veilingnr, a);
    SetFollowCartNumbers(note, numbers);
}

void SetNoteNumbers(db::Dataset& note, const QString& number, const QStringList& followNumbers)
{
    setNoteField(note, QStringLiteral("ABVOLGNR"), number);
    SetFollowCartNumbers(note, followNumbers);
}

bool SetNoteBuyer(db::Dataset& note, const QString& ean)
{
    return trySetNoteField(note, QStringLiteral("EANBUYER"), ean);
}

bool ClearIncotermsLocation(db::Dataset& note)
{
    return trySetNoteField(note, QStringLiteral("INCOTERMSLOCID"), QVariant());
}

bool SetIncotermsLocationName(db::Dataset& note, const QString& name)
{
    const int field = note.fieldIndex(QStringLiteral("INCOTERMSLOCDESCR"));
    const int length = field >= 0 ? note.fieldInfo(field).length : 0;
    // A missing column or a length of 0 leaves the name uncut; with length 40, a 50-character name
    // keeps its first 40.
    return trySetNoteField(note, QStringLiteral("INCOTERMSLOCDESCR"), length > 0 ? name.left(length) : name);
}

} // namespace kv::supplynotes
