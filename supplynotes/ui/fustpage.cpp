/*
 * Builds the note editor's container tab: cart and RFID number memos, shelf counts, the
 * load-carrier choice, Danish container details and the container-settlement fields, each control
 * bound to a field of the host's note dataset. The carrier radio group and the Danish group are
 * linked: the Danish fields are enabled only while the note's LADINGDRAGER is 1. That state is
 * refreshed after each user edit of the carrier and each time the page is shown, but only while
 * the host is the active editor. The Danish group starts hidden until setDanishGroupVisible shows
 * it. UpdateNoFustCharge enables the no-charge checkbox and applies ApplyNoFustChargeRule to the
 * note, reporting a database error through the environment's dialogs.
 */
#include "supplynotes/ui/notetabs.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/ui/notecontrols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv::supplynotes {

using kv::db::Dataset;

// Keeps the host and the controls that methods other than the constructor still reach after the
// page is built.
struct FustPage::Private
{
    NoteEditorHost& host;
    QGroupBox* ladingdrager = nullptr;
    QButtonGroup* ladingdragerButtons = nullptr;
    QGroupBox* danish = nullptr;
    QCheckBox* noFustCharge = nullptr;
    QWidget* noFustChargeHolder = nullptr; // enabling apart from the binder's read-only state

    explicit Private(NoteEditorHost& h) : host(h) {}
};

FustPage::FustPage(NoteEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(host))
{
    setObjectName(QStringLiteral("FustPage"));
    Dataset* note = &host.note();
    auto* layout = new QGridLayout(this);

    // Makes a line edit bound to one note field and sets its object name to that field's name. A
    // maxLength of 0 or less, the default, sets no limit.
    auto lineEdit = [this, note](const char* field, int maxLength = 0) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(field));
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        kv::ui::bindLineEdit(edit, note, QLatin1String(field));
        return edit;
    };

    // Cart numbers and RFID numbers.
    auto* karnrsLabel = new QLabel(QStringLiteral("Karnummers"), this);
    auto* karnrs = new QPlainTextEdit(this);
    karnrs->setObjectName(QStringLiteral("KARNRS"));
    kv::ui::bindMemo(karnrs, note, QStringLiteral("KARNRS"));
    karnrsLabel->setBuddy(karnrs);
    layout->addWidget(karnrsLabel, 0, 0);
    // The memo takes rows 1 to 3 of column 0, under its label in row 0.
    layout->addWidget(karnrs, 1, 0, 3, 1);

    // One heading over the memo and the version beside it: each of its words names its own control.
    auto* rfidLabel = new QLabel(QStringLiteral("RFID karnrs"), this);
    auto* refVerLabel = new QLabel(QStringLiteral("Ref.Versie:"), this);
    auto* refVer = new kv::ui::DropDown(this);
    refVer->setObjectName(QStringLiteral("RFIDWNRSREFVER"));
    // The item data is what the binder stores and the text is what is shown. For example, choosing
    // "GRAI170" writes "2" to RFIDWNRSREFVER, and "Onderling overeengekomen" writes "ZZZ".
    refVer->addItem(QStringLiteral("GRAI96"), QStringLiteral("1"));
    refVer->addItem(QStringLiteral("GRAI170"), QStringLiteral("2"));
    refVer->addItem(QStringLiteral("GS1-128"), QStringLiteral("3"));
    refVer->addItem(QStringLiteral("Onderling overeengekomen"), QStringLiteral("ZZZ"));
    kv::ui::bindComboData(refVer, note, QStringLiteral("RFIDWNRSREFVER"));
    auto* rfid = new QPlainTextEdit(this);
    rfid->setObjectName(QStringLiteral("RFIDWAGENNRS"));
    kv::ui::bindMemo(rfid, note, QStringLiteral("RFIDWAGENNRS"));
    refVerLabel->setBuddy(refVer);
    auto* rfidHead = new QHBoxLayout;
    rfidHead->addWidget(rfidLabel);
    // The gap is the width of five spaces in the label's own font, so it grows and shrinks with
    // that font.
    rfidHead->addSpacing(rfidLabel->fontMetrics().horizontalAdvance(QStringLiteral("     ")));
    rfidHead->addWidget(refVerLabel);
    rfidHead->addWidget(refVer, 1);
    layout->addLayout(rfidHead, 0, 1);
    layout->addWidget(rfid, 1, 1, 3, 1);

    // Shelves.
    auto* shelves = new QGroupBox(QStringLiteral("Platen/Legborden"), this);
    shelves->setObjectName(QStringLiteral("LegbordenGroup"));
    auto* shelvesForm = new QFormLayout(shelves);
    shelvesForm->addRow(QStringLiteral("Per Kar"), lineEdit("LEGBORDENPERKAR"));
    shelvesForm->addRow(QStringLiteral("Restkar"), lineEdit("LEGBORDENRESTKAR"));
    layout->addWidget(shelves, 0, 2, 2, 1);

    // Load carrier.
    d->ladingdrager = new QGroupBox(QStringLiteral("Ladingdragers"), this);
    d->ladingdrager->setObjectName(QStringLiteral("LADINGDRAGER"));
    d->ladingdragerButtons = new QButtonGroup(d->ladingdrager);
    auto* ldLayout = new QVBoxLayout(d->ladingdrager);
    // Each id is the value stored in LADINGDRAGER. Id 1 is the value updateLadingdrager takes as
    // Danish containers.
    const std::pair<const char*, int> carriers[] = {
        {"Stapelwagens", 0}, {"Deense Containers", 1}, {"Pallet", 2}, {"Geen (losse levering)", 3}};
    for (const auto& [text, id] : carriers) {
        auto* b = new QRadioButton(QString::fromLatin1(text), d->ladingdrager);
        // The object names follow the ids: LADINGDRAGER0 to LADINGDRAGER3.
        b->setObjectName(QStringLiteral("LADINGDRAGER%1").arg(id));
        d->ladingdragerButtons->addButton(b, id);
        ldLayout->addWidget(b);
    }
    kv::ui::FieldBinder* carrierBinder =
        kv::ui::bindRadioGroup(d->ladingdrager, d->ladingdragerButtons, note, QStringLiteral("LADINGDRAGER"));
    // Only a user edit of the carrier triggers this, and only for the active editor. It re-enables
    // or disables the Danish fields to match the new carrier.
    connect(carrierBinder, &kv::ui::FieldBinder::edited, this, [this] {
        if (d->host.isActiveEditor())
            updateLadingdrager();
    });
    layout->addWidget(d->ladingdrager, 2, 2, 2, 1);

    // Danish containers (shown by the auctions that use them).
    d->danish = new QGroupBox(QStringLiteral("Deense Containers"), this);
    d->danish->setObjectName(QStringLiteral("DeenseWagensGroupBox"));
    auto* danishForm = new QFormLayout(d->danish);
    danishForm->addRow(QStringLiteral("Afrek.Adm.nr"), lineEdit("DC_AFREKNR"));
    danishForm->addRow(QStringLiteral("Naam"), lineEdit("NDANISHNAME"));
    // The group stays hidden until a caller passes true to setDanishGroupVisible; visibility and
    // enabling are set apart.
    d->danish->setVisible(false);
    layout->addWidget(d->danish, 4, 2);

    // Container settlement.
    auto* bottom = new QFormLayout;
    // This field takes at most 13 characters.
    bottom->addRow(QStringLiteral("Alternatief aanvoerdernummer voor Fustverrekening"), lineEdit("FUSTAANVNR", 13));
    d->noFustChargeHolder = new QWidget(this);
    auto* holderLayout = new QHBoxLayout(d->noFustChargeHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    d->noFustCharge = new QCheckBox(QStringLiteral("Fusten niet verrekenen"), d->noFustChargeHolder);
    d->noFustCharge->setObjectName(QStringLiteral("NOFUSTCHARGE"));
    holderLayout->addWidget(d->noFustCharge);
    kv::ui::bindCheckBox(d->noFustCharge, note, QStringLiteral("NOFUSTCHARGE"));
    bottom->addRow(d->noFustChargeHolder);
    layout->addLayout(bottom, 4, 0, 1, 2);

    auto* printLabels = new QPushButton(QStringLiteral("Print &Fustlabels"), this);
    printLabels->setObjectName(QStringLiteral("PrintFustLabelsButton"));
    connect(printLabels, &QPushButton::clicked, this, &FustPage::printFustLabelsRequested);
    layout->addWidget(printLabels, 5, 2, Qt::AlignRight);
    // Row 6 takes all spare height, so the rows above keep their natural heights at the top.
    layout->setRowStretch(6, 1);
}

FustPage::~FustPage() = default;

void FustPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the tab brings the Danish group's enabled state in line with whichever note record
    // is current at that moment.
    if (d->host.isActiveEditor())
        updateLadingdrager();
}

void FustPage::updateLadingdrager()
{
    Dataset& note = d->host.note();
    // Any of these fails, and the group is disabled: a closed dataset, no record, a null carrier,
    // or a carrier other than 1. For example, a carrier of 2 ("Pallet") disables it.
    const bool danish = note.isActive() && !note.isEmpty()
        && !note.fieldByName(QStringLiteral("LADINGDRAGER")).isNull()
        && note.fieldByName(QStringLiteral("LADINGDRAGER")).asInt() == 1;
    d->danish->setEnabled(danish);
}

void FustPage::setDanishGroupVisible(bool visible)
{
    d->danish->setVisible(visible);
}

void FustPage::UpdateNoFustCharge(bool bbNote)
{
    // A disabled holder disables the checkbox whatever state the binder gives it. Enabling the
    // holder again leaves the binder's own read-only state in force.
    d->noFustChargeHolder->setEnabled(bbNote);
    try {
        // A DbError thrown by the rule becomes an error message. If the environment has no
        // dialogs, the error goes unshown.
        ApplyNoFustChargeRule(d->host.note(), bbNote);
    } catch (const kv::db::DbError& e) {
        if (kv::ui::Dialogs* dialogs = d->host.environment().dialogs)
            dialogs->error(kv::db::userMessage(e));
    }
}

} // namespace kv::supplynotes
