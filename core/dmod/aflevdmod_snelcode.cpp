// Quick codes: a named set of note and partij values.
#include "core/dmod/aflevdmod.h"

#include "core/dmod/aflevdmod_p.h"
#include "core/settings/notekeys.h"
#include "core/settings/picturekeys.h"
#include "core/util/waitcursor.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

namespace kv::core {

using db::Dataset;

namespace {

// "validation error for column ..., value "*** null ***"": a required column left empty.
constexpr long kNotValid = 335544347L;

// One AVBSNELCODES row as parallel lists: upper-cased column names and the values in the same
// order.
struct QuickCode
{
    QStringList fields;
    QVariantList values;
};

// Returns nullopt when no quick code matches, else the first row; the statement is closed on both
// paths.
std::optional<QuickCode> readQuickCode(db::Connection& conn, const QString& code)
{
    db::Statement st(conn, QStringLiteral("SELECT * FROM AVBSNELCODES WHERE SNELCODE = :S"));
    st.bind(QStringLiteral("S"), code);
    st.execute();
    if (!st.next()) {
        st.close();
        return std::nullopt;
    }
    QuickCode q;
    for (int i = 0; i < st.columnCount(); ++i)
        q.fields << st.column(i).name.toUpper();
    q.values = st.row();
    st.close();
    return q;
}

// Sets the flag for a scope and clears it on destruction, also on an exception or early return; it
// resets to false, not to the value it had before.
class Flag
{
public:
    explicit Flag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Flag() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

bool AflevDMod::SnelcodeValueUsable(const QVariant& value) const
{
    // With SCnullcopy set every value is copied, nulls included; otherwise nulls and empty strings
    // are skipped so they don't overwrite, while values such as 0 are copied.
    if (m_reg.read(keys::SCnullcopy))
        return true;
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString)
        return !value.toString().isEmpty();
    return true;
}

bool AflevDMod::MakeSnelcodeFromPartij()
{
    const std::optional<QString> answer =
        m_dialogs.inputBox(QStringLiteral("Maak snelcode van partijgegevens"), QStringLiteral("Naam nieuwe snelcode : "),
                           QString());
    // A cancelled or empty name makes nothing and returns false.
    if (!answer || answer->isEmpty())
        return false;
    try {
        db::refuseUnstorableText({{QStringLiteral("Naam nieuwe snelcode"), *answer}});
    } catch (const db::UnstorableTextError& e) {
        m_dialogs.error(e.message());
        return false;
    }
    Dataset& sc = tbSnelcodes();
    Dataset& p = tbEditAVpartijen();
    Dataset& note = tbEditAVbrieven();
    if (!sc.isActive())
        sc.open();

    // The quick code is stored in a transaction of its own: making one while a note is edited
    // must neither commit nor lose that edit.
    QStringList columns{QStringLiteral("\"SNELCODE\"")};
    QStringList params{QStringLiteral(":P0")};
    db::Params values{{QStringLiteral("P0"), *answer}};
    for (int i = 0; i < sc.fieldCount(); ++i) {
        // Only data fields from a table column are stored; calculated and lookup fields, and
        // SNELCODE itself, are skipped.
        if (sc.fieldKind(i) != db::FieldKind::Data || sc.fieldInfo(i).relation.isEmpty())
            continue;
        const QString f = sc.fieldInfo(i).field;
        if (f.compare(QStringLiteral("SNELCODE"), Qt::CaseInsensitive) == 0)
            continue;
        QVariant v;
        // A value comes from the current partij first, else from the note; a field in neither is
        // left out of the insert.
        const int pi = p.isActive() && !p.isEmpty() ? p.fieldIndex(f) : -1;
        if (pi >= 0 && p.fieldKind(pi) == db::FieldKind::Data)
            v = p.value(f);
        else if (note.isActive() && !note.isEmpty() && note.fieldIndex(f) >= 0
                 && note.fieldKind(note.fieldIndex(f)) == db::FieldKind::Data)
            v = note.value(f);
        else
            continue;
        // The name is taken before the append so it matches its position: SNELCODE is P0, the next
        // column found P1.
        const QString param = QStringLiteral("P%1").arg(params.size());
        columns << QLatin1Char('"') + f + QLatin1Char('"');
        params << QLatin1Char(':') + param;
        values.insert(param, v);
    }
    auto tx = m_conn.newTransaction();
    try {
        m_conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (%1) VALUES (%2)")
                           .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                       values, tx.get());
        tx->commit();
    } catch (const db::DbError& e) {
        tx->rollback();
        // A unique violation means the name is already taken; any other database error gets the
        // general message.
        m_dialogs.error(e.isUniqueViolation() ? aflevtexts::snelcodeExists() : aflevtexts::snelcodeAddFailed());
        return false;
    }
    // The dataset and list are reloaded only after a stored quick code.
    sc.refresh();
    LoadSnelcodeList();
    return true;
}

bool AflevDMod::PostSnelcode()
{
    Dataset& sc = tbSnelcodes();
    try {
        return sc.post();
    } catch (const db::DbError& e) {
        // A required column left empty becomes a message and false; a unique violation gets its
        // message but still passes the error on, as every other error does.
        if (e.hasCode(kNotValid)) {
            m_dialogs.error(aflevtexts::snelcodeRequired());
            return false;
        }
        if (e.isUniqueViolation())
            m_dialogs.error(aflevtexts::snelcodeExists());
        throw;
    }
}

void AflevDMod::ApplySnelcodeToPartij()
{
    Dataset& p = tbEditAVpartijen();
    Dataset& note = tbEditAVbrieven();
    const QString code = p.value(QStringLiteral("SNELCODE")).toString().trimmed();
    if (code.isEmpty())
        return;
    NoteWindow* w = window();
    {
        util::WaitCursor wait;
        p.disableControls();
        // While set, FillPartijSKs and ApplySnelcodeToImage return early, so changes this triggers
        // don't overwrite the quick code's values.
        Flag applying(m_applyingSnelcode);
        struct Enable
        {
            Dataset& ds;
            ~Enable() { ds.enableControls(); }
        } enable{p};

        // The note goes into edit because fields the partij lacks are written to it.
        if (!note.isEditing())
            note.edit();
        const std::optional<QuickCode> q = readQuickCode(m_conn, code);
        // On an unknown code the block ends here: controls come back and the flag clears, but the
        // window updates below are skipped.
        if (!q)
            return;
        const bool direct = note.value(QStringLiteral("JQVEILINGNR")).toInt() == 0;
        const bool firstPartij = p.value(QStringLiteral("PARTIJNR")).toInt() == 1;
        for (int i = 0; i < q->fields.size(); ++i) {
            const QString& f = q->fields.at(i);
            // PARTIJPRIJS from a quick code applies only to direct notes.
            if (f == u"SNELCODE" || (f == u"PARTIJPRIJS" && !direct))
                continue;
            const QVariant& v = q->values.at(i);
            if (!SnelcodeValueUsable(v))
                continue;
            const int pi = p.fieldIndex(f);
            // A field the partij has goes to the partij; otherwise it goes to the note, and only
            // from partij 1.
            if (pi >= 0 && p.fieldKind(pi) == db::FieldKind::Data)
                p.field(pi).setValue(v);
            else if (firstPartij && note.fieldIndex(f) >= 0 && note.fieldKind(note.fieldIndex(f)) == db::FieldKind::Data)
                note.fieldByName(f).setValue(v);
        }
        if (w) {
            // Photo service is switched off on the first partij when its box is hidden.
            if (firstPartij && !w->photoServiceBoxVisible())
                note.fieldByName(QStringLiteral("FOTODIENST")).setValue(false);
            if (w->IsGP())
                w->CheckGPFustTotal(false);
            w->UpdateGPFustControls();
            w->UpdateSortColumns(true);
        }
    }
    // Runs after controls are re-enabled; the picture choice opens only on the pictures tab, with
    // no picture IDs yet and the setting on, limited to GP notes when the GP-only setting is set.
    if (w && w->isVisible()) {
        w->UpdateNoteTypeControls();
        if (w->picturesTabShown() && p.value(QStringLiteral("BEELDIRNS")).toString().trimmed().isEmpty()
            && m_reg.read(keys::ShowBeeldenFormAfterSnelcode)
            && (!m_reg.read(keys::ShowBeeldenFormAfterSnelcodeGPonly) || w->IsGP()))
            w->SelectPartijImages();
    }
}

void AflevDMod::ApplySnelcodeToImage(Dataset& images)
{
    const QString code = images.value(QStringLiteral("SNELCODE")).toString().trimmed();
    // Skipped while a partij quick code is applied, so picture changes it causes don't apply a
    // quick code again.
    if (code.isEmpty() || m_applyingSnelcode)
        return;
    const std::optional<QuickCode> q = readQuickCode(m_conn, code);
    if (!q)
        return;
    Flag applying(m_applyingSnelcode);
    for (int i = 0; i < q->fields.size(); ++i) {
        const QString& f = q->fields.at(i);
        const QVariant& v = q->values.at(i);
        if (f == u"SNELCODE" || !SnelcodeValueUsable(v))
            continue;
        const int idx = images.fieldIndex(f);
        if (idx >= 0 && images.fieldKind(idx) == db::FieldKind::Data)
            images.field(idx).setValue(v);
        // A quick code's AANTALPERFUST is also set as AANTALPEREENHEID where the picture rows have
        // that column.
        if (f == u"AANTALPERFUST" && images.fieldIndex(QStringLiteral("AANTALPEREENHEID")) >= 0)
            images.fieldByName(QStringLiteral("AANTALPEREENHEID")).setValue(v);
    }
}

} // namespace kv::core
