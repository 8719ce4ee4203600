// The Plantion note window: its controls and its rules on top of the editor's.
#include "supplynotes/ui/vonabform.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "core/util/auctionlogo.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"
#include "platform/ui/progressbox.h"
#include "supplynotes/notefields.h"
#include "supplynotes/vonnoterules.h"
#include "supplynotes/ui/notegrid.h"
#include "supplynotes/ui/notetabs.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>

namespace kv::supplynotes {

namespace {

// The location value looked up in the location combo's item data and passed on when the window is
// shown.
constexpr int kPlantionEde = 6;

// Finds a label by its exact visible text and returns the first match, or nullptr when none
// matches, so the caller must check before use.
QLabel* labelWithText(QWidget& window, const QString& text)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

// Adjusts the controls the editor has already built; every control found by name or text is
// skipped when absent, except the ones used directly.
TVONabform::TVONabform(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("VONabform"));
    BaseCaption = QStringLiteral("Aanvoerbrief Plantion");
    setWindowTitle(BaseCaption);

    if (QLabel* location = labelWithText(*this, QStringLiteral("Vestiging"))) {
        location->setObjectName(QStringLiteral("VestigingLabel"));
        location->setText(QStringLiteral("Eindvestiging"));
        location->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // A Plantion note has no auction-group choice.
    if (QLabel* group = labelWithText(*this, QStringLiteral("Veilgroep"))) {
        group->setObjectName(QStringLiteral("VGnrLabel"));
        group->setVisible(false);
    }
    // The editor's own controls keep the names the editor gives them in every auction window.
    Veilgroepnr->setVisible(false);
    // Shows the three checkboxes, since Plantion notes store these flags.
    for (QCheckBox* box : {EENKOOP, SINGLE_AVB, ZELFKEUREN})
        box->setVisible(true);
    auto* ib = new QRadioButton(QStringLiteral("IB"), ABtype);
    ABtype->layout()->addWidget(ib);
    // The IB button joins the sale-type group with id 2, so choosing it reports 2 like the
    // editor's own buttons report theirs.
    m_abtypeGroup->addButton(ib, 2);

    // BB tab: the Plantion buyer number in place of the FloraHolland one.
    if (auto* fhNumber = findChild<QLineEdit*>(QStringLiteral("KoperNr_FH"))) {
        // The new edit sits beside the FloraHolland one, is read-only and shows the note's
        // Kopernr_Plantion field.
        BBdebnrEdit = new QLineEdit(fhNumber->parentWidget());
        BBdebnrEdit->setObjectName(QStringLiteral("BBdebnrEdit"));
        BBdebnrEdit->setReadOnly(true);
        ui::bindLineEdit(BBdebnrEdit, &note(), QStringLiteral("Kopernr_Plantion"));
        if (auto* form = qobject_cast<QFormLayout*>(fhNumber->parentWidget()->layout())) {
            // replaceWidget hands back the layout item of the old widget, which is deleted here;
            // the old edit itself stays a child and is hidden below.
            if (QLayoutItem* replaced = form->replaceWidget(fhNumber, BBdebnrEdit))
                delete replaced;
            // The form row keeps its label, so the label now found for the new edit is the old
            // row's label.
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(BBdebnrEdit)))
                label->setText(QStringLiteral("Plantion kopernummer"));
        }
        fhNumber->setVisible(false);
    }

    // Plantion's name for a direct delivery.
    if (auto* direct = findChild<QAbstractButton*>(QStringLiteral("AANVOERTYPE1")))
        direct->setText(QStringLiteral("Thuishalen/Rechtstreeks (BDO)"));

    PrintVeilingLogoImage = new QLabel(this);
    PrintVeilingLogoImage->setObjectName(QStringLiteral("PrintVeilingLogoImage"));
    // Printed into a box of 22 x 18 mm on blank A4: drawn for 600 dpi.
    PrintVeilingLogoImage->setPixmap(QPixmap::fromImage(kv::core::AuctionLogo(4, QSize(520, 425))));
    PrintVeilingLogoImage->setVisible(false);
    // The window's own logo is drawn small for the screen.
    LogoLabel->setPixmap(QPixmap::fromImage(kv::core::AuctionLogo(4, QSize(96, 32))));

    // Partijen grid: the registration code in place of the reservation, positions 1-3 for A-C.
    m_partijenPage->changeColumns([](GridColumnDef& column) {
        if (column.band == QLatin1String("Srv.code/Voorb."))
            column.band = QStringLiteral("Srv.code/Reg.code.");
        for (GridCell& cell : column.cells) {
            if (cell.field == QLatin1String("VOORBEHMIDDEL")) {
                cell.field = QStringLiteral("INFOCODE");
                cell.hint = QStringLiteral("Registratiecode");
            } else if (cell.field == QLatin1String("BBPRIJS")) {
                // Plantion prices are entered and shown with three decimals.
                cell.priceDecimals = 3;
            } else if (cell.label == QLatin1String("PosA/B/C:")) {
                cell.label = QStringLiteral("Pos1/2/3:");
            } else if (cell.field == QLatin1String("PKA") || cell.field == QLatin1String("PKB")
                       || cell.field == QLatin1String("PKC")) {
                // PKA, PKB and PKC get hints Pos 1, Pos 2 and Pos 3: for PKC, 'C' - 'A' + 1 is 3.
                cell.hint = QStringLiteral("Pos %1").arg(cell.field.back().unicode() - u'A' + 1);
            }
        }
    });

    // The buyer list shows the Plantion buyer number; the EAN is what the note keeps.
    m_bbPage->setBuyerColumns({{QStringLiteral("Naam"), QStringLiteral("COMPANY_NAME"), 230},
                               {QStringLiteral("Plantionnr"), QStringLiteral("PLANTIONNR"), 70},
                               {QStringLiteral("EAN"), QStringLiteral("EAN"), 140}},
                              2);

    NoteBarcode->setTyp(toolkit::bcCode39);
    // When no item carries the value, findData gives -1 and the combo ends up with no selection.
    const int ede = VestigingcxDBImageComboBox->findData(kPlantionEde);
    VestigingcxDBImageComboBox->setCurrentIndex(ede);
}

void TVONabform::ReadOptions()
{
    // The editor's values are read first; only three are then replaced by the Plantion keys, and
    // without delivery settings the editor's values stay.
    TAVBriefForm::ReadOptions();
    if (!m_env.delivery)
        return;
    FAutoFill = m_env.delivery->value(keys::VON.autoinvul);
    FillCheck = m_env.delivery->value(keys::VON.invulcheck);
    DefaultProductType = m_env.delivery->value(keys::VON.stdprod);
}

bool TVONabform::printA4() const
{
    return m_env.delivery && m_env.delivery->value(keys::VON.printA4);
}

void TVONabform::showEvent(QShowEvent* event)
{
    TAVBriefForm::showEvent(event);
    // Shows coming from the window system are ignored, so location and paper are set only when the
    // application shows the window, and only for an open note with a record.
    if (event->spontaneous())
        return;
    kv::db::Dataset& n = note();
    if (!n.isActive() || n.isEmpty())
        return;
    SetNoteLocationAndPaper(n, kPlantionEde, printA4());
}

bool TVONabform::CheckAuctionRules(QString& msg)
{
    if (!TAVBriefForm::CheckAuctionRules(msg))
        return false;
    // After the editor's rules pass, any text they left in msg is dropped so only a Plantion
    // failure is reported.
    msg.clear();
    // Control values are taken over before the facts are read.
    takeOverControls();
    kv::db::Dataset& n = note();
    VONNoteFacts f;
    f.qcode = Qcode->currentText();
    f.karnrsControl = m_env.delivery && m_env.delivery->value(keys::VONkarnrscontrole);
    auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("KARNRS"));
    // The cart-number lines come from the memo when it exists, else from the stored field.
    f.cartNumberLines = MemoLines(memo ? memo->toPlainText() : n.value(QStringLiteral("KARNRS")).toString());
    f.bbNote = IsBBNote();
    f.gp = IsGP();
    f.nwagensCount = n.value(QStringLiteral("NwagensCount")).toInt();
    if (const auto failure = CheckVONAuctionRules(f)) {
        msg = failure->message;
        if (failure->tab == NoteTab::Fust) {
            activateTab(NoteTab::Fust);
            // Focus goes to the memo only when it can take it; the tab is switched either way for
            // a Fust failure.
            if (memo && memo->isVisible() && memo->isEnabled())
                memo->setFocus();
        }
        return false;
    }
    return true;
}

bool TVONabform::CheckPrintable()
{
    if (!TAVBriefForm::CheckPrintable())
        return false;
    const QString warning = VONSixPartijenWarning(aflev().PartijenCount(), printA4());
    if (warning.isEmpty())
        return true;
    // With a warning the user decides: only Ok lets printing go on, Cancel or closing the box
    // stops it.
    return m_env.dialogs->ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, warning) == ui::Button::Ok;
}

int TVONabform::GetPageCount()
{
    // The editor's page count is passed through the Plantion rule together with the paper choice.
    return VONPageCount(TAVBriefForm::GetPageCount(), printA4());
}

void TVONabform::SetupPrinter()
{
    toolkit::TPrintSet& ps = printSet();
    ps.setOrientation(1);
    ps.setPaperSize(printA4() ? toolkit::kPaperA4 : toolkit::kPaperFanfold);
    const int bin = m_env.delivery ? m_env.delivery->value(keys::VON.bin) : keys::VON.bin.def;
    // setBinByIndex takes a byte, so a bin outside 0 to 255, such as -1, leaves the bin unchanged.
    if (bin >= 0 && bin <= 255)
        ps.setBinByIndex(quint8(bin));
}

void TVONabform::ApplyColumnOptions()
{
    applyBandOptions(keys::VON);
}

void TVONabform::PrintAVBCopies(int cartIndex, int noteIndex)
{
    TAVBriefForm::PrintAVBCopies(cartIndex, noteIndex);
    // Extra copies are printed only when AVBPAPERTYPE is 1; other paper types get only what the
    // editor prints.
    if (note().value(QStringLiteral("AVBPAPERTYPE")).toInt() != 1)
        return;
    const auto option = [this](const settings::BoolKey& key) { return m_env.delivery && m_env.delivery->value(key); };
    if (option(keys::VON.printBBCopy))
        PrintAVB(cartIndex, noteIndex, 1, true);
    // The progress box moves to 70 between the BB copy and the plain copy.
    if (PrintProgress)
        PrintProgress->setPosition(70);
    if (option(keys::VON.printCopy))
        PrintAVB(cartIndex, noteIndex, 1, true);
}

} // namespace kv::supplynotes
