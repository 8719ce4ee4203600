// The FH Aalsmeer note's paper sheet: the note and its partijen read into the sheet's view, then drawn.
#include "core/dmod/aflevdmod.h"
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/services/bedrijfsgegeven.h"
#include "core/settings/deliverysettings.h"
#include "core/util/jqglobal.h"
#include "core/util/jqutil.h"
#include "core/util/yqutil.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/aabnoterules.h"
#include "supplynotes/aabpaperlayout.h"
#include "supplynotes/notedrawing.h"
#include "supplynotes/ui/sheetfields.h"
#include "supplynotes/ui/vbaabform.h"

#include <QLineEdit>
#include <QLocale>

#include <optional>

namespace kv::supplynotes {

using namespace sheetfields;

// Gathers everything PrintAVB draws into one value, reading the note's fields and walking the
// partijen dataset, which it leaves on its first record. On A4 it can throw PrintRunStopped after
// showing an error, before any document is begun.
AabPaperSheetView TVBAabform::paperSheetView(int cartIndex, int noteIndex, bool isCopy)
{
    using namespace aabpaper;
    kv::db::Dataset& n = note();
    kv::db::Dataset& p = partijen();
    // Any setting reads as false when the window has no delivery settings.
    const auto setting = [this](const settings::BoolKey& key) { return m_env.delivery && m_env.delivery->value(key); };

    AabPaperSheetView v;
    v.a4 = setting(keys::VBA.printA4);
    v.background = setting(keys::PrintA4backgroundVBA);
    v.isCopy = isCopy;
    const int type = num(n, "ABTYPE");
    const bool gp = IsGP();
    const int productType = num(n, "PRODUCTTYPE");
    const int kind = num(n, "AANVOERTYPE");
    const int carts = num(n, "NwagensCount");
    const int ladingdrager = num(n, "LADINGDRAGER");
    const int supplier = num(n, "AANVOERDERNR");
    // The text in the note-number edit wins over the stored ABVOLGNR, so a number typed but not
    // yet posted is the one printed.
    const QString noteText = AVBnrcxDBMaskEdit ? AVBnrcxDBMaskEdit->text() : str(n, "ABVOLGNR");

    // The number and both barcodes first: a sheet whose number is not all digits is not started.
    if (v.a4) {
        v.sheetNumber = RequireCartNoteNumber(noteIndex);
        const QString error = SheetNumberError(noteIndex, v.sheetNumber);
        if (!error.isEmpty()) {
            m_env.dialogs->error(error);
            // PrintAVB calls this before BeginDoc, so the throw leaves no half-started document
            // behind.
            throw PrintRunStopped();
        }
        v.barcodeDigits = BarcodeDigits(supplier, v.sheetNumber);
    }

    // Header.
    v.productMark = ProductMark(productType);
    // The mark depends on the cart; KindLine below is also given the mark as it would read for
    // cart 1.
    v.saleTypeMark = SaleTypeMark(type, gp, kind, cartIndex);
    v.firstNote = FirstNoteText(type, gp, cartIndex, noteText);
    const QDate sellDate = n.value(QStringLiteral("SELLDATE")).toDate();
    if (setting(keys::VBA.dagAand))
        v.weekdayCode = kv::util::WeekdayCode(sellDate);
    v.saleDate = SaleDateText(sellDate);
    const QString time = n.value(QStringLiteral("DELIVERYDATETIME")).toDateTime().toString(QStringLiteral("hh:mm"));
    // The delivery time shows in the header only on an FHC note; the same text is reused for the
    // large time in the footer.
    if (type == AabFHC)
        v.deliveryTime = time;
    v.veilgroep = str(n, "VEILGROEPNR");
    if (setting(keys::VBA.printAanvnr))
        v.supplierNumber = kv::util::ZeroPad(QString::number(supplier), 6);
    // Off while never stored, though the settings window shows it on.
    v.company = m_env.reg && m_env.reg->read(keys::VBA.printBedrGeg, false);
    // The company lines need both the stored option and a database connection; 1 is the auction
    // number passed to the lookup, as Plantion passes 4.
    if (v.company && m_env.connection) {
        const auto company = [&](const char* field) {
            return kv::core::GetBedrijfsgegeven(*m_env.connection, 1, supplier, QLatin1String(field));
        };
        v.bedrNaam = company("BedrNaam");
        v.bedrAdres = company("BedrAdres");
        v.bedrPCPlaats = company("BedrPCPlaats");
        v.bedrTel = company("Bedrtel");
        v.bedrFax = company("Bedrfax");
        v.bedrEmail = company("Bedremail");
        v.bedrGGN = company("BedrGGN");
    }
    // One answer decides both whether partij rows are printed and whether the quality code goes
    // with them.
    const bool rows = ShowsPartijen(cartIndex, productType, type);
    if (rows)
        v.qcode = str(n, "QCODE");

    // Partij rows.
    if (rows) {
        // PARTIJNR values outside this inclusive range belong to other sheets and are skipped.
        const QPair<int, int> range = PartijRange(cartIndex, noteIndex);
        const bool printOpm = setting(keys::VBA.printOpm);
        const bool printPrice = type == AabFHC && setting(keys::VBA.printprijs);
        const QChar separator = QLocale().decimalPoint().at(0);
        for (p.first(); !p.eof(); p.next()) {
            const int nr = num(p, "PARTIJNR");
            if (nr < range.first || nr > range.second)
                continue;
            // In-range rows beyond kPartijenPerPage are dropped from this sheet, not moved to
            // another.
            if (v.partijen.size() >= kPartijenPerPage)
                break;
            AabPaperSheetView::Partij row;
            // Only partij 1 with carrier 0 or 1 can show a cart count. With 3 carts on a VersVV
            // note, cart 1 shows 3 and every later cart shows 1; otherwise only note 1 with
            // carrier 0 shows 3, and carrier 1 shows nothing.
            if (nr == 1 && (ladingdrager == 0 || ladingdrager == 1)) {
                int c = 0;
                if (type == AabVersVV)
                    c = cartIndex == 1 ? carts : 1;
                else if (ladingdrager != 1 && noteIndex == 1)
                    c = carts;
                if (c != 0)
                    row.carts = QString::number(c);
            }
            // On the last of several carts of an FHC note with a positive rest count, that count
            // replaces the row's containers: with 3 carts and 5 left over, cart 3 shows 5.
            const std::optional<int> restKar = optNum(n, "FUSTENRESTKAR");
            if (type == AabFHC && restKar.value_or(0) > 0 && cartIndex > 1 && cartIndex == carts)
                row.containers = QString::number(*restKar);
            else if (gp && IsBBNote() && cartIndex == 1)
                row.containers = str(p, "FUSTCOUNT");
            else
                row.containers = str(p, "FustenPartijRegel");
            row.perContainer = str(p, "AANTALPERFUST");
            row.productCode = str(p, "PRODUCTCODE");
            row.description = str(p, "ProductNaam").trimmed();
            // SK1VALUE to SK4VALUE are appended in that order, so index 0 is sort key 1.
            for (int k = 1; k <= 4; ++k)
                row.sortValues << p.value(QStringLiteral("SK%1VALUE").arg(k)).toString();
            row.serviceCode = str(p, "SERVICECODE");
            if (type == AabFHC)
                row.fhcOrder = str(p, "BBORDERNR");
            row.containerCode = str(p, "FUSTCODE");
            row.pka = str(p, "PKA");
            row.pkb = str(p, "PKB");
            row.pkc = str(p, "PKC");
            row.keur1 = str(p, "KEURCODE1");
            row.keur2 = str(p, "KEURCODE2");
            row.voorbehMiddel = str(p, "VOORBEHMIDDEL");
            const double price = p.value(QStringLiteral("BBPRIJS")).toDouble();
            // A zero price is left blank even when prices are printed; the locale's decimal point
            // is used as separator.
            if (printPrice && price != 0)
                row.price = PriceText(price, separator);
            // The remark comes from the first row that made it onto the sheet, cut to 62
            // characters.
            if (v.partijen.isEmpty() && printOpm)
                v.remark = str(p, "OPM").left(62);
            v.partijen << row;
        }
        // Rewinds the cursor so callers after printing find the dataset at its first record.
        p.first();
    }

    // Footer.
    v.kindMark = FooterKindMark(type, gp, cartIndex, productType);
    v.kindLine = KindLine(type, cartIndex, v.productMark, SaleTypeMark(type, gp, kind, 1), noteText);
    const int shelves = num(n, "TotaalLegborden");
    // Shelves on this cart from the per-cart and rest counts; the trailing 0 is passed as
    // FustenOpKar expects.
    const int shelvesOnCart = kv::core::FustenOpKar(num(n, "LEGBORDENPERKAR"), optNum(n, "LEGBORDENRESTKAR"), cartIndex,
                                                    carts, 0);
    // Carrier 1: cart 1 carries the totals on its first note and 0 on later notes, each later cart
    // counts as one cart with its own shelves. With 12 shelves, cart 1 note 2 prints 0 shelves.
    if (ladingdrager == 1) {
        if (cartIndex == 1) {
            v.danishCarts = QString::number(noteIndex == 1 ? carts : 0);
            v.danishShelves = QString::number(noteIndex == 1 ? shelves : 0);
        } else {
            v.danishCarts = QStringLiteral("1");
            v.danishShelves = QString::number(shelvesOnCart);
        }
        v.danishAfrekNr = str(n, "DC_AFREKNR");
        v.danishName = str(n, "NDANISHNAME");
    } else if (shelves > 0) {
        // Loose shelves follow the same rule and are printed only when the note has any shelves at
        // all.
        v.looseShelves = QString::number(cartIndex == 1 ? (noteIndex == 1 ? shelves : 0) : shelvesOnCart);
    }
    // The number printed for this cart is taken from the follow-cart numbers, with the first
    // note's text for cart 1.
    v.cartNoteNumber = kv::core::KarAVBvolgnr(cartIndex, str(n, "ABVOLGNRS_VOLGWAGENS"), 1, noteText);
    // The cart counts are printed only on the first cart of a GP FHC note with carrier 0 or 1.
    if (type == AabFHC && gp && cartIndex == 1 && (ladingdrager == 0 || ladingdrager == 1))
        v.fhcCounts = {kv::util::PosIntToStr(num(n, "GelijkBeladenWagens")), kv::util::PosIntToStr(num(n, "FUSTENPERKAR")),
                       kv::util::PosIntToStr(num(n, "FUSTENRESTKAR"))};
    v.fhcNote = type == AabFHC;
    if (v.fhcNote) {
        v.buyerNumber = str(n, "KoperNr_FH");
        v.buyerName = str(n, "KoperNaam");
        const QString location = str(n, "LOCATIE").trimmed();
        // Direct delivery prints BLO; a location that parses as a positive number prints its name
        // and description; anything else, including a non-numeric location that parses as 0,
        // prints LOG.
        if (kind == 1) {
            v.deliveryPlace = QStringLiteral("BLO");
        } else if (location.toLongLong() > 0) {
            v.locName = str(n, "LOCATIENAME_LU");
            QString descr = str(n, "LOCATIEDESCR_LU").trimmed();
            // The description is cut into 12-character pieces, each trimmed: 30 characters give
            // pieces of 12, 12 and 6.
            while (!descr.isEmpty()) {
                v.locDescrPieces << descr.left(12).trimmed();
                descr = descr.mid(12);
            }
        } else {
            v.deliveryPlace = QStringLiteral("LOG");
        }
        v.deliveryTimeLarge = time;
    }
    return v;
}

// Runs the editor's printing first, then sets the origin, posts pending partij edits, builds the
// view, and only then begins, draws and ends the document.
void TVBAabform::PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy)
{
    TAVBriefForm::PrintAVB(cartIndex, noteIndex, copyKind, isCopy);
    const bool a4 = m_env.delivery && m_env.delivery->value(keys::VBA.printA4);
    // Read from the store at each print: on A4 an offset never stored is 0.
    const auto offset = [this](const settings::FloatKey& key, double def) {
        return m_env.reg ? m_env.reg->read(key, def) : def;
    };
    const keys::AuctionKeys& k = keys::VBA;
    // The first argument tells PrintOrigin which paper is used; on fanfold an offset never stored
    // falls back to its key's default.
    const QPointF origin = a4 ? aabpaper::PrintOrigin(true, PrinterOffsetX, PrinterOffsetY, offset(k.xoff, 0), offset(k.yoff, 0))
                              : aabpaper::PrintOrigin(false, PrinterOffsetX, PrinterOffsetY, offset(k.xoff, k.xoff.def),
                                                      offset(k.yoff, k.yoff.def));
    PrintOriginX = origin.x();
    PrintOriginY = origin.y();
    // Posting first puts the row being edited into the values paperSheetView reads.
    if (partijen().isEditing())
        partijen().post();
    const AabPaperSheetView view = paperSheetView(cartIndex, noteIndex, isCopy);
    BeginDoc(QStringLiteral("Aanvoerbrief %1").arg(kv::core::KarAVBvolgnr(
        noteIndex, note().value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(), 1,
        note().value(QStringLiteral("ABVOLGNR")).toString())));
    // The layout draws only from the view, so what the tests inspect through paperSheetView is
    // what is printed.
    AabPaperLayout(drawing(), printSet(), printerObject()).drawSheet(view);
    EndDoc();
}

} // namespace kv::supplynotes
