// The note window of FloraHolland: its own controls, rules, numbers from the note-number series and copies.
#include "supplynotes/ui/bvfabform.h"

#include "core/codes/picklists.h"
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"
#include "platform/ui/progressbox.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"
#include "supplynotes/fhnoterules.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/notefields.h"
#include "supplynotes/ui/fhbriefnummers.h"
#include "supplynotes/ui/notegrid.h"
#include "supplynotes/ui/notetabs.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace kv::supplynotes {

// The constructor works on the base window's controls, so it must run after them. It renames
// sale-type button 1, adds buttons 2–4, shows this window's boxes and adds the own cart sequence
// field. It then reshapes the partijen grid. The widgets made here are parented to the window, so
// Qt deletes them with it.
TBVFabform::TBVFabform(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("BVFabform"));
    BaseCaption = QStringLiteral("Aanvoerbrief Veiling FloraHolland");
    setWindowTitle(BaseCaption);
    // FloraHolland's sale types: 1-3 are BB kinds, 4 the clock service.
    if (QAbstractButton* bb = m_abtypeGroup->button(1))
        bb->setText(QStringLiteral("FHC"));
    // Buttons 2, 3 and 4 go into the ABtype layout and into the group under these fixed ids.
    // checkedId() returns the ids, not the order, so the type rules depend on them.
    for (const auto& [text, id] : {std::pair{"IB", 2}, std::pair{"FHCM", 3}, std::pair{"KS", 4}}) {
        auto* rb = new QRadioButton(QString::fromLatin1(text), ABtype);
        ABtype->layout()->addWidget(rb);
        m_abtypeGroup->addButton(rb, id);
    }

    // The boxes this window shows; the quality group is not FloraHolland's; the paper follows the setting.
    for (QCheckBox* box : {SINGLE_AVB, MONSTERBRIEF, ZELFKEUREN})
        box->setVisible(true);
    // The photo box has no member pointer and is found by object name. If no child has that name,
    // the step is skipped.
    if (auto* photo = findChild<QCheckBox*>(QStringLiteral("FOTODIENST")))
        photo->setVisible(true);
    Qcode->setVisible(false);
    if (auto* label = findChild<QLabel*>(QStringLiteral("QcodeLabel")))
        label->setVisible(false);
    // Users can no longer choose the paper type here. For a new note, FormShow sets it from the
    // print-on-A4 setting.
    AVBpapertype->setEnabled(false);
    // The BB tab gets the same caption as sale-type button 1.
    PageControl->setTabText(int(NoteTab::BB), QStringLiteral("FHC"));
    // The existing group box is reused under another title and made visible. If it is not found,
    // nothing changes.
    if (auto* related = findChild<QGroupBox*>(QStringLiteral("MonsterveilenGroup"))) {
        related->setTitle(QStringLiteral("Denenveilen"));
        related->setVisible(true);
    }

    // Own cart sequence number, beside the boxes above the tabs.
    EigenKarvolgnrcxDBTextEdit = new QLineEdit(this);
    EigenKarvolgnrcxDBTextEdit->setObjectName(QStringLiteral("EigenKarvolgnrcxDBTextEdit"));
    EigenKarvolgnrcxDBTextEdit->setMaximumWidth(60);
    EigenKarvolgnrcxDBTextEdit->setToolTip(QStringLiteral(
        "Eigen karvolgnummer. Vul in indien u een nummer voor de volgorde karopstelling zelft wilt invullen.\r\n"
        "Let op: alleen voor Klok en alleen voor 1 kar GP of KP brieven.\r\n"
        "Voor GP wordt het nummer gebruikt voor volgorde GP karren indien\r\nkarnummeroptie aan staat."));
    EigenKarVolgnrLabel = new QLabel(QStringLiteral("Karvolgnr"), this);
    EigenKarVolgnrLabel->setObjectName(QStringLiteral("EigenKarVolgnrLabel"));
    EigenKarVolgnrLabel->setToolTip(EigenKarvolgnrcxDBTextEdit->toolTip());
    // As buddy, the label's mnemonic moves focus to the edit. The label also shares the edit's
    // tooltip.
    EigenKarVolgnrLabel->setBuddy(EigenKarvolgnrcxDBTextEdit);
    // The binder keeps the text in EIGENKARVOLGNR. Its edited signal drives the cart count
    // reaction below.
    connect(ui::bindLineEdit(EigenKarvolgnrcxDBTextEdit, &note(), QStringLiteral("EIGENKARVOLGNR")),
            &ui::FieldBinder::edited, this, [this] {
                // The reaction runs only while the field has focus. Values written into the field
                // another way do not rerun NwagensChanged.
                if (EigenKarvolgnrcxDBTextEdit->hasFocus())
                    NwagensChanged();
            });
    // The code searches only the direct child layouts of the top-level box layout, for the row
    // that holds ZELFKEUREN. If the main layout is not a box layout, or no row holds the box, the
    // two widgets stay unplaced.
    if (auto* main = qobject_cast<QBoxLayout*>(layout())) {
        for (int i = 0; i < main->count(); ++i) {
            auto* row = qobject_cast<QBoxLayout*>(main->itemAt(i)->layout());
            if (!row || row->indexOf(ZELFKEUREN) < 0)
                continue;
            // For example, ZELFKEUREN at index 3 puts the label at 4 and the edit at 5.
            const int at = row->indexOf(ZELFKEUREN) + 1;
            row->insertWidget(at, EigenKarVolgnrLabel);
            row->insertWidget(at + 1, EigenKarvolgnrcxDBTextEdit);
            break;
        }
    }

    adaptPartijenGrid();
    // The note number's barcode is printed as Code 39.
    NoteBarcode->setTyp(kv::toolkit::bcCode39);
}

// Each changeCell finds a cell description by field name and edits it in place. The service-code
// cell is turned into an information-code list. The A/B/C position labels become 1/2/3.
void TBVFabform::adaptPartijenGrid()
{
    PartijenPage& grid = *m_partijenPage;
    grid.setBandCaption(11, QStringLiteral("Ordnr.FHC/Koper"));
    grid.setBandCaption(9, QStringLiteral("Srv.code/Inf.code"));
    grid.changeLabel(QStringLiteral("PosA/B/C:"), QStringLiteral("Pos1/2/3:"));
    const std::pair<const char*, const char*> positions[] = {{"PKA", "Pos 1"}, {"PKB", "Pos 2"}, {"PKC", "Pos 3"}};
    for (const auto& [field, caption] : positions)
        grid.changeCell(QLatin1String(field), [cap = caption](GridCell& c) { c.hint = QLatin1String(cap); });
    // Position C offers this auction's own item list instead of the generic one.
    grid.setPositieCItems(kv::core::FHPositieCItems());
    // The second row of the service-code band holds the information code here.
    grid.changeCell(QStringLiteral("VOORBEHMIDDEL"), [](GridCell& c) {
        // The cell now reads and writes INFOCODE instead of VOORBEHMIDDEL. The print view also
        // takes row.infoCode from INFOCODE.
        c.field = QStringLiteral("INFOCODE");
        c.hint = QStringLiteral("Informatiecode");
        // A code of the list: typed digits search it, a code no item starts with is refused.
        c.editor = CellEditor::List;
        c.listEditable = false;
        // A length of 0 and an empty mask remove the text limits the old cell had. The list
        // supplies the values instead.
        c.maxLength = 0;
        c.inputMask.clear();
        // The items are built each time the list is asked for. Each pairs the full text with its
        // first word as the code, for example "X12 Tekst" gives the code "X12".
        c.items = [] {
            PickList list;
            for (const QString& item : kv::core::InfocodeItems())
                list.append({item, item.section(u' ', 0, 0).trimmed()});
            return list;
        };
    });
    // Container codes are cut to at most three characters.
    grid.changeCell(QStringLiteral("FUSTCODE"), [](GridCell& c) { c.maxLength = 3; });
    grid.changeCell(QStringLiteral("BBORDERNR"), [](GridCell& c) { c.hint = QStringLiteral("FHC ordernr"); });
    // The two order hints match the two halves of the "Ordnr.FHC/Koper" band caption.
    grid.changeCell(QStringLiteral("BBKOPERORDNR"), [](GridCell& c) { c.hint = QStringLiteral("Koper ordernr"); });
}

void TBVFabform::ReadOptions()
{
    // The base options are read first. Without delivery settings, the three fields below keep the
    // values they already had.
    TAVBriefForm::ReadOptions();
    if (!m_env.delivery)
        return;
    // FAutoFill gates the automatic GP code in CartCountChanged and the group clearing in
    // NoteKindChanged.
    FAutoFill = m_env.delivery->value(keys::FH.autoinvul);
    FillCheck = m_env.delivery->value(keys::FH.invulcheck);
    DefaultProductType = m_env.delivery->value(keys::FH.stdprod);
}

TBVFabform::~TBVFabform() = default;

void TBVFabform::FormShow()
{
    TAVBriefForm::FormShow();
    kv::db::Dataset& n = note();
    // Each show starts with no series numbers consumed. FillFollowCartNumbers and CheckNote then
    // fetch them again for this edit.
    BriefnrsConsumed = false;
    // The note is put into edit first, so the rules below can write its fields.
    if (!n.isEditing())
        n.edit();
    ApplyNoFustChargeRule(n, IsBBNote());
    // Only a new note takes its paper type from the setting. An existing note keeps the paper type
    // it was saved with.
    if (!aflev().EditingExisting()) {
        const bool printA4 = m_env.delivery && m_env.delivery->value(keys::FH.printA4);
        SetNotePaperType(n, printA4);
    }
    // This must follow SetNotePaperType, because it reads AVBPAPERTYPE.
    lockSeriesNumbers();
    // SavedCartCount is the last cart count that got numbers. FillFollowCartNumbers restores it
    // when the series refuses.
    SavedCartCount = n.value(QStringLiteral("NWAGENS")).toInt();
    UpdateEigenKarvolgnr();
}

// A note on blank A4 takes its numbers from the series: they are not typed.
void TBVFabform::lockSeriesNumbers()
{
    // Only blank A4 locks the two number fields. Nothing here enables them again for another paper
    // type.
    if (note().value(QStringLiteral("AVBPAPERTYPE")).toInt() != 1)
        return;
    AVBnrcxDBMaskEdit->setEnabled(false);
    ABvolgnrs_volgwagens->setEnabled(false);
}

void TBVFabform::InstBtnClick()
{
    // The images tab runs the base settings action without marking the settings window.
    if (currentTab() == NoteTab::Beelden) {
        TAVBriefForm::InstBtnClick();
        return;
    }
    // The settings window refuses a change of the blank-A4 option while a FloraHolland note is open.
    const auto mark = [this](bool on) {
        // The callback is optional. Without it, marking does nothing.
        if (m_env.markDeliverySettingsFromFHNote)
            m_env.markDeliverySettingsFromFHNote(on);
    };
    mark(true);
    // The mark is cleared both on a normal return and before the exception is rethrown, so the
    // settings window never stays flagged.
    try {
        TAVBriefForm::InstBtnClick();
    } catch (...) {
        mark(false);
        throw;
    }
    mark(false);
    // The lock is applied again after the settings window closes, in case the paper type is now
    // blank A4.
    lockSeriesNumbers();
}

void TBVFabform::ABtypecxDBRadioGroupClick()
{
    TAVBriefForm::ABtypecxDBRadioGroupClick();
    // After the base handles the type change, the cart sequence field is enabled or disabled for
    // the new type.
    UpdateEigenKarvolgnr();
}

void TBVFabform::VestigingcxImageComboBoxPropertiesEditValueChanged()
{
    TAVBriefForm::VestigingcxImageComboBoxPropertiesEditValueChanged();
    // Only a location chosen by the user (the combo has focus) reruns the cart count logic,
    // including the GP code fill.
    if (VestigingcxDBImageComboBox->hasFocus())
        CartCountChanged();
    const int vest = note().value(QStringLiteral("VEILVESTNR")).toInt();
    // Location 24 makes band 13 of the partijen grid visible.
    if (vest == 24)
        m_partijenPage->setBandVisible(13, true);
    // The florist clock box shows only at location 2 on a non-BB note. UpdateNoteTypeControls uses
    // the same rule.
    BLOEMISTENKLOK->setVisible(vest == 2 && !IsBBNote());
    UpdateEigenKarvolgnr();
}

void TBVFabform::UpdateEigenKarvolgnr()
{
    const int vest = note().value(QStringLiteral("VEILVESTNR")).toInt();
    // The field is enabled only for button id 0 at a location other than 2 or 4. For example, id 0
    // at location 24 enables it, while any other id disables it.
    const bool enabled = m_abtypeGroup->checkedId() == 0 && vest != 2 && vest != 4;
    EigenKarvolgnrcxDBTextEdit->setEnabled(enabled);
    EigenKarVolgnrLabel->setEnabled(enabled);
}

void TBVFabform::SetNoteNumberMask()
{
    // Five letters or digits and a letter, upper case.
    AVBnrcxDBMaskEdit->setInputMask(QStringLiteral(">NNNNNA;_"));
}

void TBVFabform::ApplyColumnOptions()
{
    // Rhein-Maas always shows the plant passport and country band.
    applyBandOptions(keys::FH, note().value(QStringLiteral("VEILVESTNR")).toInt() == 24);
}

void TBVFabform::UpdateNoteTypeControls(bool initial)
{
    // The base runs first. The auction rules below then override the controls it set.
    TAVBriefForm::UpdateNoteTypeControls(initial);
    kv::db::Dataset& n = note();
    const bool bb = IsBBNote();
    // Button id 0 counts as the sample kind, and only that kind enables MONSTERBRIEF.
    const bool sample = m_abtypeGroup->checkedId() == 0;
    // Cleared before the boxes are disabled: showing a value enables a bound box again.
    ApplyFHNoteKind(n, bb, sample);
    // The auction group and its label are enabled only for non-BB notes.
    Veilgroepnr->setEnabled(!bb);
    if (auto* label = findChild<QLabel*>(QStringLiteral("VeilgroepLabel")))
        label->setEnabled(!bb);
    // The load carrier page is refreshed after ApplyFHNoteKind has written the note.
    m_fustPage->updateLadingdrager();
    MONSTERBRIEF->setEnabled(sample);
    BLOEMISTENKLOK->setVisible(n.value(QStringLiteral("VEILVESTNR")).toInt() == 2 && !bb);
}

void TBVFabform::NoteKindChanged()
{
    kv::db::Dataset& n = note();
    // The group is cleared only when autofill is on, the window is visible, the note is being
    // edited, no cancel is in progress and the note is BB. Loading or cancelling a note never
    // clears it.
    if (FAutoFill && QDialog::isVisible() && n.isEditing() && !m_cancelling && IsBBNote())
        ClearNoteAuctionGroup(n);
}

// This empty override stops the base's location reaction for this window. Location changes are
// handled in VestigingcxImageComboBoxPropertiesEditValueChanged.
void TBVFabform::LocationChanged() {}

TfFHbriefnummers& TBVFabform::FHbriefnrsForm()
{
    // The form is made once and kept by the unique_ptr, so all callers in this window share one
    // BriefNrDataArray. It dereferences m_env.connection. Every caller here reaches it only after
    // seriesNumbered() or a connection check.
    if (!m_fhBriefnrsForm) {
        m_fhBriefnrsForm = std::make_unique<TfFHbriefnummers>(*m_env.connection, m_env.reg,
                                                              m_env.makeConnectProgress, this);
        // What it changes is committed or dropped with this note.
        m_fhBriefnrsForm->setCommittedByCaller(true);
    }
    return *m_fhBriefnrsForm;
}

bool TBVFabform::CheckAuctionRules(QString& msg)
{
    // The base rules run first. If they fail, msg keeps the base's text.
    if (!TAVBriefForm::CheckAuctionRules(msg))
        return false;
    msg.clear();
    // Pending control edits are taken over first, so the fields read below hold what is on screen.
    takeOverControls();
    kv::db::Dataset& n = note();
    const auto i = [&n](const char* field) { return n.value(QLatin1String(field)).toInt(); };
    FHNoteFacts f;
    f.karnrsControl = m_env.delivery && m_env.delivery->value(keys::BVFkarnrscontrole);
    auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("KARNRS"));
    // The memo is preferred over the stored field. Line ends are normalised and one trailing
    // newline is dropped, so "12\r\n13\r\n" gives two lines, not three. Empty text gives no lines.
    QString text = memo ? memo->toPlainText() : n.value(QStringLiteral("KARNRS")).toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (!text.isEmpty())
        f.cartNumberLines = text.split(u'\n');
    f.bbNote = IsBBNote();
    f.nwagensCount = i("NwagensCount");
    f.ladingdrager = i("LADINGDRAGER");
    f.legbordenPerKar = i("LEGBORDENPERKAR");
    f.productType = i("PRODUCTTYPE");
    f.vestnr = i("VEILVESTNR");
    // The number is the fallback, empty for location 0. The combo's visible text replaces it when
    // the combo exists.
    f.vestigingText = f.vestnr == 0 ? QString() : QString::number(f.vestnr);
    if (auto* vest = findChild<QComboBox*>(QStringLiteral("VestigingcxDBImageComboBox")))
        f.vestigingText = vest->currentText();
    f.abtype = i("ABTYPE");
    f.monsterbrief = n.value(QStringLiteral("MONSTERBRIEF")).toBool();
    f.gp = IsGP();
    f.partijCount = aflev().PartijenCount();
    f.relatedAvbnr = n.value(QStringLiteral("RELATEDAVBNR")).toString();
    // Only the first failing rule is reported. A failure on the containers tab switches to that
    // tab and focuses the cart-number memo.
    if (const auto failure = CheckFHAuctionRules(f)) {
        msg = failure->message;
        if (failure->tab == NoteTab::Fust) {
            activateTab(NoteTab::Fust);
            if (memo)
                memo->setFocus();
        }
        return false;
    }
    return true;
}

QString TBVFabform::GetMissingCartField()
{
    // Controls are taken over first, so the counts below include unposted edits.
    takeOverControls();
    kv::db::Dataset& n = note();
    return FHMissingCartField(aflev().PartijenCount(), n.value(QStringLiteral("NWAGENS")).toInt(), IsBBNote(),
                              n.value(QStringLiteral("SINGLE_AVB")).toBool(), n.value(QStringLiteral("AANVOERTYPE")).toInt(),
                              n.value(QStringLiteral("FUSTENPERKAR")).toInt());
}

int TBVFabform::GetNoteCount()
{
    // The base count is adjusted by the auction's own note count rule.
    const int count = TAVBriefForm::GetNoteCount();
    kv::db::Dataset& n = note();
    return FHNoteCount(count, n.value(QStringLiteral("SINGLE_AVB")).toBool(), IsGP(), n.value(QStringLiteral("NWAGENS")).toInt(),
                       IsBBNote(), n.value(QStringLiteral("AANVOERTYPE")).toInt());
}

void TBVFabform::CheckNoteNumber(const QString& number)
{
    // The base check runs first and may throw before the checks below.
    TAVBriefForm::CheckNoteNumber(number);
    const bool blankA4 = note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1;
    const bool printA4 = m_env.delivery && m_env.delivery->value(keys::FH.printA4);
    // An existing note uses its saved paper type, and a new note uses the A4 setting. Series
    // numbers come from the series, so the forbidden-letter check is skipped for them.
    if (aflev().EditingExisting() ? blankA4 : printA4)
        return; // series numbers
    const QString text = FHForbiddenLettersText(number);
    if (text.isEmpty())
        return;
    // The follow-cart memo is shown before the throw, so the numbers are on screen with the
    // message.
    ShowVolgwagensMemo(true);
    throw NoteCheckError(text);
}

void TBVFabform::CartCountChanged()
{
    TAVBriefForm::CartCountChanged();
    // While printing, only the base reaction runs. The GP code and the quality combo are left
    // alone.
    if (isPrinting())
        return;
    kv::db::Dataset& n = note();
    // The GP code is filled only with autofill on, the window visible and partijen open. An empty
    // result keeps the current code.
    if (FAutoFill && QDialog::isVisible() && partijen().isActive()) {
        const std::optional<QString> code =
            FHAutoGPCode(aflev().PartijenCount(), n.value(QStringLiteral("VEILVESTNR")).toInt(),
                         n.value(QStringLiteral("NWAGENS")).toString(), partijen().value(QStringLiteral("FUSTCOUNT")).toInt());
        if (code)
            SetNoteGPCode(n, *code);
    }
    // The quality combo is refreshed even when autofill is off.
    QgDBcomboboxChange();
}

void TBVFabform::SetupPrinter()
{
    kv::toolkit::TPrintSet& ps = printSet();
    ps.setOrientation(1);
    const bool blankA4 = note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1;
    ps.setPaperSize(blankA4 ? kv::toolkit::kPaperA4 : kv::toolkit::kPaperFanfold);
    // The bin comes from the settings, or the key's default without them.
    const int bin = m_env.delivery ? m_env.delivery->value(keys::FH.bin) : keys::FH.bin.def;
    // The range check keeps the quint8 cast from wrapping, where 256 would become 0. Out of range,
    // the printer's current bin stays.
    if (bin >= 0 && bin <= 255)
        ps.setBinByIndex(quint8(bin));
}

void TBVFabform::PrintAVBCopies(int cartIndex, int noteIndex)
{
    TAVBriefForm::PrintAVBCopies(cartIndex, noteIndex);
    // Extra copies are printed only on blank A4. The pre-printed form stops after the base copies.
    if (note().value(QStringLiteral("AVBPAPERTYPE")).toInt() != 1)
        return;
    const auto option = [this](const settings::BoolKey& key) { return m_env.delivery && m_env.delivery->value(key); };
    // Each extra copy is printed with copyKind 1. The location-24 copy passes isCopy false, the
    // others true.
    if (note().value(QStringLiteral("VEILVESTNR")).toInt() == 24 && option(keys::ExtraCopyVRM))
        PrintAVB(cartIndex, noteIndex, 1, false);
    if (option(keys::FH.printBBCopy))
        PrintAVB(cartIndex, noteIndex, 1, true);
    // The progress box, when present, is set to 70 between the copies.
    if (PrintProgress)
        PrintProgress->setPosition(70);
    if (option(keys::FH.printCopy))
        PrintAVB(cartIndex, noteIndex, 1, true);
}

bool TBVFabform::seriesNumbered()
{
    // Only new blank-A4 notes with a database connection draw numbers from the series. Existing
    // notes keep the numbers they were saved with.
    return !aflev().EditingExisting() && note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1 && m_env.connection;
}

void TBVFabform::FillFollowCartNumbers()
{
    kv::db::Dataset& n = note();
    // Without the series, or once numbers are consumed for this edit, the base fills the follow
    // numbers.
    if (!seriesNumbered() || BriefnrsConsumed) {
        TAVBriefForm::FillFollowCartNumbers();
        SavedCartCount = n.value(QStringLiteral("NWAGENS")).toInt();
        return;
    }
    TfFHbriefnummers& series = FHbriefnrsForm();
    const int count = GetNoteCount();
    // A preview of count numbers is asked for without consuming them (last argument false). On
    // refusal, the cart count goes back to the last count that had numbers.
    if (!series.GetBriefnrs(series.BriefNrDataArray, count, aflev().FHMarginAsked(), false)) {
        SetNoteCartCount(n, SavedCartCount);
        return;
    }
    QStringList lines;
    // Entry 0 is the note's own number, so the follow lines run from entry 1 to count−1. For
    // example, count 3 gives entries 1 and 2, and a shorter array gives fewer lines.
    for (int i = 1; i < count && i < series.BriefNrDataArray.size(); ++i)
        lines << series.BriefNrDataArray[i].Briefnr;
    SetFollowCartNumbers(n, lines);
    SavedCartCount = n.value(QStringLiteral("NWAGENS")).toInt();
}

bool TBVFabform::CheckNote()
{
    kv::db::Dataset& n = note();
    const auto followLines = [&n] {
        QString text = n.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    };
    const auto putInNote = [&n](const TBriefNrDataArray& numbers) {
        QStringList lines;
        for (int i = 1; i < numbers.size(); ++i)
            lines << numbers[i].Briefnr;
        // The first entry becomes the note number and the rest the follow lines, so the array must
        // not be empty.
        SetNoteNumbers(n, numbers.first().Briefnr, lines);
    };
    // The numbers the note shows; the series numbers are refreshed before the checks (other notes keep
    // what the user typed), and numbers another workstation took meanwhile are replaced in the note.
    TBriefNrDataArray shown;
    // The snapshot keeps the numbers as shown before the refresh. The user is later told about any
    // number that differs from it.
    if (seriesNumbered() && !BriefnrsConsumed) {
        shown.append({QString(), n.value(QStringLiteral("ABVOLGNR")).toString().trimmed()});
        for (const QString& line : followLines())
            shown.append({QString(), line});
        FillFollowCartNumbers();
        const TBriefNrDataArray& preview = FHbriefnrsForm().BriefNrDataArray;
        // The note's numbers are replaced only when the preview's first number differs from the
        // one shown.
        if (!preview.isEmpty() && preview.first().Briefnr != shown.first().Briefnr)
            putInNote(preview);
    }
    bool result = TAVBriefForm::CheckNote();
    // The count is at least 1, even when the note count rule gives 0.
    const int count = std::max(1, GetNoteCount());
    if (!seriesNumbered() || !result)
        return result;
    TfFHbriefnummers& series = FHbriefnrsForm();
    // This compares the note's numbers with the series array and throws FHNumbersError on a
    // mismatch. No numbers have been consumed at that point.
    VerifyFHNumbers(n.value(QStringLiteral("ABVOLGNR")).toString().trimmed(), followLines(), count,
                    series.BriefNrDataArray);
    if (!BriefnrsConsumed) {
        const TBriefNrDataArray previewed = series.BriefNrDataArray;
        // Consumption (last argument true) asks for as many numbers as were previewed.
        result = series.GetBriefnrs(series.BriefNrDataArray, int(previewed.size()), aflev().FHMarginAsked(), true);
        if (!result)
            return false; // nothing consumed: the numbers stay open and editable
        // If consuming gave other numbers than the preview, for example ones another workstation
        // took, the note is updated.
        if (!ChangedFHNumbersText(previewed, series.BriefNrDataArray).isEmpty())
            putInNote(series.BriefNrDataArray);
        const QString changed = ChangedFHNumbersText(shown, series.BriefNrDataArray);
        if (!changed.isEmpty())
            m_env.dialogs->information(changed);
        // Numbers are consumed once per edit. Later checks skip the series and only lock the
        // fields.
        BriefnrsConsumed = true;
    }
    // The number fields are locked after every successful check of a series-numbered note,
    // including later checks once the numbers are consumed.
    SetNumbersEditable(false);
    return result;
}

bool TBVFabform::GetFHBriefnr(bool consume, bool& marginAsked, QString& nr)
{
    // Without a connection, the result is false and nr is left unchanged.
    if (!m_env.connection)
        return false;
    TBriefNrDataArray numbers;
    // One number is asked for, and consume is passed through. marginAsked goes into GetBriefnrs by
    // reference. nr is set only on success.
    if (!FHbriefnrsForm().GetBriefnrs(numbers, 1, marginAsked, consume) || numbers.isEmpty())
        return false;
    nr = numbers.first().Briefnr;
    return true;
}

} // namespace kv::supplynotes
