/*
 * Builds and runs the picture-settings dialog: nine tab pages of controls, each tied to a picture
 * setting key through bind(), which records a Binding and a lowercased key lookup. showValues and
 * readControls walk those bindings to move a PictureSettings between the controls and storage;
 * LoadSettings fills the controls with stored or standard values, and saveSettings checks and
 * writes them. Beside the settings, a PictureSettingsRows object holds database values (company
 * GLN, picture numbering). Its rows are opened in showEvent, posted at the end of saveSettings and
 * cancelled in reject. The camera page asks CaptureDevices for sources and video formats when the
 * dialog is shown or the camera type or device changes.
 */
#include "pictures/ui/imagessettingsform.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/fotodienst.h"
#include "camera/camerakeys.h"
#include "core/settings/generalkeys.h"
#include "core/settings/picturekeys.h"
#include "pictures/picturefiles.h"
#include "pictures/picturesettingsrows.h"
#include "pictures/resample.h"
#include "pictures/ui/waitinfoform.h"
#include "platform/capture/capturedevices.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/settingkey.h"
#include "platform/text/typednumber.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/typedboxes.h"
#include "platform/ui/lookupcombo.h"
#include "platform/waitcursor.h"
#include "toolkit/ui/fieldcontrols.h"
#include "toolkit/ui/numfld.h"
#include "toolkit/ui/settingcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kv::pictures {

using kv::toolkit::TNumFld;
using kv::toolkit::TNumFldPreset;
using kv::toolkit::TRadioGrpFld;

namespace {

// Confirmation asked by StdSettingsBitBtnClick before the standard values replace the shown ones;
// nothing changes when it is declined.
const QString kStandardQuestion = QStringLiteral(
    "Weet u zeker dat u alle instellingen\r\nterug wilt zetten naar standaard?\r\nHierbij gaan door u ingestelde "
    "waarden\r\n(behalve ean, login en beeldid opbouw gegevens) verloren\r\nen deze dient u dan opnieuw in te "
    "stellen.");
// Text of the wait window that showEvent keeps up while it lists camera sources or video formats.
const QString kWaitCamera = QStringLiteral("Wacht, camera instellingen ophalen");

// Gives a new widget its object name and returns it, so creating, naming and placing fit in one
// expression; control(), findChild lookups and the setting keys all rely on these names.
template <class W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// Preset for a whole-number field limited to min..max; the start value is 0 raised to min when min
// is higher, so min 2 starts at 2 and min -1000 starts at 0.
TNumFldPreset integerPreset(long double min, long double max)
{
    TNumFldPreset p;
    p.alignment = Qt::AlignRight;
    p.dataType = kv::toolkit::TDataType::dtInteger;
    p.numericType = kv::toolkit::TNumericType::ntGeneral;
    p.decimals = 0;
    p.digits = 12;
    p.min = min;
    p.max = max;
    p.value = std::max<long double>(min, 0);
    p.unitVisible = false;
    return p;
}

// Sets Enabled of every control inside container, descending into child containers.
void EnableChildControls(QWidget* container, bool enabled)
{
    // A null container, as when findChild finds no group of that name, is ignored.
    if (!container)
        return;
    // findChildren searches the whole subtree, so controls in nested layouts and group boxes are
    // reached; the container's own Enabled is left as it is.
    for (QWidget* child : container->findChildren<QWidget*>())
        child->setEnabled(enabled);
}

// Adds a trailing slash to a chosen folder, so "C:/img" becomes "C:/img/" and "C:/img/" stays; an
// empty text stays empty rather than becoming "/".
QString withSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

} // namespace

// --- The window -----------------------------------------------------------------------------------------

using Binding = kv::toolkit::SettingControl;

// build creates and binds every control, then LoadSettings(false) shows the stored values; the
// dialog is not visible yet, so the enabling done by UpdateControls and enableLoginGroups waits
// for showEvent.
TImagesSettingsForm::TImagesSettingsForm(ImagesSettingsEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_env(std::move(environment))
    , m_rows(std::make_unique<PictureSettingsRows>(*m_env.connection))
{
    setObjectName(QStringLiteral("ImagesSettingsForm"));
    build();
    LoadSettings(false);
    // These three note-page controls are made visible by key after loading, whatever state the
    // load left them in.
    for (const QString& key : {keys::EABImageIDinfo.name(), keys::EABautoSend.name(),
                               keys::UnknownIRNAction.name()}) {
        if (QWidget* w = control(key))
            w->setVisible(true);
    }
    setWindowTitle(QStringLiteral("Instellingen Beeldveilen"));
}

TImagesSettingsForm::~TImagesSettingsForm()
{
    // The controls bound to the rows go before the rows.
    delete m_pages;
    m_pages = nullptr;
}

// Falls back to the application's current dialogs when the environment supplies none.
kv::ui::Dialogs& TImagesSettingsForm::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

// Uses the environment's capture devices when given; otherwise creates the system ones on first
// use and keeps them in m_ownDevices for later calls.
kv::capture::CaptureDevices& TImagesSettingsForm::devices()
{
    if (m_env.devices)
        return *m_env.devices;
    if (!m_ownDevices)
        m_ownDevices = kv::capture::createSystemCaptureDevices();
    return *m_ownDevices;
}

// The lookup ignores case because bind stores lowercased keys; a key that was never bound gives
// null, and callers that cast and dereference it expect the control to exist.
QWidget* TImagesSettingsForm::control(const QString& key) const
{
    return m_controls.value(key.toLower());
}

// Every bound control passes through here. The assert stops debug builds on a key PictureSettings
// does not define, the binding list keeps creation order, which is the order showValues and
// readControls walk, and values travels with the binding for radio groups. Binding a key twice
// replaces it in m_controls but keeps both bindings.
void TImagesSettingsForm::bind(QWidget* w, const QString& key, Binding::Kind kind, QList<int> values)
{
    Q_ASSERT_X(PictureSettings::definition(key), "TImagesSettingsForm", "unknown picture setting");
    m_bindings.push_back(Binding{w, key, kind, std::move(values)});
    m_controls.insert(key.toLower(), w);
}

// --- Building ---------------------------------------------------------------------------------------------

namespace {

// Small builders of captioned controls; every bound control is named after its key.
class Builder
{
public:
    using Bind = std::function<void(QWidget*, const QString&, Binding::Kind, QList<int>)>;
    // Each control is parented to m_page and every bound one is handed to m_bind, which the pages
    // set to the form's bind through KV_BIND.
    Builder(QWidget* page, Bind bind)
        : m_page(page)
        , m_bind(std::move(bind))
    {
    }

    // The check box joins the box layout directly, without a form caption, and is bound as a
    // Check.
    QCheckBox* check(QBoxLayout* into, const QString& key, const QString& caption)
    {
        auto* box = named(new QCheckBox(caption, m_page), key);
        into->addWidget(box);
        m_bind(box, key, Binding::Check, {});
        return box;
    }

    // A whole-number field with its toolkit labels hidden and an optional unit label to its right;
    // the stretch keeps the pair left-aligned. The binding kind defaults to NumInt.
    TNumFld* num(QFormLayout* into, const QString& key, const QString& caption, long double min, long double max,
                 const QString& unit = {}, Binding::Kind kind = Binding::NumInt)
    {
        auto* field = named(new TNumFld(m_page), key);
        kv::toolkit::applyPreset(*field, integerPreset(min, max));
        field->hideBoundLabels();
        field->setMaximumWidth(110);
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        if (!unit.isEmpty())
            row->addWidget(new QLabel(unit, m_page));
        row->addStretch();
        into->addRow(caption, row);
        m_bind(field, key, kind, {});
        return field;
    }

    // Password echo only hides the text on screen; the value is still bound as plain Text, and
    // saveSettings checks secret definitions separately.
    QLineEdit* edit(QFormLayout* into, const QString& key, const QString& caption, bool password = false)
    {
        auto* e = named(new QLineEdit(m_page), key);
        if (password)
            e->setEchoMode(QLineEdit::Password);
        into->addRow(caption, e);
        m_bind(e, key, Binding::Text, {});
        return e;
    }

    // name lets the group's object name differ from its key, as the camera type does; values is
    // passed to the binding unchanged.
    TRadioGrpFld* radio(QBoxLayout* into, const QString& key, const QString& title, const QStringList& items,
                        const QList<int>& values = {}, const QString& name = {})
    {
        auto* g = named(new TRadioGrpFld(m_page), name.isEmpty() ? key : name);
        g->setTitle(title);
        g->setItems(items);
        into->addWidget(g);
        m_bind(g, key, Binding::Radio, values);
        return g;
    }

    // Bound as ComboIndex, so the item position is what is stored and the item order must not
    // change.
    QComboBox* combo(QFormLayout* into, const QString& key, const QString& caption, const QStringList& items)
    {
        auto* box = named(new kv::ui::DropDown(m_page), key);
        box->addItems(items);
        into->addRow(caption, box);
        m_bind(box, key, Binding::ComboIndex, {});
        return box;
    }

    // Colour panels are bound as Own: showValues and readControls convert them with
    // colorFromStored and storedFromColor instead of the toolkit's generic setting functions.
    ColorPanel* color(QFormLayout* into, const QString& key, const QString& caption)
    {
        auto* panel = named(new ColorPanel(m_page), key);
        into->addRow(caption, panel);
        m_bind(panel, key, Binding::Own, {});
        return panel;
    }

private:
    QWidget* m_page;
    Bind m_bind;
};

// Wraps a page in a frameless scroll area; with widgetResizable the page takes the full width and
// scrolls only when it is taller than the tab. Both object names derive from name.
QWidget* scrolled(QWidget* page, const QString& name)
{
    auto* area = new QScrollArea;
    area->setObjectName(name);
    page->setObjectName(name + QStringLiteral("Contents"));
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

} // namespace

// The callback each Builder gets, forwarding to this form's bind; it is a macro because each build
// method needs its own lambda capturing this.
#define KV_BIND [this](QWidget* w, const QString& k, Binding::Kind kind, QList<int> v) { bind(w, k, kind, std::move(v)); }

// The display page goes in without a scroll area because it holds its own inner tab widget, whose
// pages are scrolled one by one.
void TImagesSettingsForm::build()
{
    auto* layout = new QVBoxLayout(this);
    m_pages = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    layout->addWidget(m_pages);
    m_pages->addTab(scrolled(buildBankPage(), QStringLiteral("BeeldbankTabSheet")), QStringLiteral("Beeldbank"));
    m_pages->addTab(scrolled(buildPhotoServicePage(), QStringLiteral("FotodienstTabSheet")), QStringLiteral("Fotodienst"));
    m_pages->addTab(scrolled(buildNewImagesPage(), QStringLiteral("NieuweBeeldenTabSheet")),
                    QStringLiteral("Nieuwe beelden"));
    m_pages->addTab(scrolled(buildNotePage(), QStringLiteral("AanvoerbriefTabSheet")), QStringLiteral("Aanvoerbrief"));
    m_pages->addTab(scrolled(buildCameraPage(), QStringLiteral("CameraTabSheet")), QStringLiteral("Camera"));
    m_pages->addTab(buildDisplayPage(), QStringLiteral("Weergave"));
    m_pages->addTab(scrolled(buildAdvancedPage(), QStringLiteral("GeavanceerdTabSheet")), QStringLiteral("Geavanceerd"));
    m_pages->addTab(scrolled(buildDatabasePage(), QStringLiteral("DatabaseTabSheet")), QStringLiteral("Database"));
    m_pages->addTab(scrolled(buildFoldersPage(), QStringLiteral("MappenTabSheet")), QStringLiteral("Mappen"));

    // Kept behind hidden controls.
    for (const QString& key : {keys::TNindication.name(), keys::UseCameraWIAgui.name(),
                               keys::NoShootButImport.name()}) {
        // These check boxes sit on no page, but being bound they load and save with the rest, and
        // UpdateControls can still reach them through control().
        auto* box = named(new QCheckBox(this), key);
        box->hide();
        bind(box, key, Binding::Check);
    }

    auto* buttons = new QHBoxLayout;
    // The standard button resets the shown values only after a confirmation; nothing is stored
    // until OK.
    auto* standard = named(new QPushButton(QStringLiteral("Standaard"), this), QStringLiteral("StdSettingsBitBtn"));
    standard->setToolTip(QStringLiteral("Zet alle instellingen terug naar standaard."));
    connect(standard, &QPushButton::clicked, this, &TImagesSettingsForm::StdSettingsBitBtnClick);
    buttons->addWidget(standard);
    buttons->addStretch();
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("CancelBtn"));
    // saveSettings shows its own message when it returns false; exceptions thrown while checking
    // or storing are caught here, so the dialog stays open and the user sees why.
    // UnstorableTextError is tried before the general database error.
    connect(ok, &QPushButton::clicked, this, [this] {
        try {
            if (saveSettings())
                accept();
        } catch (const kv::db::UnstorableTextError& e) {
            dialogs().error(e.message());
        } catch (const kv::db::DbError& e) {
            dialogs().error(
                kv::db::userMessage(e, QStringLiteral("De instellingen konden niet in de database opgeslagen worden.\r\n")));
        } catch (const std::exception& e) {
            // The standard exception's text is read with the local 8-bit encoding.
            dialogs().error(QStringLiteral("De instellingen konden niet opgeslagen worden.\r\n")
                            + QString::fromLocal8Bit(e.what()));
        }
    });
    // Cancel goes through this form's reject, which restores the stored values and cancels the row
    // edits.
    connect(cancel, &QPushButton::clicked, this, &TImagesSettingsForm::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(900, 640);
}

// The bank page: one login block per bank, a group of server addresses, and the count and expiry
// settings.
QWidget* TImagesSettingsForm::buildBankPage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    struct Bank
    {
        QString checkKey;
        QString check;
        QString group;
        QString groupName;
        QString user;
        QString password;
    };
    // Each entry gives the bank's enabling check box key and caption, its login group's title and
    // object name, and its user and password keys.
    const Bank banks[] = {
        {keys::BeeldVeilenFH.name(), QStringLiteral("Beeldveilen op FloraHolland"),
         QStringLiteral("FloraHolland Beeldbank inlog gegevens"), QStringLiteral("FHLoginGroupBox"), keys::BeeldUNNLD.name(),
         keys::BeeldPWNLD.name()},
        {keys::BeeldVeilenPlantion.name(), QStringLiteral("Beeldveilen op Plantion"),
         QStringLiteral("Plantion Beeldbank inlog gegevens"), QStringLiteral("PlantionLoginGroupBox"),
         keys::BeeldUNPlantion.name(), keys::BeeldPWPlantion.name()},
    };
    // The login fields are built by a Builder parented to the group, so EnableChildControls on
    // that group reaches them; a click on either bank box re-evaluates both groups.
    for (const Bank& bank : banks) {
        auto* box = b.check(v, bank.checkKey, bank.check);
        auto* group = named(new QGroupBox(bank.group, page), bank.groupName);
        auto* form = new QFormLayout(group);
        Builder g(group, KV_BIND);
        g.edit(form, bank.user, QStringLiteral("Gebruikersnaam"));
        g.edit(form, bank.password, QStringLiteral("Wachtwoord"), true);
        v->addWidget(group);
        connect(box, &QCheckBox::clicked, this, [this] { enableLoginGroups(); });
    }
    auto* hosts = named(new QGroupBox(QStringLiteral("Beeldbank adressen"), page), QStringLiteral("BankHostsGroupBox"));
    auto* hostForm = new QFormLayout(hosts);
    Builder h(hosts, KV_BIND);
    h.edit(hostForm, keys::BeeldbankHostFH.name(), QStringLiteral("Server FloraHolland"));
    h.edit(hostForm, keys::BeeldbankHostPlantion.name(), QStringLiteral("Server Plantion"));
    h.edit(hostForm, keys::BeeldbankCAfile.name(), QStringLiteral("CA-certificaatbestand"));
    v->addWidget(hosts);
    b.check(v, keys::CheckBeeldBankCount.name(), QStringLiteral("Vooraf opvragen aantal beelden"));
    auto* form = new QFormLayout;
    v->addLayout(form);
    // The warning margin accepts 0 to 10000 days.
    b.num(form, keys::ExpiredWarnDaysMargin.name(), QStringLiteral("Beeld geldigheid waarschuwingsmarge"), 0, 10000,
          QStringLiteral("dagen"));
    v->addStretch();
    return page;
}

QWidget* TImagesSettingsForm::buildPhotoServicePage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    auto* aalsmeer = named(new QGroupBox(QStringLiteral("FloraHolland Aalsmeer"), page), QStringLiteral("FHAGroupBox"));
    auto* aForm = new QFormLayout(aalsmeer);
    Builder a(aalsmeer, KV_BIND);
    // Location 1 has its own group; saveSettings checks its address along with the others.
    a.edit(aForm, kv::core::FotoDienstEmailKey(1)->name(), QStringLiteral("Fotodienst e-mail Aalsmeer"));
    v->addWidget(aalsmeer);
    auto* others = named(new QGroupBox(QStringLiteral("FloraHolland"), page), QStringLiteral("FHGroupBox"));
    auto* oForm = new QFormLayout(others);
    Builder o(others, KV_BIND);
    // The location numbers are paired with their captions; saveSettings checks the same numbers,
    // plus 1, before anything is stored.
    const std::pair<int, const char*> locations[] = {{2, "Naaldwijk"}, {3, "Rijnsburg"}, {4, "Bleiswijk"},
                                                     {5, "Venlo"},     {7, "Eelde"},     {24, "Rhein-Maas"}};
    for (const auto& [location, name] : locations)
        o.edit(oForm, kv::core::FotoDienstEmailKey(location)->name(), QStringLiteral("Fotodienst e-mail ") + QLatin1String(name));
    v->addWidget(others);
    // The two check boxes choose which photo services new delivery notes start with.
    auto* std = named(new QGroupBox(QStringLiteral("Standaard Fotodienst voor nieuwe aanvoerbrieven"), page),
                      QStringLiteral("StdFotodienstGroupBox"));
    auto* sv = new QVBoxLayout(std);
    Builder s(std, KV_BIND);
    s.check(sv, keys::StandaardFotodienstFHA.name(), QStringLiteral("FH Aalsmeer"));
    s.check(sv, keys::StandaardFotodienstFH.name(), QStringLiteral("FloraHolland"));
    v->addWidget(std);
    v->addStretch();
    return page;
}

QWidget* TImagesSettingsForm::buildNewImagesPage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    v->addLayout(top);
    const QString none = QStringLiteral("Geen (per beeld invullen)");
    // The value list pairs each item with a stored number, so the first item stores -1 and the
    // third stores 4 rather than their positions.
    b.radio(top, keys::StdCategoryIndex.name(), QStringLiteral("Standaard Categorie"),
            {none, QStringLiteral("Commercieel"), QStringLiteral("Aanvoerder")}, {-1, 1, 4});
    b.radio(top, keys::StdSubjectIndex.name(), QStringLiteral("Standaard Onderwerp"),
            {none, QStringLiteral("Plant"), QStringLiteral("Tray"), QStringLiteral("Kar"), QStringLiteral("Tak"),
             QStringLiteral("Bloem"), QStringLiteral("Doos"), QStringLiteral("Bos"), QStringLiteral("Container")},
            {-1, 0, 1, 2, 3, 4, 5, 6, 7});
    auto* form = new QFormLayout;
    v->addLayout(form);
    TNumFld* days = b.num(form, keys::ImageStdDaysValid.name(), QStringLiteral("Standaard geldigheidsduur"), 2, 10000,
                          QStringLiteral("dagen"));
    // The range message is only built while the dialog is visible, so values set during loading
    // raise nothing; in range, message stays empty. A value of 1 with minimum 2 gives the "2 of
    // meer dagen" text.
    days->setOnRangeValidate([this](kv::toolkit::TCustomNumInp*, long double value, long double min, long double max,
                                    QString& message) {
        if (!isVisible())
            return;
        if (value < min)
            message = QStringLiteral("Standaard geldigheid moet %1 of meer dagen zijn.\r\nPas de waarde aan.")
                          .arg(qRound(double(min)));
        else if (value > max)
            message = QStringLiteral("Standaard geldigheid mag niet meer dan %1 dagen zijn.\r\nPas de waarde aan.")
                          .arg(qRound(double(max)));
    });
    // Both statuses are plain check boxes on the page's main layout.
    b.check(v, keys::NewImagesAutoSendStatus.name(), QStringLiteral("Nieuwe beelden automatisch 'te verzenden' status"));
    b.check(v, keys::NoSetSentStatus.name(), QStringLiteral("Verzenden status alleen door programma instelbaar"));

    // The sort-code group holds four code lookups and the per-unit count.
    auto* sk = named(new QGroupBox(QStringLiteral("Standaard sorteerkenmerken en aantal per eenheid"), page),
                     QStringLiteral("StdSKGroupBox"));
    auto* skForm = new QFormLayout(sk);
    // The four lookups are editable, so codes can be typed when showEvent could not load the code
    // list; each is bound as Lookup under its own key.
    for (int n = 1; n <= 4; ++n) {
        const QString key = keys::StdSKimage[n - 1].name();
        auto* box = named(new kv::ui::LookupCombo({QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0, sk), key);
        box->setEditable(true);
        skForm->addRow(QStringLiteral("SK%1").arg(n), box);
        bind(box, key, Binding::Lookup);
    }
    // allowEmpty lets this count be left blank, and the field is bound as NumText rather than as a
    // number kind.
    auto* perUnit = named(new TNumFld(sk), keys::Stdpereenheidimage.name());
    TNumFldPreset p = integerPreset(0, 32767000);
    p.allowEmpty = true;
    kv::toolkit::applyPreset(*perUnit, p);
    perUnit->hideBoundLabels();
    perUnit->setMaximumWidth(110);
    skForm->addRow(QStringLiteral("Aantal per eenheid/fust"), perUnit);
    bind(perUnit, keys::Stdpereenheidimage.name(), Binding::NumText);
    v->addWidget(sk);

    // The picture numbering and the company GLN: database fields, edited directly.
    auto* ids = named(new QGroupBox(QStringLiteral("Beeld ID opbouw"), page), QStringLiteral("ImageIDGroupBox"));
    auto* idForm = new QFormLayout(ids);
    // The GLN is no setting: it is limited to 13 characters and bound below to the company row's
    // BEDREAN field, its whole text selected on entry.
    auto* gln = named(new QLineEdit(ids), QStringLiteral("BedrEANEdit"));
    gln->setMaxLength(13);
    kv::ui::selectWholeOnEntry(gln);
    idForm->addRow(QStringLiteral("Bedrijfscode (EAN/GLN)"), gln);
    auto* prefix = named(new QLineEdit(ids), QStringLiteral("ImageNrPrefixEdit"));
    prefix->setMaxLength(4);
    // The prefix becomes part of picture IDs and file names.
    prefix->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,4}")), prefix));
    idForm->addRow(QStringLiteral("Standaard text voor beeldvolgnummers (max. 4 letters)"), prefix);
    // The next number is free text here; saveSettings parses it and refuses values outside 1 to
    // 999999999.
    auto* next = named(new QLineEdit(ids), QStringLiteral("NextImageIDNrEdit"));
    idForm->addRow(QStringLiteral("Eerstvolgende nieuwe beeld volgnummer"), next);
    // Only the GLN gets a row binder; the prefix and next number are filled by showNumbering and
    // written by m_rows->post in saveSettings.
    m_rowBinders << kv::ui::bindLineEdit(gln, &m_rows->company(), QStringLiteral("BEDREAN"));
    // Each row binder reports a database refusal in a message instead of passing the error on.
    for (kv::ui::FieldBinder* binder : std::as_const(m_rowBinders))
        binder->setErrorHandler([this](const kv::db::DbError& e) {
            dialogs().error(QStringLiteral("De waarde kan niet in de database gezet worden.\r\n") + e.message());
        });
    v->addWidget(ids);
    v->addStretch();
    return page;
}

QWidget* TImagesSettingsForm::buildNotePage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    // The delivery-note page holds only check boxes and two radio groups bound to their keys.
    b.check(v, keys::AVBimageFilteronArtikelCode.name(), QStringLiteral("Filter archief op productcode"));
    b.check(v, keys::AVBimageFilteronData.name(),
            QStringLiteral("Filter archief op aantal per eenheid (a.p.e.) en sort.kenmerken"));
    b.check(v, keys::AutoCopyPartijDataToImages.name(),
            QStringLiteral("Automatisch aantal per eenheid/fust (a.p.e.) en sorteerkenmerken overnemen"));
    b.check(v, keys::ConfirmSetProdCodeFromAVB.name(),
            QStringLiteral("Bevestig automatische overname productcode van aanvoerbrief indien leeg in beeld"));
    b.check(v, keys::AutoAVBProdCode.name(), QStringLiteral("Productcode uit aanvoerbrief in beeld overnemen"));
    b.check(v, keys::CopySKsToAVB.name(),
            QStringLiteral("Copieer sorteerkenmerken, keur- en informatiecodes van (1e) beeld naar aanvoerbrief "));
    b.check(v, keys::CopyAantalpereenhToAVB.name(),
            QStringLiteral("Copieer fustcode en aantal per eenheid/fust (ape) naar aanvoerbrief "));
    // The first box enables the indented GP-only box below it through UpdateControls.
    auto* snel = b.check(v, keys::ShowBeeldenFormAfterSnelcode.name(),
                         QStringLiteral("Open beeldarchief na kiezen van een snelcode zonder beeld ID"));
    auto* gp = b.check(v, keys::ShowBeeldenFormAfterSnelcodeGPonly.name(), QStringLiteral("Alleen voor GP partijen/brieven"));
    gp->setContentsMargins(20, 0, 0, 0);
    connect(snel, &QCheckBox::clicked, this, &TImagesSettingsForm::UpdateControls);
    b.check(v, keys::EABImageIDinfo.name(), QStringLiteral("Beeld info in aanvoerbrief window"));
    // Without a value list these radio groups are bound with an empty list.
    b.radio(v, keys::EABautoSend.name(), QStringLiteral("Niet verzonden beelden bij OK aanvoerbrief"),
            {QStringLiteral("Zenden na bevestiging beeldzend window"), QStringLiteral("Direct automatisch zenden")});
    b.radio(v, keys::UnknownIRNAction.name(), QStringLiteral("Onbekende beeld IRN nummers in EAB"),
            {QStringLiteral("Niet toestaan (alleen beelden uit archief)"), QStringLiteral("Waarschuwingsmelding"),
             QStringLiteral("Toestaan")});
    v->addStretch();
    return page;
}

QWidget* TImagesSettingsForm::buildCameraPage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    // The chosen camera type drives the rest of the page: item 0 lists video inputs and shows the
    // DirectShow panel, the other items list scanner devices.
    m_cameraSource = b.radio(v, keys::CameraSource.name(), QStringLiteral("Camera type"),
                             {QStringLiteral("DirectShow (Webcam / Camera met DirectShow interface)"),
                              QStringLiteral("Camera met WIA interface voor afstandbediening"),
                              QStringLiteral("Canon EOS of Powershot camera")},
                             {}, QStringLiteral("CameraSourceRadioGroup"));
    // Clicks are ignored while hidden or while values load, so showValues setting the group does
    // not start device queries; otherwise the controls, the device list and, for type 0, the
    // formats are refreshed.
    for (QRadioButton* button : m_cameraSource->findChildren<QRadioButton*>()) {
        connect(button, &QRadioButton::clicked, this, [this] {
            if (!isVisible() || m_loading)
                return;
            UpdateControls();
            ListCaptureSources();
            if (m_cameraSource->itemIndex() == 0)
                ListVideoFormats();
        });
    }
    auto* form = new QFormLayout;
    v->addLayout(form);
    auto* deviceRow = new QHBoxLayout;
    // The device list is filled by ListCaptureSources; refresh rebuilds it on demand.
    m_captureSource = named(new kv::ui::DropDown(page), QStringLiteral("CaptureSourceComboBox"));
    m_captureSource->setMinimumWidth(260);
    deviceRow->addWidget(m_captureSource, 1);
    auto* refresh = named(new QPushButton(QStringLiteral("Zoek opnieuw camera's"), page), QStringLiteral("RefreshCamerasBtn"));
    connect(refresh, &QPushButton::clicked, this, &TImagesSettingsForm::ListCaptureSources);
    deviceRow->addWidget(refresh);
    form->addRow(QStringLiteral("Camera"), deviceRow);
    // Bound as ComboIndex, so the stored value is a position in the current device list.
    bind(m_captureSource, keys::CaptureSource.name(), Binding::ComboIndex);
    // activated fires only on a user choice; video formats belong to one device, so for type 0
    // they are listed again.
    connect(m_captureSource, &QComboBox::activated, this, [this] {
        if (m_cameraSource->itemIndex() == 0)
            ListVideoFormats();
    });
    // Instance number and picture formats: for video inputs only.
    auto* directShow = named(new QWidget(page), QStringLiteral("DirectShowPanel"));
    auto* dsForm = new QFormLayout(directShow);
    dsForm->setContentsMargins(0, 0, 0, 0);
    Builder ds(directShow, KV_BIND);
    // The instance number, 0 to 99, is passed to videoFormats by ListVideoFormats.
    ds.num(dsForm, keys::CameraVolgNr.name(), QStringLiteral("Volgnr"), 0, 99);
    auto* formatsLabel = named(new QLabel(QStringLiteral("Beeldformaten"), directShow), QStringLiteral("VideoFormatsLabel"));
    // The format list is bound as ListRow under its key; saveSettings also stores the chosen
    // format's maximum width and height.
    m_videoFormats = named(new QListWidget(directShow), keys::VideoFormatIndex.name());
    m_videoFormats->setMaximumHeight(140);
    dsForm->addRow(formatsLabel, m_videoFormats);
    bind(m_videoFormats, keys::VideoFormatIndex.name(), Binding::ListRow);
    v->addWidget(directShow);
    // Direct capture forces automatic capture on through UpdateControls.
    auto* direct = b.check(v, keys::DirectCapture.name(), QStringLiteral("Neem direct foto (als aanvoerder beeld met std. onderwerp)"));
    b.check(v, keys::AutoCapture.name(), QStringLiteral("Neem automatisch foto indien toevoeglijst nog leeg"));
    connect(direct, &QCheckBox::clicked, this, &TImagesSettingsForm::UpdateControls);
    // The Canon camera libraries.
    auto* sdk = folderField(page, keys::CameraSdkFolder.name(), QStringLiteral("Map van de camera bibliotheek (Canon)"));
    // Typed or emptied too: empty is no library.
    qobject_cast<QLineEdit*>(control(keys::CameraSdkFolder.name()))->setReadOnly(false);
    // The SDK folder group comes from folderField, so it has the same read-only edit and browse
    // button as the folder page.
    v->addWidget(sdk);
    auto* note = new QLabel(QStringLiteral("Camera's en scanners met WIA interface worden op deze computer via SANE "
                                           "aangesproken; Canon camera's via de camera bibliotheek."),
                            page);
    note->setWordWrap(true);
    v->addWidget(note);
    v->addStretch();
    return page;
}

// One overlay page serves both the logo and the close-up; the logo is recognised by comparing
// addresses with StdImageLogo, and name prefixes the group names so the two pages' groups differ.
QWidget* TImagesSettingsForm::buildOverlayPage(const kv::keys::PictureOverlayKeys& overlay, const QString& name)
{
    const bool logo = &overlay == &kv::keys::StdImageLogo;
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    b.check(v, overlay.automatic.name(), QStringLiteral("Automatisch"));
    auto* top = new QHBoxLayout;
    v->addLayout(top);
    b.radio(top, overlay.place.positionIndex.name(), QStringLiteral("Positie"),
            {QStringLiteral("Linksonder"), QStringLiteral("Rechtsonder"), QStringLiteral("Linksboven"),
             QStringLiteral("Rechtsboven")});
    auto* form = new QFormLayout;
    top->addLayout(form);
    // Margin, height and width accept 0 to 1000 pixels.
    b.num(form, overlay.place.margin.name(), QStringLiteral("Marge vanaf rand"), 0, 1000, QStringLiteral("pixels"));
    b.num(form, overlay.height.name(), QStringLiteral("Max hoogte"), 0, 1000, QStringLiteral("pixels"));
    b.num(form, overlay.width.name(), QStringLiteral("Max breedte"), 0, 1000, QStringLiteral("pixels"));
    auto* shadow = named(new QGroupBox(QStringLiteral("Schaduw"), page), name + QStringLiteral("ShadowGroupBox"));
    auto* sv = new QVBoxLayout(shadow);
    Builder s(shadow, KV_BIND);
    s.check(sv, overlay.shadow.name(), QStringLiteral("Teken schaduw"));
    auto* sForm = new QFormLayout;
    sv->addLayout(sForm);
    s.num(sForm, overlay.shadowRadius.name(), QStringLiteral("Overgang dikte"), 0, 1000, QStringLiteral("pixels"));
    // Unlike the other sizes, the shadow offsets accept negative values down to -1000.
    s.num(sForm, overlay.shadowXoff.name(), QStringLiteral("Horizontaal"), -1000, 1000, QStringLiteral("pixels"));
    s.num(sForm, overlay.shadowYoff.name(), QStringLiteral("Verticaal"), -1000, 1000, QStringLiteral("pixels"));
    s.color(sForm, overlay.shadowColor.name(), QStringLiteral("Kleur"));
    v->addWidget(shadow);
    auto* border = named(new QGroupBox(QStringLiteral("Rand"), page), name + QStringLiteral("BorderGroupBox"));
    auto* bForm = new QFormLayout(border);
    Builder r(border, KV_BIND);
    r.num(bForm, overlay.borderWidth.name(), QStringLiteral("Breedte"), 0, 1000, QStringLiteral("pixels"));
    r.color(bForm, overlay.borderColor.name(), QStringLiteral("Kleur"));
    v->addWidget(border);
    // Only the logo page gets the choice of logo by supplier number.
    if (logo)
        b.check(v, keys::AutoSelectLogoByAanvoerdernr.name(),
                QStringLiteral("Kies logo automatisch op aanvoerdernummer (bij meerdere logo's)"));
    v->addStretch();
    return page;
}

// The text page: automatic flag, standard text, position, font and colours of the standard text
// overlay.
QWidget* TImagesSettingsForm::buildTextPage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    auto* autoText = b.check(v, keys::StdImageAutoText.name(), QStringLiteral("Automatisch"));
    Q_UNUSED(autoText)
    auto* textLabel = new QLabel(QStringLiteral("Standaard text"), page);
    v->addWidget(textLabel);
    // The standard text is a plain multi-line edit bound as Memo.
    auto* memo = named(new QPlainTextEdit(page), keys::StdImageText.name());
    memo->setMaximumHeight(90);
    v->addWidget(memo);
    bind(memo, keys::StdImageText.name(), Binding::Memo);
    auto* row = new QHBoxLayout;
    v->addLayout(row);
    b.radio(row, keys::StdImageTextPlace.positionIndex.name(), QStringLiteral("Positie"),
            {QStringLiteral("Linksonder"), QStringLiteral("Rechtsonder"), QStringLiteral("Linksboven"),
             QStringLiteral("Rechtsboven")});
    auto* form = new QFormLayout;
    row->addLayout(form);
    b.num(form, keys::StdImageTextPlace.margin.name(), QStringLiteral("Marge vanaf rand"), 0, 1000, QStringLiteral("pixels"));
    auto* fontName = named(new kv::ui::FontDropDown(page), keys::StdImageFontName.name());
    form->addRow(QStringLiteral("Lettertype"), fontName);
    bind(fontName, keys::StdImageFontName.name(), Binding::FontName);
    auto* sizeRow = new QHBoxLayout;
    // The font size is a three-character line edit bound as FontSize, not a number field.
    auto* size = named(new QLineEdit(page), keys::StdImageFontSize.name());
    size->setMaxLength(3);
    size->setMaximumWidth(50);
    sizeRow->addWidget(size);
    bind(size, keys::StdImageFontSize.name(), Binding::FontSize);
    const std::pair<QString, QString> toggles[] = {{keys::StdImageFontBold.name(), QStringLiteral("Vet")},
                                                   {keys::StdImageFontItalic.name(), QStringLiteral("Cursief")},
                                                   {keys::StdImageFontUnderline.name(), QStringLiteral("Onderstreept")}};
    // Bold, italic and underline are checkable tool buttons, each bound as a Check under its key.
    for (const auto& [key, caption] : toggles) {
        auto* t = named(new QToolButton(page), key);
        t->setText(caption);
        t->setCheckable(true);
        sizeRow->addWidget(t);
        bind(t, key, Binding::Check);
        // The font list previews the chosen style.
        connect(t, &QToolButton::toggled, fontName, [this, fontName] {
            QFont f = fontName->font();
            f.setBold(qobject_cast<QToolButton*>(control(keys::StdImageFontBold.name()))->isChecked());
            f.setItalic(qobject_cast<QToolButton*>(control(keys::StdImageFontItalic.name()))->isChecked());
            f.setUnderline(qobject_cast<QToolButton*>(control(keys::StdImageFontUnderline.name()))->isChecked());
            fontName->setFont(f);
        });
    }
    sizeRow->addStretch();
    form->addRow(QStringLiteral("Grootte"), sizeRow);
    // A second builder on the same page adds the text colour to the same form.
    Builder c(page, KV_BIND);
    c.color(form, keys::StdImageFontColor.name(), QStringLiteral("Tekstkleur"));
    auto* bgRow = new QHBoxLayout;
    auto* bgLabel = named(new QLabel(QStringLiteral("Achtergrondkleur"), page), QStringLiteral("TextBackgroundColorLabel"));
    // The background colour is built by hand so its caption label can be named; UpdateControls
    // enables both only while Transparent is unchecked.
    auto* bg = named(new ColorPanel(page), keys::StdImageTextBackgroundColor.name());
    bind(bg, keys::StdImageTextBackgroundColor.name(), Binding::Own);
    bgRow->addWidget(bg);
    auto* trans = named(new QCheckBox(QStringLiteral("Transparant"), page), keys::StdImageTextBackgroundTrans.name());
    bind(trans, keys::StdImageTextBackgroundTrans.name(), Binding::Check);
    connect(trans, &QCheckBox::clicked, this, &TImagesSettingsForm::UpdateControls);
    bgRow->addWidget(trans);
    bgRow->addStretch();
    form->addRow(bgLabel, bgRow);
    v->addStretch();
    return page;
}

QWidget* TImagesSettingsForm::buildDisplayPage()
{
    // The display page is named directly because it is not wrapped in a scroll area.
    auto* page = named(new QWidget, QStringLiteral("WeergaveTabSheet"));
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    b.check(v, keys::BeeldShowToolbarCaptions.name(), QStringLiteral("Text in knoppenbalken"));
    b.check(v, keys::SizeandDPIinfo.name(), QStringLiteral("Afmeting en DPI info"));
    auto* overlays = named(new QTabWidget(page), QStringLiteral("OverlayPageControl"));
    overlays->addTab(scrolled(buildOverlayPage(keys::StdImageLogo, QStringLiteral("StdImageLogo")),
                              QStringLiteral("LogoTabSheet")),
                     QStringLiteral("Logo"));
    overlays->addTab(scrolled(buildOverlayPage(keys::StdImageCloseup, QStringLiteral("StdImageCloseup")),
                              QStringLiteral("CloseupTabSheet")),
                     QStringLiteral("Close-up / detailfoto"));
    overlays->addTab(scrolled(buildTextPage(), QStringLiteral("TekstTabSheet")), QStringLiteral("Tekst"));
    v->addWidget(overlays, 1);
    return page;
}

QWidget* TImagesSettingsForm::buildAdvancedPage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    auto* size = named(new QGroupBox(QStringLiteral("Beeldveil formaat"), page), QStringLiteral("FormatGroupBox"));
    auto* form = new QFormLayout(size);
    Builder s(size, KV_BIND);
    s.num(form, keys::HorMaxRes.name(), QStringLiteral("Max resolutie horizontaal"), 0, 10000, QStringLiteral("pixels"));
    s.num(form, keys::VerMaxRes.name(), QStringLiteral("Max resolutie verticaal"), 0, 10000, QStringLiteral("pixels"));
    s.num(form, keys::HorDpi.name(), QStringLiteral("DPI horizontaal"), 0, 10000);
    s.num(form, keys::VerDpi.name(), QStringLiteral("DPI verticaal"), 0, 10000);
    s.num(form, keys::JPEGquality.name(), QStringLiteral("JPEG Quality"), 0, 100, QStringLiteral("%"));
    // Bound as ComboIndex, so the stored filter is the item position and the item order must stay
    // as listed.
    s.combo(form, keys::ResampleFilterIndex.name(), QStringLiteral("Verkleinen met filter"),
            {QStringLiteral("Geen (snelst, laagste kwaliteit)"), QStringLiteral("Triangle (snel)"),
             QStringLiteral("Hermite (snel)"), QStringLiteral("Bell (gemiddeld)"), QStringLiteral("BSpline (zacht)"),
             QStringLiteral("Lanczos3 (hoogste kwaliteit, aanbevolen)"), QStringLiteral("Mitchell (hoge kwaliteit)"),
             QStringLiteral("Nearest (snelst)"), QStringLiteral("Linear (snel)"), QStringLiteral("FastLinear (zeer snel)"),
             QStringLiteral("Bilinear (snel)"), QStringLiteral("Bicubic (goede kwaliteit)"),
             QStringLiteral("ProjectBW (lijnen, zwart op wit)"), QStringLiteral("ProjectWB (lijnen, wit op zwart)")});
    v->addWidget(size);
    // The three editing options are plain check boxes under the format group.
    b.check(v, keys::EditOriginal.name(), QStringLiteral("Origineel bewerken toestaan"));
    b.check(v, keys::ImageEditAutoSave.name(), QStringLiteral("Beeldbewerken Autosave"));
    b.check(v, keys::KeepOriginal.name(), QStringLiteral("Kopie originele beelden opslaan in beeldenarchief"));
    auto* wsd = named(new QGroupBox(QStringLiteral("WSD locaties"), page), QStringLiteral("WSDGroupBox"));
    auto* wForm = new QFormLayout(wsd);
    Builder w(wsd, KV_BIND);
    w.edit(wForm, keys::WSDlocNaaldwijk.name(), QStringLiteral("Beeldbank FloraHolland"));
    w.edit(wForm, keys::WSDlocPlantion.name(), QStringLiteral("Beeldbank Plantion"));
    v->addWidget(wsd);
    v->addStretch();
    return page;
}

QWidget* TImagesSettingsForm::buildDatabasePage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    // The backup caption includes the application title from the environment.
    b.check(v, keys::ImagesInBU.name(), QStringLiteral("Beeldbestanden in %1 database back-up").arg(m_env.applicationTitle));
    auto* local = b.check(v, keys::ImagesTableLocal.name(), QStringLiteral("Gebruik locaal beeldenarchief"));
    connect(local, &QCheckBox::clicked, this, &TImagesSettingsForm::UpdateControls);
    auto* shared = named(new QGroupBox(QStringLiteral("Beeldenarchief map (programma opnieuw opstarten na veranderen)"), page),
                         QStringLiteral("DbaseImagesPathGroupBox"));
    auto* row = new QHBoxLayout(shared);
    // The archive path is read-only: only the browse button changes it, and a change takes effect
    // after a restart, as the caption says.
    auto* edit = named(new QLineEdit(shared), keys::DbaseImagesPath.name());
    edit->setReadOnly(true);
    row->addWidget(edit, 1);
    bind(edit, keys::DbaseImagesPath.name(), Binding::Text);
    auto* browse = named(new QPushButton(QStringLiteral("..."), shared), keys::DbaseImagesPath.name() + QStringLiteral("Button"));
    row->addWidget(browse);
    v->addWidget(shared);
    // The environment's folder chooser is used when set, else the system dialog; an empty result,
    // as on cancel, keeps the old path.
    connect(browse, &QPushButton::clicked, this, [this, edit] {
        const QString chosen = m_env.chooseFolder ? m_env.chooseFolder(this, edit->text())
                                                  : QFileDialog::getExistingDirectory(this, QString(), edit->text());
        if (!chosen.isEmpty())
            edit->setText(withSlash(chosen));
    });
    v->addStretch();
    return page;
}

// Builds a titled group with a read-only folder edit bound as Text and a browse button; its layout
// is a QVBoxLayout so callers can add options beneath.
QGroupBox* TImagesSettingsForm::folderField(QWidget* page, const QString& key, const QString& title)
{
    auto* group = named(new QGroupBox(title, page), key + QStringLiteral("GroupBox"));
    auto* gv = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    gv->addLayout(row);
    auto* edit = named(new QLineEdit(group), key);
    edit->setReadOnly(true);
    row->addWidget(edit, 1);
    bind(edit, key, Binding::Text);
    auto* browse = named(new QPushButton(QStringLiteral("..."), group), key + QStringLiteral("Button"));
    row->addWidget(browse);
    // Same choosing rule as the archive path: the environment's chooser first, empty keeps the
    // text, a choice gets a trailing slash.
    connect(browse, &QPushButton::clicked, this, [this, edit] {
        const QString chosen = m_env.chooseFolder ? m_env.chooseFolder(this, edit->text())
                                                  : QFileDialog::getExistingDirectory(this, QString(), edit->text());
        if (!chosen.isEmpty())
            edit->setText(withSlash(chosen));
    });
    return group;
}

QWidget* TImagesSettingsForm::buildFoldersPage()
{
    auto* page = new QWidget;
    Builder b(page, KV_BIND);
    auto* v = new QVBoxLayout(page);
    // Adds each folder group to the page and returns it with its layout; the cast holds because
    // folderField installs a QVBoxLayout.
    auto folder = [this, page, v](const QString& key, const QString& title) {
        auto* group = folderField(page, key, title);
        v->addWidget(group);
        return std::pair{group, static_cast<QVBoxLayout*>(group->layout())};
    };
    auto [imports, iv] = folder(keys::ImagesImportPath.name(), QStringLiteral("Standaard map voor importeren van beelden"));
    Builder i(imports, KV_BIND);
    i.check(iv, keys::ImagesImportboxCloseClearSelected.name(),
            QStringLiteral("Na importeren: Geselecteerde beeldbestanden verwijderen"));
    auto [postbox, pv] = folder(keys::ImagesPostboxPath.name(), QStringLiteral("Beelden postbus map (voor automatische upload vanaf camera)"));
    Builder p(postbox, KV_BIND);
    p.check(pv, keys::ImagesPostboxOpenClearAll.name(), QStringLiteral("Bij openen: Map leegmaken"));
    auto* clearAll = p.check(pv, keys::ImagesPostboxCloseClearAll.name(), QStringLiteral("Bij sluiten: Map leegmaken"));
    p.check(pv, keys::ImagesPostboxCloseClearSelected.name(),
            QStringLiteral("Bij sluiten: Alleen geselecteerde beeldbestanden verwijderen"));
    // Clearing all on close disables and unchecks the clear-selected option through
    // UpdateControls.
    connect(clearAll, &QCheckBox::clicked, this, &TImagesSettingsForm::UpdateControls);
    auto* form = new QFormLayout;
    pv->addLayout(form);
    // The refresh interval is a decimal field, 0.2 to 100 seconds with one decimal and a start
    // value of 1, bound as Num.
    auto* interval = named(new TNumFld(postbox), keys::ImagesPostboxRefreshInterval.name());
    interval->hideBoundLabels();
    TNumFldPreset preset;
    preset.alignment = Qt::AlignRight;
    preset.dataType = kv::toolkit::TDataType::dtDouble;
    preset.numericType = kv::toolkit::TNumericType::ntGeneral;
    preset.decimals = 1;
    preset.digits = 6;
    preset.min = 0.2L;
    preset.max = 100;
    preset.value = 1;
    preset.unitVisible = false;
    kv::toolkit::applyPreset(*interval, preset);
    interval->setMaximumWidth(110);
    auto* row = new QHBoxLayout;
    row->addWidget(interval);
    row->addWidget(new QLabel(QStringLiteral("seconden"), postbox));
    row->addStretch();
    form->addRow(QStringLiteral("Vernieuw interval"), row);
    bind(interval, keys::ImagesPostboxRefreshInterval.name(), Binding::Num);
    v->addStretch();
    return page;
}

// --- Values -----------------------------------------------------------------------------------------------

void TImagesSettingsForm::showValues(const PictureSettings& s)
{
    // m_loading is saved and restored instead of set false, so a nested call keeps the outer
    // state; while set, the camera radio handlers ignore clicks.
    const bool was = m_loading;
    m_loading = true;
    for (const Binding& b : m_bindings) {
        const QVariant v = s.value(b.key);
        // Colour panels take the converted colour; the default validity is raised to at least 2 to
        // match its field, so a stored 0 shows 2.
        if (b.kind == Binding::Own) // the colour panels
            static_cast<ColorPanel*>(b.widget)->setColor(colorFromStored(v.toInt()));
        else if (b.key == keys::ImageStdDaysValid.name())
            kv::toolkit::showSettingValue(b, std::max(2, v.toInt()));
        else
            kv::toolkit::showSettingValue(b, v);
    }
    m_loading = was;
}

void TImagesSettingsForm::readControls(PictureSettings& s) const
{
    // For every other kind the toolkit reads the control and is also given the value already in s
    // for that key.
    for (const Binding& b : m_bindings) {
        if (b.kind == Binding::Own)
            s.setValue(b.key, storedFromColor(static_cast<ColorPanel*>(b.widget)->color()));
        else
            s.setValue(b.key, kv::toolkit::settingControlValue(b, s.value(b.key)));
    }
}

// Loads either the stored values or the standard ones into the controls.
void TImagesSettingsForm::LoadSettings(bool standard)
{
    PictureSettings values(m_env.folders);
    if (!standard) {
        // The second argument false reads the stored values rather than the standard ones.
        values.load(*m_env.settings, false);
    } else {
        // The logins keep what the controls show.
        readControls(values);
        // fresh holds the standard values; only definitions not marked login are copied over, so
        // login definitions keep what readControls took from the screen.
        PictureSettings fresh(m_env.folders);
        fresh.load(*m_env.settings, true);
        for (const PictureSettings::Definition& def : PictureSettings::definitions()) {
            if (!def.login)
                values.setValue(def.key, fresh.value(def.key));
        }
    }
    // In the constructor the dialog is not visible, so the enabling waits for showEvent.
    showValues(values);
    if (isVisible()) {
        UpdateControls();
        enableLoginGroups();
    }
}

// Re-derives enabled and checked states from the current check boxes; it is called after loads and
// on the relevant clicks.
void TImagesSettingsForm::UpdateControls()
{
    auto check = [this](const QString& key) { return qobject_cast<QCheckBox*>(control(key)); };
    // The hidden WIA box is checked on every call, so that setting is saved as on.
    check(keys::UseCameraWIAgui.name())->setChecked(true);
    if (QWidget* panel = findChild<QWidget*>(QStringLiteral("DirectShowPanel")))
        panel->setVisible(m_cameraSource->itemIndex() == 0);
    QCheckBox* clearAll = check(keys::ImagesPostboxCloseClearAll.name());
    QCheckBox* clearSelected = check(keys::ImagesPostboxCloseClearSelected.name());
    // Clear-all on close excludes clear-selected: when checked, the latter is unchecked and
    // disabled.
    clearSelected->setEnabled(!clearAll->isChecked());
    if (clearAll->isChecked())
        clearSelected->setChecked(false);
    // The shared archive path can only be chosen when the local archive is off; both the group and
    // its children follow.
    const bool shared = !check(keys::ImagesTableLocal.name())->isChecked();
    if (QWidget* group = findChild<QWidget*>(QStringLiteral("DbaseImagesPathGroupBox"))) {
        group->setEnabled(shared);
        EnableChildControls(group, shared);
    }
    const bool solid = !check(keys::StdImageTextBackgroundTrans.name())->isChecked();
    control(keys::StdImageTextBackgroundColor.name())->setEnabled(solid);
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("TextBackgroundColorLabel")))
        label->setEnabled(solid);
    // Direct capture checks and locks automatic capture; otherwise the box is enabled and keeps
    // its state.
    QCheckBox* autoCapture = check(keys::AutoCapture.name());
    if (check(keys::DirectCapture.name())->isChecked()) {
        autoCapture->setChecked(true);
        autoCapture->setEnabled(false);
    } else {
        autoCapture->setEnabled(true);
    }
    check(keys::ShowBeeldenFormAfterSnelcodeGPonly.name())->setEnabled(check(keys::ShowBeeldenFormAfterSnelcode.name())->isChecked());
}

// Rebuilds the device list for the chosen camera type: video input names for type 0, else scanner
// devices with their display name and their name as item data.
void TImagesSettingsForm::ListCaptureSources()
{
    kv::util::WaitCursor wait;
    m_captureSource->clear();
    if (m_cameraSource->itemIndex() == 0) {
        m_captureSource->addItems(devices().videoInputs());
    } else {
        for (const kv::capture::ScannerDevice& device : devices().scannerDevices())
            m_captureSource->addItem(device.displayName(), device.name);
    }
    // The first device is selected, or none when the list is empty.
    m_captureSource->setCurrentIndex(m_captureSource->count() > 0 ? 0 : -1);
    // The instance number goes back to 0 because it belonged to the previous list.
    if (auto* volgnr = qobject_cast<TNumFld*>(control(keys::CameraVolgNr.name())))
        volgnr->setValue(0);
    if (m_cameraSource->itemIndex() == 0)
        ListVideoFormats();
}

// Lists the selected device's video formats; false when no device is selected.
bool TImagesSettingsForm::ListVideoFormats()
{
    kv::util::WaitCursor wait;
    m_videoFormats->clear();
    m_formats.clear();
    const int device = m_captureSource->currentIndex();
    if (device < 0) {
        // Without a device the list shows a two-line notice and no row is selected.
        m_videoFormats->addItems({QStringLiteral("Geen Directshow camera"), QStringLiteral("of webcam gevonden")});
        m_videoFormats->setCurrentRow(-1);
        return false;
    }
    auto* volgnr = qobject_cast<TNumFld*>(control(keys::CameraVolgNr.name()));
    // The instance number is rounded from the field and a negative value is treated as 0.
    const int instance = volgnr ? int(std::lround(double(volgnr->value()))) : 0;
    m_formats = devices().videoFormats(device, std::max(0, instance));
    // An empty format list shows one error line, which counts as a row, so row 0 gets selected
    // below.
    if (m_formats.isEmpty()) {
        m_videoFormats->addItem(QStringLiteral("Fout: Geen afmetingen"));
    } else {
        for (const kv::capture::VideoFormat& f : std::as_const(m_formats))
            m_videoFormats->addItem(f.line());
    }
    // The selection comes from the stored index, not the shown one; outside the list it falls back
    // to row 0. A stored 5 with three formats gives row 0.
    const int stored = m_env.settings->Reg().read(keys::VideoFormatIndex);
    m_videoFormats->setCurrentRow(stored >= 0 && stored < m_videoFormats->count() ? stored : -1);
    if (m_videoFormats->count() > 0 && m_videoFormats->currentRow() < 0)
        m_videoFormats->setCurrentRow(0);
    return true;
}

// Each bank's login group follows its bank check box; called after loading and on clicks.
void TImagesSettingsForm::enableLoginGroups()
{
    EnableChildControls(findChild<QWidget*>(QStringLiteral("FHLoginGroupBox")),
                        qobject_cast<QCheckBox*>(control(keys::BeeldVeilenFH.name()))->isChecked());
    EnableChildControls(findChild<QWidget*>(QStringLiteral("PlantionLoginGroupBox")),
                        qobject_cast<QCheckBox*>(control(keys::BeeldVeilenPlantion.name()))->isChecked());
}

// Shows the rows' prefix and next number; a null next number shows an empty field.
void TImagesSettingsForm::showNumbering()
{
    findChild<QLineEdit*>(QStringLiteral("ImageNrPrefixEdit"))->setText(m_rows->imageNrPrefix());
    const QVariant next = m_rows->nextImageIdNr();
    findChild<QLineEdit*>(QStringLiteral("NextImageIDNrEdit"))->setText(next.isNull() ? QString() : QString::number(next.toInt()));
}

// Writes the binder controls into their rows, so the typed GLN is in place before checkGln.
void TImagesSettingsForm::flushRowEdits()
{
    for (kv::ui::FieldBinder* binder : std::as_const(m_rowBinders))
        binder->writeValue();
}

// Checks everything before storing anything: GLN, photo-service addresses, then every typed text
// the database or settings must hold. refuseUnstorableText throws on a refusal, which the OK
// handler shows. Only then are the settings, the capture size and the rows written.
bool TImagesSettingsForm::saveSettings()
{
    flushRowEdits();
    if (const std::optional<QString> refused = m_rows->checkGln()) {
        dialogs().error(*refused);
        return false;
    }
    // Each address is checked with its location number; the first refusal is shown and nothing is
    // stored.
    for (int location : {1, 2, 3, 4, 5, 7, 24}) {
        const auto* edit = qobject_cast<QLineEdit*>(control(kv::core::FotoDienstEmailKey(location)->name()));
        try {
            kv::core::CheckFotoDienstEmail(location, false, edit ? edit->text() : QString());
        } catch (const kv::core::FotoDienstError& e) {
            dialogs().error(e.message());
            return false;
        }
    }
    // Nothing is stored while a text typed for the database is one it cannot hold (the company row, the
    // numbering, the standard sort codes new picture rows take), or a password one the settings cannot keep
    // enciphered.
    const auto* prefix = child<QLineEdit>(QStringLiteral("ImageNrPrefixEdit"));
    const QString prefixCaption = kv::ui::controlCaption(prefix);
    // The row object supplies the texts its rows must hold, including the prefix under its
    // caption.
    QList<kv::db::TypedText> typed = m_rows->typedTexts(prefix->text(), prefixCaption);
    PictureSettings values(m_env.folders);
    readControls(values);
    // Each standard sort code is checked as read into values, under its control's caption.
    for (const kv::settings::StringKey& key : keys::StdSKimage)
        if (QWidget* box = control(key.name()))
            typed.append({kv::ui::controlCaption(box), values.value(key.name()).toString()});
    // Each secret definition with a bound control is added with its flag set, so its text is
    // checked for what the settings can hold enciphered.
    for (const PictureSettings::Definition& def : PictureSettings::definitions())
        if (QWidget* edit = def.secret ? control(def.key) : nullptr)
            typed.append({kv::ui::controlCaption(edit), values.value(def.key).toString(), true});
    // The next picture number is a whole number from 1 on, as typed.
    const auto* next = child<QLineEdit>(QStringLiteral("NextImageIDNrEdit"));
    const QString nextCaption = kv::ui::controlCaption(next);
    QVariant nextNr;
    try {
        nextNr = kv::db::valueFromText(next->text(), kv::db::ColumnType::Integer, nextCaption);
        // A null result passes unchecked; a value such as 0 or 1000000000 adds a range refusal
        // instead of stopping here.
        if (!nextNr.isNull() && (nextNr.toLongLong() < 1 || nextNr.toLongLong() > 999999999))
            typed.append({nextCaption, next->text(), false,
                          kv::wholeNumberRangeRefusal(next->text(), nextCaption, 1, 999999999)});
    } catch (const kv::db::DbError& e) {
        // Text that does not parse as an integer, such as letters, becomes a refusal with the
        // database's message.
        typed.append({nextCaption, next->text(), false, kv::db::userMessage(e)});
    }
    // Entries from kv::ui::unreadBoxes for this dialog are checked with the rest.
    typed += kv::ui::unreadBoxes(this);
    kv::db::refuseUnstorableText(typed);
    values.save(*m_env.settings);
    const int format = m_videoFormats->currentRow();
    // The capture size is written only for camera type 0 and a row inside m_formats; the error
    // line shown for an empty list leaves m_formats empty, so nothing is written then.
    if (m_cameraSource->itemIndex() == 0 && format >= 0 && format < m_formats.size()) {
        kv::settings::TYqRegistry& reg = m_env.settings->Reg();
        // The scope groups the two registry writes into one update.
        kv::settings::TYqRegistry::UpdateScope batch(reg);
        reg.write(keys::DirectShowCaptureWidth, m_formats.at(format).maxWidth);
        reg.write(keys::DirectShowCaptureHeight, m_formats.at(format).maxHeight);
    }
    // The rows are posted last, with the prefix and the parsed next number.
    m_rows->post(prefix->text(), prefixCaption, nextNr);
    return true;
}

void TImagesSettingsForm::StdSettingsBitBtnClick()
{
    // On confirmation the standard values are shown; login fields keep what is on screen.
    if (!dialogs().confirm(kStandardQuestion))
        return;
    LoadSettings(true);
}

int TImagesSettingsForm::showModal()
{
    // Returns 1 when the dialog was accepted and 2 otherwise.
    return exec() == QDialog::Accepted ? 1 : 2;
}

void TImagesSettingsForm::reject()
{
    // Cancel, Escape and the close box alike: the stored values come back and pending row edits go.
    LoadSettings(false);
    // A failing cancel is reported, but closing goes on.
    try {
        m_rows->cancel();
    } catch (const kv::db::DbError& e) {
        dialogs().error(kv::db::userMessage(
            e, QStringLiteral("De wijziging van de bedrijfsgegevens kon niet ongedaan gemaakt worden.\r\n")));
    }
    // The numbering shown again is what the rows hold after the cancel.
    showNumbering();
    QDialog::reject();
}

void TImagesSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, not from show() or exec(), and reload
    // nothing.
    if (event->spontaneous())
        return;
    try {
        // A failing open is reported; the numbering is still shown from whatever the rows hold.
        m_rows->open();
    } catch (const kv::db::DbError& e) {
        dialogs().error(
            kv::db::userMessage(e, QStringLiteral("De bedrijfs- en beeldnummergegevens konden niet gelezen worden.\r\n")));
    }
    showNumbering();
    // The four sort-code lookups get their rows from the sort codes dataset, opened when needed;
    // on a database error they stay empty and the codes are typed.
    if (m_env.aflev) {
        try {
            kv::db::Dataset& codes = m_env.aflev->tbSortcodes();
            if (!codes.isActive())
                codes.open();
            for (int n = 1; n <= 4; ++n) {
                if (auto* box = qobject_cast<kv::ui::LookupCombo*>(control(keys::StdSKimage[n - 1].name())))
                    box->setRowsFrom(codes, {QStringLiteral("CODE"), QStringLiteral("OMSCHRIJVING")});
            }
        } catch (const kv::db::DbError&) {
            // Without the list the codes are typed.
        }
    }
    // The controls are updated before the device queries so the DirectShow panel matches the
    // stored camera type.
    UpdateControls();
    {
        // The wait window lasts until the closing brace. Type 0 refills the formats for the
        // current device, other types rebuild the device list; the stored values are loaded
        // afterwards so their positions apply to the new lists.
        TWaitInfoForm wait(this);
        wait.setText(kWaitCamera);
        wait.showNow();
        if (m_cameraSource->itemIndex() == 0)
            ListVideoFormats();
        else
            ListCaptureSources();
        LoadSettings(false);
    }
    // The enabling is done again after the values were reloaded.
    UpdateControls();
    enableLoginGroups();
}

} // namespace kv::pictures
