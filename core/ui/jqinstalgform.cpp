/*
 * A tabbed dialog for general program settings: backup, report printing, table export, code-list
 * maintenance and advanced options, plus groups of extra fields that callers add at run time
 * through addSettingGroup. The constructor builds the pages, fills the printer lists and loads the
 * stored values; each program-driven show repeats that and refreshes the database version and
 * last-run dates. OK first refuses an unusable e-mail address, secrets the settings cannot
 * encipher and unreadable number boxes, then writes every value inside one registry update scope
 * and reloads the form. Optional hooks in the InstAlgEnvironment supply dialogs, printers, the
 * code-list download, the country-code import and the module's backup folder; a missing hook
 * disables its button or falls back to a default.
 */
#include "core/ui/jqinstalgform.h"

#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/typedboxes.h"
#include "platform/mail/mailaddress.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"
#include "toolkit/print/printsystem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::core {

namespace {

// Version whose machine-wide settings the copy button restores; it also replaces 7.0 in that
// button's caption.
const QString kPreviousVersion = QStringLiteral("9.0");

// Sets the object name and hands back the same widget, typed as passed, so creation, naming and
// assignment fit in one expression.
template <class W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Captions keep the program's line breaks; widgets break on '\n' alone.
QString caption(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Each entry's int is stored as item data, so selectValue and comboValue work on the value, not on
// the row.
void fillValueCombo(QComboBox* box, const QList<QPair<int, QString>>& items)
{
    for (const auto& [value, text] : items)
        box->addItem(text, value);
}

void selectValue(QComboBox* box, int value)
{
    // A value not in the list makes findData return -1, which leaves the box with no selection.
    box->setCurrentIndex(box->findData(value));
}

int comboValue(const QComboBox* box, int fallback)
{
    const QVariant v = box->currentData();
    // With no selection currentData is invalid and the fallback is returned; readControls passes
    // the stored setting, so it stays unchanged.
    return v.isValid() ? v.toInt() : fallback;
}

// Only line edits, check boxes and spin boxes take a value; a control of any other type is left as
// it is.
void showFieldValue(QWidget* control, const QVariant& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(value.toString());
    else if (auto* check = qobject_cast<QCheckBox*>(control))
        check->setChecked(value.toBool());
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(value.toInt());
}

// Text values come back trimmed; a control of any other type gives an invalid QVariant.
QVariant fieldValue(const QWidget* control)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text().trimmed();
    if (auto* check = qobject_cast<const QCheckBox*>(control))
        return check->isChecked();
    if (auto* spin = qobject_cast<const QSpinBox*>(control))
        return spin->value();
    return {};
}

} // namespace

// Object names of the five tab pages; execAt looks a page up by one of these, and addSettingGroup
// places groups on the page whose name matches.
const QString TJQInstAlgForm::DatabaseBackupPage = QStringLiteral("DatabaseBackupTabSheet");
const QString TJQInstAlgForm::PrintOptionsPage = QStringLiteral("AfdrukOptiesTabSheet");
const QString TJQInstAlgForm::TableExportPage = QStringLiteral("TabelExportTabSheet");
const QString TJQInstAlgForm::MaintenancePage = QStringLiteral("OnderhoudTabSheet");
const QString TJQInstAlgForm::AdvancedPage = QStringLiteral("GeavanceerdTabSheet");

// State behind the d pointer: the environment, a print system made on demand, each page's layout,
// the added setting groups and the fixed controls, which stay null until buildPages sets them.
struct TJQInstAlgForm::Private
{
    InstAlgEnvironment env;
    std::unique_ptr<kv::toolkit::CupsPrintSystem> ownPrinters;
    QHash<QString, QVBoxLayout*> pageLayouts;

    struct Group
    {
        SettingGroup definition;
        QHash<QString, QWidget*> controls; // by key
    };
    // Groups in the order added; LoadSettings, saveSettings and shownSettingFields walk them in
    // this order.
    QList<Group> groups;

    QLabel* dbaseVersion = nullptr;
    QComboBox* buInterval = nullptr;
    QLineEdit* autoBUpath = nullptr;
    QLineEdit* lastBackup = nullptr;
    QCheckBox* buConfirm = nullptr;
    QCheckBox* buEmail = nullptr;
    QLineEdit* buEmailAddress = nullptr;
    QRadioButton* colour = nullptr;
    QRadioButton* blackWhite = nullptr;
    QComboBox* reportPrinter = nullptr;
    QComboBox* paperSource = nullptr;
    QCheckBox* pageFooter = nullptr;
    QRadioButton* exportText = nullptr;
    QRadioButton* exportValues = nullptr;
    QCheckBox* exportHeader = nullptr;
    QComboBox* clInterval = nullptr;
    QCheckBox* clConfirm = nullptr;
    QLineEdit* lastCodeListUpdate = nullptr;
    QPushButton* updateNow = nullptr;
    QCheckBox* autoUpdate = nullptr;
    QPushButton* copyPrevious = nullptr;
    QPushButton* countryCodes = nullptr;
    QCheckBox* roaming = nullptr;

    // Without injected dialogs, the current global Dialogs instance is used.
    kv::ui::Dialogs& dialogs() const { return env.dialogs ? *env.dialogs : kv::ui::Dialogs::current(); }
    // An injected print system wins; otherwise a CupsPrintSystem is made on first use and kept for
    // the form's lifetime.
    kv::toolkit::PrintSystem& printers()
    {
        if (env.printSystem)
            return *env.printSystem;
        if (!ownPrinters)
            ownPrinters = std::make_unique<kv::toolkit::CupsPrintSystem>();
        return *ownPrinters;
    }
};

TJQInstAlgForm::TJQInstAlgForm(InstAlgEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    // Every settings read and write goes through env.settings, so it must be set.
    Q_ASSERT(environment.settings);
    d->env = std::move(environment);
    setObjectName(QStringLiteral("TJQInstAlgForm"));
    setWindowTitle(QStringLiteral("Instellingen Algemeen"));
    buildPages();

    // Create: the lists, the settings, and the caption of the button that restores an earlier version.
    fillPrinterLists();
    // The printer items must exist before this, because LoadSettings matches the stored printer
    // name against them.
    LoadSettings();
    // The caption is written with 7.0, and the version in kPreviousVersion is put in its place.
    d->copyPrevious->setText(d->copyPrevious->text().replace(QStringLiteral("7.0"), kPreviousVersion));
}

TJQInstAlgForm::~TJQInstAlgForm() = default;

InstAlgEnvironment& TJQInstAlgForm::environment()
{
    return d->env;
}

void TJQInstAlgForm::buildPages()
{
    auto* outer = new QVBoxLayout(this);
    m_pages = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    // Every tab stays in sight: the window is as wide as its tab bar.
    m_pages->setUsesScrollButtons(false);
    outer->addWidget(m_pages, 1);

    // Each page gets a vertical layout ending in a stretch, registered under the page's object
    // name so add and addSettingGroup can find it by name.
    auto page = [this](const QString& name, const QString& title) {
        auto* w = named(new QWidget, name);
        auto* layout = new QVBoxLayout(w);
        layout->addStretch(1);
        d->pageLayouts.insert(name, layout);
        m_pages->addTab(w, title);
        return w;
    };
    // Inserting at count minus one keeps every widget above the trailing stretch, in the order
    // added; pageName must be a page already registered by page.
    auto add = [this](const QString& pageName, QWidget* widget) {
        QVBoxLayout* layout = d->pageLayouts.value(pageName);
        layout->insertWidget(layout->count() - 1, widget);
    };

    // "Database + backup"
    QWidget* dbPage = page(DatabaseBackupPage, QStringLiteral("Database + backup"));
    {
        auto* row = new QWidget(dbPage);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(QStringLiteral("Database versie"), row));
        d->dbaseVersion = named(new QLabel(row), QStringLiteral("DBaseVersionLabel"));
        h->addWidget(d->dbaseVersion);
        h->addStretch(1);
        add(DatabaseBackupPage, row);

        auto* box = named(new QGroupBox(QStringLiteral("Automatische back-up"), dbPage), QStringLiteral("AutoBackupGroupBox"));
        auto* g = new QGridLayout(box);
        g->addWidget(new QLabel(QStringLiteral("Maak"), box), 0, 0);
        d->buInterval = named(new kv::ui::DropDown(box), QStringLiteral("BUintervalcxImageComboBox"));
        fillValueCombo(d->buInterval, backupIntervals());
        g->addWidget(d->buInterval, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("een backup"), box), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("in map:"), box), 1, 0);
        d->autoBUpath = named(new QLineEdit(box), QStringLiteral("AutoBUpath"));
        // Wide enough for about 48 average characters of the current font.
        d->autoBUpath->setMinimumWidth(d->autoBUpath->fontMetrics().averageCharWidth() * 48);
        g->addWidget(d->autoBUpath, 1, 1, 1, 2);
        auto* browse = named(new QPushButton(QStringLiteral("..."), box), QStringLiteral("AutoBUpathButton"));
        browse->setMaximumWidth(32);
        g->addWidget(browse, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Laatste backup"), box), 2, 0);
        d->lastBackup = named(new QLineEdit(box), QStringLiteral("LastBackcxEdit"));
        // Filled from the stored date in showHandler; the user cannot edit it.
        d->lastBackup->setReadOnly(true);
        g->addWidget(d->lastBackup, 2, 1, 1, 2);
        d->buConfirm = named(new QCheckBox(QStringLiteral("Vraag om bevestiging vooraf"), box), QStringLiteral("BUconfirmCBox"));
        g->addWidget(d->buConfirm, 3, 1, 1, 2);
        d->buEmail = named(new QCheckBox(QStringLiteral("E-mail back-up naar:"), box), QStringLiteral("BUemailCBox"));
        g->addWidget(d->buEmail, 4, 0, 1, 1);
        d->buEmailAddress = named(new QLineEdit(box), QStringLiteral("BUemailaddress"));
        g->addWidget(d->buEmailAddress, 4, 1, 1, 2);
        g->setColumnStretch(1, 1);
        add(DatabaseBackupPage, box);
        connect(browse, &QPushButton::clicked, this, &TJQInstAlgForm::browseBackupFolder);
    }

    // "Afdruk opties rapporten"
    QWidget* printPage = page(PrintOptionsPage, QStringLiteral("Afdruk opties rapporten"));
    {
        auto* colour = named(new QGroupBox(QStringLiteral("Afdrukken in"), printPage), QStringLiteral("ColorBWrgroup"));
        auto* v = new QVBoxLayout(colour);
        d->colour = named(new QRadioButton(QStringLiteral("Kleur          (of grijstinten volgens printer)"), colour),
                          QStringLiteral("ColorBWrgroupKleur"));
        d->blackWhite = named(new QRadioButton(QStringLiteral("Zwart-wit   (omzetten grijstinten in zwart/wit)"), colour),
                              QStringLiteral("ColorBWrgroupZwartWit"));
        v->addWidget(d->colour);
        v->addWidget(d->blackWhite);
        add(PrintOptionsPage, colour);

        auto* printer = named(new QGroupBox(QStringLiteral("Printer"), printPage), QStringLiteral("PrinterGroupBox"));
        auto* f = new QFormLayout(printer);
        d->reportPrinter = named(new kv::ui::DropDown(printer), QStringLiteral("ReportPrinterComboBox"));
        f->addRow(d->reportPrinter);
        d->paperSource = named(new kv::ui::DropDown(printer), QStringLiteral("ReportPaperSourcecombobox"));
        f->addRow(QStringLiteral("Lade"), d->paperSource);
        add(PrintOptionsPage, printer);

        d->pageFooter = named(new QCheckBox(QStringLiteral("Print voettekst in overzichten (pag. nr. etc.)"), printPage),
                              QStringLiteral("DoPageFooter"));
        add(PrintOptionsPage, d->pageFooter);
    }

    // "Tabel export"
    QWidget* exportPage = page(TableExportPage, QStringLiteral("Tabel export"));
    {
        auto* format = named(new QGroupBox(QStringLiteral("Export formaat"), exportPage), QStringLiteral("ExportFormatRGroup"));
        auto* v = new QVBoxLayout(format);
        d->exportText = named(new QRadioButton(QStringLiteral("Weergegeven tekst in tabelvelden"), format),
                              QStringLiteral("ExportFormatRGroupTekst"));
        d->exportValues = named(new QRadioButton(QStringLiteral("Interne waarden van data tabel"), format),
                                QStringLiteral("ExportFormatRGroupWaarden"));
        v->addWidget(d->exportText);
        v->addWidget(d->exportValues);
        add(TableExportPage, format);
        d->exportHeader = named(new QCheckBox(QStringLiteral("Kolom koppen"), exportPage), QStringLiteral("ExportColumnHeaderCBox"));
        add(TableExportPage, d->exportHeader);
    }

    // "Onderhoud"
    QWidget* maintenancePage = page(MaintenancePage, QStringLiteral("Onderhoud"));
    {
        auto* lists = named(new QGroupBox(QStringLiteral("Codelijsten"), maintenancePage), QStringLiteral("CodelijstenGroupBox"));
        auto* g = new QGridLayout(lists);
        g->addWidget(new QLabel(caption("Download en update \r\ncodelijsten\r\n"), lists), 0, 0);
        d->clInterval = named(new kv::ui::DropDown(lists), QStringLiteral("CodelistupdateintervalcxImageComboBox"));
        fillValueCombo(d->clInterval, codeListIntervals());
        g->addWidget(d->clInterval, 0, 1);
        d->clConfirm = named(new QCheckBox(QStringLiteral("Vraag om bevestiging vooraf"), lists), QStringLiteral("ClupdconfirmCBox"));
        g->addWidget(d->clConfirm, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Laatste update"), lists), 2, 0);
        d->lastCodeListUpdate = named(new QLineEdit(lists), QStringLiteral("LastCodeListUpdcxEdit"));
        d->lastCodeListUpdate->setReadOnly(true);
        g->addWidget(d->lastCodeListUpdate, 2, 1);
        d->updateNow = named(new QPushButton(QStringLiteral("Nu updaten"), lists), QStringLiteral("NuUpdatenButton"));
        g->addWidget(d->updateNow, 2, 2);
        g->setColumnStretch(1, 1);
        add(MaintenancePage, lists);
        // Clicking runs downloadCodeLists, which returns at once when the environment has no
        // download hook.
        connect(d->updateNow, &QPushButton::clicked, this, &TJQInstAlgForm::downloadCodeLists);

        auto* updates = named(new QGroupBox(QStringLiteral("Programma updates"), maintenancePage),
                              QStringLiteral("ProgrammaUpdatesGroupBox"));
        auto* v = new QVBoxLayout(updates);
        d->autoUpdate = named(new QCheckBox(QStringLiteral("Automatisch zoeken naar updates bij opstarten (autoupdate actief)"),
                                            updates),
                              QStringLiteral("ProgramAutoUpdateCheckBox"));
        v->addWidget(d->autoUpdate);
        add(MaintenancePage, updates);

        d->copyPrevious = named(new QPushButton(caption("Herstel alle oude instellingen uit versie 7.0.\r\n"
                                                        "(alleen indien u denkt dat uw instellingen verdwenen zijn)."),
                                                maintenancePage),
                                QStringLiteral("CopyInstellingenFromPrevVersionButton"));
        add(MaintenancePage, d->copyPrevious);
        connect(d->copyPrevious, &QPushButton::clicked, this, &TJQInstAlgForm::copyPreviousVersion);
    }

    // "Geavanceerd"
    QWidget* advancedPage = page(AdvancedPage, QStringLiteral("Geavanceerd"));
    {
        d->countryCodes = named(new QPushButton(QStringLiteral("Update UDB landcodes van udb lijst"), advancedPage),
                                QStringLiteral("UpdateUDBLandcodesButton"));
        auto* row = new QWidget(advancedPage);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(d->countryCodes);
        h->addStretch(1);
        add(AdvancedPage, row);
        connect(d->countryCodes, &QPushButton::clicked, this, &TJQInstAlgForm::importCountryCodes);
        d->roaming = named(new QCheckBox(QStringLiteral("Tabellen en rapporten layout opslaan in Roaming profile (aan=aanbevolen)"),
                                         advancedPage),
                           QStringLiteral("cxPropertiesStoredRoamingCheckBox"));
        add(AdvancedPage, d->roaming);
    }

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), QStringLiteral("OKButton"));
    auto* cancel = named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), QStringLiteral("CancelButton"));
    auto* help = named(buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole), QStringLiteral("HelpButton"));
    // The program has no help on this platform.
    help->setVisible(false);
    // Pressing Return triggers OK, which saves before closing.
    ok->setDefault(true);
    outer->addWidget(buttons);
    // The dialog closes only when saving succeeded; after a refusal or a write error it stays open
    // with the entered values.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (saveSettings())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds a group box of controls from a SettingGroup, fills them with the stored values and keeps
// the group so that later loads and saves include it.
void TJQInstAlgForm::addSettingGroup(const SettingGroup& group)
{
    QVBoxLayout* layout = d->pageLayouts.value(group.page);
    // A group naming an unknown page is placed on the Geavanceerd page.
    if (!layout)
        layout = d->pageLayouts.value(AdvancedPage);
    QWidget* page = layout->parentWidget();
    auto* box = named(new QGroupBox(group.caption, page), group.objectName);
    auto* form = new QFormLayout(box);
    Private::Group g;
    g.definition = group;
    for (const SettingField& f : group.fields) {
        QWidget* control = nullptr;
        switch (f.kind) {
        case SettingField::Kind::Text:
        case SettingField::Kind::Secret: {
            auto* edit = new QLineEdit(box);
            // A maxLength of zero or less leaves Qt's default limit.
            if (f.maxLength > 0)
                edit->setMaxLength(f.maxLength);
            if (f.kind == SettingField::Kind::Secret)
                edit->setEchoMode(QLineEdit::Password);
            form->addRow(f.caption, edit);
            control = edit;
            break;
        }
        case SettingField::Kind::Bool: {
            auto* check = new QCheckBox(f.caption, box);
            // A check box carries its own caption, so it takes a whole form row.
            form->addRow(check);
            control = check;
            break;
        }
        case SettingField::Kind::Integer: {
            auto* spin = new kv::ui::WholeNumberBox(box);
            spin->setRange(f.minimum, f.maximum);
            form->addRow(f.caption, spin);
            control = spin;
            break;
        }
        }
        // Controls are keyed by field key; if two fields share a key, only the last control is
        // kept.
        control->setObjectName(f.objectName);
        g.controls.insert(f.key, control);
    }
    // Placed above the page's trailing stretch, after any widgets already there.
    layout->insertWidget(layout->count() - 1, box);
    // Its values as stored.
    const QVariantMap values = loadSettingFields(*d->env.settings, group.fields);
    for (auto it = g.controls.cbegin(); it != g.controls.cend(); ++it)
        showFieldValue(it.value(), values.value(it.key()));
    // Keeping the group lets LoadSettings reload its fields and saveSettings write them.
    d->groups.append(g);
}

void TJQInstAlgForm::fillPrinterLists()
{
    QStringList printers;
    try {
        // On a throw the list stays empty, and reportPrinterItems gets no names.
        printers = d->printers().printerNames();
    } catch (const std::exception&) {
        // No print system: only the default printer is offered.
    }
    // Clearing first keeps each show from appending a second copy of the items.
    d->reportPrinter->clear();
    d->reportPrinter->addItems(reportPrinterItems(printers));
    d->paperSource->clear();
    d->paperSource->addItems(paperBinNames());
}

void TJQInstAlgForm::LoadSettings()
{
    settings::AppSettings& app = *d->env.settings;
    // The values come fresh from the registry on every call, so the form shows what is stored, not
    // what was typed.
    const GeneralSettings s = GeneralSettings::load(app.Reg(), d->env.backupFolder);

    selectValue(d->buInterval, s.buInterval);
    d->autoBUpath->setText(s.autoBUpath);
    const QString folder = s.autoBUpath.trimmed();
    // A blank path or a folder that does not exist triggers a yes/no question; on yes the
    // environment's backup folder is written and shown, on no the stored text stays in the box.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        if (d->dialogs().yesNo(missingBackupFolderQuestion(s.autoBUpath, d->env.backupFolder))) {
            try {
                app.Reg().write(keys::AutoBUpath, d->env.backupFolder);
            } catch (const settings::SettingsError& e) {
                // A failed write is reported, but the folder is still shown, so OK will try to
                // store it again.
                d->dialogs().error(e.message());
            }
            d->autoBUpath->setText(d->env.backupFolder);
        }
    }
    // The module is told the folder now shown, with a trailing separator, whether or not it was
    // just replaced.
    if (d->env.setModuleBackupFolder)
        d->env.setModuleBackupFolder(withTrailingSeparator(d->autoBUpath->text()));
    d->buConfirm->setChecked(s.buConfirm);
    d->buEmail->setChecked(s.buEmail);
    d->buEmailAddress->setText(s.buEmailAddress);

    (s.printBlackWhite ? d->blackWhite : d->colour)->setChecked(true);
    // The stored printer name is matched against the item texts that reportPrinterItems built in
    // fillPrinterLists.
    QStringList printerItems;
    for (int i = 0; i < d->reportPrinter->count(); ++i)
        printerItems << d->reportPrinter->itemText(i);
    d->reportPrinter->setCurrentIndex(reportPrinterIndex(printerItems, s.reportPrinter));
    // A bin outside the list, for example 5 with three bins, clears the selection rather than
    // keeping the previous one.
    d->paperSource->setCurrentIndex(s.reportBin >= 0 && s.reportBin < d->paperSource->count() ? s.reportBin : -1);
    d->pageFooter->setChecked(s.doPageFooter);

    (s.exportFormat == 1 ? d->exportValues : d->exportText)->setChecked(true);
    d->exportHeader->setChecked(s.exportColumnHeader);

    selectValue(d->clInterval, s.clupdInterval);
    d->clConfirm->setChecked(s.clupdConfirm);
    d->autoUpdate->setChecked(s.programAutoUpdate);
    d->roaming->setChecked(s.propertiesStoredRoaming);

    // Added groups are reloaded from the settings too, so a restore or a save refreshes them as
    // well.
    for (const Private::Group& g : std::as_const(d->groups)) {
        const QVariantMap values = loadSettingFields(app, g.definition.fields);
        for (auto it = g.controls.cbegin(); it != g.controls.cend(); ++it)
            showFieldValue(it.value(), values.value(it.key()));
    }
    // The enabled states depend on the hooks and on registry contents, which can change between
    // loads.
    updateHookButtons();
}

void TJQInstAlgForm::updateHookButtons()
{
    // The code-list download and the country import come with the code-list module.
    d->updateNow->setEnabled(bool(d->env.downloadCodeLists));
    d->countryCodes->setEnabled(bool(d->env.importCountryCodes));
    // On this platform an earlier version's settings exist only where an administrator put them.
    d->copyPrevious->setEnabled(d->env.settings->Reg().hasHKLMVersion(kPreviousVersion));
}

GeneralSettings TJQInstAlgForm::readControls() const
{
    // Starting from the stored settings keeps the values the form has no control for, such as the
    // last-run dates, as they are stored.
    GeneralSettings s = GeneralSettings::load(d->env.settings->Reg(), d->env.backupFolder);
    s.printBlackWhite = d->blackWhite->isChecked();
    s.clupdInterval = comboValue(d->clInterval, s.clupdInterval);
    s.clupdConfirm = d->clConfirm->isChecked();
    s.doPageFooter = d->pageFooter->isChecked();
    s.buInterval = comboValue(d->buInterval, s.buInterval);
    s.buConfirm = d->buConfirm->isChecked();
    s.buEmail = d->buEmail->isChecked();
    s.buEmailAddress = d->buEmailAddress->text().trimmed();
    s.autoBUpath = d->autoBUpath->text().trimmed();
    // Format 1 means internal values and 0 means displayed text, matching how LoadSettings picks
    // the radio button.
    s.exportFormat = d->exportValues->isChecked() ? 1 : 0;
    s.exportColumnHeader = d->exportHeader->isChecked();
    s.programAutoUpdate = d->autoUpdate->isChecked();
    s.reportPrinter = d->reportPrinter->currentText();
    // This is -1 when no bin is selected.
    s.reportBin = d->paperSource->currentIndex();
    s.propertiesStoredRoaming = d->roaming->isChecked();
    return s;
}

// Validates, writes and reloads. It returns false after showing an error when anything is refused
// or a write fails; a refusal in either of the first two checks writes nothing.
bool TJQInstAlgForm::saveSettings()
{
    settings::AppSettings& app = *d->env.settings;
    // The backup goes to one address, handed to the mail program.
    if (const QString refused = kv::mail::addressRefusal(QStringLiteral("\"E-mail back-up naar\""), d->buEmailAddress->text(), true);
        !refused.isEmpty()) {
        d->dialogs().error(refused + QStringLiteral("\r\nDe instellingen zijn niet opgeslagen."));
        return false;
    }
    try {
        // Nothing is written while a secret is one the settings cannot keep enciphered.
        QList<kv::db::TypedText> secrets;
        for (const Private::Group& g : std::as_const(d->groups))
            for (const SettingField& f : g.definition.fields)
                if (QWidget* control = g.controls.value(f.key); control && f.kind == SettingField::Kind::Secret)
                    secrets.append({kv::ui::controlCaption(control), fieldValue(control).toString(), true});
        // Nor while a number box holds a text that is none.
        secrets += kv::ui::unreadBoxes(this);
        // Throws UnstorableTextError when any entry cannot be stored; the message is shown and
        // nothing is saved.
        kv::db::refuseUnstorableText(secrets);
    } catch (const kv::db::UnstorableTextError& e) {
        d->dialogs().error(e.message());
        return false;
    }
    try {
        // Every write below happens while this scope on the registry is alive; the scope is
        // released when the block ends, also on a throw.
        settings::TYqRegistry::UpdateScope once(app.Reg());
        const GeneralSettings s = readControls();
        s.save(app.Reg());
        for (const Private::Group& g : std::as_const(d->groups)) {
            QVariantMap values;
            for (auto it = g.controls.cbegin(); it != g.controls.cend(); ++it)
                values.insert(it.key(), fieldValue(it.value()));
            saveSettingFields(app, g.definition.fields, values);
        }
    } catch (const settings::SettingsError& e) {
        d->dialogs().error(QStringLiteral("De instellingen konden niet worden opgeslagen.\r\n\r\n") + e.message());
        return false;
    }
    // The module is told the new folder only after a complete write.
    if (d->env.setModuleBackupFolder)
        d->env.setModuleBackupFolder(withTrailingSeparator(d->autoBUpath->text().trimmed()));
    // Reloading shows the values as stored; for example, a missing backup folder asks the question
    // again.
    LoadSettings();
    return true;
}

bool TJQInstAlgForm::execAt(const QString& page)
{
    // An empty or unknown page name leaves the current tab unchanged.
    if (!page.isEmpty()) {
        if (QWidget* w = m_pages->findChild<QWidget*>(page))
            m_pages->setCurrentWidget(w);
    }
    // Returns true only when OK saved successfully; Cancel and closing the window give false.
    return exec() == QDialog::Accepted;
}

void TJQInstAlgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows from the window system do not reload, so values typed before, for example,
    // a minimise survive.
    if (!event->spontaneous())
        showHandler();
}

void TJQInstAlgForm::showHandler()
{
    // Printers are listed again before loading, so printers added since the last show can be
    // chosen.
    fillPrinterLists();
    LoadSettings();
    // Without a databaseVersion hook the label is empty.
    d->dbaseVersion->setText(d->env.databaseVersion ? d->env.databaseVersion() : QString());
    // Loaded again here to read the last-run dates, which LoadSettings does not show.
    const GeneralSettings s = GeneralSettings::load(d->env.settings->Reg(), d->env.backupFolder);
    d->lastBackup->setText(formatSettingsDateTime(s.lastBUdatetime));
    d->lastCodeListUpdate->setText(formatSettingsDateTime(s.lastClupdDatetime));
}

void TJQInstAlgForm::browseBackupFolder()
{
    QFileDialog dialog(this, QString(), d->autoBUpath->text().trimmed());
    dialog.setObjectName(QStringLiteral("BackupFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Cancel or an empty selection keeps the typed path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    d->autoBUpath->setText(withTrailingSeparator(dialog.selectedFiles().constFirst()));
}

void TJQInstAlgForm::importCountryCodes()
{
    // The button is disabled without the hook; this check also covers direct calls.
    if (!d->env.importCountryCodes)
        return;
    QFileDialog dialog(this, QStringLiteral("Importeer UDB land codes uit codelijst"), d->env.codeListFolder,
                       QStringLiteral("EDIbulb codelijst (*.udb);;Alle bestanden (*)"));
    dialog.setObjectName(QStringLiteral("UDBLandcodesDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("udb"));
    // The dialog opens in the code-list folder with ec_land.udb preselected, and adds .udb to
    // names typed without a suffix.
    dialog.selectFile(QStringLiteral("ec_land.udb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    d->env.importCountryCodes(dialog.selectedFiles().constFirst());
}

void TJQInstAlgForm::copyPreviousVersion()
{
    try {
        // A SettingsError is shown, and the form keeps its current values.
        d->env.settings->Reg().copyFromHKLMVersion(kPreviousVersion);
    } catch (const settings::SettingsError& e) {
        d->dialogs().error(e.message());
        return;
    }
    // The window shows what was restored, so that OK does not write the old values back.
    LoadSettings();
}

QVariantMap TJQInstAlgForm::shownSettingFields() const
{
    // Fields of all added groups go into one map by key; a key used by two groups keeps the later
    // group's value.
    QVariantMap values;
    for (const Private::Group& g : std::as_const(d->groups))
        for (auto it = g.controls.cbegin(); it != g.controls.cend(); ++it)
            values.insert(it.key(), fieldValue(it.value()));
    return values;
}

void TJQInstAlgForm::downloadCodeLists()
{
    // Returns without a hook, and also while an earlier download has the window disabled.
    if (!d->env.downloadCodeLists || !isEnabled())
        return;
    // The download lets events through: meanwhile the window takes no second one.
    setEnabled(false);
    // The guard re-enables the window when the function returns, also if the hook throws.
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    // The hook receives the values now shown in the added groups, not the stored ones, so unsaved
    // edits take effect.
    d->env.downloadCodeLists(shownSettingFields());
    const settings::TYqRegistry& reg = d->env.settings->Reg();
    // The date is refreshed only if the download wrote one; otherwise the field keeps its text.
    if (reg.exists(keys::LastClupddatetime))
        d->lastCodeListUpdate->setText(formatSettingsDateTime(reg.read(keys::LastClupddatetime)));
}

} // namespace kv::core
