// Partijen: new partij defaults, sort characteristics, price, delete with stock return and renumbering,
// and the rules on changes of the edited note.
#include "core/dmod/aflevdmod.h"

#include "core/dmod/aflevdmod_p.h"
#include "core/notes/issuednumbers.h"
#include "core/notes/partijrules.h"
#include "core/settings/deliverysettings.h"
#include "core/util/waitcursor.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

#include <cmath>

namespace kv::core {

using db::Dataset;
using db::Field;

namespace {


// Returns a null variant for empty or blank text and the trimmed text otherwise, so copied codes
// never store padding or blanks: "  A1 " becomes "A1", "   " becomes null.
QVariant textOrNull(const QString& s)
{
    return s.trimmed().isEmpty() ? QVariant() : QVariant(s.trimmed());
}

// Suspends the partijen grid of the open note window for a scope.
class GridSuspend
{
public:
    // Controls are disabled before the grid is suspended, and the destructor undoes both in
    // reverse order, so the grid and controls come back even when the scope ends by an exception.
    // A null window touches only the dataset.
    GridSuspend(NoteWindow* window, Dataset& ds) : m_window(window), m_ds(ds)
    {
        m_ds.disableControls();
        if (m_window)
            m_window->suspendPartijenGrid(true);
    }
    ~GridSuspend()
    {
        if (m_window)
            m_window->suspendPartijenGrid(false);
        m_ds.enableControls();
    }

private:
    NoteWindow* m_window;
    Dataset& m_ds;
};

} // namespace

// A row being inserted is not yet a partij, so it is left out of the count and the insert state is
// passed on to the shared counting rule. A closed dataset counts 0.
int AflevDMod::PartijenCount()
{
    Dataset& p = tbEditAVpartijen();
    if (!p.isActive())
        return 0;
    const bool inserting = p.state() == db::DatasetState::Insert;
    return kv::core::PartijenCount(p.recordCount() - (inserting ? 1 : 0), inserting);
}

void AflevDMod::wireEditNote()
{
    Dataset& note = tbEditAVbrieven();
    note.events().onFieldChange = [this](Dataset& ds, Field f) {
        const QString name = f.name().toUpper();
        if (name == u"AANVOERTYPE") {
            // NOFUSTCHARGE is kept only for type 1; any other type clears it.
            if (f.asInt() != 1)
                ds.fieldByName(QStringLiteral("NOFUSTCHARGE")).setValue(false);
            if (windowVisible())
                window()->UpdateNoFustCharge();
        } else if (name == u"LADINGDRAGER") {
            if (f.asInt() != 1)
                ds.fieldByName(QStringLiteral("NOFUSTCHARGE")).setValue(false);
        } else if (name == u"GPCODE") {
            // The fusten-per-kar fields stay only on a GP code with at most one partij, or on an
            // auction 1 note of type 3; in every other case both are cleared.
            const bool gpSingle = f.asString().contains(QStringLiteral("GP")) && PartijenCount() <= 1;
            const bool vbaType3 = ds.value(QStringLiteral("JQVEILINGNR")).toInt() == 1
                                  && ds.value(QStringLiteral("ABTYPE")).toInt() == 3;
            if (!gpSingle && !vbaType3) {
                ds.fieldByName(QStringLiteral("FUSTENPERKAR")).clear();
                ds.fieldByName(QStringLiteral("FUSTENRESTKAR")).clear();
            }
        }
    };
    note.events().afterPost = [this](Dataset&) { refreshStatusBar(); };
    // STATUS holds what runs write (sent, answered, settled) beside what the edit writes: the edit remembers
    // what it read and, before each post, takes what a run wrote since.
    note.events().afterEdit = [this](Dataset& ds) { m_editNoteStatusRead = ds.value(QStringLiteral("STATUS")).toString(); };
    // A number that left on a document stays on its note, and a number a document of another note took is not
    // stored on this one, however the note is stored.
    note.events().beforePost = [this](Dataset& ds) {
        // Only an existing note in edit can have missed a run's status write; an inserted note has
        // nothing to take over.
        if (ds.state() == db::DatasetState::Edit)
            TakeOverStoredNoteStatus();
        // An empty refusal means the numbers may be stored; any text aborts the post by the
        // exception, and the note stays in edit.
        const QString refusal = NoteNumberRefusal(m_conn, ds.value(QStringLiteral("ID")).toLongLong(),
                                                  ds.value(QStringLiteral("JQVEILINGNR")).toInt(),
                                                  ds.value(QStringLiteral("ABVOLGNR")).toString(),
                                                  ds.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString());
        if (!refusal.isEmpty())
            throw NoteNumberRefused(refusal);
    };
}

void AflevDMod::wirePartijen(Dataset& partijen, bool editTable)
{
    auto& ev = partijen.events();
    ev.beforeDelete = [this, editTable](Dataset& ds) {
        const QString name = ds.objectName();
        // The count stays -1 for datasets other than the edit table and tbAllPartijen, which skips
        // the minimum rule; tbAllPartijen counts the note's rows in the database, not in the
        // dataset.
        int count = -1;
        if (editTable)
            count = PartijenCount();
        else if (name == u"tbAllPartijen")
            count = m_conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = :ID"),
                                  {{QStringLiteral("ID"), ds.value(QStringLiteral("IDAVB"))}})
                        .toInt();
        // A count of 1 (or 0) means the last partij would go: the error is shown and the delete
        // aborted before any stock is returned.
        if (count >= 0 && count <= 1) {
            m_dialogs.error(aflevtexts::minimumPartij());
            throw db::AbortError();
        }
        // Stock goes back while the row's FUSTCODE and FUSTCOUNT can still be read.
        returnStock(ds);
    };
    // tbAllPartijen holds partijen of many notes, so it is not renumbered after a delete.
    if (partijen.objectName() != u"tbAllPartijen")
        ev.afterDelete = [this](Dataset& ds) { renumberPartijen(ds); };
    // The events below apply only to the edit table.
    if (!editTable)
        return;

    ev.beforeInsert = [this](Dataset& ds) { beforeInsertPartij(ds); };
    ev.onNewRecord = [this](Dataset& ds) { onNewPartij(ds); };
    auto sortColumns = [this](Dataset&) {
        if (NoteWindow* w = window())
            w->UpdateSortColumns(true);
    };
    ev.afterInsert = sortColumns;
    ev.afterPost = sortColumns;
    ev.beforePost = [this](Dataset& ds) {
        // Renumbering posts each row; skipping here keeps FUSTCOUNT as it was while only numbers
        // change.
        if (m_renumbering)
            return;
        Dataset& note = tbEditAVbrieven();
        // For direct notes (auction 0) of type 1, each post sets the partij's FUSTCOUNT to the
        // note's FUSTENPERKAR.
        if (note.value(QStringLiteral("JQVEILINGNR")).toInt() == 0 && note.value(QStringLiteral("ABTYPE")).toInt() == 1)
            ds.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(note.value(QStringLiteral("FUSTENPERKAR")).toInt());
    };
    ev.afterCancel = [](Dataset& ds) {
        // A note always keeps at least one partij.
        if (ds.isEmpty())
            ds.append();
    };
    ev.onFieldChange = [this](Dataset& ds, Field f) {
        const QString name = f.name().toUpper();
        if (name == u"PRODUCTCODE") {
            // The grid is suspended so filling the four SK fields does not redraw it field by
            // field.
            GridSuspend suspend(window(), ds);
            FillPartijSKs(tbEditAVbrieven().value(QStringLiteral("PRODUCTTYPE")).toInt());
        } else if (name == u"SNELCODE") {
            ApplySnelcodeToPartij();
        } else if (name == u"AANTALPERFUST" || name == u"FUSTCOUNT" || name == u"PERBOS" || name == u"BBPRIJS") {
            RecalcPartijPrijs();
        }
    };
}

void AflevDMod::beforeInsertPartij(Dataset& ds)
{
    Dataset& note = tbEditAVbrieven();
    const bool hasPartijen = !ds.isEmpty();
    // The note's pending changes are posted before a further partij is added, and the note goes
    // straight back into edit.
    if (hasPartijen && note.isActive() && note.isEditing()) {
        note.post();
        note.edit();
    }
    // The window may refuse another partij; AbortError cancels the insert without a message.
    if (NoteWindow* w = window(); w && !w->CheckPartijCount())
        throw db::AbortError();
    if (hasPartijen) {
        auto text = [&ds](const QString& f) { return ds.value(f).toString().trimmed(); };
        // The codes of the row the cursor is on are kept for onNewPartij; index 0..3 stands for
        // SK1..SK4 and SK1VALUE..SK4VALUE.
        for (int n = 0; n < 4; ++n) {
            m_prevCodes.sk[n] = text(QStringLiteral("SK%1").arg(n + 1));
            m_prevCodes.skValue[n] = text(QStringLiteral("SK%1VALUE").arg(n + 1));
        }
        m_prevCodes.pka = text(QStringLiteral("PKA"));
        m_prevCodes.pkb = text(QStringLiteral("PKB"));
        m_prevCodes.pkc = text(QStringLiteral("PKC"));
        m_prevCodes.keurcode1 = text(QStringLiteral("KEURCODE1"));
        m_prevCodes.keurcode2 = text(QStringLiteral("KEURCODE2"));
    }
}

void AflevDMod::onNewPartij(Dataset& ds)
{
    Dataset& note = tbEditAVbrieven();
    const int veil = note.value(QStringLiteral("JQVEILINGNR")).toInt();
    auto set = [&ds](const QString& f, const QVariant& v) { ds.fieldByName(f).setValue(v); };
    const keys::AuctionKeys* auction = keys::auctionKeys(veil);
    // Direct notes always get the default counts; an auction note only when its autoinvul setting
    // is on, and an auction without keys never.
    const bool autoFill = veil == 0 || (auction && m_delivery.value(auction->autoinvul));
    if (autoFill) {
        const int perFust = m_delivery.value(keys::Stdperfust);
        if (perFust > 0)
            set(QStringLiteral("AANTALPERFUST"), perFust);
        NoteWindow* w = window();
        const int fusten = m_delivery.value(keys::StdFustenperKP);
        // GP notes get no default fust count.
        if (!(w && w->IsGP()) && fusten > 0)
            set(QStringLiteral("FUSTCOUNT"), fusten);
    }
    const settings::StringKey* fustKey = nullptr;
    if (veil == 0) {
        set(QStringLiteral("PERBOS"), 10);
        fustKey = &keys::DirLevstdFustcode;
    } else if (auction) {
        fustKey = &auction->stdFustcode;
    }
    if (fustKey) {
        bool ok = false;
        // A setting that is empty or not a number gives fust code 0.
        const int code = m_delivery.value(*fustKey).trimmed().toInt(&ok);
        set(QStringLiteral("FUSTCODE"), ok ? code : 0);
    }

    GridSuspend suspend(window(), ds);
    util::WaitCursor wait;
    // SK defaults from the product code or the auction come first; for later partijen the previous
    // partij's codes then override them.
    FillPartijSKs(note.value(QStringLiteral("PRODUCTTYPE")).toInt());
    // recordCount includes the new row: with 2 rows already, recordCount is 3, existing is 2 and
    // PARTIJNR becomes 3.
    const int existing = ds.recordCount() - 1;
    if (existing > 0) {
        set(QStringLiteral("PARTIJNR"), existing + 1);
        // SK codes always follow the previous partij; their values, PKA-PKC and the keur codes
        // only when CopySKandKKABpartij is set.
        for (int n = 0; n < 4; ++n)
            set(QStringLiteral("SK%1").arg(n + 1), textOrNull(m_prevCodes.sk[n]));
        if (m_delivery.value(keys::CopySKandKKABpartij)) {
            for (int n = 0; n < 4; ++n)
                set(QStringLiteral("SK%1VALUE").arg(n + 1), textOrNull(m_prevCodes.skValue[n]));
            set(QStringLiteral("PKA"), textOrNull(m_prevCodes.pka));
            set(QStringLiteral("PKB"), textOrNull(m_prevCodes.pkb));
            set(QStringLiteral("PKC"), textOrNull(m_prevCodes.pkc));
            set(QStringLiteral("KEURCODE1"), textOrNull(m_prevCodes.keurcode1));
            set(QStringLiteral("KEURCODE2"), textOrNull(m_prevCodes.keurcode2));
        }
    } else {
        set(QStringLiteral("PARTIJNR"), 1);
    }
    CopyPartijFromLast();
}

void AflevDMod::FillPartijSKs(int productType)
{
    // While a quick code is applied, its product code change must not overwrite the SK values it
    // sets.
    if (m_applyingSnelcode)
        return;
    Dataset& p = tbEditAVpartijen();
    auto set = [&p](const QString& f, const QVariant& v) { p.fieldByName(f).setValue(v); };
    const QVariant code = p.value(QStringLiteral("PRODUCTCODE"));
    if (!code.isNull()) {
        db::Statement st(m_conn, QStringLiteral("SELECT KLEUR, SK1, SK2, SK3, SK4 FROM PRODUCTCODES "
                                                "WHERE PRODUCTCODE = :P"));
        st.bind(QStringLiteral("P"), code);
        st.execute();
        if (st.next()) {
            const QVariantList row = st.row();
            st.close();
            set(QStringLiteral("KLEUR"), row.at(0));
            bool any = false;
            // One non-null SK is enough to take all four from the product code, nulls included;
            // KLEUR is set even when none is.
            for (int n = 1; n <= 4; ++n)
                any = any || !row.at(n).isNull();
            if (any) {
                for (int n = 1; n <= 4; ++n)
                    set(QStringLiteral("SK%1").arg(n), row.at(n));
                return;
            }
        } else {
            st.close();
        }
    }
    const keys::AuctionKeys* auction =
        keys::auctionKeys(p.isActive() ? tbEditAVbrieven().value(QStringLiteral("JQVEILINGNR")).toInt() : -1);
    if (!auction)
        return;
    // Product type 3 takes the plant defaults, every other type the cut-flower defaults.
    const auto& defaults = productType == 3 ? auction->skPlants : auction->skCut;
    for (int n = 1; n <= 4; ++n)
        set(QStringLiteral("SK%1").arg(n), textOrNull(m_delivery.value(defaults[n - 1])));
}

void AflevDMod::FillAllPartijenSKs(int productType)
{
    Dataset& p = tbEditAVpartijen();
    util::WaitCursor wait;
    NoteWindow* w = windowVisible() ? window() : nullptr;
    GridSuspend suspend(w, p);
    // A row being inserted is filled alone; in an existing note posted partijen keep their codes.
    if (p.state() == db::DatasetState::Insert) {
        FillPartijSKs(productType);
        return;
    }
    if (m_editingExisting)
        return;
    // Each posted row is edited, filled and posted, then the cursor goes back to the first row.
    for (p.first(); !p.eof(); p.next()) {
        p.edit();
        FillPartijSKs(productType);
        p.post();
    }
    p.first();
}

void AflevDMod::RecalcPartijPrijs()
{
    NoteWindow* w = window();
    if (!w || !w->isVisible())
        return;
    Dataset& note = tbEditAVbrieven();
    Dataset& p = tbEditAVpartijen();
    const bool direct = note.value(QStringLiteral("JQVEILINGNR")).toInt() == 0;
    if (!direct && !w->IsBBNote())
        return;
    // Price is BloemCount × BBPRIJS, divided by PERBOS for direct notes with REKENEENHEID 1: 200 ×
    // 0.25 = 50, with PERBOS 10 it becomes 5. A price within 0.000001 of zero is stored as null.
    double price = p.value(QStringLiteral("BloemCount")).toDouble() * p.value(QStringLiteral("BBPRIJS")).toDouble();
    const int perBos = p.value(QStringLiteral("PERBOS")).toInt();
    if (direct && note.value(QStringLiteral("REKENEENHEID")).toInt() == 1 && perBos > 0)
        price /= perBos;
    p.fieldByName(QStringLiteral("PARTIJPRIJS")).setValue(std::fabs(price) <= 0.000001 ? QVariant() : QVariant(price));
}

PartijCheckResult AflevDMod::CheckPartij()
{
    Dataset& note = tbEditAVbrieven();
    Dataset& p = tbEditAVpartijen();
    PartijCheckInput in;
    in.veilingnr = note.value(QStringLiteral("JQVEILINGNR")).toInt();
    in.abtype = note.value(QStringLiteral("ABTYPE")).toInt();
    in.veilvestnr = note.value(QStringLiteral("VEILVESTNR")).toInt();
    in.qcode = note.value(QStringLiteral("QCODE")).toString();
    in.fustenPerKar = note.value(QStringLiteral("FUSTENPERKAR")).toInt();
    const QVariant partijnr = p.value(QStringLiteral("PARTIJNR"));
    // A null PARTIJNR or BBPRIJS is left unset in the input instead of being read as 0.
    if (!partijnr.isNull())
        in.partijnr = partijnr.toInt();
    in.fustcount = p.value(QStringLiteral("FUSTCOUNT")).toInt();
    in.aantalPerFust = p.value(QStringLiteral("AANTALPERFUST")).toInt();
    in.fustcode = p.value(QStringLiteral("FUSTCODE")).toInt();
    in.productcode = p.value(QStringLiteral("PRODUCTCODE")).toString();
    in.servicecode = p.value(QStringLiteral("SERVICECODE")).toString();
    const QVariant bb = p.value(QStringLiteral("BBPRIJS"));
    if (!bb.isNull())
        in.bbprijs = bb.toDouble();
    in.countryOfOriginCode = p.value(QStringLiteral("COUNTRYOFORIGINCODE")).toString();
    in.beeldIrns = p.value(QStringLiteral("BEELDIRNS")).toString();
    const keys::AuctionKeys* auction = keys::auctionKeys(in.veilingnr);
    // The fill check applies only with a window and a known auction.
    in.invulcheck = window() && auction && m_delivery.value(auction->invulcheck);
    if (auction)
        in.beeldCheck = m_delivery.value(auction->beeldCheck);
    return kv::core::CheckPartij(in);
}

void AflevDMod::returnStock(Dataset& partijen)
{
    // Adds the deleted row's FUSTCOUNT back to the fust's VOORRAAD: stock 40 and count 5 give 45.
    // A fust code of 0 or less, an unknown code or a null stock leaves stock alone.
    const int fustcode = partijen.value(QStringLiteral("FUSTCODE")).toInt();
    if (fustcode <= 0)
        return;
    Dataset& fust = tbAflevFust();
    if (!fust.isActive())
        fust.open();
    if (!fust.locate({QStringLiteral("FUSTCODE")}, {fustcode}, {true, false}))
        return;
    if (fust.value(QStringLiteral("VOORRAAD")).isNull())
        return;
    // The stock change is committed together with the delete (or with the whole edit), never on its own.
    const bool autoCommit = fust.autoCommit();
    fust.setAutoCommit(false);
    try {
        fust.edit();
        fust.fieldByName(QStringLiteral("VOORRAAD"))
            .setValue(fust.value(QStringLiteral("VOORRAAD")).toInt() + partijen.value(QStringLiteral("FUSTCOUNT")).toInt());
        fust.post();
    } catch (...) {
        // On failure the fust edit is cancelled and autocommit restored before rethrowing, so the
        // delete aborts as well.
        if (fust.isEditing())
            fust.cancel();
        fust.setAutoCommit(autoCommit);
        throw;
    }
    fust.setAutoCommit(autoCommit);
}

void AflevDMod::renumberPartijen(Dataset& partijen)
{
    // The flag stops re-entry through the posts below and tells the partij beforePost to skip its
    // rule.
    if (m_renumbering)
        return;
    m_renumbering = true;
    partijen.disableControls();
    try {
        int nr = 1;
        // Numbers follow the dataset order from 1, and only rows with another number are edited:
        // after deleting partij 2 of 1,2,3, the rows 1,3 become 1,2.
        for (partijen.first(); !partijen.eof(); partijen.next(), ++nr) {
            if (partijen.value(QStringLiteral("PARTIJNR")).toInt() == nr)
                continue;
            partijen.edit();
            partijen.fieldByName(QStringLiteral("PARTIJNR")).setValue(nr);
            partijen.post();
        }
        partijen.first();
    } catch (...) {
        // The flag and controls are restored on an exception too, before it passes on.
        m_renumbering = false;
        partijen.enableControls();
        throw;
    }
    m_renumbering = false;
    partijen.enableControls();
}

} // namespace kv::core
