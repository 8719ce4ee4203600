#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Supply-note numbers: width and letters per auction, stepping, follow carts and the photo-service reference.
namespace kv::core {

// Characters to which a note number of the auction is padded with leading '0'.
int AVBnrWidth(int veilingnr);

// Letters a note number of the auction may not hold: all letters for FH Aalsmeer, "IOU" for FloraHolland.
QString ForbiddenAVBnrLetters(int veilingnr);

// The next letter-and-digit number after nr under mask ('0' a digit position, 'L' a letter position,
// anything else counts 0-9 then A-Z without I, O and U); empty when the lengths differ or the mask is empty.
QString IncMaskedAVBnr(const QString& mask, const QString& nr);

// nr stepped count times by the rules of the auction.
QString IncAVBvolgnr(const QString& nr, int veilingnr, int count);

// The last line of a multi-line text that is not blank, trimmed; empty when there is none.
QString LastNonEmptyLine(const QString& text);

// The note number of cart kar (from 1) of a note with number nr and the follow-cart memo.
QString KarAVBvolgnr(int kar, const QString& volgwagens, int veilingnr, const QString& nr);

// The numbers a note takes: its own and those of its follow carts, as many as numbering steps past it
// (the sheets printed, else its carts).
QStringList NumbersOfNote(int veilingnr, const QString& abvolgnr, const QString& volgwagens, int avbsPrinted, int nwagens);

// The picture reference of a photo-service partij (FH Aalsmeer only, empty otherwise).
QString FotodienstIRN(int veilingnr, int partijnr, const QString& volgwagens, int aanvoerdernr, const QString& nr,
                      const QString& selldateText);

// The newest note of the current list and auction, as far as numbering needs it.
struct LastNoteValues
{
    QString abvolgnr;
    QString volgwagens;      // ABVOLGNRS_VOLGWAGENS
    int avbsPrinted = 0;
    int nwagens = 0;
    int veilvestnr = 0;
    QString gpcode;
    int abtype = 0;
    int aanvoertype = 0;
};

// A note of the current list and auction that already has a number.
struct TakenNote
{
    int avbsPrinted = 0;
    int nwagens = 0;
};

// What numbering a new note needs from the database, the settings and the FloraHolland number series.
class NoteNumberContext
{
public:
    virtual ~NoteNumberContext() = default;

    virtual std::optional<LastNoteValues> lastNote() = 0;
    // The note of the current list and auction holding this number.
    virtual std::optional<TakenNote> findNote(const QString& abvolgnr) = 0;
    // A number of the auction that a document took when it left the program: never offered again.
    virtual bool issuedNumber(const QString& /*abvolgnr*/) { return false; }
    // The database-wide last number of the auction when its option is on, else empty.
    virtual QString globalLastNumber() = 0;
    // FloraHolland notes printed on blank A4 take their number from the number series.
    virtual bool printA4FH() = 0;
    // One number of the series, taken from it when consume is set; false when the user cancelled.
    virtual bool fhSeriesNumber(bool consume, QString& nr) = 0;

    virtual QString incAVBvolgnr(const QString& nr, int veilingnr, int count)
    {
        return IncAVBvolgnr(nr, veilingnr, count);
    }
};

// The number for a new note of the auction: nothing when the user cancelled the number series ("abort"),
// an empty text when no number can be found, for the user to type.
std::optional<QString> NextAVBvolgnr(int veilingnr, NoteNumberContext& context);

} // namespace kv::core
