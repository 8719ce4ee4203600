#include "supplynotes/ui/auctionforms.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/progressbox.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"
#include "supplynotes/fhnoterules.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/ui/fhbriefnummers.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QRadioButton>
#include <QPlainTextEdit>

namespace kv::supplynotes {

namespace {

// AutoFill, FillCheck and the default product type from the auction's delivery settings.
void readAuctionOptions(const NoteEditorEnvironment& env, const QString& key, bool& autoFill, bool& fillCheck,
                        int& productType)
{
    if (!env.delivery)
        return;
    autoFill = env.delivery->boolValue(key + QStringLiteral("autoinvul"));
    fillCheck = env.delivery->boolValue(key + QStringLiteral("invulcheck"));
    productType = env.delivery->intValue(key + QStringLiteral("stdprod"));
}

} // namespace

TBVFabform::TBVFabform(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("BVFabform"));
    BaseCaption = QStringLiteral("Aanvoerbrief Veiling FloraHolland");
    setWindowTitle(BaseCaption);
    // FloraHolland's sale types: 1-3 are BB kinds, 4 the clock service.
    if (QAbstractButton* bb = m_abtypeGroup->button(1))
        bb->setText(QStringLiteral("FHC"));
    for (const auto& [text, id] : {std::pair{"IB", 2}, std::pair{"FHCM", 3}, std::pair{"KS", 4}}) {
        auto* rb = new QRadioButton(QString::fromLatin1(text), ABtype);
        ABtype->layout()->addWidget(rb);
        m_abtypeGroup->addButton(rb, id);
    }
}

void TBVFabform::ReadOptions()
{
    TAVBriefForm::ReadOptions();
    readAuctionOptions(m_env, QStringLiteral("BVF"), FAutoFill, FillCheck, DefaultProductType);
}

TBVFabform::~TBVFabform() = default;

TfFHbriefnummers& TBVFabform::FHbriefnrsForm()
{
    if (!m_fhBriefnrsForm)
        m_fhBriefnrsForm = std::make_unique<TfFHbriefnummers>(*m_env.connection, m_env.reg,
                                                              m_env.makeConnectProgress, this);
    return *m_fhBriefnrsForm;
}

bool TBVFabform::CheckAuctionRules(QString& msg)
{
    if (!TAVBriefForm::CheckAuctionRules(msg))
        return false;
    msg.clear();
    takeOverControls();
    kv::db::Dataset& n = note();
    const auto i = [&n](const char* field) { return n.value(QLatin1String(field)).toInt(); };
    FHNoteFacts f;
    f.karnrsControl = m_env.delivery && m_env.delivery->boolValue(QStringLiteral("BVFkarnrscontrole"));
    auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("KARNRS"));
    QString text = memo ? memo->toPlainText() : n.value(QStringLiteral("KARNRS")).toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (!text.isEmpty())
        f.cartNumberLines = text.split(u'\n');
    f.bbNote = IsBBNote();
    f.nwagensCount = i("NWAGENS");
    f.ladingdrager = i("LADINGDRAGER");
    f.legbordenPerKar = i("LEGBORDENPERKAR");
    f.productType = i("PRODUCTTYPE");
    f.vestnr = i("VEILVESTNR");
    f.vestigingText = f.vestnr == 0 ? QString() : QString::number(f.vestnr);
    if (auto* vest = findChild<QComboBox*>(QStringLiteral("VestigingcxDBImageComboBox")))
        f.vestigingText = vest->currentText();
    f.abtype = i("ABTYPE");
    f.monsterbrief = n.value(QStringLiteral("MONSTERBRIEF")).toBool();
    f.gp = IsGP();
    f.partijCount = aflev().PartijenCount();
    f.relatedAvbnr = n.value(QStringLiteral("RELATEDAVBNR")).toString();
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
    takeOverControls();
    kv::db::Dataset& n = note();
    return FHMissingCartField(aflev().PartijenCount(), n.value(QStringLiteral("NWAGENS")).toInt(), IsBBNote(),
                              n.value(QStringLiteral("SINGLE_AVB")).toBool(), n.value(QStringLiteral("AANVOERTYPE")).toInt(),
                              n.value(QStringLiteral("FUSTENPERKAR")).toInt());
}

int TBVFabform::GetNoteCount()
{
    const int count = TAVBriefForm::GetNoteCount();
    kv::db::Dataset& n = note();
    return FHNoteCount(count, n.value(QStringLiteral("SINGLE_AVB")).toBool(), IsGP(), n.value(QStringLiteral("NWAGENS")).toInt(),
                       IsBBNote(), n.value(QStringLiteral("AANVOERTYPE")).toInt());
}

void TBVFabform::CheckNoteNumber(const QString& number)
{
    TAVBriefForm::CheckNoteNumber(number);
    const bool blankA4 = note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1;
    const bool printA4 = m_env.delivery && m_env.delivery->boolValue(QStringLiteral("PrintA4FH"));
    if (aflev().EditingExisting() ? blankA4 : printA4)
        return; // series numbers
    const QString text = FHForbiddenLettersText(number);
    if (text.isEmpty())
        return;
    ShowVolgwagensMemo(true);
    throw NoteCheckError(text);
}

void TBVFabform::CartCountChanged()
{
    TAVBriefForm::CartCountChanged();
    if (isPrinting())
        return;
    kv::db::Dataset& n = note();
    if (FAutoFill && QDialog::isVisible() && partijen().isActive()) {
        const std::optional<QString> code =
            FHAutoGPCode(aflev().PartijenCount(), n.value(QStringLiteral("VEILVESTNR")).toInt(),
                         n.value(QStringLiteral("NWAGENS")).toString(), partijen().value(QStringLiteral("FUSTCOUNT")).toInt());
        if (code && n.value(QStringLiteral("GPCODE")).toString() != *code) {
            if (!n.isEditing())
                n.edit();
            n.fieldByName(QStringLiteral("GPCODE")).setValue(code->isEmpty() ? QVariant() : QVariant(*code));
        }
    }
    QgDBcomboboxChange();
}

void TBVFabform::SetupPrinter()
{
    kv::toolkit::TPrintSet& ps = printSet();
    ps.setOrientation(1);
    const bool blankA4 = note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1;
    ps.setPaperSize(blankA4 ? kv::toolkit::kPaperA4 : kv::toolkit::kPaperFanfold);
    const int bin = m_env.delivery ? m_env.delivery->intValue(QStringLiteral("FHbin")) : -1;
    if (bin >= 0 && bin <= 255)
        ps.setBinByIndex(quint8(bin));
}

void TBVFabform::PrintAVBCopies(int cartIndex, int noteIndex)
{
    TAVBriefForm::PrintAVBCopies(cartIndex, noteIndex);
    if (note().value(QStringLiteral("AVBPAPERTYPE")).toInt() != 1)
        return;
    const auto option = [this](const char* key) { return m_env.delivery && m_env.delivery->boolValue(QLatin1String(key)); };
    if (note().value(QStringLiteral("VEILVESTNR")).toInt() == 24 && option("ExtraCopyVRM"))
        PrintAVB(cartIndex, noteIndex, 1, false);
    if (option("PrintBBCopyFH"))
        PrintAVB(cartIndex, noteIndex, 1, true);
    if (PrintProgress)
        PrintProgress->setPosition(70);
    if (option("PrintCopyFH"))
        PrintAVB(cartIndex, noteIndex, 1, true);
}

bool TBVFabform::seriesNumbered()
{
    return !aflev().EditingExisting() && note().value(QStringLiteral("AVBPAPERTYPE")).toInt() == 1 && m_env.connection;
}

void TBVFabform::FillFollowCartNumbers()
{
    kv::db::Dataset& n = note();
    if (!seriesNumbered() || BriefnrsConsumed) {
        TAVBriefForm::FillFollowCartNumbers();
        SavedCartCount = n.value(QStringLiteral("NWAGENS")).toInt();
        return;
    }
    TfFHbriefnummers& series = FHbriefnrsForm();
    const int count = GetNoteCount();
    if (!series.GetBriefnrs(series.BriefNrDataArray, count, m_marginAsked, false)) {
        if (!n.isEditing())
            n.edit();
        n.fieldByName(QStringLiteral("NWAGENS")).setValue(SavedCartCount);
        return;
    }
    QStringList lines;
    for (int i = 1; i < count && i < series.BriefNrDataArray.size(); ++i)
        lines << series.BriefNrDataArray[i].Briefnr;
    if (!n.isEditing())
        n.edit();
    n.fieldByName(QStringLiteral("ABVOLGNRS_VOLGWAGENS"))
        .setValue(lines.isEmpty() ? QVariant() : QVariant(lines.join(QStringLiteral("\r\n"))));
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
        if (!n.isEditing())
            n.edit();
        n.fieldByName(QStringLiteral("ABVOLGNR")).setValue(numbers.first().Briefnr);
        n.fieldByName(QStringLiteral("ABVOLGNRS_VOLGWAGENS"))
            .setValue(lines.isEmpty() ? QVariant() : QVariant(lines.join(QStringLiteral("\r\n"))));
    };
    // The numbers the note shows; the series numbers are refreshed before the checks (other notes keep
    // what the user typed), and numbers another workstation took meanwhile are replaced in the note.
    TBriefNrDataArray shown;
    if (seriesNumbered() && !BriefnrsConsumed) {
        shown.append({QString(), n.value(QStringLiteral("ABVOLGNR")).toString().trimmed()});
        for (const QString& line : followLines())
            shown.append({QString(), line});
        FillFollowCartNumbers();
        const TBriefNrDataArray& preview = FHbriefnrsForm().BriefNrDataArray;
        if (!preview.isEmpty() && preview.first().Briefnr != shown.first().Briefnr)
            putInNote(preview);
    }
    bool result = TAVBriefForm::CheckNote();
    const int count = std::max(1, GetNoteCount());
    if (!seriesNumbered() || !result)
        return result;
    TfFHbriefnummers& series = FHbriefnrsForm();
    VerifyFHNumbers(n.value(QStringLiteral("ABVOLGNR")).toString().trimmed(), followLines(), count,
                    series.BriefNrDataArray);
    if (!BriefnrsConsumed) {
        const TBriefNrDataArray previewed = series.BriefNrDataArray;
        result = series.GetBriefnrs(series.BriefNrDataArray, int(previewed.size()), m_marginAsked, true);
        if (!result)
            return false; // nothing consumed: the numbers stay open and editable
        if (!ChangedFHNumbersText(previewed, series.BriefNrDataArray).isEmpty())
            putInNote(series.BriefNrDataArray);
        const QString changed = ChangedFHNumbersText(shown, series.BriefNrDataArray);
        if (!changed.isEmpty())
            m_env.dialogs->information(changed);
        BriefnrsConsumed = true;
    }
    SetNumbersEditable(false);
    return result;
}

bool TBVFabform::GetFHBriefnr(bool consume, bool& marginAsked, QString& nr)
{
    if (!m_env.connection)
        return false;
    TBriefNrDataArray numbers;
    if (!FHbriefnrsForm().GetBriefnrs(numbers, 1, marginAsked, consume) || numbers.isEmpty())
        return false;
    nr = numbers.first().Briefnr;
    return true;
}

TVONabform::TVONabform(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("VONabform"));
    BaseCaption = QStringLiteral("Aanvoerbrief Plantion");
    setWindowTitle(BaseCaption);
}

void TVONabform::ReadOptions()
{
    TAVBriefForm::ReadOptions();
    readAuctionOptions(m_env, QStringLiteral("VON"), FAutoFill, FillCheck, DefaultProductType);
}

TDirectLevForm::TDirectLevForm(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("DirectLevForm"));
    BaseCaption = QStringLiteral("Leveringsnota directe levering");
    setWindowTitle(BaseCaption);
}

std::unique_ptr<kv::core::NoteWindow> AVBriefFormFactory::create(kv::core::NoteWindowKind kind)
{
    switch (kind) {
    case kv::core::NoteWindowKind::DirectLevering: return std::make_unique<TDirectLevForm>(m_env, m_parent);
    case kv::core::NoteWindowKind::VBA: return std::make_unique<TVBAabform>(m_env, m_parent);
    case kv::core::NoteWindowKind::BVF: return std::make_unique<TBVFabform>(m_env, m_parent);
    case kv::core::NoteWindowKind::VON: return std::make_unique<TVONabform>(m_env, m_parent);
    }
    return nullptr;
}

} // namespace kv::supplynotes
