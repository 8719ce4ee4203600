/*
 * Builds the "Overig" tab of the note editor: a sample group bound to the note's RELATEDAVBNR, two
 * carrier lookup boxes bound to CARRIER and CONNECTCAR, and a hidden currency drop-down bound to
 * CURRENCYUNIT. Each binding is kept in the binders list, which onShown refreshes after it has
 * shown the chosen carriers by name. Both carrier boxes draw their rows from the data module's
 * tbEANtransportLU dataset, read whole and client-filtered to active rows while "Alleen actieve"
 * is ticked. carriersFilteredActive remembers the filter this page set, so it is changed only when
 * the wanted filter differs, and releaseLookups removes it.
 */
#include "supplynotes/ui/notetabs.h"

#include "core/dmod/aflevdmod.h"
#include "core/util/waitcursor.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/typedboxes.h"
#include "platform/ui/databinders.h"
#include "platform/ui/datasetread.h"
#include "platform/ui/dropdown.h"
#include "supplynotes/ui/notecontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

namespace kv::supplynotes {

using kv::db::Dataset;

struct OverigPage::Private
{
    NoteEditorHost& host;
    QGroupBox* sampleGroup = nullptr;
    QLabel* relatedLabel = nullptr;
    QLineEdit* related = nullptr;
    QCheckBox* activeTransport = nullptr;
    QList<LookupCombo*> carrierBoxes;
    QList<kv::ui::FieldBinder*> binders;
    // The filter this page gave the carriers' list (none yet: unknown).
    std::optional<bool> carriersFilteredActive;

    explicit Private(NoteEditorHost& h) : host(h) {}
    kv::core::AflevDMod* aflev() const { return host.environment().aflev; }

    // The carriers' list read whole (on the cancellable path, its box showing once the read takes a while),
    // filtered as activeOnly says (as it stands without it); nullptr without the data module or when the read
    // was stopped.
    Dataset* carriers(std::optional<bool> activeOnly)
    {
        kv::core::AflevDMod* a = aflev();
        if (!a)
            return nullptr;
        Dataset& lu = a->tbEANtransportLU();
        kv::ui::Dialogs* dialogs = host.environment().dialogs;
        // The read uses the environment's dialogs when it has them, else the current ones; a
        // stopped or failed read gives nullptr.
        if (!kv::ui::readWhole(lu, dialogs ? *dialogs : kv::ui::Dialogs::current()))
            return nullptr;
        // A nullopt request leaves the filter as it stands. For example, the first carriers(true)
        // finds the filter unknown, sets IsActiveRow and records true; a second carriers(true)
        // changes nothing; carriers(false) then clears the predicate.
        if (activeOnly && carriersFilteredActive != *activeOnly) {
            lu.setClientFilter(*activeOnly ? Dataset::RowPredicate(IsActiveRow) : Dataset::RowPredicate());
            carriersFilteredActive = *activeOnly;
        }
        return &lu;
    }
};

OverigPage::OverigPage(NoteEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(host))
{
    setObjectName(QStringLiteral("OverigPage"));
    Dataset* note = &host.note();
    auto* layout = new QVBoxLayout(this);

    // Sample notes (shown by the auctions that use them).
    d->sampleGroup = new QGroupBox(QStringLiteral("Monsterveilen"), this);
    d->sampleGroup->setObjectName(QStringLiteral("MonsterveilenGroup"));
    auto* sampleForm = new QFormLayout(d->sampleGroup);
    d->relatedLabel = new QLabel(d->sampleGroup);
    d->relatedLabel->setObjectName(QStringLiteral("RelatedAVBnrLabel"));
    d->related = new QLineEdit(d->sampleGroup);
    d->related->setObjectName(QStringLiteral("RelatedAVBnrDBMaskEdit"));
    d->binders << kv::ui::bindLineEdit(d->related, note, QStringLiteral("RELATEDAVBNR"));
    kv::ui::selectWholeOnEntry(d->related);
    d->relatedLabel->setBuddy(d->related);
    sampleForm->addRow(d->relatedLabel, d->related);
    // The group stays hidden until setSampleGroupVisible shows it; its label starts with the
    // non-sample text.
    d->sampleGroup->setVisible(false);
    layout->addWidget(d->sampleGroup);
    updateSampleLabels(false);

    // Carriers.
    auto* carriers = new QGroupBox(QStringLiteral("Transporteurs"), this);
    carriers->setObjectName(QStringLiteral("TransporteursGroup"));
    auto* carrierForm = new QFormLayout(carriers);
    d->activeTransport = new QCheckBox(QStringLiteral("Alleen actieve"), carriers);
    d->activeTransport->setObjectName(QStringLiteral("ActiveTransportOnly"));
    auto addCarrier = [&](const QString& caption, const char* field) {
        auto* box = new LookupCombo({QStringLiteral("Naam"), QStringLiteral("EAN")}, 1, carriers);
        // The object name is the field name, and onShown reads it back to find the field each box
        // shows.
        box->setObjectName(QLatin1String(field));
        d->carrierBoxes << box;
        d->binders << kv::ui::bindLookupCombo(box, note, QLatin1String(field));
        carrierForm->addRow(caption, box);
        // The list is filled only as the popup opens, filtered by the checkbox's state at that
        // moment, so ticking "Alleen actieve" takes effect on the next opening.
        connect(box, &LookupCombo::aboutToShowPopup, this, [this, box] {
            kv::util::WaitCursor wait;
            if (Dataset* lu = d->carriers(d->activeTransport->isChecked()))
                box->setRowsFrom(*lu, {QStringLiteral("COMPANY_NAME"), QStringLiteral("EAN")});
        });
    };
    addCarrier(QStringLiteral("Transport"), "CARRIER");
    addCarrier(QStringLiteral("Vervolgtransport"), "CONNECTCAR");
    carrierForm->addRow(QString(), d->activeTransport);
    layout->addWidget(carriers);

    // Currency (kept for old notes; not shown).
    auto* currency = new kv::ui::DropDown(this);
    currency->setObjectName(QStringLiteral("CurrencyUnit"));
    currency->addItem(QStringLiteral("Gulden"), 0);
    currency->addItem(QStringLiteral("Euro"), 1);
    d->binders << kv::ui::bindComboData(currency, note, QStringLiteral("CURRENCYUNIT"));
    // The drop-down stays bound, so the field is still shown and written for old notes, but the
    // user never sees it.
    currency->setVisible(false);
    layout->addWidget(currency);
    layout->addStretch(1);
}

OverigPage::~OverigPage() = default;

void OverigPage::onShown()
{
    if (d->aflev()) {
        try {
            // The chosen carriers show by name before their lists are opened, also where "Alleen actieve" hides
            // them in the lists.
            if (Dataset* lu = d->carriers(std::nullopt)) {
                for (LookupCombo* box : d->carrierBoxes) {
                    Dataset& note = d->host.note();
                    const QString field = box->objectName();
                    // An empty EAN is used when the note is not open, has no record, or lacks the
                    // field.
                    const QString ean = note.isActive() && !note.isEmpty() && note.fieldIndex(field) >= 0
                                            ? note.fieldByName(field).asString().trimmed()
                                            : QString();
                    // Clearing the selection is done with the box's signals blocked, so it emits
                    // no change signals; the earlier blocking state is restored afterwards.
                    const bool block = box->blockSignals(true);
                    box->setCurrentIndex(-1);
                    box->blockSignals(block);
                    // The box gets the rows ChosenRow builds from the list for the stored EAN,
                    // with the same two columns as its popup.
                    box->setRows(ChosenRow(*lu, QStringLiteral("EAN"), ean,
                                           {QStringLiteral("COMPANY_NAME"), QStringLiteral("EAN")}));
                }
            }
        } catch (const kv::db::DbError& e) {
            // A database error is reported only when the environment has dialogs; the binders
            // below are refreshed either way.
            if (kv::ui::Dialogs* dialogs = d->host.environment().dialogs)
                dialogs->error(kv::db::userMessage(e));
        }
    }
    // Every binder re-reads its field each time the page is shown, so the controls follow the
    // note's current record.
    for (kv::ui::FieldBinder* b : d->binders)
        b->showValue();
}

bool OverigPage::activeTransportOnly() const
{
    return d->activeTransport->isChecked();
}

void OverigPage::setActiveTransportOnly(bool on)
{
    d->activeTransport->setChecked(on);
}

void OverigPage::setSampleGroupVisible(bool visible)
{
    d->sampleGroup->setVisible(visible);
}

void OverigPage::updateSampleLabels(bool sampleNote)
{
    if (sampleNote) {
        d->relatedLabel->setText(QStringLiteral("Hoort bij (denenpartij) aanvoerbrief"));
        d->related->setToolTip(QStringLiteral("Vul aanvoerbrief nummer eerste denen volgbrief in"));
    } else {
        d->relatedLabel->setText(QStringLiteral("Hoort bij monster partij aanvoerbrief"));
        d->related->setToolTip(QStringLiteral("Vul aanvoerbriefnummer monsterpartij in"));
    }
    // The label carries the same hint as its edit.
    d->relatedLabel->setToolTip(d->related->toolTip());
}

void OverigPage::releaseLookups()
{
    if (kv::core::AflevDMod* a = d->aflev()) {
        a->tbEANtransportLU().setClientFilter({});
        // Recording false matches the cleared filter, so a later carriers(true) sets the
        // active-only filter again.
        d->carriersFilteredActive = false;
    }
}

} // namespace kv::supplynotes
