#pragma once

#include "supplynotes/fhbriefnrs.h"
#include "supplynotes/noterules.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

// The FloraHolland note's own rules, without a window.
namespace kv::supplynotes {

// What the FloraHolland checks read from the note and its controls.
struct FHNoteFacts
{
    bool karnrsControl = false;  // setting BVFkarnrscontrole
    QStringList cartNumberLines; // lines of the cart-numbers memo
    bool bbNote = false;
    int nwagensCount = 0;
    int ladingdrager = 0;        // 1: Danish containers
    int legbordenPerKar = 0;
    int productType = 0;
    int vestnr = 0;
    QString vestigingText;       // text of the location box
    int abtype = 0;              // 0 Klok, 1 FHC, 2 IB, 3 FHCM, 4 KS
    bool monsterbrief = false;
    bool gp = false;
    int partijCount = 0;
    QString relatedAvbnr;
};

// Rules 1-6 after the editor's own check; nullopt when the note passes. Cart-number failures name the Fust tab.
std::optional<CheckFailure> CheckFHAuctionRules(const FHNoteFacts& note);

// GetNoteCount: a single-note BB note of supply type 1 (GP or 2+ carts) prints one note.
int FHNoteCount(int editorCount, bool singleAvb, bool gp, int nwagens, bool bbNote, int aanvoertype);

// GetMissingCartField: the caption of the missing containers-per-cart field, or empty.
QString FHMissingCartField(int partijCount, int nwagens, bool bbNote, bool singleAvb, int aanvoertype, int fustenPerKar);

// The GP code the cart count sets; nullopt leaves it. cartText is the cart-count edit's text.
std::optional<QString> FHAutoGPCode(int partijCount, int vestnr, const QString& cartText, int fustCount);

// The letters forbidden in a FloraHolland note number that it holds, or empty.
QString FHForbiddenLetters(const QString& number);
QString FHForbiddenLettersText(const QString& number);

class FHNumbersError : public std::runtime_error
{
public:
    explicit FHNumbersError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The note number, the follow-cart lines and the note count must match the numbers handed out;
// throws FHNumbersError with the first mismatch.
void VerifyFHNumbers(const QString& noteNumber, const QStringList& followCartLines, int noteCount,
                     const TBriefNrDataArray& numbers);

// The numbers taken when consuming differ from the previewed ones (another workstation took those):
// the message that tells the user, or empty when they are the same.
QString ChangedFHNumbersText(const TBriefNrDataArray& previewed, const TBriefNrDataArray& consumed);

} // namespace kv::supplynotes
