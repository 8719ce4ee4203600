#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fixed pick lists of the partij grids of the note windows.
namespace kv::core {

// An image-combo item: the text shown and the value stored.
struct PickItem
{
    QString text;
    int value;
};

// Positions A, B and C of a partij; only the leading digit of an item is stored.
QStringList PositieAItems();
QStringList PositieBItems();
QStringList PositieCItems();
// Position C as FloraHolland and FH Aalsmeer offer it: the code, two blanks and its meaning.
QStringList FHPositieCItems();

// Inspection codes (KEURCODE1/2) and information codes (INFOCODE) in ascending order: the code, a blank and the
// description; every information item but the last ends in a tab. A code whose description is not known
// here is listed as the code alone.
QList<int> KeurcodeCodes();
QStringList KeurcodeItems();
QList<int> InfocodeCodes();
QStringList InfocodeItems();

// Location combo (VEILVESTNR) and load-carrier combo (LADINGDRAGER).
QList<PickItem> VestigingPickItems();
QList<PickItem> LadingdragerPickItems();

} // namespace kv::core
