/*
 * Implements the FH Aalsmeer supply note's rules as window-free functions: which sale types a
 * product type offers, the check texts for note numbers, GP codes and GP carts, how many notes a
 * print run gives, and the sale type and warning for a new note that follows a previous one. The
 * functions share no state. A check returns an empty text, or nullopt, when its rule passes.
 */
#include "supplynotes/aabnoterules.h"

namespace kv::supplynotes {

// Product type 3 offers all five sale types and keeps chosen as is. Any other type offers two, and
// a chosen type above AabFHC falls back to AabKlok: chosen 3 with product type 1 gives {2, 0}.
AabSaleTypeChoice AabSaleTypesFor(int productType, int chosen)
{
    if (productType == 3)
        return {5, chosen};
    return {2, chosen > AabFHC ? AabKlok : chosen};
}

QString AabAuctionRulesText(int abtype, const QString& gpcode)
{
    if (abtype == AabVersVV && !gpcode.trimmed().isEmpty())
        return QStringLiteral("Geen GP code voor VV brief toegestaan");
    return {};
}

QString AabGPCartsText(bool gp, int abtype, int nwagens, int partijCount)
{
    if (!gp || abtype == AabFHC)
        return {};
    // Fails when no carts are given or there is more than one partij. A partijCount of 0 passes.
    // The %1 is always filled with 1.
    if (nwagens <= 0 || partijCount > 1)
        return QStringLiteral("Bij GP partijen moet aantal stuwwagens ingevuld en minimaal %1 zijn,\r\n"
                              "fusten per kar moet ingevuld en minimaal 1 zijn\r\n"
                              "en mag er slechts een partijregel ingevuld zijn.")
            .arg(1);
    return {};
}

bool AabNoteNumberValid(const QString& number)
{
    const QString t = number.trimmed();
    if (t.isEmpty())
        return false;
    // The digit loop runs first because toInt alone would also accept a leading sign. toInt then
    // rejects digit strings too long for an int, such as "99999999999".
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    t.toInt(&ok);
    return ok;
}

QString AabNoteNumberText(const QString& number)
{
    if (AabNoteNumberValid(number))
        return {};
    return QStringLiteral("Aanvoerbriefnr.: %1 is ongeldig\r\n- moet geheel numeriek zijn !").arg(number);
}

int AabNoteCount(int editorCount, int abtype)
{
    return abtype == AabVersVV ? editorCount + 1 : editorCount;
}

QString AabRemainingNotesPrompt(int abtype)
{
    if (abtype == AabVersVV)
        return QStringLiteral("Print bijbehorende aanvoerbrieven voor %d LV wagens?\r(dit is aanbevolen!: de LV brieven "
                              "moeten op de VV brief volgen !");
    return QStringLiteral("Print resterende %d aanvoerbrieven (volgbrieven/volgwagens)?");
}

std::optional<QString> AabAutoGPCode(int partijCount, int abtype, const QString& cartText)
{
    // More than one partij, or a VV note, clears the code before the cart text is read. A text
    // that is not a number counts as 0. For example "3" gives "GP" and "1" leaves the code alone.
    if (partijCount > 1 || abtype == AabVersVV)
        return QString();
    bool ok = false;
    int a = cartText.trimmed().toInt(&ok);
    if (!ok)
        a = 0;
    if (a >= 2)
        return QStringLiteral("GP");
    return std::nullopt;
}

int AabNewNoteSaleType(int current, std::optional<int> previous, bool repeatSaleType)
{
    if (!previous)
        return current;
    // A previous MV note forces VV whether or not the repeat option is on. With the option on, the
    // types alternate MV, VV, MV.
    if (*previous == AabVersMV)
        return AabVersVV;
    if (repeatSaleType && *previous == AabVersVV)
        return AabVersMV;
    return current;
}

bool AabMVWarningDue(bool groupHasFocus, bool newNote, int prevAbtype, int chosen)
{
    // All four conditions must hold, so the warning never shows for an edited existing note or
    // while focus is elsewhere.
    return groupHasFocus && newNote && prevAbtype == AabVersMV && chosen != AabVersVV;
}

QString AabMVWarningText(const QString& previousNumber, const QString& currentNumber)
{
    return QStringLiteral("Kolvanta detecteerde uw vorige Aanvoerbrief (%1) als een\rVersveilen-MV brief. Dit betekent "
                          "dat de huidige brief (%2)\rwaarschijnlijk een Versveilen-VV brief moet zijn, i.v.m.\rde regel "
                          "dat de aanvoerbriefnummers opvolgend moeten zijn.\rU heeft nu een ander brieftype ingesteld.\r"
                          "Zet het type weer op \"Vers VV\" indien u inderdaad nog VV / LV brieven\rvoor de vorige MV "
                          "brief moet opstellen en printen om de opeenvolging\rte handhaven!")
        .arg(previousNumber, currentNumber);
}

} // namespace kv::supplynotes
