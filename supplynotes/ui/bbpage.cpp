/*
 * The page of a supply-note editor where a user sets the buyer, three delivery locations with an
 * address, the delivery kind, the incoterms, a fiscal representative and the self-ordered flag.
 * Each widget is bound to a field of the host's note dataset through a FieldBinder kept in
 * Private::binders. Lookup drop-downs are filled only when their popup is about to open, from the
 * data module's shared buyer, location and incoterms datasets or from a country list loaded once.
 * Client filters on the shared buyer and location lists follow the "Alleen actieve" boxes and are
 * set again only when a box changed. onShown shows the chosen buyer, refreshes every binder and
 * derives the incoterms location kind; releaseLookups takes the filters off the shared lists.
 */
#include "supplynotes/ui/notetabs.h"

#include "core/dmod/aflevdmod.h"
#include "core/util/waitcursor.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/ui/databinders.h"
#include "platform/ui/datasetread.h"
#include "supplynotes/notefields.h"
#include "supplynotes/ui/notecontrols.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace kv::supplynotes {

using kv::db::Dataset;
using kv::db::DbError;

// Classifies an incoterms location id: 2 when the trimmed id holds any character that is not an
// ASCII digit, otherwise 1, the empty id included. Example: "8712345678901" gives 1, " NL " gives
// 2, "" gives 1. These are the ids of the GLN and Land buttons.
int IncotermsLocKindOf(const QString& locationId)
{
    const QString id = locationId.trimmed();
    if (id.isEmpty())
        return 1;
    for (QChar c : id)
        if (!c.isDigit() || c.unicode() > 127)
            return 2;
    return 1;
}

namespace {

// Qt input mask for the location drop-downs: thirteen optional ASCII digit positions, with blanks
// shown as '_'.
const char* const kGlnMask = "0000000000000;_";

} // namespace

struct BBPage::Private
{
    NoteEditorHost& host;
    QCheckBox* activeBuyers = nullptr;
    QCheckBox* activeLocations = nullptr;
    QCheckBox* activeIncoterms = nullptr;
    LookupCombo* buyerSelect = nullptr;
    LookupCombo* fiscalRep = nullptr;
    LookupCombo* incotermsCode = nullptr;
    LookupCombo* incotermsLoc = nullptr;
    QRadioButton* glnButton = nullptr;
    QRadioButton* landButton = nullptr;
    QPushButton* koperslijst = nullptr;
    QFormLayout* buyerForm = nullptr;
    // Every binder of the page in creation order. The constructor picks binders by their position
    // in this list, so adding a binder earlier in the constructor shifts those positions.
    QList<kv::ui::FieldBinder*> binders;
    // Binders of the buyer group's read-only fields, redisplayed when a buyer is picked; entries
    // taken with value() past the end are nullptr, so users skip null entries.
    QList<kv::ui::FieldBinder*> buyerBinders;
    // Dataset field names of the buyer drop-down's columns, in column order; used both for the
    // full list and for the chosen-buyer row, and replaced by setBuyerColumns.
    QStringList buyerFields{QStringLiteral("COMPANY_NAME"), QStringLiteral("FHNR"), QStringLiteral("EAN")};
    // Either 1 or 2 after SetIncotermsLocKind; it decides whether the location drop-down lists
    // locations or countries.
    int incotermsKind = 1;
    QList<QStringList> countries;
    // Set only after a load through a connection; without a connection each call to countryRows
    // tries again and returns the empty list.
    bool countriesLoaded = false;
    // The filter this page gave the buyers' list (none yet: unknown).
    std::optional<bool> buyersFilteredActive;
    // Same rule as buyersFilteredActive, for the shared locations list.
    std::optional<bool> locationsFilteredActive;
    // The buyer drop-down was opened: it holds every buyer of the list.
    bool buyersListed = false;

    explicit Private(NoteEditorHost& h) : host(h) {}

    // nullptr when the environment has no data module; each caller checks for it.
    kv::core::AflevDMod* aflev() const { return host.environment().aflev; }
    Dataset& note() const { return host.note(); }

    void reportError(const QString& message) const
    {
        // Without a dialogs object the message is dropped.
        if (kv::ui::Dialogs* dialogs = host.environment().dialogs)
            dialogs->error(message);
    }

    const QList<QStringList>& countryRows()
    {
        if (!countriesLoaded && host.environment().connection) {
            countries = LoadCountries(*host.environment().connection);
            countriesLoaded = true;
        }
        return countries;
    }

    QString noteText(const char* field) const
    {
        Dataset& n = note();
        // An unopened note, a note with no record and a missing field all yield the empty string,
        // so callers treat them alike as "no value".
        if (!n.isActive() || n.isEmpty() || n.fieldIndex(QLatin1String(field)) < 0)
            return {};
        return n.fieldByName(QLatin1String(field)).asString().trimmed();
    }

    // Runs a change of the note (notefields); false when it was not made, a database error shown.
    bool changeNote(const std::function<bool(Dataset&)>& change)
    {
        // Only DbError is caught; any other exception from the change passes on to the caller.
        try {
            return change(note());
        } catch (const DbError& e) {
            reportError(kv::db::userMessage(e));
            return false;
        }
    }

    // The buyers' list as the box "Alleen actieve" says, read whole (on the cancellable path, its box showing once
    // the read takes a while: the list of every buyer is large); nullptr without the data module or when the read
    // was stopped.
    Dataset* buyers()
    {
        kv::core::AflevDMod* a = aflev();
        if (!a)
            return nullptr;
        Dataset& lu = a->tbEANkopersLU();
        // The read runs only when the list is closed or still fetching, so a list already read
        // whole is not read again.
        if ((!lu.isActive() || lu.fetchPending()) && !readWhole(lu))
            return nullptr;
        // Filtered again only when the box changed: a new filter passes every buyer.
        const bool activeOnly = activeBuyers->isChecked();
        if (buyersFilteredActive != activeOnly) {
            lu.setClientFilter(activeOnly ? Dataset::RowPredicate(IsActiveRow) : Dataset::RowPredicate());
            buyersFilteredActive = activeOnly;
        }
        return &lu;
    }

    // Reads a company or location list whole with the box " Moment, inlezen...."; false when stopped.
    bool readWhole(Dataset& list)
    {
        kv::ui::Dialogs* dialogs = host.environment().dialogs;
        // Without the environment's dialogs, the current Dialogs object shows the progress box.
        return kv::ui::readWhole(list, dialogs ? *dialogs : kv::ui::Dialogs::current());
    }

    // The buyers' texts for a drop-down: made once and kept until the company list changes, so that opening the
    // list again sets the same rows (LookupCombo keeps them as they are).
    void fillBuyers(LookupCombo* box, const QStringList& fields)
    {
        // The wait cursor stays for the whole scope, including a long first read of the list.
        kv::util::WaitCursor wait;
        Dataset* lu = buyers();
        if (!lu)
            return;
        const bool activeOnly = activeBuyers->isChecked();
        // With the box set, the ACTIVE field name and the IsActiveRow predicate go to rowTexts
        // together; without it both are empty.
        box->setRows(lu->rowTexts(fields, activeOnly ? QStringLiteral("ACTIVE") : QString(),
                                  activeOnly ? Dataset::RowPredicate(IsActiveRow) : Dataset::RowPredicate()));
    }

    // The drop-down holds the note's buyer only, by name even where "Alleen actieve" hides it in the list: every
    // buyer comes when the list is opened.
    void showChosenBuyer()
    {
        // Once listed, the drop-down keeps every buyer (made again only when the list changed).
        if (buyersListed) {
            fillBuyers(buyerSelect, buyerFields);
            return;
        }
        const QString ean = noteText("EANBUYER");
        // With no buyer on the note the list is not read at all and the drop-down gets no rows.
        Dataset* lu = ean.isEmpty() ? nullptr : buyers();
        const QList<QStringList> rows = lu ? ChosenRow(*lu, QStringLiteral("EAN"), ean, buyerFields) : QList<QStringList>();
        // The rows are the note's now: the box keeps no other buyer.
        const bool block = buyerSelect->blockSignals(true);
        buyerSelect->setCurrentIndex(-1);
        buyerSelect->blockSignals(block);
        buyerSelect->setRows(rows);
    }

    // The locations' list, read whole, filtered as activeOnly says; nullptr without the data module or when the
    // read was stopped.
    Dataset* locations(bool activeOnly)
    {
        kv::core::AflevDMod* a = aflev();
        if (!a)
            return nullptr;
        Dataset& lu = a->tbEANlocLU();
        // Unlike buyers(), readWhole is called on each request, whether the list is open or not.
        if (!readWhole(lu))
            return nullptr;
        if (locationsFilteredActive != activeOnly) {
            lu.setClientFilter(activeOnly ? Dataset::RowPredicate(IsActiveRow) : Dataset::RowPredicate());
            locationsFilteredActive = activeOnly;
        }
        return &lu;
    }

    void fillIncotermsLookup()
    {
        if (incotermsKind == 2) {
            // Kind 2 lists the country rows; any other kind lists GLN locations with only the
            // EANLOC and LOCNAME columns.
            incotermsLoc->setRows(countryRows());
        } else if (Dataset* lu = locations(activeIncoterms->isChecked())) {
            incotermsLoc->setRowsFrom(*lu, {QStringLiteral("EANLOC"), QStringLiteral("LOCNAME")});
        }
    }
};

BBPage::BBPage(NoteEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(host))
{
    setObjectName(QStringLiteral("BBPage"));
    // The binders and lambdas below keep this pointer to the host's note.
    Dataset* note = &host.note();
    auto* layout = new QGridLayout(this);

    // Makes an edit named after its field and appends its binder to d->binders; a maxLength of 0
    // leaves the length unlimited.
    auto lineEdit = [this, note](QWidget* parent, const QString& field, int maxLength = 0) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(field);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        d->binders << kv::ui::bindLineEdit(edit, note, field);
        return edit;
    };
    auto readOnlyEdit = [&](QWidget* parent, const QString& field, int maxLength = 0) {
        QLineEdit* edit = lineEdit(parent, field, maxLength);
        edit->setReadOnly(true);
        return edit;
    };
    auto activeBox = [](QWidget* parent, const char* name) {
        auto* box = new QCheckBox(QStringLiteral("Alleen actieve"), parent);
        box->setObjectName(QLatin1String(name));
        return box;
    };

    // Buyer.
    auto* buyer = new QGroupBox(QStringLiteral("Koper"), this);
    buyer->setObjectName(QStringLiteral("KoperGroup"));
    auto* buyerForm = new QFormLayout(buyer);
    d->buyerForm = buyerForm;
    // The binders of these two edits are binders 0 and 1.
    QLineEdit* koperNr = readOnlyEdit(buyer, QStringLiteral("KoperNr_FH"), 6);
    QLineEdit* ean = readOnlyEdit(buyer, QStringLiteral("EANBUYER"), 13);
    buyerForm->addRow(QStringLiteral("Veiling klantnummer"), koperNr);
    buyerForm->addRow(QStringLiteral("EAN nummer"), ean);
    d->buyerSelect = new LookupCombo({QStringLiteral("Naam"), QStringLiteral("FHnr"), QStringLiteral("EAN")},
                                     2, buyer);
    d->buyerSelect->setObjectName(QStringLiteral("KoperSelecteer"));
    // Binder 2 belongs to the drop-down itself.
    d->binders << kv::ui::bindLookupCombo(d->buyerSelect, note, QStringLiteral("EANBUYER"));
    d->activeBuyers = activeBox(buyer, "ActiveBuyersOnly");
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(d->buyerSelect, 1);
    selectRow->addWidget(d->activeBuyers);
    buyerForm->addRow(QStringLiteral("Selecteer"), selectRow);
    d->koperslijst = new QPushButton(QStringLiteral("&Koperslijst"), buyer);
    d->koperslijst->setObjectName(QStringLiteral("KoperslijstButton"));
    d->koperslijst->setToolTip(QStringLiteral("Bewerk (of selecteer uit) koperslijst"));
    // The Koperslijst button works only when the environment supplies a selectBuyer function.
    d->koperslijst->setEnabled(bool(host.environment().selectBuyer));
    buyerForm->addRow(QString(), d->koperslijst);
    QLineEdit* email = readOnlyEdit(buyer, QStringLiteral("KoperEmailEKT"));
    email->setToolTip(QStringLiteral("Kan hier niet gewijzigd. Vul in in Koperslijst."));
    buyerForm->addRow(QStringLiteral("EKT email"), email);
    QLineEdit* nadfla = readOnlyEdit(buyer, QStringLiteral("EKT_NADFLA_LU"));
    buyerForm->addRow(QStringLiteral("EKT veiling nr."), nadfla);
    // Takes binders 0, 1, 3 and 4: buyer number, EAN, EKT email and EKT auction number, leaving
    // out 2, the drop-down's own binder. This depends on the creation order above.
    d->buyerBinders = {d->binders.value(0), d->binders.value(1), d->binders.value(3), d->binders.value(4)};
    layout->addWidget(buyer, 0, 0);

    // Opening the list replaces the chosen-buyer-only row with every buyer, and buyersListed makes
    // later showChosenBuyer calls keep the full list.
    connect(d->buyerSelect, &LookupCombo::aboutToShowPopup, this, [this] {
        d->fillBuyers(d->buyerSelect, d->buyerFields);
        d->buyersListed = true;
    });
    // After the user picks a buyer the read-only buyer fields are read from the note again.
    connect(d->buyerSelect, &QComboBox::activated, this, [this] {
        for (kv::ui::FieldBinder* b : d->buyerBinders)
            if (b)
                b->showValue();
    });
    connect(d->koperslijst, &QPushButton::clicked, this, [this] {
        const auto& select = d->host.environment().selectBuyer;
        if (!select)
            return;
        // select gets the window and the note's current EAN; nullopt or an empty result means no
        // buyer was chosen.
        const std::optional<QString> chosen = select(window(), d->noteText("EANBUYER"));
        // The note is posted only when SetNoteBuyer reports the change made; changeNote has
        // already shown any database error.
        if (chosen && !chosen->isEmpty() && d->changeNote([&chosen](Dataset& n) { return SetNoteBuyer(n, *chosen); })) {
            try {
                d->note().post();
            } catch (const DbError& e) {
                d->reportError(kv::db::userMessage(e));
            }
        }
        // This part runs even when no buyer was chosen, because the company window may have edited
        // the companies anyway.
        try {
            // The company lists show what the company window changed; the note's buyer is read again as well.
            const QString ean = d->noteText("EANBUYER");
            if (kv::core::AflevDMod* a = d->aflev(); a && !ean.isEmpty()) {
                kv::HeadlessProgress byKey; // one company is read by its key
                // The company is refreshed by its key, the EAN read as a number.
                a->refreshCompanies(QVariantList{ean.toLongLong()}, byKey);
            }
            // The note is not refreshed while it is being edited.
            if (d->note().isActive() && !d->note().isEditing())
                d->note().refresh();
            // The chosen buyer shows by name, also one among the inactive ones.
            d->showChosenBuyer();
        } catch (const DbError& e) {
            d->reportError(kv::db::userMessage(e));
        }
        // Every binder redisplays after the refresh, including on an error.
        for (kv::ui::FieldBinder* b : d->binders)
            b->showValue();
    });

    // Locations.
    auto* locGroup = new QGroupBox(QStringLiteral("Locaties (EAN codes)"), this);
    locGroup->setObjectName(QStringLiteral("LocatiesGroup"));
    auto* locLayout = new QVBoxLayout(locGroup);
    auto* locTabs = new QTabWidget(locGroup);
    locTabs->setObjectName(QStringLiteral("LocatiesTabs"));
    d->activeLocations = activeBox(locGroup, "ActiveLocationsOnly");
    locLayout->addWidget(locTabs);
    locLayout->addWidget(d->activeLocations);
    // Builds one location tab: an editable GLN drop-down bound to the field plus read-only NAME_LU
    // and DESCR_LU edits; it returns the form so the caller can add rows.
    auto addLocationTab = [&](const QString& caption, const char* field) -> QFormLayout* {
        auto* tab = new QWidget(locTabs);
        auto* form = new QFormLayout(tab);
        const QString f = QLatin1String(field);
        auto* box = new LookupCombo({QStringLiteral("EANloc"), QStringLiteral("Locname"), QStringLiteral("Locdescr")},
                                    0, tab);
        box->setObjectName(f);
        box->setEditable(true);
        box->lineEdit()->setInputMask(QLatin1String(kGlnMask));
        d->binders << kv::ui::bindLookupCombo(box, note, f);
        QLineEdit* name = readOnlyEdit(tab, f + QStringLiteral("NAME_LU"));
        QLineEdit* descr = readOnlyEdit(tab, f + QStringLiteral("DESCR_LU"));
        // The name and description binders are the two that the readOnlyEdit calls just above
        // appended last.
        kv::ui::FieldBinder* nameBinder = d->binders.value(d->binders.size() - 2);
        kv::ui::FieldBinder* descrBinder = d->binders.value(d->binders.size() - 1);
        form->addRow(caption, box);
        form->addRow(QStringLiteral("Naam"), name);
        form->addRow(QStringLiteral("Omschrijving"), descr);
        connect(box, &LookupCombo::aboutToShowPopup, this, [this, box] {
            kv::util::WaitCursor wait;
            // All three tabs share the locations list and the activeLocations box.
            if (Dataset* lu = d->locations(d->activeLocations->isChecked()))
                box->setRowsFrom(*lu, {QStringLiteral("EANLOC"), QStringLiteral("LOCNAME"), QStringLiteral("LOCDESCR")});
        });
        connect(box, &LookupCombo::popupClosed, this, [this, nameBinder, descrBinder] {
            // The zero timer runs the redisplay on a later event-loop pass, after the closing of
            // the popup and the handling of the selection.
            QTimer::singleShot(0, this, [nameBinder, descrBinder] {
                nameBinder->showValue();
                descrBinder->showValue();
            });
        });
        locTabs->addTab(tab, caption);
        return form;
    };
    // Only the delivery tab gets the address rows below its three lookup rows.
    QFormLayout* delivery = addLocationTab(QStringLiteral("Aflevering"), "LOCATIE");
    delivery->addRow(QStringLiteral("Afwijkend/overeengekomen: Straat Nr."),
                     lineEdit(delivery->parentWidget(), QStringLiteral("LOC_STRAATNR")));
    delivery->addRow(QStringLiteral("Postcode"), lineEdit(delivery->parentWidget(), QStringLiteral("LOC_POSTCODE")));
    delivery->addRow(QStringLiteral("Plaats"), lineEdit(delivery->parentWidget(), QStringLiteral("LOC_PLAATS")));
    delivery->addRow(QStringLiteral("Land"), lineEdit(delivery->parentWidget(), QStringLiteral("LOC_LANDCODE")));
    addLocationTab(QStringLiteral("Overslag"), "OVERSLAGLOC");
    addLocationTab(QStringLiteral("Eindlocatie"), "DISTRIBUTOR");
    // The locations group spans rows 0 and 1 of column 1.
    layout->addWidget(locGroup, 0, 1, 2, 1);

    // Delivery kind.
    auto* aanvoerType = new QGroupBox(QStringLiteral("AanvoerType"), this);
    aanvoerType->setObjectName(QStringLiteral("AANVOERTYPE"));
    auto* typeButtons = new QButtonGroup(aanvoerType);
    auto* typeLayout = new QVBoxLayout(aanvoerType);
    // Ids 0 and 1 are the values the radio binder writes to AANVOERTYPE and shows from it.
    const std::pair<const char*, int> kinds[] = {{"Gewoon (AGP)", 0}, {"Rechtstreeks (BDO)", 1}};
    for (const auto& [text, id] : kinds) {
        auto* b = new QRadioButton(QString::fromLatin1(text), aanvoerType);
        b->setObjectName(QStringLiteral("AANVOERTYPE%1").arg(id));
        typeButtons->addButton(b, id);
        typeLayout->addWidget(b);
    }
    d->binders << kv::ui::bindRadioGroup(aanvoerType, typeButtons, note, QStringLiteral("AANVOERTYPE"));
    // Only edits reported by this binder reach aanvoerTypeClicked.
    connect(d->binders.last(), &kv::ui::FieldBinder::edited, this, &BBPage::aanvoerTypeClicked);
    layout->addWidget(aanvoerType, 1, 0);

    // Incoterms.
    auto* inco = new QGroupBox(QStringLiteral("Incoterms"), this);
    inco->setObjectName(QStringLiteral("IncotermsGroup"));
    auto* incoForm = new QFormLayout(inco);
    d->incotermsCode = new LookupCombo({QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0, inco);
    d->incotermsCode->setObjectName(QStringLiteral("INCOTERMSTOD"));
    d->incotermsCode->setEditable(true);
    d->binders << kv::ui::bindLookupCombo(d->incotermsCode, note, QStringLiteral("INCOTERMSTOD"));
    incoForm->addRow(QStringLiteral("Code"), d->incotermsCode);
    connect(d->incotermsCode, &LookupCombo::aboutToShowPopup, this, [this] {
        if (kv::core::AflevDMod* a = d->aflev()) {
            // The incoterms table is opened on first use; every opening of the popup lists all
            // codes again.
            if (!a->tbIncoterms().isActive())
                a->tbIncoterms().open();
            d->incotermsCode->setRowsFrom(a->tbIncoterms(), {QStringLiteral("CODE"), QStringLiteral("DESCR")});
        }
    });
    d->incotermsLoc = new LookupCombo({QStringLiteral("Code"), QStringLiteral("Naam")}, 0, inco);
    d->incotermsLoc->setObjectName(QStringLiteral("INCOTERMSLOCID"));
    d->incotermsLoc->setEditable(true);
    d->binders << kv::ui::bindLookupCombo(d->incotermsLoc, note, QStringLiteral("INCOTERMSLOCID"));
    d->glnButton = new QRadioButton(QStringLiteral("GLN"), inco);
    d->glnButton->setObjectName(QStringLiteral("IncotermsGLN"));
    d->landButton = new QRadioButton(QStringLiteral("Land"), inco);
    d->landButton->setObjectName(QStringLiteral("IncotermsLand"));
    auto* kindButtons = new QButtonGroup(inco);
    // Ids 1 and 2 match IncotermsLocKindOf's results and d->incotermsKind.
    kindButtons->addButton(d->glnButton, 1);
    kindButtons->addButton(d->landButton, 2);
    auto* locRow = new QHBoxLayout;
    locRow->addWidget(d->incotermsLoc, 1);
    locRow->addWidget(d->glnButton);
    locRow->addWidget(d->landButton);
    incoForm->addRow(QStringLiteral("Locatie"), locRow);
    incoForm->addRow(QStringLiteral("Locatie omschrijving"), lineEdit(inco, QStringLiteral("INCOTERMSLOCDESCR")));
    d->activeIncoterms = activeBox(inco, "ActiveIncotermsLocOnly");
    incoForm->addRow(QString(), d->activeIncoterms);
    // Only a click of the user switches the kind (clicked is not sent for changes made in code).
    connect(kindButtons, &QButtonGroup::idClicked, this, [this](int id) { SetIncotermsLocKind(id); });
    connect(d->incotermsLoc, &LookupCombo::aboutToShowPopup, this, [this] {
        kv::util::WaitCursor wait;
        d->fillIncotermsLookup();
    });
    connect(d->incotermsLoc, &LookupCombo::popupClosed, this,
            [this] { QTimer::singleShot(0, this, [this] { fillIncotermsLocDescr(); }); });
    layout->addWidget(inco, 2, 0);

    // Fiscal representative and own order.
    auto* rest = new QFormLayout;
    d->fiscalRep = new LookupCombo({QStringLiteral("EAN"), QStringLiteral("Naam"), QStringLiteral("FHnr"),
                                    QStringLiteral("Plantionnr")},
                                   0, this);
    d->fiscalRep->setObjectName(QStringLiteral("FISCALREP"));
    d->fiscalRep->setEditable(true);
    d->binders << kv::ui::bindLookupCombo(d->fiscalRep, note, QStringLiteral("FISCALREP"));
    // The fiscal representative uses the same buyer list and activeBuyers box as the buyer
    // drop-down, with its own columns.
    connect(d->fiscalRep, &LookupCombo::aboutToShowPopup, this, [this] {
        d->fillBuyers(d->fiscalRep, {QStringLiteral("EAN"), QStringLiteral("COMPANY_NAME"), QStringLiteral("FHNR"),
                                     QStringLiteral("PLANTIONNR")});
    });
    rest->addRow(QStringLiteral("Fiscaal vertegenwoordiger"), d->fiscalRep);
    auto* zelf = new QCheckBox(QStringLiteral("Zelfbesteld"), this);
    zelf->setObjectName(QStringLiteral("BBZELFBESTELD"));
    d->binders << kv::ui::bindCheckBox(zelf, note, QStringLiteral("BBZELFBESTELD"));
    rest->addRow(zelf);
    layout->addLayout(rest, 2, 1);
    // The stretch of row 3 keeps the groups at the top of the page.
    layout->setRowStretch(3, 1);
}

BBPage::~BBPage() = default;

void BBPage::showBuyerEmail()
{
    // A second call finds the edit by its object name and adds nothing.
    if (findChild<QLineEdit*>(QStringLiteral("KoperEmail")))
        return;
    auto* email = new QLineEdit(d->buyerForm->parentWidget());
    email->setObjectName(QStringLiteral("KoperEmail"));
    email->setReadOnly(true);
    email->setToolTip(QStringLiteral("Kan hier niet gewijzigd. Vul in in Koperslijst."));
    kv::ui::FieldBinder* binder = kv::ui::bindLineEdit(email, &d->host.note(), QStringLiteral("KoperEmail"));
    d->binders << binder;
    // Added to buyerBinders too, so picking a buyer also redisplays the e-mail.
    d->buyerBinders << binder;
    // Row 3 comes after Veiling klantnummer, EAN nummer and Selecteer, so the e-mail goes just
    // above the Koperslijst button.
    d->buyerForm->insertRow(3, QStringLiteral("E-mail"), email);
}

void BBPage::setBuyerColumns(const QList<LookupColumn>& columns, int keyColumn)
{
    QStringList captions;
    QList<int> widths;
    // The field list is replaced whole, so its order follows the given columns and their captions.
    d->buyerFields.clear();
    for (const LookupColumn& c : columns) {
        captions << c.caption;
        d->buyerFields << c.field;
        widths << c.width;
    }
    d->buyerSelect->setColumns(captions, keyColumn);
    d->buyerSelect->setColumnWidths(widths);
    // The drop-down's binder is found as its child and redisplays the value under the new key
    // column.
    if (auto* binder = d->buyerSelect->findChild<kv::ui::FieldBinder*>())
        binder->showValue();
}

void BBPage::onShown()
{
    // Pending events are handled before the reads below, which can take a while.
    QCoreApplication::processEvents();
    kv::core::AflevDMod* a = d->aflev();
    try {
        // The chosen buyer shows by name before the list is opened.
        if (a)
            d->showChosenBuyer();
        // The locations list is read whole only when at least one of the three location fields
        // holds a value.
        const bool anyLocation = !d->noteText("LOCATIE").isEmpty() || !d->noteText("OVERSLAGLOC").isEmpty()
            || !d->noteText("DISTRIBUTOR").isEmpty();
        if (a && anyLocation)
            d->readWhole(a->tbEANlocLU());
    } catch (const DbError& e) {
        d->reportError(kv::db::userMessage(e));
    }
    // All binders redisplay even after a database error above.
    for (kv::ui::FieldBinder* b : d->binders)
        b->showValue();
    // Kind 0 lets the stored location id decide the kind.
    SetIncotermsLocKind(0);
}

int BBPage::incotermsLocKind() const
{
    return d->incotermsKind;
}

void BBPage::SetIncotermsLocKind(int kind)
{
    const QString id = d->noteText("INCOTERMSLOCID");
    if (kind == 0) {
        kind = IncotermsLocKindOf(id);
    } else if (!id.isEmpty() && IncotermsLocKindOf(id) != kind) {
        // A value of the other kind goes.
        d->changeNote(ClearIncotermsLocation);
        d->incotermsLoc->setCurrentIndex(-1);
        d->incotermsLoc->setEditText(QString());
    }
    // Any kind other than 2 is stored as 1.
    d->incotermsKind = kind == 2 ? 2 : 1;
    const bool block = d->incotermsLoc->blockSignals(true);
    // Rows are dropped with signals blocked so that the next popup fills the list from the source
    // of the new kind.
    d->incotermsLoc->setRows({});
    d->incotermsLoc->blockSignals(block);
    (d->incotermsKind == 2 ? d->landButton : d->glnButton)->setChecked(true);
}

void BBPage::fillIncotermsLocDescr()
{
    const QString id = d->noteText("INCOTERMSLOCID");
    QString name;
    bool found = false;
    // The length picks the source: 13 characters are looked up among locations, 2 among the
    // country rows ignoring case. Other lengths, or no match, leave the stored description as it
    // was.
    if (id.size() == 13) {
        if (Dataset* lu = d->locations(d->activeIncoterms->isChecked())) {
            const int loc = lu->fieldIndex(QStringLiteral("EANLOC"));
            const int locName = lu->fieldIndex(QStringLiteral("LOCNAME"));
            for (int r = 0; r < lu->recordCount() && !found; ++r) {
                // EANLOC is compared trimmed; the first matching row wins.
                if (kv::db::Value(lu->rowValue(r, loc)).asString().trimmed() == id) {
                    name = kv::db::Value(lu->rowValue(r, locName)).asString();
                    found = true;
                }
            }
        }
    } else if (id.size() == 2) {
        for (const QStringList& row : d->countryRows()) {
            if (row.value(0).trimmed().compare(id, Qt::CaseInsensitive) == 0) {
                name = row.value(1);
                found = true;
                break;
            }
        }
    }
    // A database error while setting the name is shown by changeNote.
    if (found)
        d->changeNote([&name](Dataset& n) { return SetIncotermsLocationName(n, name); });
}

bool BBPage::activeBuyersOnly() const
{
    return d->activeBuyers->isChecked();
}

void BBPage::setActiveBuyersOnly(bool on)
{
    d->activeBuyers->setChecked(on);
}

bool BBPage::activeLocationsOnly() const
{
    return d->activeLocations->isChecked();
}

void BBPage::setActiveLocationsOnly(bool on)
{
    // One setter sets both the locations box and the incoterms box; activeLocationsOnly reads only
    // the first.
    d->activeLocations->setChecked(on);
    d->activeIncoterms->setChecked(on);
}

void BBPage::releaseLookups()
{
    // Takes the client filters off both shared lists; nothing happens without the data module.
    if (kv::core::AflevDMod* a = d->aflev()) {
        a->tbEANkopersLU().setClientFilter({});
        // The flag becomes false, not unknown: the unfiltered list matches an unchecked box, so a
        // later request with the box unchecked sets no filter again, while a checked box filters
        // anew.
        d->buyersFilteredActive = false;
        a->tbEANlocLU().setClientFilter({});
        d->locationsFilteredActive = false;
    }
}

} // namespace kv::supplynotes
