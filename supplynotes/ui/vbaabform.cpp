// The FH Aalsmeer note window: its controls and the rules it adds to the editor's.
#include "supplynotes/ui/vbaabform.h"

#include "core/codes/picklists.h"
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "core/util/auctionlogo.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"
#include "platform/ui/progressbox.h"
#include "supplynotes/aabnoterules.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/notefields.h"
#include "supplynotes/ui/notetabs.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printset.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>

namespace kv::supplynotes {

using db::Dataset;

namespace {

// Searches all descendants, not only direct children, and returns the first label whose text
// matches exactly. Returns null when none matches, and every caller checks for that.
QLabel* labelWithText(QWidget* parent, const QString& text)
{
    for (QLabel* l : parent->findChildren<QLabel*>()) {
        if (l->text() == text)
            return l;
    }
    return nullptr;
}

// Restores a flag when the scope ends, also on an exception.
class FlagScope
{
public:
    // Saves the earlier value instead of assuming false, so nested scopes each restore what they
    // found.
    explicit FlagScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_was; }

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

// Reworks the shared note window for FH Aalsmeer. Several labels are found by their current text
// and then renamed or recaptioned, so each lookup must run before any text change that would hide
// it from a later lookup.
TVBAabform::TVBAabform(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("VBAabform"));
    BaseCaption = QStringLiteral("Aanvoerbrief FH Aalsmeer");
    setWindowTitle(BaseCaption);
    LogoLabel->setPixmap(QPixmap::fromImage(kv::core::AuctionLogo(1, QSize(96, 32))));

    // Sale types: "Klok" and "FHC"; the fresh-auction kinds follow the product type.
    if (QAbstractButton* fhc = m_abtypeGroup->button(AabFHC))
        fhc->setText(QStringLiteral("FHC"));
    ABtype->setToolTip(QStringLiteral("Klok\r\nFHC = Connect (voorheen MVA)\r\nMV Vers/denenveilen Monsterpartij\r\n"
                                      "VV vers/denenveilen Verzamel+LV brieven\r\nCC Vooropveilen (Denen zonder monsterkar)"));
    // A product-type change rebuilds the fresh-auction sale-type buttons and switches the auction
    // group's input mask.
    connect(ProductType, &QComboBox::activated, this, [this] { ProductTypeChanged(); });

    // Delivery kinds of the FHC tab.
    PageControl->setTabText(int(NoteTab::BB), QStringLiteral("FHC"));
    // Runs only when the FHC page exists. The group box is searched for across the whole window.
    if (auto* kinds = m_bbPage ? findChild<QGroupBox*>(QStringLiteral("AANVOERTYPE")) : nullptr) {
        if (auto* group = kinds->findChild<QButtonGroup*>()) {
            const char* const texts[] = {"LOG", "BLO", "LOG+"};
            // Buttons with ids 0 to 2 are reused when present and otherwise created and registered
            // under that id, so the group's ids match the field values. The binder then shows the
            // current value, so a created button is checked when it should be.
            for (int id = 0; id < 3; ++id) {
                QAbstractButton* b = group->button(id);
                if (!b) {
                    b = new QRadioButton(kinds);
                    b->setObjectName(QStringLiteral("AANVOERTYPE%1").arg(id));
                    kinds->layout()->addWidget(b);
                    group->addButton(b, id);
                }
                b->setText(QLatin1String(texts[id]));
            }
            if (auto* binder = kinds->findChild<ui::FieldBinder*>())
                binder->showValue();
        }
    }

    // The location is always Aalsmeer.
    VestigingcxDBImageComboBox->hide();
    if (QLabel* l = labelWithText(this, QStringLiteral("Vestiging"))) {
        l->setObjectName(QStringLiteral("VestigingLabel"));
        l->hide();
    }
    if (QLabel* l = labelWithText(m_pages[int(NoteTab::Partijen)], QStringLiteral("Veilgroep"))) {
        // Given an object name so that UpdateNoteTypeControls can find the label by name after its
        // text changes to "Groep".
        l->setObjectName(QStringLiteral("VGnrLabel"));
        l->setText(QStringLiteral("Groep"));
    }

    // Fust tab.
    if (QLabel* l = labelWithText(m_fustPage, QStringLiteral("Karnummers"))) {
        l->setObjectName(QStringLiteral("KarnrmemoLabel"));
        l->setText(QStringLiteral("1e aanvoerbriefnr. op \"deelkar\" (indien kleine partij op kar andere kleine partij)"));
    }
    if (auto* memo = m_fustPage->findChild<QPlainTextEdit*>(QStringLiteral("KARNRS")))
        memo->setToolTip(QStringLiteral("Vul hier briefnummer in behorende bij de 1e partij op de\r\nkar in geval van "
                                        "meerdere partijen met aparte brieven op\r\neen enkele kar."));
    if (auto* shelves = m_fustPage->findChild<QGroupBox*>(QStringLiteral("LegbordenGroup")))
        shelves->setTitle(QStringLiteral("Platen/Legborden/extra bledden"));
    // FH Aalsmeer takes Danish containers (the paper note prints their settlement number and name) and the
    // auction's photo service.
    m_fustPage->setDanishGroupVisible(true);
    if (auto* photo = findChild<QCheckBox*>(QStringLiteral("FOTODIENST")))
        photo->setVisible(true);

    // FHC captions of the partijen grid.
    m_partijenPage->setBandCaption(QStringLiteral("Ordnrs.FHC-BB/Koper"), QStringLiteral("Ordnr.FHC/Koper"));
    m_partijenPage->setCellCaption(QStringLiteral("BBPRIJS"), QStringLiteral("FHC prijs"));
    m_partijenPage->setCellCaption(QStringLiteral("BBORDERNR"), QStringLiteral("FHC ordernummer"));
    m_partijenPage->setCellCaption(QStringLiteral("BBKOPERORDNR"), QStringLiteral("Koper ordernummer"));
    // Fust codes are limited to three characters.
    m_partijenPage->setCellMaxLength(QStringLiteral("FUSTCODE"), 3);
    m_partijenPage->setPositieCItems(kv::core::FHPositieCItems());

    // The auction group: three letters or digits; after a product-type change the plants' or the others' form.
    if (QLineEdit* edit = Veilgroepnr->lineEdit())
        edit->setInputMask(QStringLiteral("nnn"));

    // The note number as EAN-13 with its check digit and text.
    NoteBarcode->setChecksum(true);
    NoteBarcode->setShowText(toolkit::bcoCode);
    NoteBarcode->setShowTextPosition(toolkit::stpBottomCenterEAN13);

    // OK leaves the note at Aalsmeer.
    for (QPushButton* b : {OKBtn, OKNieuwBtn})
        disconnect(b, &QPushButton::clicked, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(false); });
    connect(OKNieuwBtn, &QPushButton::clicked, this, [this] { OKBtnClick(true); });
}

int TVBAabform::abtype()
{
    // Read from the note's current record on each call, so it reflects pending dataset edits but
    // not values still only in controls.
    return note().value(QStringLiteral("ABTYPE")).toInt();
}

int TVBAabform::productType()
{
    return note().value(QStringLiteral("PRODUCTTYPE")).toInt();
}

void TVBAabform::ReadOptions()
{
    TAVBriefForm::ReadOptions();
    // Without delivery settings the three options keep whatever the base read.
    if (!m_env.delivery)
        return;
    FAutoFill = m_env.delivery->value(keys::VBA.autoinvul);
    FillCheck = m_env.delivery->value(keys::VBA.invulcheck);
    DefaultProductType = m_env.delivery->value(keys::VBA.stdprod);
}

bool TVBAabform::CheckAuctionRules(QString& msg)
{
    if (!TAVBriefForm::CheckAuctionRules(msg))
        return false;
    // Copies control contents into the note first, so values typed but not yet posted are checked
    // too. An empty rules text means the note passes.
    takeOverControls();
    msg = AabAuctionRulesText(abtype(), note().value(QStringLiteral("GPCODE")).toString());
    return msg.isEmpty();
}

void TVBAabform::CheckGPCarts()
{
    takeOverControls();
    const QString text = AabGPCartsText(IsGP(), abtype(), note().value(QStringLiteral("NWAGENS")).toInt(),
                                        aflev().PartijenCount());
    // Reports failure by throwing rather than by a return value.
    if (!text.isEmpty())
        throw NoteCheckError(text);
}

void TVBAabform::CheckNoteNumber(const QString& number)
{
    TAVBriefForm::CheckNoteNumber(number);
    // A blank number is the missing-field check's (and an empty follow-cart list has no lines).
    if (number.trimmed().isEmpty())
        return;
    const QString text = AabNoteNumberText(number);
    if (text.isEmpty())
        return;
    // The follow-cart memo is shown before throwing, so the user sees the numbers the message
    // refers to.
    ShowVolgwagensMemo(true);
    throw NoteCheckError(text);
}

void TVBAabform::SetupPrinter()
{
    toolkit::TPrintSet& ps = printSet();
    ps.setOrientation(1);
    const bool a4 = m_env.delivery && m_env.delivery->value(keys::VBA.printA4);
    ps.setPaperSize(a4 ? toolkit::kPaperA4 : toolkit::kPaperFanfold);
    // Without settings the key's default bin is used. Values outside 0 to 255 cannot fit the byte
    // index, so the printer's bin is left as it was, e.g. for -1.
    const int bin = m_env.delivery ? m_env.delivery->value(keys::VBA.bin) : keys::VBA.bin.def;
    if (bin >= 0 && bin <= 255)
        ps.setBinByIndex(quint8(bin));
}

int TVBAabform::GetNoteCount()
{
    // The base count is adjusted for the sale type.
    return AabNoteCount(TAVBriefForm::GetNoteCount(), abtype());
}

void TVBAabform::ApplyColumnOptions()
{
    applyBandOptions(keys::VBA);
}

void TVBAabform::CartCountChanged()
{
    TAVBriefForm::CartCountChanged();
    // While printing, only the base handling runs.
    if (isPrinting())
        return;
    Dataset& n = note();
    if (FAutoFill && QDialog::isVisible() && partijen().isActive()) {
        // The GP code is filled automatically only with auto-fill on, the window visible and
        // partijen open. A nullopt result leaves the current code untouched.
        const std::optional<QString> code = AabAutoGPCode(aflev().PartijenCount(), abtype(), NWAGENS->text());
        if (code)
            SetNoteGPCode(n, *code);
    }
    QgDBcomboboxChange();
}

void TVBAabform::UpdateNoteTypeControls(bool initial)
{
    // Does nothing while hidden or during cancel, including the base update.
    if (!QDialog::isVisible() || m_cancelling)
        return;
    TAVBriefForm::UpdateNoteTypeControls(initial);
    Dataset& n = note();
    const bool bb = IsBBNote();
    // With auto-fill on, the auction group is locked and cleared for a BB note of product type 3.
    const bool groupEnabled = !(FAutoFill && bb && productType() == 3);
    Veilgroepnr->setEnabled(groupEnabled);
    if (QLabel* l = findChild<QLabel*>(QStringLiteral("VGnrLabel")))
        l->setEnabled(groupEnabled);
    if (!groupEnabled)
        ClearNoteAuctionGroup(n);
    // Rest-cart fusten apply only to a BB note with the GP fusten group enabled and more than one
    // cart. With NWAGENS 1 the field is disabled but keeps its value, and only a non-BB note
    // clears it.
    const bool rest = bb && FustenGPGroup->isEnabled() && n.value(QStringLiteral("NWAGENS")).toInt() > 1;
    FUSTENRESTKAR->setEnabled(rest);
    RestkarLabel->setEnabled(rest);
    if (!bb)
        ClearNoteRestCartFusten(n);
}

void TVBAabform::GetRemainingNotesPrompt(int& count, QString& prompt)
{
    TAVBriefForm::GetRemainingNotesPrompt(count, prompt);
    // A Vers VV note adds one more note to print and replaces the base prompt.
    if (abtype() == AabVersVV) {
        ++count;
        prompt = AabRemainingNotesPrompt(AabVersVV);
    }
}

void TVBAabform::PrintAVBCopies(int cartIndex, int noteIndex)
{
    TAVBriefForm::PrintAVBCopies(cartIndex, noteIndex);
    // Extra copies exist only for paper type 1. The BB copy prints first, then progress is set to
    // 70 whether or not a copy printed, then the normal copy.
    if (note().value(QStringLiteral("AVBPAPERTYPE")).toInt() != 1)
        return;
    const auto option = [this](const settings::BoolKey& key) { return m_env.delivery && m_env.delivery->value(key); };
    if (option(keys::VBA.printBBCopy))
        PrintAVB(cartIndex, noteIndex, 1, true);
    if (PrintProgress)
        PrintProgress->setPosition(70);
    if (option(keys::VBA.printCopy))
        PrintAVB(cartIndex, noteIndex, 1, false);
}

void TVBAabform::FormShow()
{
    TAVBriefForm::FormShow();
    Dataset& n = note();
    SetNoteLocation(n, 1);
    // The buttons are built before the new-note defaults, so that a changed sale type has its
    // button, and built again afterwards because the sale type may have changed.
    UpdateABtypeItems();
    if (!editingExisting()) {
        const QHash<QString, QVariant>& last = aflev().LastAVBValues();
        std::optional<int> previous;
        if (!last.isEmpty() && !last.value(QStringLiteral("ABTYPE")).isNull())
            previous = last.value(QStringLiteral("ABTYPE")).toInt();
        // A new note takes its sale type from the previous note's ABTYPE when repeat option 0
        // allows it. An absent or null previous value is passed as nullopt.
        const bool repeat = m_env.delivery && m_env.delivery->repeatOption(0);
        const int type = AabNewNoteSaleType(abtype(), previous, repeat);
        if (type != abtype())
            SetNoteSaleType(n, type);
        SetNotePaperType(n, m_env.delivery && m_env.delivery->value(keys::VBA.printA4));
    }
    UpdateABtypeItems();
    // Self-inspection is always switched on, and its checkbox is hidden so the user cannot change
    // it.
    SetNoteSelfInspection(n, true);
    ZELFKEUREN->hide();
    if (abtype() == AabVersVV)
        ClearNoteGPCode(n);
}

void TVBAabform::ProductTypeChanged()
{
    UpdateABtypeItems();
    if (QLineEdit* edit = Veilgroepnr->lineEdit())
        edit->setInputMask(productType() == 3 ? QStringLiteral("00n;_") : QStringLiteral("000;_"));
}

void TVBAabform::ABtypecxDBRadioGroupClick()
{
    TAVBriefForm::ABtypecxDBRadioGroupClick();
    // Button rebuilds in UpdateABtypeItems set this flag, so programmatic changes skip the
    // clearing, the warning and the follow-cart refill.
    if (m_suspendABtypeClick)
        return;
    const int chosen = m_abtypeGroup->checkedId();
    if (chosen == AabVersVV) {
        GPcode->setCurrentText(QString());
        ClearNoteGPCode(note());
    }
    QWidget* focus = QApplication::focusWidget();
    // Focus inside the sale-type group marks the change as the user's own, which AabMVWarningDue
    // takes into account.
    const bool groupFocus = focus && (focus == ABtype || ABtype->isAncestorOf(focus));
    if (AabMVWarningDue(groupFocus, !editingExisting(), aflev().PrevABtype(), chosen)) {
        const QString previous = aflev().LastAVBValues().value(QStringLiteral("ABVOLGNR")).toString();
        m_env.dialogs->warning(AabMVWarningText(previous, AVBnrcxDBMaskEdit->text()));
    }
    FillFollowCartNumbers();
}

void TVBAabform::OKBtnClick(bool nextNote)
{
    TAVBriefForm::OKBtnClick(nextNote);
    Dataset& n = note();
    // The location is set again only when the note still has a current record after the base
    // handling.
    if (!n.isActive() || n.isEmpty())
        return;
    SetNoteLocation(n, 1);
}

void TVBAabform::UpdateABtypeItems()
{
    // Keeps the rebuild below from running the click handler's clearing and warning. The flag is
    // restored on every return path.
    FlagScope suspended(m_suspendABtypeClick);
    // buttons() returns its list by value, so removing and deleting buttons during the loop does
    // not disturb the iteration.
    for (QAbstractButton* b : m_abtypeGroup->buttons()) {
        if (m_abtypeGroup->id(b) > AabFHC) {
            m_abtypeGroup->removeButton(b);
            delete b;
        }
    }
    Dataset& n = note();
    if (!n.isActive() || n.isEmpty())
        return;
    const int type = productType();
    const AabSaleTypeChoice choice = AabSaleTypesFor(type, abtype());
    if (choice.itemCount > 2) {
        const std::pair<const char*, int> items[] = {{"Vers MV", AabVersMV}, {"Vers VV", AabVersVV}, {"CC", AabCC}};
        for (const auto& [text, id] : items) {
            auto* rb = new QRadioButton(QString::fromLatin1(text), ABtype);
            ABtype->layout()->addWidget(rb);
            m_abtypeGroup->addButton(rb, id);
        }
    }
    // When the product type no longer allows the chosen sale type, the note takes the choice's
    // replacement. The binder then checks the matching button among the rebuilt ones.
    if (choice.chosen != abtype())
        SetNoteSaleType(n, choice.chosen);
    if (auto* binder = ABtype->findChild<ui::FieldBinder*>())
        binder->showValue();
}

} // namespace kv::supplynotes
