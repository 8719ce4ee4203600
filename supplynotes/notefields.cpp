#include "supplynotes/notefields.h"

#include "platform/db/dataset.h"

namespace kv::supplynotes {

void RecordPrintedSheet(db::Dataset& note, int sheet)
{
    if (!note.isEditing())
        note.edit();
    note.fieldByName(QStringLiteral("AVBSPRINTED")).setValue(sheet);
    note.post();
}

void SetNoteLocationAndPaper(db::Dataset& note, int vestnr, bool printA4)
{
    if (!note.isEditing())
        note.edit();
    note.fieldByName(QStringLiteral("VEILVESTNR")).setValue(vestnr);
    note.fieldByName(QStringLiteral("AVBPAPERTYPE")).setValue(printA4 ? 1 : 0);
}

void ApplyFustPrice(db::Dataset& partij, db::Dataset& fust, const QVariant& fustcode)
{
    const int code = fust.fieldIndex(QStringLiteral("FUSTCODE"));
    const int prijs = fust.fieldIndex(QStringLiteral("PRIJS"));
    if (fustcode.isNull() || code < 0 || prijs < 0)
        return;
    for (int r = 0; r < fust.recordCount(); ++r) {
        if (fust.rowValue(r, code).toLongLong() == fustcode.toLongLong()) {
            if (partij.isEditing())
                partij.fieldByName(QStringLiteral("PFUSTPRIJS")).setValue(fust.rowValue(r, prijs));
            return;
        }
    }
}

} // namespace kv::supplynotes
