// Base behaviour of the operations the auction windows refine: note kind, the outbox button, carts and GP.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/dataset.h"
#include "supplynotes/notefields.h"
#include "supplynotes/ui/notetabs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv::supplynotes {

using db::Dataset;

// The base window has no options, mask or column settings of its own, so these do nothing;
// InstBtnClick still calls ReadOptions, SetNoteNumberMask and ApplyColumnOptions in that order
// after the settings window, and GPcodeChanged calls NoteKindChanged, so a window that overrides
// them is refreshed there.
void TAVBriefForm::ReadOptions() {}
void TAVBriefForm::NoteKindChanged() {}
void TAVBriefForm::LocationChanged() {}
void TAVBriefForm::SetNoteNumberMask() {}
void TAVBriefForm::ApplyColumnOptions() {}

// Shows or hides the grid bands from the auction's column keys, read at each call. Bands 12 and 13
// both follow colProductID, and band13Too can only add band 13: with colProductID off and
// band13Too true, band 12 is hidden and band 13 shown.
void TAVBriefForm::applyBandOptions(const keys::AuctionKeys& auction, bool band13Too)
{
    // Without delivery settings every key counts as on, so all the listed bands except 15 and 16
    // are shown.
    const auto option = [this](const settings::BoolKey& key) { return !m_env.delivery || m_env.delivery->value(key); };
    PartijenPage& grid = *m_partijenPage;
    const bool productID = option(auction.colProductID);
    grid.setBandVisible(9, option(auction.colSvrcode));
    grid.setBandVisible(10, option(auction.colPrice));
    grid.setBandVisible(11, option(auction.colOrdnrs));
    grid.setBandVisible(12, productID);
    grid.setBandVisible(13, productID || band13Too);
    grid.setBandVisible(14, option(auction.colFustAanbr));
    grid.setBandVisible(15, false);
    grid.setBandVisible(16, false);
    grid.setBandVisible(18, option(auction.colBeeld));
    grid.setBandVisible(19, option(auction.colOpm));
}

// The argument is unused. The BB tab and the date caption change only while the window is shown
// and no cancel is running. The EAB button, the price columns (hidden on a BB note) and the
// no-fust charge are updated on every call.
void TAVBriefForm::UpdateNoteTypeControls(bool)
{
    const bool bb = IsBBNote();
    if (QDialog::isVisible() && !m_cancelling) {
        setTabVisible(NoteTab::BB, bb);
        SellDateLabel->setText(bb ? QStringLiteral("Verrekendatum") : QStringLiteral("Veildatum"));
    }
    UpdateEABButton(statusFlags());
    m_partijenPage->setPriceColumnsVisible(!bb);
    UpdateNoFustCharge();
}

// Caption, hint and enabled state all come from EABButtonStateFor on the given flags, so the
// window holds no rule for the button itself.
void TAVBriefForm::UpdateEABButton(quint32 flags)
{
    const EABButtonState state = EABButtonStateFor(flags);
    EABoutboxBtn->setText(state.caption);
    EABoutboxBtn->setToolTip(state.hint);
    EABoutboxBtn->setEnabled(state.enabled);
}

// While the window is hidden the GP combo is left as it is.
void TAVBriefForm::CartCountChanged()
{
    if (QDialog::isVisible())
        UpdateGPCombo();
}

// Does nothing unless the partijen are open, no cancel is running and the note is in edit mode.
// ApplyGPCodeRule's result enables or disables the combo's parent widget, so everything sharing
// that parent follows it; the fust controls are then brought in line.
void TAVBriefForm::UpdateGPCombo()
{
    if (!partijen().isActive() || m_cancelling || !note().isEditing())
        return;
    GPcode->parentWidget()->setEnabled(noteEdit().ApplyGPCodeRule());
    UpdateGPFustControls();
}

// Needs an open, non-empty note. The group and the per-cart field follow perCart; the rest-cart
// field and its label follow restCart.
void TAVBriefForm::UpdateGPFustControls()
{
    Dataset& n = note();
    if (!n.isActive() || n.isEmpty())
        return;
    const NoteEdit::CartFields fields = noteEdit().ApplyCartFieldRules();
    FustenGPGroup->setEnabled(fields.perCart);
    FUSTENPERKAR->setEnabled(fields.perCart);
    FUSTENRESTKAR->setEnabled(fields.restCart);
    RestkarLabel->setEnabled(fields.restCart);
}

// NoteEdit takes the typed count first, so the GP combo, the silent total check and the
// follow-cart numbers (auto-fill only) all see the new count.
void TAVBriefForm::NwagensChanged()
{
    noteEdit().CartCountTyped(FAutoFill);
    CartCountChanged();
    CheckGPFustTotalOk(false);
    FillFollowCartNumbers();
}

// Ignored while hidden. With auto-fill on a GP note, the standard containers per cart are filled
// before the total is checked silently.
void TAVBriefForm::GPcodeChanged()
{
    if (!QDialog::isVisible())
        return;
    if (FAutoFill && IsGP()) {
        noteEdit().FillStandardFustenPerKar();
        CheckGPFustTotalOk(false);
    }
    UpdateGPFustControls();
    if (FAutoFill)
        NoteKindChanged();
}

// Checks silently, and only while the note is in edit mode.
void TAVBriefForm::FustenGPChanged()
{
    if (note().isEditing())
        CheckGPFustTotalOk(false);
}

// The note-window interface's CheckGPFustTotal calls this and drops the result.
bool TAVBriefForm::CheckGPFustTotalOk(bool report)
{
    return noteEdit().CheckGPFustTotal(report);
}

void TAVBriefForm::FillFollowCartNumbers()
{
    if (!FAutoFill)
        return;
    // The number as it stands before GetNoteCount takes over the controls.
    const QString nr = note().value(QStringLiteral("ABVOLGNR")).toString();
    // GetNoteCount takes over the controls and returns at least 1. Because C++ leaves the order in
    // which arguments are evaluated open, the number is read beforehand in its own statement.
    supplynotes::FillFollowCartNumbers(note(), nr, veilingNr(), GetNoteCount());
}

} // namespace kv::supplynotes
