#pragma once

#include "supplynotes/noterules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Plantion note's own rules, without a window.
namespace kv::supplynotes {

// Partijen on one sheet of a Plantion note.
inline constexpr int kVONPartijenPerSheet = 6;

// What the Plantion checks read from the note and its controls.
struct VONNoteFacts
{
    QString qcode;
    bool karnrsControl = false;  // setting VONkarnrscontrole
    QStringList cartNumberLines; // lines of the cart-numbers memo
    bool bbNote = false;
    bool gp = false;
    int nwagensCount = 1;
};

// The quality group and the cart numbers; nullopt when the note passes. Cart-number failures name the Fust tab.
std::optional<CheckFailure> CheckVONAuctionRules(const VONNoteFacts& note);

// The lines of a memo's text as the checks count them: a final line break opens no further line.
QStringList MemoLines(QString text);

// Sheets of one note: the editor's pages on blank A4, a single sheet on continuous paper.
int VONPageCount(int editorPages, bool printA4);

// The warning that continuous paper holds only six partijen, or empty when none is due.
QString VONSixPartijenWarning(int partijCount, bool printA4);

} // namespace kv::supplynotes
