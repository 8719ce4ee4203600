#pragma once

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

} // namespace kv::supplynotes
