/*
 * Manages the series of supply-letter numbers kept in the FHBRIEFNRS table: lists the series in a
 * grid, shows how many numbers remain and the last one used, fetches new ranges from a remote
 * service and hands numbers out to callers. The grid's dataset, the FHBriefnrsStore and the fetch
 * and hand-out functions work on the same connection; after each fetch, hand-out or delete, the
 * dataset is refreshed and the count redrawn. The dataset does not commit on change: done() posts
 * a pending grid edit and saves the series unless the caller commits them. Settings are read from
 * the registry at construction and on every show, and written only by OK.
 */
#include "supplynotes/ui/fhbriefnummers.h"

#include "core/services/auctionmessaging.h"
#include "core/settings/deliverykeys.h"
#include "core/settings/notenumberkeys.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/typedboxes.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/waitcursor.h"
#include "supplynotes/fhvnr.h"
#include "toolkit/ui/numfld.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::supplynotes {

namespace {

// Text of the availability column; an empty text instead of an error when a number is missing or
// cannot be read.
QString statusText(const db::Record& r)
{
    const int status = r.value(QStringLiteral("STATUS")).asInt();
    if (status == 1)
        return QStringLiteral("Verbruikt");
    if (status == 2)
        return QStringLiteral("Verlopen");
    // Any status other than 1 or 2 is counted from the last used and highest number.
    const QString max = r.value(QStringLiteral("MAXVOLGNR")).asString().trimmed();
    const QString last = r.value(QStringLiteral("LASTUSEDVNR")).asString().trimmed();
    if (max.isEmpty() || last.isEmpty())
        return {};
    try {
        return QStringLiteral("%1 beschikbaar").arg(FHvnrsLeft(max, last, false));
    } catch (const FHvnrFormatError&) {
        return {};
    }
}

} // namespace

// transport and showModal get defaults here; GetNewAVbriefnrRange and GetBriefnrs use whatever
// they hold when called.
TfFHbriefnummers::TfFHbriefnummers(db::Connection& connection, settings::TYqRegistry* registry,
                                   ProgressFactory makeProgress, QWidget* parent)
    : QDialog(parent), m_registry(registry), m_store(connection),
      m_makeProgress(std::move(makeProgress))
{
    setObjectName(QStringLiteral("fFHbriefnummers"));
    setWindowTitle(QStringLiteral("FloraHolland aanvoerbriefnummers"));
    setProperty("helpContext", 87000);
    transport = soap::post;
    // showModal is what GetBriefnrs uses to bring up this window.
    showModal = [this] { exec(); };

    auto* root = new QVBoxLayout(this);

    auto* statusBox = new QGroupBox(QStringLiteral("Status en beschikbaarheid"), this);
    auto* statusLay = new QHBoxLayout(statusBox);
    statusLay->addWidget(new QLabel(QStringLiteral("Beschikbaar"), statusBox));
    m_available = new QLabel(statusBox);
    m_available->setObjectName(QStringLiteral("AvailableLabel"));
    m_available->setToolTip(QStringLiteral("Aantal nog beschikbare aanvoerbriefnummers"));
    statusLay->addWidget(m_available);
    statusLay->addWidget(new QLabel(QStringLiteral("Laatst gebruikt"), statusBox));
    m_lastUsed = new QLabel(statusBox);
    m_lastUsed->setObjectName(QStringLiteral("LastUsedLabel"));
    m_lastUsed->setToolTip(QStringLiteral("Laatst voor nieuwe aanvoerbrief gebruikt aanvoernummer"));
    statusLay->addWidget(m_lastUsed);
    statusLay->addWidget(new QLabel(QStringLiteral("Marge"), statusBox));
    m_margin = new toolkit::TNumFld(statusBox);
    m_margin->setObjectName(QStringLiteral("MarginNumFld"));
    m_margin->setDecimals(0);
    m_margin->setMin(0);
    m_margin->setMax(1518);
    m_margin->setMaximumWidth(140);
    m_margin->hideBoundLabels();
    statusLay->addWidget(m_margin);
    statusLay->addStretch();
    root->addWidget(statusBox);

    auto* fetchBox = new QGroupBox(QStringLiteral("Ophalen"), this);
    m_fetchBox = fetchBox;
    auto* fetchLay = new QHBoxLayout(fetchBox);
    fetchLay->addWidget(new QLabel(QStringLiteral("Aanvoerdernr"), fetchBox));
    m_aanvoerdernr = new QLineEdit(fetchBox);
    m_aanvoerdernr->setObjectName(QStringLiteral("AanvoerdernrEdit"));
    // The mask takes six digits only, with empty places shown as "_".
    m_aanvoerdernr->setInputMask(QStringLiteral("999999;_"));
    kv::ui::selectWholeOnEntry(m_aanvoerdernr);
    m_aanvoerdernr->setToolTip(QStringLiteral("Aanvoerdernr voor ophalen briefnummers"));
    m_aanvoerdernr->setMaximumWidth(120);
    fetchLay->addWidget(m_aanvoerdernr);
    m_accessCode = new QLineEdit(fetchBox);
    m_accessCode->setObjectName(QStringLiteral("AccessCodeEdit"));
    // The access code is hidden yet still loaded and saved like the visible settings.
    m_accessCode->setVisible(false);
    auto* fetchBtn = new QPushButton(QStringLiteral("Ophalen"), fetchBox);
    fetchBtn->setObjectName(QStringLiteral("GetNewRangeBitBtn"));
    fetchBtn->setToolTip(QStringLiteral("Ophalen reeks Briefnrs"));
    connect(fetchBtn, &QPushButton::clicked, this, [this] { GetNewRangeBitBtnClick(); });
    fetchLay->addWidget(fetchBtn);
    m_autoFetch = new QCheckBox(QStringLiteral("Automatisch ophalen"), fetchBox);
    m_autoFetch->setObjectName(QStringLiteral("AutoFetchCheckBox"));
    m_autoFetch->setToolTip(QStringLiteral("Laat Kolvanta EAB automatisch ophalen indien voorraad onder de marge "
                                           "(let op: u heeft hiervoor een internetverbinding nodig)"));
    fetchLay->addWidget(m_autoFetch);
    fetchLay->addStretch();
    m_tableLocal = new QCheckBox(QStringLiteral("Reeksen locaal bewaren"), fetchBox);
    m_tableLocal->setObjectName(QStringLiteral("TableLocalCheckBox"));
    // The box is hidden; its restart message appears only when it is turned on while the window is
    // visible.
    m_tableLocal->setVisible(false);
    connect(m_tableLocal, &QCheckBox::toggled, this, [this](bool on) {
        if (on && isVisible())
            ui::Dialogs::current().information(QStringLiteral("Start ") + QApplication::applicationDisplayName()
                                               + QStringLiteral(" opnieuw op om de verandering\r\n"
                                                                "effectief te maken. Er zullen mogelijk opnieuw nummers\r\n"
                                                                "opgehaald moeten worden (gaat normaal automatisch)."));
    });
    root->addWidget(fetchBox);

    auto* seriesBox = new QGroupBox(QStringLiteral("Reeksen"), this);
    auto* seriesLay = new QVBoxLayout(seriesBox);
    m_series = new db::Dataset(connection, this);
    // Committed with the caller's work or when the window closes, never on each change.
    m_series->setAutoCommit(false);
    m_series->setTableName(QStringLiteral("FHBRIEFNRS"));
    // REEKSID is the key the dataset uses to update and remove rows, and also its sort order.
    m_series->setKeyFields({QStringLiteral("REEKSID")});
    m_series->setOrderBy(QStringLiteral("REEKSID"));
    m_model = new db::DatasetModel(m_series, this);
    connect(m_model, &db::DatasetModel::editFailed, this, [](const QString& message) { ui::Dialogs::current().error(message); });
    m_grid = new ui::DataGrid(seriesBox);
    m_grid->setObjectName(QStringLiteral("SeriesGrid"));
    std::vector<ui::GridColumn> cols;
    const auto col = [&](const char* field, const char* caption) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QString::fromUtf8(caption);
        cols.push_back(c);
        return &cols.back();
    };
    col("REEKSID", "No");
    col("DATEOBTAINED", "Opgehaald");
    col("REEKS", "Code");
    col("AANVOERDERNUMMER", "Aanv.nr");
    col("BEGINVOLGNUMMER", "Begin.nr");
    col("LASTUSEDVNR", "Nummer");
    col("LASTUSEDDATE", "Datum");
    col("MAXVOLGNR", "Max.nr");
    // The cell is computed from the whole record, not from STATUS alone; rows outside the dataset
    // give an empty text.
    col("STATUS", "Beschikbaar")->rowFormat = [this](int row, const QVariant&) {
        if (row < 0 || row >= m_series->recordCount())
            return QString();
        return statusText(m_series->record(row));
    };
    col("EXPIREDATE", "Geldig t/m");
    m_grid->setColumns(std::move(cols));
    m_grid->setSourceModel(m_model);
    // The filter watches the grid for the key combination that makes it editable.
    m_grid->view()->installEventFilter(this);
    seriesLay->addWidget(m_grid);
    m_nav = new ui::DatasetNavigator(seriesBox);
    m_nav->setObjectName(QStringLiteral("SeriesNavigator"));
    m_nav->setDataset(m_series);
    m_nav->setVisibleButtons({ui::DatasetNavigator::First, ui::DatasetNavigator::Prior, ui::DatasetNavigator::Next,
                              ui::DatasetNavigator::Last, ui::DatasetNavigator::Delete, ui::DatasetNavigator::Refresh});
    m_nav->setAction(ui::DatasetNavigator::Delete, [this] { deleteSeriesClicked(); });
    // Any navigator click recounts the available numbers, showing errors.
    for (int i = 0; i < m_nav->buttonCount(); ++i)
        connect(m_nav->button(i), &QToolButton::clicked, this, [this] { ShowAvailableCount(true); });
    seriesLay->addWidget(m_nav);
    auto* deleteUsed = new QPushButton(QStringLiteral("Verwijder gebruikte reeksen"), seriesBox);
    deleteUsed->setObjectName(QStringLiteral("DeleteUsedBtn"));
    deleteUsed->setToolTip(QStringLiteral("Verwijder de reeksen die geheel gebruikt of verlopen zijn."));
    connect(deleteUsed, &QPushButton::clicked, this, [this] { deleteUsedClicked(); });
    seriesLay->addWidget(deleteUsed);
    root->addWidget(seriesBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    connect(ok, &QPushButton::clicked, this, [this] { okClicked(); });
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    help->setProperty("helpContext", 86000);
    // The program has no help file on this platform.
    help->setVisible(false);
    buttons->addWidget(ok);
    buttons->addWidget(help);
    root->addLayout(buttons);

    // Without a factory there is no progress window, and every use below checks for that.
    if (m_makeProgress)
        m_progress = m_makeProgress(this);
    LoadSettings();
}

TfFHbriefnummers::~TfFHbriefnummers() = default;

// Without a registry the service configuration stays at its defaults.
FHServiceConfig TfFHbriefnummers::serviceConfig() const
{
    FHServiceConfig c;
    if (m_registry) {
        c.host = m_registry->read(keys::FHbriefnrsHost);
        c.caFile = m_registry->read(keys::FHbriefnrsCAfile);
    }
    return c;
}

// Without a registry each setting takes its key's default.
void TfFHbriefnummers::LoadSettings()
{
    m_aanvoerdernr->setText(m_registry ? m_registry->read(keys::FHaanvoerdernr) : QString());
    m_accessCode->setText(m_registry ? m_registry->read(keys::FHbrnrsaccesscode) : QString());
    m_margin->setValue(m_registry ? m_registry->read(keys::FHnrsmargin) : keys::FHnrsmargin.def);
    m_autoFetch->setChecked(m_registry ? m_registry->read(keys::FHautoophalen) : keys::FHautoophalen.def);
    // Blocked so that loading the setting does not show the restart message.
    const QSignalBlocker block(m_tableLocal);
    m_tableLocal->setChecked(m_registry ? m_registry->read(keys::FHbriefnrsTableLocal) : keys::FHbriefnrsTableLocal.def);
}

// Opens the series on the first show and refreshes them on later shows; a failure is shown and the
// window opens anyway.
void TfFHbriefnummers::showEvent(QShowEvent* event)
{
    try {
        if (!m_series->isActive())
            m_series->open();
        else
            m_series->refresh();
    } catch (const std::exception& e) {
        ui::Dialogs::current().error(ui::exceptionMessage(e));
    }
    ShowAvailableCount(false);
    // Each show starts read-only, so the editing key combination holds for one showing only.
    m_grid->setEditable(false);
    // Reloading drops setting changes not confirmed with OK.
    LoadSettings();
    QDialog::showEvent(event);
}

// Reached by OK, cancel and close alike, so series changes are saved however the window ends.
void TfFHbriefnummers::done(int result)
{
    // A row edited in the grid goes with the rest.
    try {
        // A grid row still being edited is posted first; if that fails, the edit is dropped after
        // the message.
        if (m_series->isActive())
            m_series->checkBrowseMode();
    } catch (const std::exception& e) {
        ui::Dialogs::current().error(ui::exceptionMessage(e));
        m_series->cancel();
    }
    // When the caller commits the series with its own work, saving here is skipped.
    if (!m_committedByCaller) {
        try {
            m_store.saveSeries();
        } catch (const std::exception& e) {
            ui::Dialogs::current().error(QStringLiteral("De wijzigingen in de reeksen konden niet worden opgeslagen.\r\n")
                                         + ui::exceptionMessage(e));
        }
    }
    QDialog::done(result);
}

// The progress window is closed with this one, since it is not closed by the dialog.
void TfFHbriefnummers::closeEvent(QCloseEvent* event)
{
    if (m_progress)
        m_progress->close();
    QDialog::closeEvent(event);
}

// Shift, Alt and Ctrl held together make the grid editable; the event is never consumed.
bool TfFHbriefnummers::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        // Shift, Alt and Ctrl pressed together: the last of them is the key, the others are held.
        const auto* key = static_cast<QKeyEvent*>(event);
        // When the key pressed is itself Shift, Alt or Ctrl, its own flag is added, so the order
        // of pressing does not matter: holding Shift and Alt, then pressing Ctrl, completes the
        // three.
        Qt::KeyboardModifiers mods = key->modifiers();
        if (key->key() == Qt::Key_Shift)
            mods |= Qt::ShiftModifier;
        else if (key->key() == Qt::Key_Alt)
            mods |= Qt::AltModifier;
        else if (key->key() == Qt::Key_Control)
            mods |= Qt::ControlModifier;
        if ((mods & Qt::ShiftModifier) && (mods & Qt::AltModifier) && (mods & Qt::ControlModifier))
            m_grid->setEditable(true);
    }
    return QDialog::eventFilter(watched, event);
}

// Updates both labels from the store and returns the count; exceptions are left to the caller.
int TfFHbriefnummers::availableCount(bool showErrors)
{
    const int count = m_store.AvailableFHBriefnrsCount(showErrors);
    m_lastUsed->setText(m_store.lastUsed());
    m_available->setText(QString::number(count));
    return count;
}

// On an error the label shows 0, the message is shown and 0 is returned.
int TfFHbriefnummers::ShowAvailableCount(bool showErrors)
{
    try {
        return availableCount(showErrors);
    } catch (const std::exception& e) {
        // E.g. a series whose numbers have two formats: nothing can be counted, the window goes on.
        m_available->setText(QStringLiteral("0"));
        ui::Dialogs::current().error(ui::exceptionMessage(e));
        return 0;
    }
}

// Fetches a range, then refreshes the grid and count; the result of the fetch itself is returned.
bool TfFHbriefnummers::GetNewAVbriefnrRange()
{
    const auto log = [this](const QString& line) {
        if (m_progress)
            m_progress->addLine(line);
    };
    // The window takes no input while the call runs.
    setEnabled(false);
    const bool ok = supplynotes::GetNewAVbriefnrRange(m_store, serviceConfig(), m_aanvoerdernr->text().trimmed(),
                                                      transport, log);
    // Re-enabled whatever the fetch returned.
    setEnabled(true);
    // A refresh or count error is swallowed here, since the fetch has already reported its own
    // outcome.
    try {
        if (m_series->isActive())
            m_series->refresh();
        availableCount(false);
    } catch (const std::exception&) {
        // The fetch has said what went wrong.
    }
    return ok;
}

// The connection window beside the supplier number and the fetch button, not over them.
void TfFHbriefnummers::placeProgress()
{
    // A progress object that is not a widget, or a hidden dialog, is left where it is.
    auto* window = dynamic_cast<QWidget*>(m_progress.get());
    if (!window || !isVisible())
        return;
    // Placed 4 pixels below the fetch box, aligned with the dialog's left frame edge.
    const QPoint below = m_fetchBox->mapToGlobal(QPoint(0, m_fetchBox->height() + 4));
    QPoint at(frameGeometry().left(), below.y());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The upper bound is kept no lower than the lower one, as std::clamp requires: on a screen
        // from 0 to 1919 a window 2000 wide gives bounds 0 and 0, so it goes to 0.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - window->frameGeometry().width())));
    }
    window->move(at);
}

void TfFHbriefnummers::GetNewRangeBitBtnClick()
{
    util::WaitCursor busy;
    if (m_progress) {
        m_progress->SetControlsEnabled(false);
        m_progress->show();
        placeProgress();
        m_progress->addLine(QStringLiteral("Verbinding maken met FloraHolland server"));
        // Retry runs the whole click again, messages included.
        m_progress->setRetryHandler([this] { GetNewRangeBitBtnClick(); });
    }
    const bool ok = GetNewAVbriefnrRange();
    if (m_progress) {
        if (ok)
            m_progress->addLine(QStringLiteral("Ontvangen briefnummers succesvol voltooid."));
        m_progress->addLine(QStringLiteral("Beeindigen verbinding..."));
        // On success the window closes; on failure it stays open with its lines and the retry, and
        // its controls are enabled again.
        if (ok)
            m_progress->close();
        m_progress->SetControlsEnabled(true);
    }
}

bool TfFHbriefnummers::AutoFetchBriefnrs()
{
    if (m_progress) {
        m_progress->show();
        placeProgress();
        m_progress->addLine(QStringLiteral("Automatisch briefnummers ophalen..."));
    }
    const bool ok = GetNewAVbriefnrRange();
    if (m_progress) {
        auto* progress = m_progress.get();
        // The window closes one second later whether the fetch succeeded or not.
        QTimer::singleShot(1000, this, [progress] { progress->close(); });
    }
    return ok;
}

// Hands out count numbers into numbers through the shared hand-out function, with this window's
// margin and fetch settings and callbacks to fetch or show the window.
bool TfFHbriefnummers::GetBriefnrs(TBriefNrDataArray& numbers, int count, bool& marginAsked, bool consume)
{
    FHBriefnrsHooks hooks;
    hooks.autoFetch = m_autoFetch->isChecked();
    hooks.margin = m_margin->integerValue();
    hooks.autoFetchBriefnrs = [this] { return AutoFetchBriefnrs(); };
    hooks.showSeriesWindow = [this] { if (showModal) showModal(); };
    bool ok = false;
    try {
        // The count is refreshed first, with errors, so the labels are current before numbers are
        // taken.
        availableCount(true);
        ok = supplynotes::GetBriefnrs(m_store, hooks, numbers, count, marginAsked, consume);
    } catch (const std::exception& e) {
        // E.g. the series rows are locked by another workstation: nothing is handed out.
        ui::Dialogs::current().error(QStringLiteral("Kan geen aanvoerbriefnummers uitgeven:\r\n") + ui::exceptionMessage(e));
        return false;
    }
    // A failed refresh after handing out only leaves the labels behind; the result stands.
    try {
        if (m_series->isActive())
            m_series->refresh();
        availableCount(false);
    } catch (const std::exception&) {
        // Only the shown count is out of date.
    }
    return ok;
}

void TfFHbriefnummers::deleteUsedClicked()
{
    try {
        // Refreshed after the store's delete so the grid shows what remains.
        m_store.deleteUsed();
        if (m_series->isActive())
            m_series->refresh();
    } catch (const std::exception& e) {
        ui::Dialogs::current().error(ui::exceptionMessage(e));
    }
    ShowAvailableCount(true);
}

// "-": a series that still holds numbers goes only when the user says so.
void TfFHbriefnummers::deleteSeriesClicked()
{
    // Acts on the current row; nothing happens without rows.
    if (!m_series->isActive() || m_series->isEmpty())
        return;
    const int left = FHBriefnrsStore::numbersLeft(m_series->value(QStringLiteral("STATUS")).toInt(),
                                                  m_series->value(QStringLiteral("MAXVOLGNR")).toString(),
                                                  m_series->value(QStringLiteral("LASTUSEDVNR")).toString());
    // A series with numbers left goes only after a yes, with No as the default; a used or expired
    // one goes without asking.
    if (left > 0
        && !ui::Dialogs::current().yesNo(
            QStringLiteral("Reeks %1 heeft nog %2 ongebruikte aanvoerbriefnummers.\r\nWilt u deze reeks toch verwijderen?")
                .arg(m_series->value(QStringLiteral("REEKS")).toString().trimmed())
                .arg(left),
            ui::Button::No))
        return;
    try {
        m_series->remove();
    } catch (const std::exception& e) {
        ui::Dialogs::current().error(ui::exceptionMessage(e));
    }
}

void TfFHbriefnummers::okClicked()
{
    if (m_registry) {
        m_registry->write(keys::FHaanvoerdernr, m_aanvoerdernr->text().trimmed());
        m_registry->write(keys::FHbrnrsaccesscode, m_accessCode->text());
        // The margin is stored as a whole number.
        m_registry->write(keys::FHnrsmargin, qRound(double(m_margin->value())));
        m_registry->write(keys::FHautoophalen, m_autoFetch->isChecked());
        m_registry->write(keys::FHbriefnrsTableLocal, m_tableLocal->isChecked());
    }
    accept();
}

} // namespace kv::supplynotes
