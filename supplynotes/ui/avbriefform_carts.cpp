// Base behaviour of the operations the auction windows refine: note kind, the outbox button, carts and GP.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/ui/notetabs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv::supplynotes {

using db::Dataset;

void TAVBriefForm::ReadOptions() {}
void TAVBriefForm::NoteKindChanged() {}
void TAVBriefForm::LocationChanged() {}
void TAVBriefForm::SetNoteNumberMask() {}
void TAVBriefForm::ApplyColumnOptions() {}

void TAVBriefForm::applyBandOptions(const keys::AuctionKeys& auction, bool band13Too)
{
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

void TAVBriefForm::UpdateEABButton(quint32 flags)
{
    const EABButtonState state = EABButtonStateFor(flags);
    EABoutboxBtn->setText(state.caption);
    EABoutboxBtn->setToolTip(state.hint);
    EABoutboxBtn->setEnabled(state.enabled);
}

void TAVBriefForm::CartCountChanged()
{
    if (QDialog::isVisible())
        UpdateGPCombo();
}

void TAVBriefForm::UpdateGPCombo()
{
    Dataset& n = note();
    if (!partijen().isActive() || m_cancelling || !n.isEditing())
        return;
    const int vest = n.value(QStringLiteral("VEILVESTNR")).toInt();
    const bool enable = aflev().PartijenCount() < 2 || vest == 5 || vest == 24;
    if (!enable && !n.value(QStringLiteral("GPCODE")).isNull()) {
        n.fieldByName(QStringLiteral("GPCODE")).clear();
    }
    GPcode->parentWidget()->setEnabled(enable);
    UpdateGPFustControls();
}

void TAVBriefForm::UpdateGPFustControls()
{
    Dataset& n = note();
    if (!n.isActive() || n.isEmpty())
        return;
    const NoteFacts f = facts();
    const bool enabled = (f.gp || f.nwagens > 1) && f.partijCount < 2;
    const bool rest = enabled && f.nwagens > 1 && (f.veilingnr != 1 || f.bbNote);
    FustenGPGroup->setEnabled(enabled);
    FUSTENPERKAR->setEnabled(enabled);
    FUSTENRESTKAR->setEnabled(rest);
    RestkarLabel->setEnabled(rest);
    if (!n.isEditing())
        return;
    if (!enabled && !n.value(QStringLiteral("FUSTENPERKAR")).isNull())
        n.fieldByName(QStringLiteral("FUSTENPERKAR")).clear();
    if (!rest && !n.value(QStringLiteral("FUSTENRESTKAR")).isNull())
        n.fieldByName(QStringLiteral("FUSTENRESTKAR")).clear();
}

void TAVBriefForm::NwagensChanged()
{
    Dataset& n = note();
    if (!n.isEditing())
        n.edit();
    NoteFacts f = facts();
    if (f.nwagens > 1 && f.ladingdrager != 1 && f.partijCount > 1) {
        m_env.dialogs->error(QStringLiteral("Aantal gewone stuwwagens mag niet meer dan 1 zijn\r\nbij kleine meerpartijen aanvoerbrief"
                               "\r\n\r\nAantal karren wordt teruggezet op 1"));
        n.fieldByName(QStringLiteral("NWAGENS")).setValue(1);
        activateTab(NoteTab::Partijen);
        f = facts();
    }
    if (FAutoFill && (f.nwagens > 1 || f.gp) && f.fustenPerKar < 1) {
        const int std = regInt(keys::StdFustenperkar, 0);
        if (std > 0)
            n.fieldByName(QStringLiteral("FUSTENPERKAR")).setValue(std);
    }
    CartCountChanged();
    CheckGPFustTotalOk(false);
    FillFollowCartNumbers();
}

void TAVBriefForm::GPcodeChanged()
{
    if (!QDialog::isVisible())
        return;
    Dataset& n = note();
    if (FAutoFill && IsGP()) {
        if (n.value(QStringLiteral("FUSTENPERKAR")).toInt() < 1) {
            const int std = regInt(keys::StdFustenperkar, 0);
            if (std > 0) {
                if (!n.isEditing())
                    n.edit();
                n.fieldByName(QStringLiteral("FUSTENPERKAR")).setValue(std);
            }
        }
        CheckGPFustTotalOk(false);
    }
    UpdateGPFustControls();
    if (FAutoFill)
        NoteKindChanged();
}

void TAVBriefForm::FustenGPChanged()
{
    if (note().isEditing())
        CheckGPFustTotalOk(false);
}

bool TAVBriefForm::CheckGPFustTotalOk(bool report)
{
    Dataset& n = note();
    Dataset& p = partijen();
    if (!n.isActive() || n.isEmpty() || !p.isActive())
        return true;
    const NoteFacts f = facts();
    const int total = core::TotalFusten(f.fustenPerKar, f.fustenRestKar, f.nwagens);
    const int partijFust = p.isEmpty() ? 0 : p.value(QStringLiteral("FUSTCOUNT")).toInt();
    if (GPFustCheck(total, f.partijCount, partijFust) == GPFustOutcome::Pass)
        return true;
    if (report) {
        m_env.dialogs->error(GPFustTotalMessage(total, partijFust));
        return false;
    }
    if (p.isEmpty())
        return true;
    if (!p.isEditing())
        p.edit();
    p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(total);
    return true;
}

void TAVBriefForm::FillFollowCartNumbers()
{
    if (!FAutoFill)
        return;
    Dataset& n = note();
    const QString nr = n.value(QStringLiteral("ABVOLGNR")).toString();
    QStringList lines;
    for (int a = 1; a < GetNoteCount(); ++a)
        lines << core::IncAVBvolgnr(nr, veilingNr(), a);
    if (!n.isEditing())
        n.edit();
    n.fieldByName(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).setValue(lines.isEmpty() ? QVariant() : QVariant(lines.join(QStringLiteral("\r\n"))));
}

} // namespace kv::supplynotes
