// The Plantion note's paper sheet: the note and its partijen read into the sheet's view, then drawn.
#include "core/dmod/aflevdmod.h"
#include "core/notes/partijrules.h"
#include "core/services/bedrijfsgegeven.h"
#include "core/settings/deliverysettings.h"
#include "core/util/yqutil.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/notedrawing.h"
#include "supplynotes/vonnoterules.h"
#include "supplynotes/vonpaperlayout.h"
#include "supplynotes/ui/sheetfields.h"
#include "supplynotes/ui/vonabform.h"

#include <QLabel>

namespace kv::supplynotes {

using namespace sheetfields;

// Collects the Plantion sheet's data from the note and the partijen dataset, which it leaves on
// its first record when active. The sheet number is taken for the cart.
VONPaperSheetView TVONabform::paperSheetView(int cartIndex, int noteIndex)
{
    kv::db::Dataset& n = note();
    kv::db::Dataset& p = partijen();
    // Read from the store at each print.
    const auto stored = [this](const settings::BoolKey& key, bool def) { return m_env.reg ? m_env.reg->read(key, def) : def; };
    VONPaperSheetView v;
    v.blankA4 = printA4();
    v.cartIndex = cartIndex;
    v.noteIndex = noteIndex;
    v.sheetNumber = RequireCartNoteNumber(cartIndex);
    v.supplierNumber = str(n, "AANVOERDERNR");
    v.veilgroepnr = str(n, "VEILGROEPNR");
    if (PrintVeilingLogoImage)
        v.logo = PrintVeilingLogoImage->pixmap().toImage();

    // The company data only when stored so: off while never saved, though the settings window shows it on.
    if (stored(keys::VON.printBedrGeg, false) && m_env.connection) {
        const int supplier = num(n, "AANVOERDERNR");
        const auto company = [&](const char* field) {
            return kv::core::GetBedrijfsgegeven(*m_env.connection, 4, supplier, QLatin1String(field));
        };
        v.bedrNaam = company("BedrNaam");
        v.bedrAdres = company("BedrAdres");
        v.bedrPCPlaats = company("BedrPCPlaats");
        v.bedrTel = company("Bedrtel");
        v.bedrFax = company("Bedrfax");
        // The e-mail line is read only for blank A4.
        if (v.blankA4)
            v.bedrEmail = company("Bedremail");
        v.bedrGGN = company("BedrGGN").trimmed();
    }
    v.qcode = str(n, "QCODE");
    v.selfInspection = n.value(QStringLiteral("ZELFKEUREN")).toBool();
    v.eenkoop = n.value(QStringLiteral("EENKOOP")).toBool();
    v.sellDate = n.value(QStringLiteral("SELLDATE")).toDate();
    // The weekday code needs both blank A4 and the stored dagAand option.
    if (v.blankA4 && stored(keys::VON.dagAand, keys::VON.dagAand.def))
        v.weekdayCode = kv::util::WeekdayCode(v.sellDate);
    const QStringList cartNumbers = MemoLines(str(n, "KARNRS"));
    // Cart number N is line N of KARNRS: with 2 lines, cart 3 has no cart number.
    v.hasCartNumber = cartNumbers.size() >= cartIndex;
    if (v.hasCartNumber)
        v.cartNumber = cartNumbers.at(cartIndex - 1).trimmed();
    v.gp = IsGP();
    v.bbNote = IsBBNote();
    v.printPrice = m_env.delivery && m_env.delivery->value(keys::VON.printprijs);
    v.productType = num(n, "PRODUCTTYPE");
    v.nwagensCount = num(n, "NwagensCount");
    v.ladingdrager = num(n, "LADINGDRAGER");
    v.totaalLegborden = num(n, "TotaalLegborden");
    v.looseShelvesOnCart = kv::core::FustenOpKar(num(n, "LEGBORDENPERKAR"), optNum(n, "LEGBORDENRESTKAR"), cartIndex,
                                                 v.nwagensCount, 0);
    v.aanvoertype = num(n, "AANVOERTYPE");
    v.abtype = num(n, "ABTYPE");
    v.singleAvb = n.value(QStringLiteral("SINGLE_AVB")).toBool();
    v.vestnr = num(n, "VEILVESTNR");
    v.firstNoteNumber = str(n, "ABVOLGNR");
    if (v.bbNote) {
        v.buyerName = str(n, "KoperNaam");
        v.buyerNumber = str(n, "Kopernr_Plantion");
        // Location name and trimmed description are joined by one space, even when either is
        // empty.
        v.buyerLocation = str(n, "Locatienaam") + u' ' + str(n, "LOCATIEDESCR_LU").trimmed();
    }

    v.partijCount = p.isActive() ? p.recordCount() : 0;
    // For note 2, rows run from PARTIJNR kVONPartijenPerSheet + 1 up to twice that number.
    const int first = (noteIndex - 1) * kVONPartijenPerSheet + 1;
    const int last = noteIndex * kVONPartijenPerSheet;
    // On fanfold, or any cart after the first, rows are taken from the first record and never
    // capped; only cart 1 on blank A4 is split into sheets by note index.
    bool started = !v.blankA4 || cartIndex > 1;
    bool firstRow = true;
    for (p.first(); p.isActive() && !p.eof(); p.next()) {
        const int nr = num(p, "PARTIJNR");
        // The first record's container count is kept whether or not that record appears on this
        // sheet.
        if (firstRow)
            v.firstPartijFustCount = num(p, "FUSTCOUNT");
        firstRow = false;
        // On cart 1 of blank A4, rows start only at the record whose number equals first.
        if (!started && nr == first)
            started = true;
        if (!started)
            continue;
        if (v.blankA4 && nr > last)
            break;
        VONPaperSheetView::Partij row;
        row.number = nr;
        row.fustenRegel = num(p, "FustenPartijRegel");
        row.aantalPerFust = str(p, "AANTALPERFUST");
        row.fustCode = str(p, "FUSTCODE");
        row.productCode = str(p, "PRODUCTCODE");
        row.description = str(p, "ProductNaam");
        for (int k = 0; k < 4; ++k) {
            row.sk[k] = p.value(QStringLiteral("SK%1VALUE").arg(k + 1)).toString();
            row.skCode[k] = p.value(QStringLiteral("SK%1").arg(k + 1)).toString();
        }
        row.bbOrdernr = str(p, "BBORDERNR");
        row.bbPrijs = p.value(QStringLiteral("BBPRIJS")).toDouble();
        row.infoCode = str(p, "INFOCODE");
        row.keur1 = str(p, "KEURCODE1");
        row.keur2 = str(p, "KEURCODE2");
        row.pka = str(p, "PKA");
        row.pkb = str(p, "PKB");
        row.pkc = str(p, "PKC");
        v.partijen << row;
    }
    if (p.isActive())
        p.first();
    return v;
}

// Same order as the Aalsmeer window: the editor's printing, origin, posting pending edits, the
// view, then the document titled with the view's sheet number.
void TVONabform::PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy)
{
    TAVBriefForm::PrintAVB(cartIndex, noteIndex, copyKind, isCopy);
    const bool blankA4 = printA4();
    // Read from the store at each print: on A4 an offset never stored is 0.
    const auto offset = [this](const settings::FloatKey& key, double def) {
        return m_env.reg ? m_env.reg->read(key, def) : def;
    };
    const keys::AuctionKeys& k = keys::VON;
    // On fanfold an offset never stored falls back to its key's default.
    const QPointF origin = vonpaper::PrintOrigin(blankA4, PrinterOffsetX, PrinterOffsetY, offset(k.xoff, blankA4 ? 0 : k.xoff.def),
                                                 offset(k.yoff, blankA4 ? 0 : k.yoff.def));
    PrintOriginX = origin.x();
    PrintOriginY = origin.y();
    if (partijen().isEditing())
        partijen().post();
    const VONPaperSheetView view = paperSheetView(cartIndex, noteIndex);
    BeginDoc(QStringLiteral("Aanvoerbrief %1").arg(view.sheetNumber));
    VONPaperLayout(drawing(), printSet(), printerObject()).drawSheet(view);
    EndDoc();
}

} // namespace kv::supplynotes
