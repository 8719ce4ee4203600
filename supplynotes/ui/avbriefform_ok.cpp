// OK, Cancel, the EAB outbox, the container stock and a new note from order lines.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/numbering.h"
#include "core/services/auctionmessaging.h"
#include "core/settings/deliverysettings.h"
#include "core/util/waitcursor.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/ui/notetabs.h"
#include "supplynotes/ui/picturespage.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>

namespace kv::supplynotes {

using db::Dataset;

namespace {

QString messageCodeText(int item)
{
    return MessageCodeItemText(item);
}

} // namespace

void TAVBriefForm::OKBtnClick(bool nextNote)
{
    if (isPrinting()) {
        beep();
        return;
    }
    if (!CheckNote())
        return;
    Dataset& n = note();
    Dataset& p = partijen();
    const int veiling = n.value(QStringLiteral("JQVEILINGNR")).toInt();
    const bool existing = editingExisting();
    bool done = false;
    try {
        // An auction note that is not a BB note has no buyer.
        if (veiling > 0 && !IsBBNote() && !n.value(QStringLiteral("EANBUYER")).isNull()) {
            if (!n.isEditing())
                n.edit();
            n.fieldByName(QStringLiteral("EANBUYER")).clear();
        }
        // The note and the current partij go to the transaction.
        takeOverControls();
        if (n.isEditing() && !n.post())
            throw db::AbortError();
        if (p.isActive() && p.isEditing() && !p.post())
            throw db::AbortError();
        // A sent original that is changed: warn.
        const QString status = statusText();
        const QDateTime sale(n.value(QStringLiteral("SELLDATE")).toDate(), QTime(0, 0));
        if (deliveryBool(QStringLiteral("WarnChangeAfterEAB"), true) && veiling > 0 && existing && IsAlreadySent(status)
            && !SaleDatePassed(sale, QDateTime::currentDateTime()) && messageCodeItem() == 0) {
            if (m_env.dialogs->ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, AlreadySentWarning())
                != ui::Button::Ok) {
                activateTab(NoteTab::EAB);
                throw db::AbortError();
            }
        }
        if (tabVisible(NoteTab::Beelden) && !ProcessPicturesOnOk(*this))
            throw db::AbortError();
        // The automatic outbox step.
        if (deliveryBool(QStringLiteral("AutoEAB"), true) && veiling != 0) {
            const QString now = statusText();
            if (!existing || !IsAlreadySent(now)) {
                PutInOutbox();
            } else if (!(core::AVBStatusFlags(now) & core::AVBStatusFlag(core::StInOutbox)) && MessageCodeChanged) {
                const QString question =
                    QStringLiteral("Bericht code (EAB tabblad) is veranderd in\r\n\r\n%1\r\n\r\nWilt u het EAB bericht opnieuw verzenden\r\n"
                      "(naar Postbus)?")
                        .arg(messageCodeText(messageCodeItem()));
                if (m_env.dialogs->yesNo(question))
                    PutInOutbox();
            }
        }
        applyFustStock();
        // The last number handed out, for the next new note.
        if (!existing) {
            QString last = core::LastNonEmptyLine(n.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString());
            if (last.trimmed().isEmpty())
                last = n.value(QStringLiteral("ABVOLGNR")).toString();
            saveLastGlobalAVBnr(last);
        }
        done = true;
    } catch (const db::AbortError&) {
        return;
    } catch (const db::DbError& e) {
        if (e.isUniqueViolation() || e.message().contains(QStringLiteral("UNIQUE KEY"), Qt::CaseInsensitive))
            m_env.dialogs->error(QStringLiteral("Error AVB 8\r\n\r\nAanvoerbriefnummer %1\r\nAanvoerdernummer %2\r\ncombinatie bestaat reeds.\r\n"
                                   "Kies een uniek Aanvoerbriefnummer.")
                                     .arg(n.value(QStringLiteral("ABVOLGNR")).toString(),
                                          n.value(QStringLiteral("AANVOERDERNR")).toString()));
        else
            m_env.dialogs->error(e.message());
    }
    if (nextNote)
        FNextNoteWanted = true;
    if (m_env.reg) {
        m_env.reg->writeBool(QStringLiteral("ActiveEANcomOnly"), m_bbPage->activeBuyersOnly());
        m_env.reg->writeBool(QStringLiteral("ActiveEANtransportOnly"), m_overigPage->activeTransportOnly());
        m_env.reg->writeBool(QStringLiteral("ActiveEANlocOnly"), m_bbPage->activeLocationsOnly());
    }
    if (done)
        finish(QDialog::Accepted);
}

void TAVBriefForm::applyFustStock()
{
    Dataset& p = partijen();
    const QList<int> codes = currentFustValues("FUSTCODE");
    const QList<int> counts = currentFustValues("FUSTCOUNT");
    const QMap<int, int> delta = FustStockDelta(ShownFustCodes, ShownFustCounts, codes, counts);
    Dataset& fust = aflev().tbAflevFust();
    util::WaitCursor busy;
    p.disableControls();
    int warnCode = 0;
    try {
        if (!fust.isActive())
            fust.open();
        const int margin = regInt(QStringLiteral("AflevVoorraadMargin"), -1);
        for (auto it = delta.cbegin(); it != delta.cend(); ++it) {
            if (it.key() <= 0 || it.value() == 0)
                continue;
            if (!fust.locate({QStringLiteral("FUSTCODE")}, {it.key()}))
                continue;
            const QVariant stock = fust.value(QStringLiteral("VOORRAAD"));
            if (stock.isNull())
                continue;
            const int now = stock.toInt() + it.value();
            fust.edit();
            fust.fieldByName(QStringLiteral("VOORRAAD")).setValue(now);
            fust.post();
            if (warnCode == 0 && margin >= 0 && now <= margin)
                warnCode = it.key();
        }
    } catch (...) {
        if (fust.isActive() && fust.isEditing())
            fust.cancel();
        p.enableControls();
        throw;
    }
    p.enableControls();
    // The stock now holds these partijen: a later OK only books what changes after this.
    ShownFustCodes = codes;
    ShownFustCounts = counts;
    if (warnCode > 0) {
        if (m_env.showFustWindow)
            m_env.showFustWindow(warnCode, QStringLiteral("Waarschuwing: fustvoorraad onder minimum"));
        beep();
    }
}

void TAVBriefForm::saveLastGlobalAVBnr(const QString& nr)
{
    QString column;
    switch (note().value(QStringLiteral("JQVEILINGNR")).toInt()) {
    case 1: column = QStringLiteral("LASTGLOBALAVBNRFHA"); break;
    case 3: column = QStringLiteral("LASTGLOBALAVBNRFH"); break;
    case 4: column = QStringLiteral("LASTGLOBALAVBNRPLANTION"); break;
    default: return;
    }
    // The column comes from the fixed list above; the number is a bound value.
    connection().execute(QStringLiteral("UPDATE SETTINGS SET %1 = :NR").arg(column), {{QStringLiteral("NR"), nr}});
}

void TAVBriefForm::CancelBtnClick()
{
    if (isPrinting()) {
        beep();
        return;
    }
    // Asked before anything is undone, so that staying in the window keeps the edits.
    if (!FTakenImageIDs.isEmpty() && !ConfirmCancelWithTakenPictures(*this))
        return;
    m_cancelling = true;
    for (Dataset* ds : {&partijen(), &note()}) {
        if (!ds->isActive() || !ds->isEditing())
            continue;
        // A cancelled last partij must not start a new one now.
        const auto keep = ds->events().afterCancel;
        ds->events().afterCancel = nullptr;
        ds->cancel();
        ds->events().afterCancel = keep;
    }
    finish(QDialog::Rejected);
    if (QDialog::isVisible())
        m_cancelling = false;
}

void TAVBriefForm::EABoutboxBtnClick()
{
    if (!CheckNote())
        return;
    const int veiling = note().value(QStringLiteral("JQVEILINGNR")).toInt();
    if (editingExisting() && IsAlreadySent(statusText()) && veiling > 0 && messageCodeItem() == 0) {
        if (m_env.dialogs->ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, AlreadySentWarning())
            != ui::Button::Ok)
            return;
    }
    PutInOutbox();
}

bool TAVBriefForm::PutInOutbox()
{
    Dataset& n = note();
    const int veiling = n.value(QStringLiteral("JQVEILINGNR")).toInt();
    const QDateTime sale(n.value(QStringLiteral("SELLDATE")).toDate(), QTime(0, 0));
    auto write = [&n](const QString& status) {
        if (status == n.value(QStringLiteral("STATUS")).toString())
            return;
        if (!n.isEditing())
            n.edit();
        n.fieldByName(QStringLiteral("STATUS")).setValue(status);
    };
    if (veiling != 0 && SaleDatePassed(sale, QDateTime::currentDateTime())) {
        const bool yes = m_env.dialogs->yesNo(QStringLiteral("Veildatum is reeds gepasseerd.\r\nWeet u zeker dat u de aanvoerbrief\r\n"
                                                "in de EAB postbus wilt zetten? (Nee=aanbevolen)"),
                                              ui::Button::No);
        if (!yes) {
            // Only a waiting outbox mark goes; a sent or confirmed state stays.
            write(DeclineOutbox(statusText()));
            UpdateEABButton(statusFlags());
            return false;
        }
    }
    const bool ekt = veiling != 0 && IsBBNote() && !n.value(QStringLiteral("KoperEmailEKT")).toString().trimmed().isEmpty();
    write(PutStatusInOutbox(statusText(), ekt));
    UpdateEABButton(statusFlags());
    return true;
}

void TAVBriefForm::InstBtnClick()
{
    if (currentTab() == NoteTab::Beelden) {
        // The picture settings window, through the pictures page's own action.
        if (auto* action = m_picturesPage->findChild<QAction*>(QStringLiteral("BeeldVeilSettingsAction")))
            action->trigger();
        return;
    }
    if (m_env.showDeliverySettings && m_env.showDeliverySettings()) {
        ReadOptions();
        SetNoteNumberMask();
        UpdateNoteTypeControls(false);
        UpdateVeilgroepFilter();
        UpdatePartijenBackground();
        ApplyColumnOptions();
    }
    if (editingExisting() && veilingNr() != 0)
        SetNumbersEditable(!regBool(QStringLiteral("LockUsedBriefNrs"), true));
}

void TAVBriefForm::FillFromOrders()
{
    core::messaging::OrdersPostbus* orders = core::messaging::currentOrdersPostbus();
    if (!orders)
        return;
    Dataset& n = note();
    Dataset& p = partijen();
    if (!n.isEditing())
        n.edit();
    auto setNote = [&n](const char* field, const QVariant& v) { n.fieldByName(QLatin1String(field)).setValue(v); };
    setNote("ABTYPE", 1);
    const QDateTime delivery = orders->focusedDeliveryDateTime();
    if (delivery.isValid() && delivery > QDateTime::currentDateTime())
        setNote("DELIVERYDATETIME", delivery);
    setNote("EANBUYER", orders->focusedEanBy());

    const QList<qint64> ids = orders->selectedOrderLineIds();
    const bool single = ids.size() == 1;
    const qint64 noteId = n.value(QStringLiteral("ID")).toLongLong();
    for (int i = 0; i < ids.size(); ++i) {
        const core::messaging::OrderLineFields line = orders->orderLineFields(ids.at(i));
        if (!p.isEditing()) {
            if (p.isEmpty())
                p.append();
            else
                p.edit();
        }
        auto setP = [&p](const QString& field, const QVariant& v) { p.fieldByName(field).setValue(v); };
        OrderLineInput in;
        in.totalUnits = line.totalUnits;
        in.unitsPerFust = line.unitsPerFust;
        in.unitsPerTrolley = line.unitsPerTrolley;
        PartijSortSlots sortSlots;
        for (int k = 0; k < 10; ++k) {
            in.sk[k] = line.sk[k];
            in.skValue[k] = line.skValue[k];
            sortSlots.code[k] = p.value(QStringLiteral("SK%1").arg(k + 1)).toString().trimmed();
        }
        const OrderLineFill fill = MapOrderLine(in, sortSlots, single);
        setP(QStringLiteral("PRODUCTCODE"), line.productCode.trimmed().toInt());
        bool ok = false;
        const int fustcode = line.fustCode.trimmed().toInt(&ok);
        setP(QStringLiteral("FUSTCODE"), ok ? QVariant(fustcode) : QVariant());
        setP(QStringLiteral("AANTALPERFUST"), int(line.unitsPerFust));
        setP(QStringLiteral("FUSTCOUNT"), fill.fustCount);
        if (single && fill.cartSplit) {
            setNote("NWAGENS", fill.nwagens);
            setNote("FUSTENPERKAR", fill.fustenPerKar);
            setNote("FUSTENRESTKAR", fill.fustenRestKar ? QVariant(*fill.fustenRestKar) : QVariant());
            CartCountChanged();
        } else if (!single) {
            n.fieldByName(QStringLiteral("GPCODE")).clear();
        }
        for (auto it = fill.fixedFields.cbegin(); it != fill.fixedFields.cend(); ++it) {
            if (it.key() == u"QCODE")
                setNote("QCODE", it.value());
            else
                setP(it.key(), it.value());
        }
        for (auto it = fill.sortCharacteristics.cbegin(); it != fill.sortCharacteristics.cend(); ++it) {
            setP(QStringLiteral("SK%1").arg(it.key() + 1), it.value().first);
            setP(QStringLiteral("SK%1VALUE").arg(it.key() + 1), it.value().second);
        }
        setP(QStringLiteral("BBKOPERORDNR"), line.byOn);
        setP(QStringLiteral("BBORDERNR"), line.srOn);
        setP(QStringLiteral("BBPRIJS"), line.price);

        db::Statement st(connection(), QStringLiteral("UPDATE ORDERLINES\r\nSET IDAVB = :IDAVB,\r\nACTIVE = 0,\r\n"
                                                      "EABvnr = :VNR\r\nWHERE ID = :ID"));
        st.bind(QStringLiteral("IDAVB"), noteId);
        st.bind(QStringLiteral("VNR"), orders->locationNumber());
        st.bind(QStringLiteral("ID"), line.id ? line.id : ids.at(i));
        st.execute();
        st.close();

        p.post();
        if (i + 1 < ids.size())
            p.append();
    }
}

} // namespace kv::supplynotes
