// The FloraHolland note's paper sheet: the note and its partijen read into the sheet's view, then drawn.
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/services/bedrijfsgegeven.h"
#include "core/settings/deliverysettings.h"
#include "core/util/auctionlogo.h"
#include "core/util/yqutil.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/fhpaperlayout.h"
#include "supplynotes/fhpapernote.h"
#include "supplynotes/notedrawing.h"
#include "supplynotes/ui/auctionforms.h"
#include "supplynotes/ui/sheetfields.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include <optional>

namespace kv::supplynotes {

using namespace sheetfields;

// The view collects everything one sheet prints from the note, the company data and the partijen
// in the sheet's number range. Shelves, plates, containers and stems are split per cart.
// Non-copies (copyKind 0) add to PrintedFustTotal, and the partijen cursor is left on the first
// record.
FHPaperSheetView TBVFabform::paperSheetView(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy)
{
    kv::db::Dataset& n = note();
    kv::db::Dataset& p = partijen();
    // Without delivery settings, each option takes its key's default.
    const auto setting = [this](const settings::BoolKey& key) { return m_env.delivery ? m_env.delivery->value(key) : key.def; };
    FHPaperSheetView v;
    v.blankA4 = num(n, "AVBPAPERTYPE") == 1;
    // The logo's box on the form is 42 x 8 mm; drawn at 600 dpi.
    if (v.blankA4)
        v.logo = kv::core::AuctionLogo(3, QSize(992, 189));
    v.isCopy = isCopy;
    // Blank A4 prints the sheet's own number and its barcodes; the pre-printed form, whose number and
    // barcode stand on the paper, the stepped number of the sheet.
    if (v.blankA4)
        v.sheetNumber = RequireCartNoteNumber(noteIndex);
    else
        v.preprintedNumber = kv::core::KarAVBvolgnr(noteIndex, str(n, "ABVOLGNRS_VOLGWAGENS"), 3, str(n, "ABVOLGNR"));

    const bool bb = IsBBNote();
    const bool gp = IsGP();
    const bool single = n.value(QStringLiteral("SINGLE_AVB")).toBool();
    const int carts = num(n, "NwagensCount");
    const int ladingdrager = num(n, "LADINGDRAGER");
    const bool noFustCharge = n.value(QStringLiteral("NOFUSTCHARGE")).toBool();
    const int supplier = num(n, "AANVOERDERNR");
    const int pages = GetPageCount();

    // The cursor is moved to the first partij, because the plant passport below is read from it.
    p.first();
    // The company data on the form only when stored so: off while never saved, though the settings window shows it on.
    if (v.blankA4 || (m_env.reg && m_env.reg->read(keys::FH.printBedrGeg, false))) {
        const auto company = [&](const char* field) {
            // Without a connection, each field is empty, so the lines hold only their prefixes,
            // such as "Tel: ".
            return m_env.connection ? kv::core::GetBedrijfsgegeven(*m_env.connection, 3, supplier, QLatin1String(field))
                                    : QString();
        };
        v.companyLines = {company("BedrNaam"), company("BedrAdres"), company("BedrPCPlaats"),
                          QStringLiteral("Tel: ") + company("Bedrtel"), QStringLiteral("Fax: ") + company("Bedrfax"),
                          QStringLiteral("E-mail: ") + company("Bedremail")};
        const QString ggn = company("BedrGGN").trimmed();
        // The GGN and passport lines are appended even when empty, so there are always eight
        // company lines.
        v.companyLines << (ggn.isEmpty() ? QString() : QStringLiteral("GGN: ") + ggn);
        const QString passport = str(p, "PLANTENPASPOORTNR").trimmed();
        v.companyLines << (passport.isEmpty() ? QString() : QStringLiteral("Pl.pasp.: ") + passport);
    }
    const QDate sellDate = n.value(QStringLiteral("SELLDATE")).toDate();
    if (setting(keys::FH.dagAand))
        v.weekdayCode = kv::util::WeekdayCode(sellDate);
    v.day = sellDate.toString(QStringLiteral("dd"));
    v.month = sellDate.toString(QStringLiteral("MM"));
    v.year = sellDate.toString(QStringLiteral("yy"));
    if (pages > 1)
        v.pageNumber = QString::number(noteIndex);
    if (v.blankA4 || setting(keys::FH.printAanvnr))
        v.supplierNumber = QString::number(supplier);
    const QStringList cartNumbers = str(n, "KARNRS").replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    // cartIndex is 1-based. With three lines and cartIndex 3, line index 2 is used. The empty
    // check avoids the single empty line that splitting empty text gives.
    if (cartNumbers.size() >= cartIndex && !str(n, "KARNRS").isEmpty())
        v.cartNumber = cartNumbers.at(cartIndex - 1).trimmed();
    const int shelves = num(n, "TotaalLegborden");
    const int shelvesPerCart = num(n, "LEGBORDENPERKAR");
    const std::optional<int> shelvesRest = optNum(n, "LEGBORDENRESTKAR");
    // Loose shelves print only when the load carrier is not 1, there are shelves, and the note is
    // not BB without a container charge. A single note prints the total and several carts print
    // this cart's share. One cart prints the per-cart count, on the first sheet only.
    if (ladingdrager != 1 && shelves > 0 && !(bb && noFustCharge)) {
        if (single)
            v.looseShelves = QString::number(shelves);
        else if (carts > 1) {
            const int onCart = kv::core::FustenOpKar(shelvesPerCart, shelvesRest, cartIndex, carts, 0);
            if (onCart > 0)
                v.looseShelves = QString::number(onCart);
        } else if (noteIndex == 1) {
            v.looseShelves = QString::number(shelvesPerCart);
        }
    }
    v.selfInspection = n.value(QStringLiteral("ZELFKEUREN")).toBool();
    // For load carrier 1, the cart and plate counts print on the first sheet and on every cart
    // after the first. A BB single note prints the totals. Otherwise one cart with its share of
    // plates is printed, and BB skips a share of 0.
    if (ladingdrager == 1 && !(bb && noFustCharge) && (noteIndex == 1 || cartIndex > 1)) {
        if (bb && single) {
            v.danishCarts = QString::number(carts);
            v.danishPlates = QString::number(shelves);
        } else {
            const int plates = kv::core::FustenOpKar(shelvesPerCart, shelvesRest, cartIndex, carts, 0);
            if (!bb || plates > 0) {
                v.danishCarts = QStringLiteral("1");
                v.danishPlates = QString::number(plates);
            }
        }
    }
    v.bbNote = bb;
    if (bb) {
        v.buyerNumber = str(n, "KoperNr_FH");
        v.buyerName = str(n, "KoperNaam");
        QString location = str(n, "Locatienaam") + u' ' + str(n, "LOCATIEDESCR_LU").trimmed();
        // The location is cut into 24-character lines. For example, 50 characters give 24, 24 and
        // 2. The loop stops once the rest is blank.
        while (!location.trimmed().isEmpty()) {
            v.buyerLocation << location.left(24);
            location = location.mid(24);
        }
        v.saleTypeOrGP = m_abtypeGroup && m_abtypeGroup->checkedButton() ? m_abtypeGroup->checkedButton()->text()
                                                                          : QString();
        // AANVOERTYPE 1 prints BLO and any other value LOG.
        v.deliveryKindOrGroup = num(n, "AANVOERTYPE") == 1 ? QStringLiteral("BLO") : QStringLiteral("LOG");
    } else {
        if (gp)
            v.saleTypeOrGP = fhpaper::GPMark(str(n, "GPCODE"), ladingdrager, str(n, "RELATEDAVBNR"), cartIndex);
        v.deliveryKindOrGroup = str(n, "VEILGROEPNR");
        const int vest = num(n, "VEILVESTNR");
        // The prefix is set only with the florist clock at location 2 or 10.
        v.smallGroupPrefix = n.value(QStringLiteral("BLOEMISTENKLOK")).toBool() && (vest == 2 || vest == 10);
    }
    v.carrier = str(n, "CarrierName");
    v.connectingCarrier = str(n, "ConnectCarrierName");
    v.location = VestigingcxDBImageComboBox ? VestigingcxDBImageComboBox->currentText() : QString();
    // The cart sequence prints only on GP non-BB notes with the option on.
    if (gp && !bb && setting(keys::FHPrintKarVolgnr))
        v.cartSequence = QString::number(fhpaper::CartSequence(num(n, "EIGENKARVOLGNR"), cartIndex, num(n, "VEILVESTNR")));

    // The partijen of this sheet.
    const QPair<int, int> range = fhpaper::PartijRange(cartIndex, noteIndex);
    const bool printOpm = setting(keys::FH.printOpm);
    const bool printPrice = bb && setting(keys::FH.printprijs);
    int lastFustCount = 0;
    for (p.first(); !p.eof(); p.next()) {
        const int nr = num(p, "PARTIJNR");
        // The range includes both ends. Partijen outside it belong to other sheets.
        if (nr < range.first || nr > range.second)
            continue;
        FHPaperSheetView::Partij row;
        row.number = nr;
        const int fust = num(p, "FUSTCOUNT");
        lastFustCount = fust;
        // A single note prints all containers of the partij. Otherwise it prints this cart's
        // share, with the rest taken from FUSTENRESTKAR.
        row.containers = single ? fust
                                : kv::core::FustenOpKar(num(p, "FustenPartijRegel"), optNum(n, "FUSTENRESTKAR"),
                                                        cartIndex, carts, fust);
        row.perContainer = str(p, "AANTALPERFUST");
        row.containerCode = str(p, "FUSTCODE");
        row.productCode = str(p, "PRODUCTCODE");
        row.description = str(p, "ProductNaam");
        if (printOpm && !str(p, "OPM").trimmed().isEmpty())
            row.remark = str(p, "OPM");
        row.sortColumns = fhpaper::SortColumns(str(p, "SK1VALUE"), str(p, "SK2VALUE"), str(p, "SK3VALUE"),
                                               str(p, "SK4VALUE"), num(n, "PRODUCTTYPE"));
        // With one cart or a single note, the whole stem count prints. Otherwise the cart's
        // container share is multiplied by the stems per container, for example 4 × 10 gives 40.
        row.stems = (carts == 1 || single)
                        ? num(p, "BloemCount")
                        : kv::core::FustenOpKar(num(n, "FUSTENPERKAR"), optNum(n, "FUSTENRESTKAR"), cartIndex, carts,
                                                fust) * num(p, "BloemenPerFust");
        row.keur1 = str(p, "KEURCODE1");
        row.keur2 = str(p, "KEURCODE2");
        row.infoCode = str(p, "INFOCODE");
        row.pka = str(p, "PKA");
        row.pkb = str(p, "PKB");
        row.pkc = str(p, "PKC");
        row.serviceCode = str(p, "SERVICECODE");
        const double price = p.value(QStringLiteral("BBPRIJS")).toDouble();
        // A price prints only on BB notes with the option on, and never when it is zero.
        if (printPrice && price != 0)
            row.priceDigits = fhpaper::PriceDigits(price);
        // The buyer's order number is preferred, and the auction order number is used when it is
        // empty.
        row.orderNumber = str(p, "BBKOPERORDNR").isEmpty() ? str(p, "BBORDERNR") : str(p, "BBKOPERORDNR");
        v.partijen << row;
        // Only non-copies add to the total, so copies are not counted twice. Nothing here resets
        // PrintedFustTotal.
        if (!copyKind)
            PrintedFustTotal += fust;
    }
    // The decimal separator follows the default locale.
    v.decimalSeparator = QLocale().decimalPoint().at(0);

    if (gp) {
        // The visible number edit is preferred over the stored ABVOLGNR.
        v.firstNoteNumber = AVBnrcxDBMaskEdit ? AVBnrcxDBMaskEdit->text() : str(n, "ABVOLGNR");
        // The GP totals print only for the first cart.
        if (cartIndex == 1) {
            v.gpCarts = QString::number(carts);
            v.gpContainers = QString::number(PrintedFustTotal);
            if (shelves > 0)
                v.gpShelves = QString::number(shelves);
        }
    }
    // The total prints on the last page and for every cart after the first.
    if (pages == noteIndex || cartIndex > 1) {
        const int total = (single || carts <= 1)
                              ? PrintedFustTotal
                              : kv::core::FustenOpKar(num(n, "FUSTENPERKAR"), optNum(n, "FUSTENRESTKAR"), cartIndex,
                                                      carts, lastFustCount);
        v.total = QString::number(total);
    }
    if (cartIndex == 1)
        v.relatedNote = str(n, "RELATEDAVBNR").trimmed();
    // When remarks do not print per row, only the first partij's remark prints, once for the
    // sheet.
    if (!printOpm) {
        p.first();
        v.remark = str(p, "OPM");
    }
    p.first();
    return v;
}

void TBVFabform::PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy)
{
    // The base part runs first. The origin and the drawing below belong to this auction's sheet.
    TAVBriefForm::PrintAVB(cartIndex, noteIndex, copyKind, isCopy);
    const bool blankA4 = note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1;
    const auto offset = [this](const settings::FloatKey& key) {
        return m_env.delivery ? m_env.delivery->value(key) : key.def;
    };
    // The print origin combines the printer offsets with the auction's X/Y offset settings, and
    // differs by paper type.
    const QPointF origin =
        fhpaper::PrintOrigin(blankA4, PrinterOffsetX, PrinterOffsetY, offset(keys::FH.xoff), offset(keys::FH.yoff));
    PrintOriginX = origin.x();
    PrintOriginY = origin.y();
    // A pending partij edit is posted, so the view reads stored values.
    if (partijen().isEditing())
        partijen().post();
    const FHPaperSheetView view = paperSheetView(cartIndex, noteIndex, copyKind, isCopy);
    // The document title carries the number that is printed, either the sheet's own number or the
    // pre-printed one.
    BeginDoc(QStringLiteral("Aanvoerbrief %1").arg(view.blankA4 ? view.sheetNumber : view.preprintedNumber));
    FHPaperLayout(drawing(), printSet(), printerObject()).drawSheet(view);
    EndDoc();
}

} // namespace kv::supplynotes
