// The picture archive window: its parts put together, the picker's side, the layout and closing.
#include "pictures/ui/beeldenform.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/util/jqglobal.h"
#include "pictures/archiveadding.h"
#include "pictures/archiveedit.h"
#include "pictures/archivestore.h"
#include "pictures/ui/imagecardview.h"
#include "pictures/ui/texttoolcontrols.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

namespace {

// The message shown when readLayout fails on a layout file, whether the user's file at opening or
// the standard file at "restore"; the file's full name is put between blank lines.
QString layoutWarning(const QString& file)
{
    return QStringLiteral("Kan bestand:\r\n\r\n%1\r\n\r\nvoor onthouden beeldarchief layout instellingen niet opslaan.\r\n"
                          "(waarschijnlijk fout/instelling in virusscanner Kaspersky of AVG)\r\nPas evt. de "
                          "instellingen van uw virusscanner aan.")
        .arg(file);
}

} // namespace

// The edit classes are made first, and the parts follow in the header's order. buildDataSide needs
// the right-hand widget that buildDetailSide returns, and scopeDeleteShortcuts needs the grid
// panel.
TBeeldenForm::TBeeldenForm(BeeldenEnvironment env, QWidget* owner)
    : QDialog(owner)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("BeeldenForm"));
    setWindowTitle(QStringLiteral("Beeldarchief"));
    makeEditClasses();

    auto* layout = new QVBoxLayout(this);
    buildListToolbar(layout);
    buildUsageTabs(layout);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("ImageSplitter"));
    QWidget* gridPanel = buildGridPanel(m_splitter);
    QWidget* right = buildDetailSide(m_splitter);
    buildToolbarCaptionsMenu();
    scopeDeleteShortcuts(gridPanel);
    buildDataSide(right);
    // Only the grid panel gets a stretch factor, so when the window grows the extra width goes to
    // the list and the detail side keeps its width.
    m_splitter->setStretchFactor(0, 1);
    // Dragged as far as it goes, the handle stops at the picture's least size rather than hiding it.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    layout->addWidget(m_splitter, 1);
    buildOkPanel(layout);
    buildStatusBar(layout);

    connectListSignals();
    resize(1280, 700);
    // These are the designed sizes: a 1280 by 700 window and a 380 px list. At the first show,
    // InitLayout writes them as the standard layout and may then replace them with the user's
    // stored ones.
    m_splitter->setSizes({380, 900});
    // Every reset of the images dataset, wherever it comes from, refreshes the status bar's
    // counts.
    connect(&m_env.aflev->tbImages(), &Dataset::resetDone, this, [this] { UpdateStatusBar(); });
}

TBeeldenForm::~TBeeldenForm()
{
    // The text controls are cut off from this window before its own part is torn down. Without
    // this, a signal they emit while QDialog deletes its children could reach a slot of a
    // half-destroyed form.
    if (m_textControls)
        m_textControls->disconnect(this);
}

void TBeeldenForm::makeEditClasses()
{
    // The store and the edit are always made. The adding class is made only when a PictureStore is
    // given, so m_adding stays null without one and its users must check it.
    m_store = std::make_unique<ArchiveStore>(*m_env.connection, m_env.picturesFolder);
    m_edit = std::make_unique<ArchiveEdit>(*m_env.connection, *m_env.aflev);
    if (m_env.store) {
        ArchiveAddingEnvironment adding;
        adding.connection = m_env.connection;
        adding.aflev = m_env.aflev;
        adding.store = m_env.store;
        adding.reg = m_env.reg;
        adding.dialogs = m_env.dialogs;
        adding.picturesFolder = m_env.picturesFolder;
        // Adding gets the window itself as its ArchiveWindowLink, and a beep through the
        // application.
        adding.beep = [] { QApplication::beep(); };
        adding.archive = this;
        m_adding = std::make_unique<ArchiveAdding>(std::move(adding));
    }
}

// The picker's buttons under the window.
void TBeeldenForm::buildOkPanel(QVBoxLayout* layout)
{
    // The panel is hidden until setPickerMode(true) shows it.
    m_okPanel = new QWidget(this);
    m_okPanel->setObjectName(QStringLiteral("OKCancelBtnPanel"));
    auto* bl = new QHBoxLayout(m_okPanel);
    bl->addStretch();
    // The result codes are shared with execPicker and done: 1 is replace, 6 is add, and any other
    // code (2 here) counts as cancelled.
    const struct
    {
        const char* name;
        const char* text;
        int result;
        const char* hint;
    } buttons[] = {
        {"VervangenBtn", "Vervangen", 1,
         "Vervang beelden van de geselecteerde partij in de aanvoerbrief vanaf het geselecteerde beeld.\r\nIs er niets "
         "te vervangen dan worden de beelden toegevoegd."},
        {"ToevoegenBtn", "Toevoegen", 6,
         "Voeg geselecteerde beelden toe aan de partij in de aanvoerbrief. \r\nDe beelden worden ingevoegd voor het in "
         "de aanvoerbrief geselecteerde\r\nbeeld indien mogelijk."},
        {"AnnuleerBtn", "Annuleer", 2, ""},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), m_okPanel);
        button->setObjectName(QLatin1String(b.name));
        button->setToolTip(QString::fromLatin1(b.hint));
        // Without this, QDialog would make a push button the default, and Enter pressed in the
        // grid or an edit field would close the picker.
        button->setAutoDefault(false);
        const int result = b.result;
        // This goes through the overridden done, which may refuse to close.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        bl->addWidget(button);
    }
    m_okPanel->setVisible(false);
    layout->addWidget(m_okPanel);
}

QAction* TBeeldenForm::action(const char* name, const QString& text, const QString& category)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("category", category);
    addAction(a);
    return a;
}

void TBeeldenForm::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TBeeldenForm::showModal()
{
    exec();
}

void TBeeldenForm::setSupplierNumber(int supplierNumber)
{
    SupplierNr = supplierNumber;
}

void TBeeldenForm::setRebuildEnabled(bool enabled)
{
    m_rebuild->setEnabled(enabled);
}

void TBeeldenForm::setProductCodeFilter(int productCode)
{
    m_lot.productCode = productCode;
}

void TBeeldenForm::setPartijFilterData(int countPerContainer, const QStringList& sk, const QStringList& skValues)
{
    m_lot.aantalPerFust = countPerContainer;
    // Exactly four sort characteristic slots are filled. QStringList::value gives an empty QString
    // past the end, so shorter lists clear the remaining slots instead of failing.
    for (int n = 0; n < 4; ++n) {
        m_lot.sk[size_t(n)] = sk.value(n);
        m_lot.skValue[size_t(n)] = skValues.value(n);
    }
}

void TBeeldenForm::setLotFilterData(const LotFilterData& lot)
{
    m_lot = lot;
}

void TBeeldenForm::setPickerMode(bool picker)
{
    SelectMode = picker;
    m_okPanel->setVisible(picker);
}

void TBeeldenForm::setPreselectedImageId(const QString& imageId)
{
    StartImageID = imageId;
}

void TBeeldenForm::setUsageTabText(const QString& text)
{
    // The picker shows the auction pictures only.
    while (m_tabs->count() > 1)
        m_tabs->removeTab(m_tabs->count() - 1);
    m_tabs->setTabText(0, text);
}

void TBeeldenForm::setProductCodeFilterBox(bool visible, bool checked)
{
    m_filterOnProduct->setVisible(visible);
    m_filterOnProduct->setChecked(checked);
}

void TBeeldenForm::setPartijDataFilterBox(bool visible, bool checked)
{
    m_filterOnData->setVisible(visible);
    m_filterOnData->setChecked(checked);
}

cp::PickerResult TBeeldenForm::execPicker()
{
    // This is the code that the clicked button passed to done.
    const int result = exec();
    if (result == 1)
        return cp::PickerResult::Replace;
    if (result == 6)
        return cp::PickerResult::Add;
    return cp::PickerResult::Cancelled;
}

QStringList TBeeldenForm::chosenImageIds() const
{
    return SelectedImageIDs;
}

QDateTime BeeldenEnvironment::currentTime() const
{
    // When the now hook is set, it replaces the system clock.
    return now ? now() : QDateTime::currentDateTime();
}

bool BeeldenEnvironment::setting(const kv::settings::BoolKey& key) const
{
    // Without a settings store, the key's own default is returned.
    return reg ? reg->read(key) : key.def;
}

int TBeeldenForm::usageTab() const
{
    return m_tabs->currentIndex();
}

void TBeeldenForm::setUsageTab(int usage)
{
    m_tabs->setCurrentIndex(usage);
}

void TBeeldenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The set-up runs at the first show only; later shows skip it.
    if (m_shown)
        return;
    m_shown = true;
    InitLayout();
    kv::core::AflevDMod& aflev = *m_env.aflev;
    Dataset& images = aflev.tbImages();
    // The filter is set before the dataset is opened if needed. The lookups are filled and, in
    // picker mode, the lot filter is applied before a row is focused, so the focused row is one
    // that is shown.
    aflev.FilterImages(false, 0, 0, false);
    if (!images.isActive())
        images.open();
    FillDataPanelLookups();
    if (SelectMode)
        ApplyLotFilter();
    bool located = false;
    if (!StartImageID.isEmpty())
        located = images.locate({QStringLiteral("IMAGEID")}, {StartImageID});
    if (!located)
        m_grid->setCurrentSourceRow(m_grid->shownRowCount() > 0 ? m_grid->gridModel()->sourceRow(0) : -1);
    m_grid->view()->setFocus();
    // Cleared after loading, so that the set-up itself does not count as a change.
    Modified = false;
    ConfigureForUsage(usageTab());
    ShowDetailImage();
    UpdateRowLocks();
    UpdateActions();
    UpdateStatusBar();
}

void TBeeldenForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Each time the window becomes the active one again, the title is reset and the status bar and
    // actions are refreshed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        setWindowTitle(QStringLiteral("Beeldarchief"));
        UpdateStatusBar();
        UpdateActions();
    }
}

QString TBeeldenForm::layoutFile(bool standard) const
{
    // Without a layout folder, the name is empty and every caller treats that as "keep no layout".
    if (!m_env.layoutFolder)
        return {};
    return m_env.layoutFolder() + QStringLiteral("BeeldenFormPropStore")
        + (standard ? QStringLiteral("_orig.ini") : QStringLiteral(".ini"));
}

bool TBeeldenForm::writeLayout(const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("BeeldenForm"));
    // When the window is maximized, the normal geometry is the restored size, and that size is
    // what is stored; WindowState 2 marks the maximized state.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    ini.setValue(QStringLiteral("Left"), r.left());
    ini.setValue(QStringLiteral("Top"), r.top());
    ini.setValue(QStringLiteral("Width"), r.width());
    ini.setValue(QStringLiteral("Height"), r.height());
    ini.setValue(QStringLiteral("WindowState"), isMaximized() ? 2 : 0);
    ini.endGroup();
    ini.beginGroup(QStringLiteral("ImageGridPanel"));
    // Only the list's width is stored; readLayout gives the rest to the detail side.
    ini.setValue(QStringLiteral("Width"), m_splitter->sizes().value(0));
    ini.endGroup();
    ini.sync();
    // Writing counts as done only when QSettings reports no error and the file exists after sync.
    return ini.status() == QSettings::NoError && QFileInfo(file).isFile();
}

bool TBeeldenForm::readLayout(const QString& file)
{
    // An unreadable or missing file returns false, and the callers turn that into a warning.
    if (!QFileInfo(file).isReadable())
        return false;
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    ini.beginGroup(QStringLiteral("BeeldenForm"));
    const int w = ini.value(QStringLiteral("Width"), width()).toInt();
    const int h = ini.value(QStringLiteral("Height"), height()).toInt();
    // A stored size of 100 or less in either direction is ignored together with its position. The
    // splitter and the maximized state are still applied.
    if (w > 100 && h > 100)
        setGeometry(ini.value(QStringLiteral("Left"), x()).toInt(), ini.value(QStringLiteral("Top"), y()).toInt(), w, h);
    const bool maximized = ini.value(QStringLiteral("WindowState")).toInt() == 2;
    ini.endGroup();
    // The group was ended, so the key's full path is used.
    const int panel = ini.value(QStringLiteral("ImageGridPanel/Width"), 0).toInt();
    if (panel > 0) {
        QList<int> sizes = m_splitter->sizes();
        // The right pane keeps at least 100 px. For example, with panes of 380 and 900 and a
        // stored 500, the sizes become 500 and 780; with a stored 1300, the total becomes 1400,
        // giving 1300 and 100.
        const int total = std::max(sizes.value(0) + sizes.value(1), panel + 100);
        m_splitter->setSizes({panel, total - panel});
    }
    // Maximizing comes after setGeometry, so the stored size stays the restored size.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

void TBeeldenForm::InitLayout()
{
    // The standard file is written from the designed geometry before the user's file is read. If
    // that write fails, the user's layout is not read either.
    const QString standard = layoutFile(true);
    if (standard.isEmpty())
        return;
    // The standard layout is the window as designed, written anew at every opening.
    if (!writeLayout(standard)) {
        m_env.dialogs->warning(kv::util::LayoutWriteWarning(standard, standard, {}, QStringLiteral("beeldarchief layout")));
        return;
    }
    const QString user = layoutFile(false);
    // A missing user file is not an error; only a failed read warns.
    if (QFileInfo::exists(user) && !readLayout(user))
        m_env.dialogs->warning(layoutWarning(user));
}

void TBeeldenForm::SaveLayout()
{
    const QString user = layoutFile(false);
    // This is called on every close that done lets through.
    if (!user.isEmpty() && !writeLayout(user))
        m_env.dialogs->warning(kv::util::LayoutWriteWarning(user, user, {}, QStringLiteral("beeldarchief layout")));
}

void TBeeldenForm::RestoreOrigLayout()
{
    // Restoring is skipped when the user cancels the pending edits question.
    if (!ConfirmPendingEdits())
        return;
    const QString standard = layoutFile(true);
    if (!standard.isEmpty() && !readLayout(standard))
        m_env.dialogs->warning(layoutWarning(standard));
    // Card view is switched off and the cards go back to the designed width of 168.
    m_cardView->setChecked(false);
    m_cards->setCardWidth(ThumbnailWidth);
    UpdateActions();
}

bool TBeeldenForm::checkSelection()
{
    // The ids are read before ResetFilters runs and are kept as the chosen ones even when the
    // check finds errors. A database error in the lookup becomes one message, prefixed with
    // PickerLookupErrorText.
    SelectedImageIDs.clear();
    const QStringList ids = selectedOrFocusedIds();
    ResetFilters();
    SelectedImageIDs = ids;
    QStringList errors;
    try {
        errors = CheckPickedImages(m_store->pickedImages(ids));
    } catch (const kv::db::DbError& e) {
        errors << kv::db::userMessage(e, PickerLookupErrorText + QStringLiteral("\r\n"));
    }
    for (const QString& e : std::as_const(errors))
        m_env.dialogs->error(e);
    // Every message is shown; the picker closes only when none was found.
    return errors.isEmpty();
}

void TBeeldenForm::done(int result)
{
    // Each step below can refuse: pending edits cancelled, the row's post refused, or a failed
    // picker check. A refusal leaves the window open. postBeforeClose is told true when the result
    // is neither replace nor add.
    if (!ConfirmPendingEdits())
        return;
    if (const QString refused = m_edit->postBeforeClose(result != 1 && result != 6); !refused.isEmpty()) {
        m_env.dialogs->error(refused);
        return;
    }
    if ((result == 1 || result == 6) && SelectMode && !checkSelection())
        return;
    // Opened for a note's partij, the note's edit keeps or undoes the work.
    if (const QString error = m_edit->keepWork(SupplierNr == -1); !error.isEmpty())
        m_env.dialogs->error(error);
    SaveLayout();
    QDialog::done(result);
}

} // namespace kv::pictures
