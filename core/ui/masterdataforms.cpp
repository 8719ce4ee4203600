/*
 * Defines the concrete master-data windows on top of MasterDataForm for tables of AflevDMod:
 * companies, containers, sort characteristics with their values, quick codes, auction groups,
 * locations and products. Each constructor sets the grid's columns with the small column builders
 * at the top and adds the frame's optional parts. Import buttons run the matching
 * MasterDataImports function; an empty one leaves its button disabled. Overrides of showEvent,
 * closing and done add steps around the frame's read and close: telling AflevDMod or an edit
 * helper of opening, closing and rewrites, storing settings in the registry, or replacing the
 * client filter.
 */
#include "core/ui/masterdataforms.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/notekeys.h"
#include "core/util/waitcursor.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/mail/mailaddress.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/datasetread.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "toolkit/ui/numfld.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>

#include <memory>

namespace kv::core {

namespace {

// Default width 80; a null caption gives an empty caption.
ui::GridColumn col(const char* field, const char* caption = nullptr, int width = 80)
{
    ui::GridColumn c;
    c.field = QLatin1String(field);
    c.caption = caption ? QString::fromUtf8(caption) : QString();
    c.width = width;
    return c;
}

ui::GridColumn checkCol(const char* field, const char* caption)
{
    // A narrow (45) tick-box column.
    ui::GridColumn c = col(field, caption, 45);
    c.checkBox = true;
    return c;
}

// A column whose value is one of fixed codes, shown and chosen by text.
ui::GridColumn choiceCol(const char* field, const char* caption, int width, const QList<QPair<QString, QString>>& choices)
{
    // The cell shows the text for its stored code. For example, with {"Koper","B"} a stored "B "
    // is trimmed to "B" and shown as "Koper"; a code not in the list is shown as stored, trimmed.
    ui::GridColumn c = col(field, caption, width);
    c.format = [choices](const QVariant& v) {
        const QString code = v.toString().trimmed();
        for (const auto& [text, value] : choices)
            if (value == code)
                return text;
        return code;
    };
    // The lookup lists the same pairs as rows of text then code, and the index 1 given to
    // LookupDelegate is the Code column of that list.
    QList<QStringList> rows;
    for (const auto& [text, value] : choices)
        rows << QStringList{text, value};
    c.delegate = new ui::LookupDelegate({QStringLiteral("Omschrijving"), QStringLiteral("Code")}, 1,
                                        [rows](ui::LookupCombo& box) { box.setRows(rows); });
    return c;
}

// A price as "#0.00##".
QString priceText(const QVariant& v)
{
    // Null gives an empty cell, not 0.
    if (v.isNull())
        return QString();
    // Four decimals in the current locale, then trailing zeros are cut while more than two
    // decimals remain. For example, 12.5 gives "12.5000", then "12.500", then "12.50", where the
    // point sits 3 from the end and cutting stops; 1.2345 keeps all four.
    QString text = QLocale().toString(v.toDouble(), 'f', 4);
    // The locale's own decimal separator, so a comma locale cuts the same way.
    const QChar point = QLocale().decimalPoint().at(0);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(point) >= 0 && text.size() - text.indexOf(point) > 3)
        text.chop(1);
    return text;
}

// Shared by both email columns as their invalidMessage.
const QString kEmailRefused = QStringLiteral("'%1' is geen geldig e-mail adres.\r\nMeerdere e-mail adressen scheiden met ';'");

} // namespace

// --- Companies ---

QString TKoperNummersForm::emailPattern()
{
    // Accepts an address of word characters joined by '-', '+' or '.' before '@', and by '-' or
    // '.' after it with at least one '.'. Any number of further addresses may follow, each after
    // ',' or ';' and optional spaces.
    return QStringLiteral(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*([,;]\s*\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)*)");
}

// Edits tbEANcom. m_edit, built on the same AflevDMod, hears of new rows, rewrites, opening and
// closing.
TKoperNummersForm::TKoperNummersForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                     const MasterDataImports& imports, QWidget* parent)
    : MasterDataForm(aflev.tbEANcom(), reg, dialogs, parent)
    , m_edit(aflev)
{
    setObjectName(QStringLiteral("KoperNummersForm"));
    setWindowTitle(QStringLiteral("Bedrijfscodes (Kopernummers, nummers transporteurs)"));
    std::vector<ui::GridColumn> columns;
    ui::GridColumn ean = col("EAN", "EAN", 110);
    // '0' in a Qt input mask is an optional digit, so up to 13 digits.
    ean.inputMask = QStringLiteral("0000000000000");
    columns.push_back(ean);
    columns.push_back(col("COMPANY_NAME", "Bedrijfsnaam", 200));
    columns.push_back(col("FHNR", "FH nr", 60));
    columns.push_back(col("PLANTIONNR", "Plantion nr", 70));
    columns.push_back(col("LEVEL_CODE", "Niv", 35));
    // The role is stored as a one-letter code and chosen by its name.
    columns.push_back(choiceCol("ROLE_CODE", "Rol", 90,
                                {{QStringLiteral("Koper"), QStringLiteral("B")}, {QStringLiteral("Transporteur"), QStringLiteral("C")},
                                 {QStringLiteral("Verkoper"), QStringLiteral("S")}, {QStringLiteral("Agent"), QStringLiteral("A")},
                                 {QStringLiteral("Overig"), QStringLiteral("O")}}));
    columns.push_back(col("ORGCODE", "OrgCode", 110));
    columns.push_back(col("LEGAL_NAME", "Juridische naam", 160));
    columns.push_back(checkCol("ACTIVE", "Actief"));
    columns.push_back(col("STREET_NAME", "Straat", 140));
    columns.push_back(col("STREET_NUMBER", "Nr", 40));
    columns.push_back(col("STREET_NUMBER_SUFFIX", "suffix", 40));
    columns.push_back(col("POSTCODE", "Postcode", 70));
    columns.push_back(col("CITY_NAME", "Plaats", 120));
    columns.push_back(col("COUNTRY_CODE", "Landcode", 55));
    columns.push_back(col("LAND", "Land", 110));
    columns.push_back(col("COMPANY_NAME_LEV", "Lev.Bedrijfsnaam", 160));
    columns.push_back(col("STREET_NAME_LEV", "Lev.Straat", 140));
    columns.push_back(col("STREET_NUMBER_LEV", "Lev.Nr", 40));
    columns.push_back(col("STREET_NUMBER_SUFFIX_LEV", "Lev.suffix", 40));
    columns.push_back(col("POSTCODE_LEV", "Lev.Postcode", 70));
    columns.push_back(col("CITY_NAME_LEV", "Lev.Plaats", 120));
    columns.push_back(col("COUNTRY_CODE_LEV", "Lev.Landcode", 55));
    columns.push_back(col("LAND_LEV", "Lev.Land", 110));
    columns.push_back(col("TEL", "Telefoon", 100));
    columns.push_back(col("FAX", "Fax", 100));
    // Both email columns share the pattern, the extra check and the refusal text.
    for (const auto& [field, caption] : {std::pair{"EMAIL", "Standaard"}, std::pair{"EMAIL_EKT", "EKT"}}) {
        ui::GridColumn mail = col(field, caption, 180);
        mail.validPattern = emailPattern();
        // Besides the pattern, a text passes only when unplainAddresses finds nothing in it.
        mail.validText = [](const QString& text) { return kv::mail::unplainAddresses(text).isEmpty(); };
        mail.invalidMessage = kEmailRefused;
        // The refusal names the company the address is of.
        mail.refusalText = [this](const QString& text) {
            // Read from the current row when the refusal is made, so the message names the company
            // being edited. An empty name gives "dit bedrijf"; a name N gives "bedrijf N".
            const QString name = table().value(QStringLiteral("COMPANY_NAME")).toString().trimmed();
            const QString owner = name.isEmpty() ? QStringLiteral("dit bedrijf") : QStringLiteral("bedrijf ") + name;
            const QString refused = kv::mail::addressRefusal(owner, text);
            // A message from addressRefusal wins; the generic text with the address and owner is
            // the fallback.
            return refused.isEmpty() ? QStringLiteral("'%1' is geen geldig e-mail adres van %2.\r\n"
                                                      "Meerdere e-mail adressen scheiden met ';'")
                                           .arg(text, owner)
                                     : refused;
        };
        columns.push_back(mail);
    }
    columns.push_back(col("VOORNAAM", "Voornaam", 90));
    columns.push_back(col("OPM", "Opmerkingen", 200));
    columns.push_back(col("NADFLA", "EKT veiling nr.", 80));
    grid()->setColumns(std::move(columns));
    grid()->view()->setToolTip(QStringLiteral("Bewerk gegevens, voeg toe of dubbel-klik om te selecteren.\r\n"
                                              "Meerdere e-mail adressen scheiden met ';'"));

    // Search by company name, the "Alleen actieve" box stored under ActiveEANcomOnly, and an
    // import that unticks the box first.
    addAllActiveActions(util::CodeListTable::Companies, QStringLiteral("Bedrijfscodes"));
    addSearch(QStringLiteral("COMPANY_NAME"));
    addActiveOnlyBox(keys::ActiveEANcomOnly);
    addImportButton(QStringLiteral("Importeer/update EAN bedrijfs-codes uit codelijst"), imports.companies, true);

    // Hidden until setPicker(true). Accepting goes through done, which takes the current EAN.
    m_select = addButton(QStringLiteral("SelecteerBtn"), QStringLiteral("&Selecteer"));
    m_select->setToolTip(QStringLiteral("Selecteer voor invoer in Aanvoerbrief"));
    m_select->hide();
    connect(m_select, &QPushButton::clicked, this, &QDialog::accept);
    // Activating a row picks it only in picker mode.
    connect(grid(), &ui::DataGrid::activated, this, [this] {
        if (m_picker)
            accept();
    });

    // A new company is a buyer unless chosen otherwise.
    connect(&table(), &db::Dataset::stateChanged, this, [this](db::DatasetState state) {
        // Fires on every change into insert state, so each new row is handed to newCompany.
        if (state == db::DatasetState::Insert)
            m_edit.newCompany();
    });
}

// Imports and the all-active actions tell m_edit that the companies were rewritten.
void TKoperNummersForm::tableRewritten()
{
    m_edit.companiesRewritten();
}

// Picker mode shows Selecteer and makes it the default button, so Enter picks the current company.
void TKoperNummersForm::setPicker(bool on)
{
    m_picker = on;
    m_select->setVisible(on);
    m_select->setDefault(on);
    m_select->setAutoDefault(on);
}

std::optional<QString> TKoperNummersForm::pickBuyer(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                                   const MasterDataImports& imports, QWidget* owner, const QString& ean)
{
    TKoperNummersForm picker(aflev, reg, dialogs, imports, owner);
    picker.setPicker(true);
    bool ok = false;
    // The given EAN as a number. " 8712345678901 " is trimmed and parsed; an empty or non-numeric
    // text yields -1000, which is below -1 and makes showEvent skip locating.
    const qint64 located = ean.trimmed().toLongLong(&ok);
    picker.LocateEAN = ok ? located : -1000;
    // Cancel, or an accept with no current row (an empty or closed table), gives no result.
    if (picker.exec() != QDialog::Accepted || picker.chosenEAN().isNull())
        return std::nullopt;
    return picker.chosenEAN().toString();
}

QVariant TKoperNummersForm::currentEAN() const
{
    // An empty QVariant when the table is closed or has no rows; done stores it and pickBuyer
    // checks it for null.
    if (!table().isActive() || table().isEmpty())
        return {};
    return table().value(QStringLiteral("EAN"));
}

void TKoperNummersForm::showEvent(QShowEvent* event)
{
    // m_edit hears of the opening before the frame reads the table.
    if (!event->spontaneous())
        m_edit.companiesOpened();
    MasterDataForm::showEvent(event);
    // Nothing to locate on spontaneous shows, for values below -1, or when the read was stopped
    // and the window is closing again.
    if (event->spontaneous() || LocateEAN < -1 || readStopped())
        return;
    try {
        // When the EAN is not among the shown rows and only active ones are shown, the box is
        // unticked and stored so, the filter cleared, and the EAN looked up once more among all
        // rows read.
        if (!table().locate({QStringLiteral("EAN")}, {LocateEAN}) && activeOnlyBox()->isChecked()) {
            // An inactive company is only found among all.
            activeOnlyBox()->setChecked(false);
            m_reg.write(keys::ActiveEANcomOnly, false);
            applyActiveFilter();
            table().locate({QStringLiteral("EAN")}, {LocateEAN});
        }
        // recNo counts from 1 and grid source rows from 0, hence the - 1 for both the current and
        // the selected row.
        grid()->setCurrentSourceRow(table().recNo() - 1);
        grid()->selectSourceRows({table().recNo() - 1});
    } catch (const db::DbError& e) {
        m_dialogs.error(kv::db::userMessage(e));
    }
}

void TKoperNummersForm::done(int result)
{
    if (result == QDialog::Accepted) {
        // If the pending row cannot be posted the window stays open, because the base done is not
        // reached.
        if (!finishEdit())
            return;
        // Taken before the frame's done runs closing, which changes the client filter.
        m_chosen = currentEAN();
    }
    MasterDataForm::done(result);
}

void TKoperNummersForm::closing()
{
    // The frame posts or cancels the pending row before m_edit is told of the close.
    MasterDataForm::closing();
    try {
        // The user can stop this; only other database errors are shown.
        m_edit.companiesClosed(m_dialogs);
    } catch (const db::DbError& e) {
        // Stopped: the lists show the companies as they were read before.
        if (!db::isCancelError(e))
            m_dialogs.error(kv::db::userMessage(e));
    }
}

// --- Containers ---

TAflevFustForm::TAflevFustForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                               const MasterDataImports& imports, QWidget* parent)
    : MasterDataForm(aflev.tbAflevFust(), reg, dialogs, parent)
{
    setObjectName(QStringLiteral("AflevFustForm"));
    setWindowTitle(QStringLiteral("Fustcodes / Fust voorraad"));
    // Non-modal, and deleted once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // "Sluiten" ends it as closing the window does.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    // The stock warning margin takes whole numbers from -1 to 100000000, without unit or bound
    // labels.
    m_margin = new toolkit::TNumFld(this);
    m_margin->setObjectName(QStringLiteral("VoorraadMarginNumFld"));
    m_margin->hideBoundLabels();
    toolkit::TNumFldPreset preset;
    preset.decimals = 0;
    preset.min = -1;
    preset.max = 100000000;
    preset.unitVisible = false;
    toolkit::applyPreset(*m_margin, preset);
    m_margin->setToolTip(QStringLiteral("Marge waaronder een waarschuwing gegenereerd wordt.\r\n"
                                        "Zet op -1 om waarschuwing inactief te maken."));
    m_margin->setMaximumWidth(120);

    std::vector<ui::GridColumn> columns;
    columns.push_back(col("FUSTCODE", "Fustcode", 60));
    ui::GridColumn name = col("FUSTNAAM", "Fustnaam", 200);
    // The footer, turned on below, counts the codes, for example "Totaal 120 codes".
    name.summary = ui::SummaryKind::Count;
    name.summaryFormat = QStringLiteral("Totaal %1 codes");
    columns.push_back(name);
    // The auction is stored as its number code and chosen by name.
    columns.push_back(choiceCol("VEILINGNR", "Veiling", 100,
                                {{QStringLiteral("FH Aalsmeer"), QStringLiteral("1")}, {QStringLiteral("FloraHolland"), QStringLiteral("2")},
                                 {QStringLiteral("VON"), QStringLiteral("6")}, {QStringLiteral("Vleuten"), QStringLiteral("8")}}));
    ui::GridColumn stock = col("VOORRAAD", "Voorraad", 70);
    stock.alignment = Qt::AlignRight | Qt::AlignVCenter;
    toolkit::TNumFld* margin = m_margin;
    // Red when stockIsLow holds for the cell value and the margin parsed from the field's current
    // text; the margin is read each time the colour is asked for.
    stock.textColor = [margin](int, const QVariant& value) {
        return masterdata::stockIsLow(value, masterdata::marginFromText(margin->text())) ? QColor(Qt::red) : QColor();
    };
    columns.push_back(stock);
    columns.push_back(col("L", "L mm", 50));
    columns.push_back(col("B", "B mm", 50));
    columns.push_back(col("H", "H mm", 50));
    columns.push_back(col("MATERIAALCODE", "Materiaalcode", 80));
    columns.push_back(col("SOORTCODE", "Soortcode", 70));
    ui::GridColumn price = col("PRIJS", "Prijs", 70);
    price.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // Prices keep at least two and at most four decimals.
    price.format = priceText;
    columns.push_back(price);
    grid()->setColumns(std::move(columns));
    grid()->setFooterVisible(true);
    grid()->view()->setToolTip(QStringLiteral("Vul voorraad per fust in en deze wordt automatisch\r\n"
                                              "afgeboekt met fust van nieuwe/gewijzigde aanvoerbrieven.\r\n"
                                              "Maak voorraadhokje LEEG om afboeking per fusttype te deactiveren."));
    // The colour depends on the margin text, so every text change repaints the grid's viewport to
    // recolour the stock.
    connect(m_margin, &QLineEdit::textChanged, grid()->view()->viewport(), qOverload<>(&QWidget::update));

    auto* label = new QLabel(QStringLiteral("Voorraadmarge"), this);
    label->setBuddy(m_margin);
    // The label and field go right after the navigator, at indexes 1 and 2.
    bottomRow()->insertWidget(1, label);
    bottomRow()->insertWidget(2, m_margin);
    // This window has no "Alleen actieve" box, so there is nothing to untick.
    addImportButton(QStringLiteral("Importeer/update Floricode/VBN fust-codes uit codelijst"), imports.containers, false);
}

void TAflevFustForm::showEvent(QShowEvent* event)
{
    // The stored margin is in the field before the frame reads the table and attaches the model.
    if (!event->spontaneous())
        m_margin->setText(QString::number(m_reg.read(keys::AflevVoorraadMargin)));
    MasterDataForm::showEvent(event);
}

void TAflevFustForm::showAt(int fustcode, const QString& statusText)
{
    // Shows the window if needed and brings it forward; then, for a code above 0, moves to that
    // container.
    if (!isVisible())
        show();
    raise();
    activateWindow();
    try {
        // A code of 0 or below only shows the window and its status text.
        if (fustcode > 0 && table().locate({QStringLiteral("FUSTCODE")}, {fustcode}))
            grid()->setCurrentSourceRow(table().recNo() - 1);
    } catch (const db::DbError&) {
        // Positioning is a courtesy; the window shows all the same.
    }
    // The status text shows whether or not the code was found.
    statusBar()->showMessage(statusText);
}

void TAflevFustForm::closing()
{
    MasterDataForm::closing();
    // Stored as the number that marginFromText makes of the field's text.
    m_reg.write(keys::AflevVoorraadMargin, masterdata::marginFromText(m_margin->text()));
}

// --- Sort characteristics ---

TSortCodesForm::TSortCodesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                               const MasterDataImports& imports, QWidget* parent)
    : MasterDataForm(aflev.tbSortcodes(), reg, dialogs, parent)
    , m_aflev(aflev)
    , m_edit(aflev)
{
    setObjectName(QStringLiteral("SortCodesForm"));
    setWindowTitle(QStringLiteral("Sorteer&product kenmerken"));
    grid()->setColumns({col("CODE", "S code", 60), col("OMSCHRIJVING", "Omschrijving", 300)});

    // The grid moves from the body into the first tab. The values grid is the second tab, index 1,
    // which pageChanged and the Update button rely on.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    body()->removeWidget(grid());
    m_pages->addTab(grid(), QStringLiteral("Sorteerkenmerk codes"));
    m_valuesGrid = new ui::DataGrid(m_pages);
    m_valuesGrid->setObjectName(QStringLiteral("ValuesGrid"));
    m_valuesGrid->setGroupingEnabled(false);
    m_valuesGrid->setColumns({col("SKVALUE", "Waarde", 60), col("SKVALUEDESCR", "Omschrijving", 300)});
    m_pages->addTab(m_valuesGrid, QStringLiteral("Sorteerkenmerk waarden"));
    body()->addWidget(m_pages, 1);
    // Attached to the values grid only on the first show, like the frame's own model.
    m_valuesModel = new db::DatasetModel(&aflev.tbSKvalues(), m_valuesGrid);
    connect(m_valuesModel, &db::DatasetModel::editFailed, this, [this](const QString& message) { m_dialogs.error(message); });
    // Switching tabs moves the navigator and posts the edit of the tab left.
    connect(m_pages, &QTabWidget::currentChanged, this, &TSortCodesForm::pageChanged);
    // Each move on the codes table brings that code's values.
    connect(&table(), &db::Dataset::currentRowChanged, this, &TSortCodesForm::followCode);
    // A new value belongs to the current code.
    connect(&aflev.tbSKvalues(), &db::Dataset::stateChanged, this, [this](db::DatasetState state) {
        // Only while the window is shown.
        if (state == db::DatasetState::Insert && isVisible())
            m_edit.newSortValue();
    });

    QPushButton* update = addButton(QStringLiteral("UpdateBtn"), QStringLiteral("&Update"));
    update->setToolTip(QStringLiteral("Update sorteercodes uit VBN codelijst"));
    // Enabled when either import exists; a click on a tab whose import is missing does nothing.
    update->setEnabled(bool(imports.sortCodes) || bool(imports.sortValues));
    connect(update, &QPushButton::clicked, this, [this, imports] {
        // The open tab picks the import: values on tab 1, codes otherwise.
        const bool values = m_pages->currentIndex() == 1;
        const auto& run = values ? imports.sortValues : imports.sortCodes;
        if (!run || !finishEdit())
            return;
        runImport([&] {
            // After the import the codes are refreshed and the values of the current code shown
            // again.
            run(this);
            table().refresh();
            followCode();
        });
    });
}

void TSortCodesForm::showEvent(QShowEvent* event)
{
    // After the frame's read: the values of the current code, then the values model attached once.
    MasterDataForm::showEvent(event);
    if (event->spontaneous())
        return;
    followCode();
    if (!m_valuesGrid->sourceModel()) {
        m_valuesGrid->setSourceModel(m_valuesModel);
        m_valuesGrid->setEditable(true);
    }
}

// Shows the values belonging to the current code row through m_edit. Errors are shown and the
// window stays usable.
void TSortCodesForm::followCode()
{
    try {
        m_edit.showValuesOfCurrentCode();
    } catch (const db::DbError& e) {
        m_dialogs.error(kv::db::userMessage(e));
    }
}

void TSortCodesForm::pageChanged(int page)
{
    // To the values tab: the codes row is posted first, then the navigator works on the values
    // table and grid. A codes row that cannot be posted does not stop the switch.
    if (page == 1) {
        finishEdit();
        navigator()->setDataset(&m_aflev.tbSKvalues());
        navigator()->setGrid(m_valuesGrid);
    } else {
        // Back to the codes: the values editor is committed and, if accepted, its row posted; then
        // the navigator returns to the codes.
        if (m_valuesGrid->commitEditor())
            m_aflev.tbSKvalues().checkBrowseMode();
        navigator()->setDataset(&table());
        navigator()->setGrid(grid());
    }
}

void TSortCodesForm::closing()
{
    // The values grid is finished before the frame finishes the codes. An unaccepted editor value
    // is dropped, and a row that cannot be posted is cancelled after its error is shown.
    if (!m_valuesGrid->commitEditor())
        m_valuesGrid->discardEditor();
    try {
        m_aflev.tbSKvalues().checkBrowseMode();
    } catch (const db::DbError& e) {
        // Closing goes on without the value; the user reads why.
        m_dialogs.error(kv::db::userMessage(e));
        m_aflev.tbSKvalues().cancel();
    }
    MasterDataForm::closing();
}

// --- Quick codes ---

TSnelCodesForm::TSnelCodesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent)
    : MasterDataForm(aflev.tbSnelcodes(), reg, dialogs, parent)
    , m_aflev(aflev)
{
    setObjectName(QStringLiteral("SnelCodesForm"));
    setWindowTitle(QStringLiteral("Snelcodes"));
    // Stored under SCnullcopyWindow: loaded here and on each show, written on close.
    m_nullCopy = new QCheckBox(QStringLiteral("Kopieer ook lege velden"), this);
    m_nullCopy->setObjectName(QStringLiteral("SCnullcopyCheckBox"));
    m_nullCopy->setToolTip(QStringLiteral("Maak indien het veld in de snelcode leeg is ook\r\n"
                                          "het veld in de aanvoerbrief of beeldinformatie leeg."));
    m_nullCopy->setChecked(m_reg.read(keys::SCnullcopyWindow));
    bottomRow()->insertWidget(1, m_nullCopy);

    // A chosen product (or a new cultivar/origin) brings its sort characteristics.
    db::Dataset& sc = table();
    // The dataset holds one onFieldChange handler. The one in place is kept, called first by the
    // new one, and put back in the destructor.
    m_previousFieldHook = sc.events().onFieldChange;
    sc.events().onFieldChange = [this, previous = m_previousFieldHook](db::Dataset& ds, db::Field field) {
        if (previous)
            previous(ds, field);
        const QString name = field.name().toUpper();
        // Only a changed PRODUCTCODE or IDCDATA brings sort codes. The name is compared
        // upper-cased, so the field's own case does not matter.
        if (name != QLatin1String("PRODUCTCODE") && name != QLatin1String("IDCDATA"))
            return;
        try {
            // Any std::exception is swallowed, so a field edit never fails over the sort codes.
            masterdata::takeProductSortCodes(ds, m_aflev.tbAllProductCodes());
        } catch (const std::exception&) {
            // The sort characteristics stay as they were.
        }
    };
}

TSnelCodesForm::~TSnelCodesForm()
{
    // Restores the earlier handler so the shared dataset no longer calls into this window.
    table().events().onFieldChange = m_previousFieldHook;
}

// Builds a column for each visible field of the quick codes table, in field order. showEvent calls
// it once, after the table is open, because it needs the table's fields.
void TSnelCodesForm::defineColumns()
{
    db::Dataset& sc = table();
    // Captions by upper-cased field name; a field not listed gets an empty caption.
    const QHash<QString, QString> captions{
        {QStringLiteral("SNELCODE"), QStringLiteral("Snelcode")}, {QStringLiteral("PRODUCTCODE"), QStringLiteral("Productcode")},
        {QStringLiteral("IDCDATA"), QStringLiteral("Vanuit Cultivar / Herkomst")}, {QStringLiteral("PRODUCTTYPE"), QStringLiteral("ProductType")},
        {QStringLiteral("FUSTCODE"), QStringLiteral("Fustcode")}, {QStringLiteral("AANTALPERFUST"), QStringLiteral("Aantalperfust")},
        {QStringLiteral("FUSTENPERKAR"), QStringLiteral("GP FustenPerKar")}, {QStringLiteral("LADINGDRAGER"), QStringLiteral("Ladingdrager")},
        {QStringLiteral("EANBUYER"), QStringLiteral("Koper")}, {QStringLiteral("BBPRIJS"), QStringLiteral("Prijs")},
        {QStringLiteral("LEGBORDENPERKAR"), QStringLiteral("Legb./Kar")}, {QStringLiteral("NOFUSTCHARGE"), QStringLiteral("Fstn. niet verrek.")},
        {QStringLiteral("BEELDIRNS"), QStringLiteral("Beeldidentificatienrs")}, {QStringLiteral("ZELFKEUREN"), QStringLiteral("Zelfkeuren")},
        // The others as the note window and its partijen grid name them.
        {QStringLiteral("AANVOERDERNR"), QStringLiteral("Aanvoerdernr.")}, {QStringLiteral("QCODE"), QStringLiteral("Kwaliteitsgroep")},
        {QStringLiteral("ABTYPE"), QStringLiteral("Verkoop")}, {QStringLiteral("PARTIJPRIJS"), QStringLiteral("Partijprijs")},
        {QStringLiteral("SELLDATE"), QStringLiteral("Veildatum")}, {QStringLiteral("SERVICECODE"), QStringLiteral("Servicecode")},
        {QStringLiteral("VOORBEHMIDDEL"), QStringLiteral("Voorbeh.middel")}, {QStringLiteral("VEILGROEPNR"), QStringLiteral("Veilgroep")},
        {QStringLiteral("AANVOERTYPE"), QStringLiteral("AanvoerType")}, {QStringLiteral("BBORDERNR"), QStringLiteral("FHC ordernr")},
        {QStringLiteral("BBKOPERORDNR"), QStringLiteral("Koper ordernr")}, {QStringLiteral("GPCODE"), QStringLiteral("GP aanduiding")},
        {QStringLiteral("PERBOS"), QStringLiteral("per Bos")}, {QStringLiteral("AFREKNR"), QStringLiteral("DC Afrek. nr.")},
        {QStringLiteral("BTWPERC"), QStringLiteral("BTW %")}, {QStringLiteral("ARBEIDSPRIJS"), QStringLiteral("Arbeidsprijs")},
        {QStringLiteral("ARBEIDBTWPERC"), QStringLiteral("BTW % arbeid")}, {QStringLiteral("FUSTPRIJS"), QStringLiteral("Fustprijs")},
        {QStringLiteral("FUSTBTWPERC"), QStringLiteral("BTW % fust")}, {QStringLiteral("OVERIGPRIJS"), QStringLiteral("Overige kosten")},
        {QStringLiteral("OVERIGBTWPERC"), QStringLiteral("BTW % overig")}, {QStringLiteral("INFOCODE"), QStringLiteral("Informatiecode")},
        {QStringLiteral("VEILVESTNR"), QStringLiteral("Vestiging")}, {QStringLiteral("FUSTENRESTKAR"), QStringLiteral("GP Fusten Restkar")},
        {QStringLiteral("LEGBORDENRESTKAR"), QStringLiteral("Legb./Restkar")}, {QStringLiteral("KEURCODE1"), QStringLiteral("Keurcode1")},
        {QStringLiteral("KEURCODE2"), QStringLiteral("Keurcode2")}, {QStringLiteral("PKA"), QStringLiteral("PosA")},
        {QStringLiteral("PKB"), QStringLiteral("PosB")}, {QStringLiteral("PKC"), QStringLiteral("PosC")},
        {QStringLiteral("NDANISHNAME"), QStringLiteral("DC naam")}, {QStringLiteral("AANBODREGELID"), QStringLiteral("Aanb.r.ID")},
        {QStringLiteral("COUNTRYOFORIGINCODE"), QStringLiteral("Land v. herkomst")},
        {QStringLiteral("PLANTENPASPOORTNR"), QStringLiteral("Plantenpaspoort")},
        {QStringLiteral("FUSTAANVNR"), QStringLiteral("Aanvoerdernr. fustverrekening")},
        {QStringLiteral("LOCATIE"), QStringLiteral("Afleverlocatie")}, {QStringLiteral("OVERSLAGLOC"), QStringLiteral("Overslaglocatie")},
        {QStringLiteral("CARRIER"), QStringLiteral("Transport")}, {QStringLiteral("CONNECTCAR"), QStringLiteral("Vervolgtransport")},
        {QStringLiteral("DISTRIBUTOR"), QStringLiteral("Eindlocatie")}, {QStringLiteral("FOTODIENST"), QStringLiteral("Fotodienst")},
        {QStringLiteral("PIA_CC"), QStringLiteral("Product Identif. CC")}, {QStringLiteral("PIA_IN"), QStringLiteral("Product Identif. IN")},
        {QStringLiteral("PIA_SA"), QStringLiteral("Product Identif. SA")}, {QStringLiteral("PIA_UA"), QStringLiteral("Product Identif. UA")},
        {QStringLiteral("EDA_REFNR_INT"), QStringLiteral("EDA ref.nr.")}, {QStringLiteral("EDA_SERVICECODE"), QStringLiteral("EDA servicecode")},
        {QStringLiteral("PRODUCTNAAM_ALT"), QStringLiteral("Alternatieve productnaam")},
        {QStringLiteral("INCOTERMSTOD"), QStringLiteral("Incoterms code")}, {QStringLiteral("INCOTERMSLOCID"), QStringLiteral("Incoterms locatie")},
        {QStringLiteral("INCOTERMSLOCDESCR"), QStringLiteral("Incoterms locatie omschrijving")},
        {QStringLiteral("FISCALREP"), QStringLiteral("Fiscaal vertegenwoordiger")},
        {QStringLiteral("LOC_STRAATNR"), QStringLiteral("Locatie straat nr.")}, {QStringLiteral("LOC_PLAATS"), QStringLiteral("Locatie plaats")},
        {QStringLiteral("LOC_POSTCODE"), QStringLiteral("Locatie postcode")}, {QStringLiteral("LOC_LANDCODE"), QStringLiteral("Locatie land")},
        {QStringLiteral("PRIJS_AP"), QStringLiteral("Prijs AP")}, {QStringLiteral("PRIJS_NE"), QStringLiteral("Prijs NE")},
        {QStringLiteral("PRIJS_PRO"), QStringLiteral("Prijs PRO")}, {QStringLiteral("PFUSTPRIJS"), QStringLiteral("Kosten fust")},
        {QStringLiteral("OPM"), QStringLiteral("Opmerkingen")},
    };
    std::vector<ui::GridColumn> columns;
    // Raw pointers for the fill lambdas, which the delegates keep after this method returns.
    db::Dataset* buyers = &m_aflev.tbEANkopersLU();
    db::Dataset* sortcodes = &m_aflev.tbSortcodes();
    db::Dataset* values = &m_aflev.tbSKvalues();
    AflevDMod* aflev = &m_aflev;
    db::Dataset* snelcodes = &sc;
    ui::Dialogs* dialogs = &m_dialogs;
    // A list of every product or buyer: read whole once, on the cancellable path with its box.
    auto fillFrom = [dialogs](db::Dataset* ds, QStringList fields) {
        return [ds, fields, dialogs](ui::LookupCombo& box) {
            try {
                if (ui::readWhole(*ds, *dialogs))
                    box.setRowsFrom(*ds, fields);
            } catch (const db::DbError&) {
                // Without the list a code can still be typed.
            }
        };
    };
    // The products as a note lists them: the active ones, or all while "ActiveArtikelCodesOnly" is off (a product
    // list comes in inactive). byName: the names first.
    settings::TYqRegistry* reg = &m_reg;
    // ActiveArtikelCodesOnly is read each time a list is filled, so a change made with the
    // products window's box applies without rebuilding the columns.
    auto fillProducts = [aflev, reg, dialogs](bool byName) {
        return [aflev, reg, dialogs, byName](ui::LookupCombo& box) {
            std::unique_ptr<kv::Progress> progress = dialogs->createProgress(QStringLiteral(" Moment, inlezen...."));
            progress->setRange(0, 0);
            // The box is hidden on every way out, also after a stopped read.
            const auto hide = qScopeGuard([&progress] { progress->hide(); });
            try {
                const AflevDMod::ProductLists lists = aflev->productLists(reg->read(keys::ActiveArtikelCodesOnly), *progress);
                box.setRows(byName ? lists.byName : lists.byCode);
            } catch (const db::DbError&) {
                // Stopped, or without the list: a code can still be typed.
            }
        };
    };
    for (int i = 0; i < sc.fieldCount(); ++i) {
        if (!sc.isFieldVisible(i))
            continue;
        const QString name = sc.fieldName(i).toUpper();
        ui::GridColumn c;
        // The field keeps its own case; only the comparisons use the upper-cased name.
        c.field = sc.fieldName(i);
        c.caption = captions.value(name);
        c.width = 80;
        const db::ColumnType type = sc.fieldInfo(i).type;
        // Static, so each pattern is compiled once for all calls.
        static const QRegularExpression skValue(QStringLiteral("^SK(\\d+)VALUE$"));
        static const QRegularExpression skCode(QStringLiteral("^SK(\\d+)$"));
        // PRODUCTCODE yields two columns on the same field: the code with a code-first lookup,
        // then a name column.
        if (name == QLatin1String("PRODUCTCODE")) {
            c.delegate = new ui::LookupDelegate({QStringLiteral("Code"), QStringLiteral("Productnaam")}, 0, fillProducts(false));
            columns.push_back(std::move(c));
            // The product by its name: the same code, shown and chosen as the name.
            ui::GridColumn byName;
            byName.field = sc.fieldName(i);
            byName.caption = QStringLiteral("Productnaam");
            byName.width = 180;
            db::Dataset* all = &m_aflev.tbAllProductCodes();
            // Names are read once, here, and the map is shared by copies of the format function. A
            // code not in the map, or a failed read, shows an empty name; for example, a stored
            // 1234 with no product 1234 shows blank.
            auto names = std::make_shared<QHash<qint64, QString>>();
            try {
                if (ui::readWhole(*all, m_dialogs))
                    for (const QStringList& p : all->rowTexts({QStringLiteral("PRODUCTCODE"), QStringLiteral("PRODUCTNAAM")}))
                        names->insert(p.value(0).toLongLong(), p.value(1).trimmed());
            } catch (const db::DbError&) {
                // Without the list the names stay empty.
            }
            byName.format = [names](const QVariant& v) { return v.isNull() ? QString() : names->value(v.toLongLong()); };
            byName.delegate = new ui::LookupDelegate({QStringLiteral("Productnaam"), QStringLiteral("Code")}, 1, fillProducts(true));
            columns.push_back(std::move(byName));
            // The name column is complete, so the tick-box and mask rules below are skipped for
            // the code column too.
            continue;
        } else if (name == QLatin1String("EANBUYER")) {
            // The buyer is chosen by name from tbEANkopersLU and stored as its EAN.
            c.delegate = new ui::LookupDelegate({QStringLiteral("Koper"), QStringLiteral("EAN")}, 1,
                                                fillFrom(buyers, {QStringLiteral("COMPANY_NAME"), QStringLiteral("EAN")}));
        } else if (const auto m = skValue.match(name); m.hasMatch()) {
            // For example, SK3VALUE gets the caption "Waarde 3".
            c.caption = QStringLiteral("Waarde %1").arg(m.captured(1));
            const QString field = c.field;
            c.delegate = new ui::LookupDelegate({QStringLiteral("Waarde"), QStringLiteral("Omschrijving")}, 0,
                                                [aflev, values, field, snelcodes](ui::LookupCombo& box) {
                                                    try {
                                                        // Only the values of the row's characteristic.
                                                        aflev->SetSKvaluesFilter(*snelcodes, field);
                                                        if (!values->isActive())
                                                            values->open();
                                                        box.setRowsFrom(*values, {QStringLiteral("SKVALUE"), QStringLiteral("SKVALUEDESCR")});
                                                    } catch (const db::DbError&) {
                                                    }
                                                });
        } else if (const auto m = skCode.match(name); m.hasMatch()) {
            // For example, SK3 gets "Code 3" and a list of all sort codes.
            c.caption = QStringLiteral("Code %1").arg(m.captured(1));
            c.delegate = new ui::LookupDelegate({QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0,
                                                fillFrom(sortcodes, {QStringLiteral("CODE"), QStringLiteral("OMSCHRIJVING")}));
        } else if (name == QLatin1String("PRODUCTTYPE")) {
            // Replaces the column whole, with a fixed caption and width.
            c = choiceCol("PRODUCTTYPE", "ProductType", 80,
                          {{QStringLiteral("Algemeen"), QStringLiteral("0")}, {QStringLiteral("Tulpen"), QStringLiteral("1")},
                           {QStringLiteral("Irissen"), QStringLiteral("2")}, {QStringLiteral("Planten"), QStringLiteral("3")},
                           {QStringLiteral("Rozen"), QStringLiteral("4")}, {QStringLiteral("Lelies"), QStringLiteral("5")}});
        } else if (sc.fieldInfo(i).field.isEmpty() || sc.fieldKind(i) != db::FieldKind::Data) {
            continue;
        } else if (type == db::ColumnType::Numeric && sc.fieldInfo(i).scale == 4) {
            // Prices: "#0.00##".
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
            c.format = priceText;
        }
        // These flags become tick boxes whichever branch built the column.
        if (name == QLatin1String("EAB") || name == QLatin1String("ZELFKEUREN") || name == QLatin1String("NOFUSTCHARGE")
            || name == QLatin1String("FOTODIENST"))
            c.checkBox = true;
        // 'a' is an optional letter in a Qt input mask, so up to 13 letters.
        if (name == QLatin1String("BBORDERNR") || name == QLatin1String("BBKOPERORDNR"))
            c.inputMask = QStringLiteral("aaaaaaaaaaaaa");
        columns.push_back(std::move(c));
    }
    grid()->setColumns(std::move(columns));
}

void TSnelCodesForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        // Before the frame's read: the box takes its stored state, the table is opened, the
        // columns are defined on the first show only (while the column list is empty), and the
        // cursor goes to the first row.
        m_nullCopy->setChecked(m_reg.read(keys::SCnullcopyWindow));
        try {
            if (!table().isActive())
                table().open();
            if (grid()->gridModel()->columns().empty())
                defineColumns();
            table().first();
        } catch (const db::DbError& e) {
            m_dialogs.error(kv::db::userMessage(e));
        }
    }
    MasterDataForm::showEvent(event);
}

void TSnelCodesForm::closing()
{
    MasterDataForm::closing();
    try {
        // AflevDMod's quick-code list is loaded again after the frame has posted or cancelled the
        // row; then the box state is stored.
        m_aflev.LoadSnelcodeList();
    } catch (const db::DbError& e) {
        m_dialogs.error(kv::db::userMessage(e));
    }
    m_reg.write(keys::SCnullcopyWindow, m_nullCopy->isChecked());
}

// --- Auction groups ---

TVeilgroepenForm::TVeilgroepenForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                   const MasterDataImports& imports, QWidget* parent)
    : MasterDataForm(aflev.tbVeilgroepnrs(), reg, dialogs, parent)
    , m_aflev(aflev)
    , m_imports(imports)
{
    setObjectName(QStringLiteral("VeilgroepenForm"));
    setWindowTitle(QStringLiteral("Veilgroepen"));
    // Codes as stored in the table, for the grid's choice columns; the filter combos below carry
    // their own int codes.
    const QList<QPair<QString, QString>> auctions{{QStringLiteral("FH Aalsmeer"), QStringLiteral("1")},
                                                 {QStringLiteral("FloraHolland"), QStringLiteral("3")},
                                                 {QStringLiteral("Plantion (VON)"), QStringLiteral("4")}};
    const QList<QPair<QString, QString>> locations{
        {QStringLiteral("FH Aalsmeer"), QStringLiteral("1")}, {QStringLiteral("NLD"), QStringLiteral("2")},
        {QStringLiteral("RBG"), QStringLiteral("3")}, {QStringLiteral("BLW"), QStringLiteral("4")},
        {QStringLiteral("ZON"), QStringLiteral("5")}, {QStringLiteral("Plantion (VON)"), QStringLiteral("6")},
        {QStringLiteral("ELD"), QStringLiteral("7")}, {QStringLiteral("BV Vleuten"), QStringLiteral("8")},
        {QStringLiteral("Rhein-Maas (VRM)"), QStringLiteral("24")}};
    const QList<QPair<QString, QString>> types{{QStringLiteral("algemeen"), QStringLiteral("0")}, {QStringLiteral("Tulpen"), QStringLiteral("1")},
                                              {QStringLiteral("Irissen"), QStringLiteral("2")}, {QStringLiteral("Planten"), QStringLiteral("3")},
                                              {QStringLiteral("Rozen"), QStringLiteral("4")}, {QStringLiteral("Lelies"), QStringLiteral("5")}};
    ui::GridColumn group = col("VEILGROEPNR", "Veilgroepnr", 80);
    // "12A" after "9": by the number the group starts with.
    group.compare = &AflevDMod::CompareLeadingNumbers;
    grid()->setColumns({choiceCol("JQVEILINGNR", "Veiling", 110, auctions), choiceCol("VEILVESTNR", "Vestiging", 110, locations),
                        group, col("DESCRIPTION", "Omschrijving", 250), choiceCol("PRODUCTTYPE", "ProductType", 90, types),
                        checkCol("ACTIVE", "Actief")});
    // Both sorting and grouping are on for this grid.
    grid()->setSortingEnabled(true);
    grid()->setGroupingEnabled(true);

    auto* row = new QHBoxLayout;
    // Adds a label and drop-down pair to the filter row. Each item carries its int code as data,
    // which selection() reads.
    auto combo = [this, row](const char* name, const char* label, const QList<QPair<QString, int>>& items) {
        auto* box = new kv::ui::DropDown(this);
        box->setObjectName(QLatin1String(name));
        for (const auto& [text, value] : items)
            box->addItem(text, value);
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(box);
        row->addWidget(l);
        row->addWidget(box);
        return box;
    };
    // The first item of each filter combo carries 0.
    m_auction = combo("VeilingComboBox", "Veiling", {{QStringLiteral("Alle veilingen"), 0}, {QStringLiteral("FH Aalsmeer"), 1},
                                                     {QStringLiteral("FloraHolland"), 3}});
    m_location = combo("VestigingComboBox", "Vestiging",
                       {{QStringLiteral("Alle vestigingen"), 0}, {QStringLiteral("FH Aalsmeer"), 1}, {QStringLiteral("NLD Naaldwijk"), 2},
                        {QStringLiteral("RBG Rijnsburg"), 3}, {QStringLiteral("BLW Bleiswijk"), 4}, {QStringLiteral("ZON Grubbgenvorst"), 5},
                        {QStringLiteral("VON Bemmel"), 6}, {QStringLiteral("ELD Eelde"), 7}, {QStringLiteral("Vleuten"), 8},
                        {QStringLiteral("Rhein-Maas"), 24}});
    m_productType = combo("ProductTypeComboBox", "ProductType",
                          {{QStringLiteral("Alle ProductTypen"), 0}, {QStringLiteral("Tulpen"), 1}, {QStringLiteral("Irissen"), 2},
                           {QStringLiteral("Planten"), 3}, {QStringLiteral("Rozen"), 4}, {QStringLiteral("Lelies"), 5},
                           {QStringLiteral("Alleen Algemeen"), 10}, {QStringLiteral("Alleen Bloemen+Alg(geen planten)"), 11},
                           {QStringLiteral("Alleen Bloemen (geen Alg/geen planten)"), 12}});
    // Its longest choices show whole in its list; the row of filters fits a small screen.
    m_productType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_productType->setMinimumContentsLength(20);
    m_active = new QCheckBox(QStringLiteral("Alleen aktieve"), this);
    m_active->setObjectName(QStringLiteral("AlleenAktieveCheckBox"));
    row->addWidget(m_active);
    row->addStretch();
    m_importFlowers = new QPushButton(QStringLiteral("Import"), this);
    m_importFlowers->setObjectName(QStringLiteral("ImportBloemenBtn"));
    m_importPlants = new QPushButton(QStringLiteral("Import Planten"), this);
    m_importPlants->setObjectName(QStringLiteral("ImportPlantenBtn"));
    // Both import buttons share the tooltip and sit at the right end of the filter row.
    for (QPushButton* b : {m_importFlowers, m_importPlants}) {
        b->setAutoDefault(false);
        b->setToolTip(QStringLiteral("Importeer/update Veilgroepen uit csv bestand"));
        row->addWidget(b);
    }
    // The filter row goes above the grid.
    body()->insertLayout(0, row);
    // The kind passed to import: 1 from the flowers button, 2 from the plants button.
    connect(m_importFlowers, &QPushButton::clicked, this, [this] { import(1); });
    connect(m_importPlants, &QPushButton::clicked, this, [this] { import(2); });
    connect(m_auction, &QComboBox::currentIndexChanged, this, &TVeilgroepenForm::auctionChanged);
    connect(m_location, &QComboBox::currentIndexChanged, this, &TVeilgroepenForm::applySelection);
    connect(m_productType, &QComboBox::currentIndexChanged, this, &TVeilgroepenForm::applySelection);
    // A change of location, product type or the active box refilters; an auction change goes
    // through auctionChanged first.
    connect(m_active, &QCheckBox::toggled, this, &TVeilgroepenForm::applySelection);
    // Navigator actions update the group count in the status bar.
    connect(navigator(), &ui::NavigatorBar::buttonClicked, this, &TVeilgroepenForm::updateStatus);
    // The all-active actions; this window keeps its own "Alleen aktieve" box instead of the
    // frame's.
    addAllActiveActions(util::CodeListTable::AuctionGroups, QStringLiteral("Veilgroepen"));
    // The copy action gets its own text and Ctrl+Shift+C.
    setCopyAction(QStringLiteral("Kopieer tabel naar Clipboard"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Sets the button and location states for the first auction item. Its applySelection does
    // nothing yet, because the window is still hidden.
    auctionChanged();

    // New rows take the selection as their defaults.
    aflev.setVeilgroepFilterProvider([this]() -> std::optional<AflevDMod::VeilgroepFilter> {
        // A hidden window gives no defaults.
        if (!isVisible())
            return std::nullopt;
        const masterdata::VeilgroepSelection s = selection();
        return AflevDMod::VeilgroepFilter{s.veilingnr, s.vestnr, s.productType};
    });
}

TVeilgroepenForm::~TVeilgroepenForm()
{
    // Cleared so AflevDMod does not call into a destroyed window.
    m_aflev.setVeilgroepFilterProvider({});
}

masterdata::VeilgroepSelection TVeilgroepenForm::selection() const
{
    masterdata::VeilgroepSelection s;
    // The combos' item data, so 0 for each first item.
    s.veilingnr = m_auction->currentData().toInt();
    s.vestnr = m_location->currentData().toInt();
    s.productType = m_productType->currentData().toInt();
    s.activeOnly = m_active->isChecked();
    return s;
}

void TVeilgroepenForm::auctionChanged()
{
    const int veilingnr = m_auction->currentData().toInt();
    // Locations apply only to auctions 1 and 3; for any other choice the combo is disabled.
    m_location->setEnabled(veilingnr == 1 || veilingnr == 3);
    {
        // Reset to its first item with signals blocked, so applySelection runs once, at the end,
        // rather than also for the location change.
        const QSignalBlocker block(m_location);
        m_location->setCurrentIndex(0);
    }
    // The plant import only for auction 1; the other import for any auction, as long as the import
    // function exists.
    m_importPlants->setEnabled(veilingnr == 1 && bool(m_imports.auctionGroups));
    m_importFlowers->setEnabled(bool(m_imports.auctionGroups));
    m_importFlowers->setText(veilingnr == 1 ? QStringLiteral("Import Bloemen") : QStringLiteral("Import"));
    applySelection();
}

void TVeilgroepenForm::applySelection()
{
    // Filtering waits until the window is shown; showEvent calls this again then.
    if (!isVisible())
        return;
    if (!finishEdit())
        return;
    const masterdata::VeilgroepSelection s = selection();
    try {
        util::WaitCursor wait;
        // An empty selection clears the filter. Otherwise each row is kept or dropped by accepts
        // on a copy of the selection taken now.
        if (s.isEmpty())
            table().setClientFilter({});
        else
            table().setClientFilter([s](const db::Record& r) { return s.accepts(r); });
        // Refreshed only when open.
        if (table().isActive())
            table().refresh();
    } catch (const db::DbError& e) {
        m_dialogs.error(kv::db::userMessage(e));
    }
    updateStatus();
}

void TVeilgroepenForm::updateStatus()
{
    // Shows 0 while the table is closed.
    statusBar()->showMessage(QStringLiteral(" Totaal %1 veilgroepen").arg(table().isActive() ? table().recordCount() : 0));
}

void TVeilgroepenForm::import(int kind)
{
    const masterdata::VeilgroepSelection s = selection();
    // For example, with auction or location left at its first item (0), the user is told to choose
    // both first.
    if (s.veilingnr == 0 || s.vestnr == 0) {
        m_dialogs.error(QStringLiteral("Voor importeren moet u eerst een veiling en vestiging kiezen"));
        return;
    }
    // Only auctions 1 and 3 have an import; others get a message with the number.
    if (s.veilingnr != 1 && s.veilingnr != 3) {
        m_dialogs.information(QStringLiteral("Er is geen importfunctie voor %1").arg(s.veilingnr));
        return;
    }
    if (!m_imports.auctionGroups || !finishEdit())
        return;
    // The status is updated only when the import ran, that is, when none was running already.
    if (runImport([&] {
            m_imports.auctionGroups(this, s.veilingnr, s.vestnr, s.productType, kind);
            table().refresh();
        }))
        updateStatus();
}

void TVeilgroepenForm::showEvent(QShowEvent* event)
{
    // The filter is cleared before the frame reads the table. The selection is applied again
    // after, once the window is visible and applySelection no longer returns early.
    if (!event->spontaneous())
        table().setClientFilter({});
    MasterDataForm::showEvent(event);
    if (!event->spontaneous())
        applySelection();
}

void TVeilgroepenForm::closing()
{
    // Errors from the frame's closing or the reset are swallowed so the window still closes. When
    // the reset succeeds, the table is left unfiltered and refreshed.
    try {
        MasterDataForm::closing();
        table().setClientFilter({});
        table().refresh();
    } catch (const std::exception&) {
        // Closing goes on.
    }
}

// --- Locations ---

TAflLocatiesForm::TAflLocatiesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                   const MasterDataImports& imports, QWidget* parent)
    : MasterDataForm(aflev.tbEANloc(), reg, dialogs, parent)
{
    setObjectName(QStringLiteral("AflLocatiesForm"));
    setWindowTitle(QStringLiteral("Afleverlocaties"));
    // Both EAN columns take up to 13 digits.
    ui::GridColumn loc = col("EANLOC", "EANloc", 110);
    loc.inputMask = QStringLiteral("0000000000000");
    ui::GridColumn com = col("EANCOM", "EANcom", 110);
    com.inputMask = loc.inputMask;
    grid()->setColumns({loc, com, checkCol("ACTIVE", "Actief"), col("STREET", "Straat", 140), col("STREETNO", "Nr", 40),
                        col("STREETNOSUFFIX", "suffix", 40), col("POSTALCODE", "Postcode", 70), col("CITY", "Plaats", 120),
                        col("COUNTRYCODE", "Landcode", 55), col("LocTypeDescr", "Locatietype", 120), col("LOCNAME", "Naam", 150),
                        col("LOCDESCR", "Omschrijving", 200), col("GPSLONG", "GPS lengte", 90), col("GPSLAT", "GPS breedte", 90)});
    // The all-active actions, the "Alleen actieve" box stored under ActiveEANlocOnly, and an
    // import that unticks the box first.
    addAllActiveActions(util::CodeListTable::Locations, QStringLiteral("Locatiecodes"));
    addActiveOnlyBox(keys::ActiveEANlocOnly);
    addImportButton(QStringLiteral("Importeer/update EAN locatie-codes uit codelijst"), imports.locations, true);
}

// --- Products ---

TProductCodesForm::TProductCodesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                     const MasterDataImports& imports, QWidget* parent)
    : MasterDataForm(aflev.tbAllProductCodes(), reg, dialogs, parent)
{
    setObjectName(QStringLiteral("ProductCodesForm"));
    setWindowTitle(QStringLiteral("Product/artikelcodes"));
    grid()->setColumns({checkCol("ACTIVE", "Actief"), col("PRODUCTCODE", "Productcode", 80), col("PRODUCTNAAM", "Productnaam", 250),
                        col("SK1", "SK1", 40), col("SK2", "SK2", 40), col("SK3", "SK3", 40), col("SK4", "SK4", 40),
                        col("KLEUR", "Kleur", 90), col("REMARKS", "Opmerkingen", 250)});
    // Grouping with its expand and collapse actions, search by product name, the box stored under
    // ActiveArtikelCodesOnly (which the quick codes' product lists also read), and an import that
    // unticks the box first.
    addGroupActions();
    addAllActiveActions(util::CodeListTable::Products, QStringLiteral("Productcodes"));
    addSearch(QStringLiteral("PRODUCTNAAM"));
    addActiveOnlyBox(keys::ActiveArtikelCodesOnly);
    addImportButton(QStringLiteral("Importeer artikelcodes"), imports.products, true);
}

void TProductCodesForm::showEvent(QShowEvent* event)
{
    MasterDataForm::showEvent(event);
    // After the frame's read, the cursor goes to the first row when the table is open.
    if (!event->spontaneous() && table().isActive())
        table().first();
}

} // namespace kv::core
