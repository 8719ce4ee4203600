#pragma once

#include <QString>

#include <optional>

// The FH Aalsmeer note's own rules, without a window.
namespace kv::supplynotes {

// Sale types of an FH Aalsmeer note (ABTYPE).
enum AabSaleType : int { AabKlok = 0, AabFHC = 1, AabVersMV = 2, AabVersVV = 3, AabCC = 4 };

// The sale types offered for a product type: "Klok" and "FHC", and for plants (3) also "Vers MV",
// "Vers VV" and "CC". chosen is the sale type after the change: kept where it is still offered, else 0.
struct AabSaleTypeChoice
{
    int itemCount = 2;
    int chosen = 0;
};
AabSaleTypeChoice AabSaleTypesFor(int productType, int chosen);

// The auction rule after the editor's: no GP code on a "Vers VV" note. Empty when it passes.
QString AabAuctionRulesText(int abtype, const QString& gpcode);

// The GP cart rule: a GP note (other than FHC) needs carts and exactly one partij. Empty when it passes.
QString AabGPCartsText(bool gp, int abtype, int nwagens, int partijCount);

// A note number is digits only (blanks around it allowed) and fits a whole number.
bool AabNoteNumberValid(const QString& number);
// "Aanvoerbriefnr.: ... moet geheel numeriek zijn !" for an invalid number, else empty.
QString AabNoteNumberText(const QString& number);

// The notes a print run gives: one more for a "Vers VV" note (its LV note).
int AabNoteCount(int editorCount, int abtype);
// The question before the remaining notes, with %d for their number.
QString AabRemainingNotesPrompt(int abtype);

// The GP code the cart count sets; nullopt leaves it, an empty text clears it. cartText is the cart-count
// edit's text.
std::optional<QString> AabAutoGPCode(int partijCount, int abtype, const QString& cartText);

// The sale type of a new note: after a "Vers MV" note a "Vers VV" note; with the repeat option a note
// after a "Vers VV" note goes back to "Vers MV"; otherwise the type it has. previous: the sale type of the
// list's previous note, nullopt when there was none.
int AabNewNoteSaleType(int current, std::optional<int> previous, bool repeatSaleType);

// The warning when a new note after a "Vers MV" note is set to another type than "Vers VV".
bool AabMVWarningDue(bool groupHasFocus, bool newNote, int prevAbtype, int chosen);
QString AabMVWarningText(const QString& previousNumber, const QString& currentNumber);

} // namespace kv::supplynotes
