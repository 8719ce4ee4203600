/*
 * Builds the frame shared by the master-data windows: one shared db::Dataset edited in a DataGrid
 * through a DatasetModel, with a navigator, a close button, a status bar and a toolbar. Subclass
 * constructors call the add* methods for the optional parts. showEvent then reads the table whole,
 * applies the "Alleen actieve" filter and attaches the model to the grid on the first showing
 * only. Bulk actions, filter changes and closing first go through finishEdit, so a pending row is
 * posted or refused. done runs closing once per showing, and closing clears the client filter
 * because the table is used elsewhere too.
 */
#include "core/ui/masterdataform.h"

#include "core/util/waitcursor.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/gridclipboard.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::core {

MasterDataForm::MasterDataForm(db::Dataset& table, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_reg(reg)
    , m_dialogs(dialogs)
    , m_table(table)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    m_tools = new QToolBar(this);
    m_tools->setObjectName(QStringLiteral("ToolBar"));
    // Hidden until addGroupActions, addAllActiveActions or addSearch puts something on it; a
    // window with none of these shows no toolbar.
    m_tools->hide();
    outer->addWidget(m_tools);
    m_body = new QVBoxLayout;
    // m_body takes the stretch. Subclasses reach it through body() to add widgets above the grid
    // or to move the grid.
    outer->addLayout(m_body, 1);

    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    // Grouping stays off unless addGroupActions turns it on.
    m_grid->setGroupingEnabled(false);
    // The model is parented to the grid but attached only in the first showEvent, after the table
    // is read, so the grid has no rows before that read.
    m_model = new db::DatasetModel(&table, m_grid);
    m_body->addWidget(m_grid, 1);
    // A cell edit refused by the model is shown in an error box.
    connect(m_model, &db::DatasetModel::editFailed, this, [this](const QString& message) { m_dialogs.error(message); });

    // "Kopieer naar Clipboard": every row of the grid.
    auto* copy = new QAction(QStringLiteral("Kopieer naar Clipboard"), this);
    // Kept so setCopyAction can give this same action another text and shortcut.
    m_copy = copy;
    copy->setObjectName(QStringLiteral("KopieerNaarClipboardAction"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The shortcut fires only while focus is within a widget the action is added to (the grid,
    // below), so Ctrl+C in other fields such as the search field keeps its normal meaning.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        ui::CopyGridToClipboard(*m_grid->gridModel(), m_dialogs);
    });
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, [this, copy](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(copy);
        // pos arrives in viewport coordinates, hence the mapping from the viewport rather than
        // from the view.
        menu.exec(m_grid->view()->viewport()->mapToGlobal(pos));
    });
    m_grid->addAction(copy);

    m_bottom = new QHBoxLayout;
    m_navigator = new ui::DatasetNavigator(this);
    m_navigator->setObjectName(QStringLiteral("DBNavigator"));
    m_navigator->setDataset(&table);
    m_navigator->setGrid(m_grid);
    m_bottom->addWidget(m_navigator);
    m_bottom->addStretch();
    // Closing through reject still reaches done and so closing().
    auto* close = new QPushButton(QStringLiteral("&Sluiten"), this);
    close->setObjectName(QStringLiteral("SluitenBtn"));
    // Not auto-default, so Enter in the grid or the search field does not close the window.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_bottom->addWidget(close);
    outer->addLayout(m_bottom);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    outer->addWidget(m_statusBar);
    resize(900, 550);
}

MasterDataForm::~MasterDataForm() = default;

// Both the shortcut and the context menu use this one action, so both follow the new text and
// shortcut.
void MasterDataForm::setCopyAction(const QString& text, const QKeySequence& shortcut)
{
    m_copy->setText(text);
    m_copy->setShortcut(shortcut);
}

// Each of the three actions resets the name search afterwards, since expanding or collapsing
// changes which rows the search steps through.
void MasterDataForm::addGroupActions()
{
    m_grid->setGroupingEnabled(true);
    m_tools->show();
    auto add = [this](const char* name, const char* text, auto slot) {
        QAction* a = m_tools->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add("KlapGroepUitAction", "Klap geselecteerde groep uit", [this] {
        const int row = m_grid->view()->currentIndex().row();
        ui::GridModel* model = m_grid->gridModel();
        // Only a group row toggles, starting from the state the model reports under
        // GridExpandedRole; on a data row the action only resets the search.
        if (model->isGroupRow(row))
            model->setExpanded(row, !model->data(model->index(row, 0), ui::GridExpandedRole).toBool());
        resetSearch();
    });
    add("KlapAllesUitAction", "Klap alle groepen uit", [this] {
        m_grid->expandAll();
        resetSearch();
    });
    add("KlapAllesInAction", "Klap alle groepen in", [this] {
        m_grid->collapseAll();
        resetSearch();
    });
}

void MasterDataForm::addAllActiveActions(util::CodeListTable tableName, const QString& description)
{
    // Kept for setAllActive, which hands them to util::SetAllActive.
    m_tableName = tableName;
    m_description = description;
    m_tools->show();
    QAction* on = m_tools->addAction(QStringLiteral("Alles actief"));
    on->setObjectName(QStringLiteral("AllesActiefAction"));
    on->setToolTip(QStringLiteral("Maak ALLE items in tabel actief (om evt. achteraf\r\nhandmatig een aantal inactief te maken)"));
    connect(on, &QAction::triggered, this, [this] { setAllActive(true); });
    QAction* off = m_tools->addAction(QStringLiteral("Alles inactief"));
    off->setObjectName(QStringLiteral("AllesInactiefAction"));
    off->setToolTip(QStringLiteral("Maak ALLE items in tabel inactief \r\n(om achteraf handmatig een aantal actief te maken)"));
    connect(off, &QAction::triggered, this, [this] { setAllActive(false); });
}

void MasterDataForm::setAllActive(bool active)
{
    // A pending edit that cannot be posted stops the whole action before anything is written.
    if (!finishEdit())
        return;
    // Once all are inactive only the unticked box shows them.
    if (!active && m_activeOnly && m_activeOnly->isChecked())
        setActiveOnly(false);
    try {
        std::unique_ptr<kv::Progress> progress = m_dialogs.createProgress(QStringLiteral(" Moment, bijwerken...."));
        progress->setRange(0, 0);
        // Hides the progress box on every way out, including a database error thrown by
        // SetAllActive.
        const auto hide = qScopeGuard([&progress] { progress->hide(); });
        // tableRewritten is handed to SetAllActive as its callback, so a subclass override hears
        // of the rewrite.
        util::SetAllActive(m_table, m_tableName, active, m_description, m_dialogs, *progress, [this] { tableRewritten(); });
    } catch (const db::DbError& e) {
        // A cancelled update is quiet; any other database error is shown. Either way the search is
        // reset afterwards.
        if (!db::isCancelError(e))
            m_dialogs.error(kv::db::userMessage(e));
    }
    resetSearch();
}

// The box goes to index 1 of the bottom row, straight after the navigator. clicked comes only from
// the user, so only user clicks are stored here; setActiveOnly stores programmatic changes itself.
void MasterDataForm::addActiveOnlyBox(std::optional<settings::BoolKey> key)
{
    m_activeKey = key;
    m_activeOnly = new QCheckBox(QStringLiteral("Alleen actieve"), this);
    m_activeOnly->setObjectName(QStringLiteral("AlleenActieveCheckBox"));
    m_bottom->insertWidget(1, m_activeOnly);
    connect(m_activeOnly, &QCheckBox::clicked, this, [this](bool on) {
        if (m_activeKey)
            m_reg.write(*m_activeKey, on);
        applyActiveFilter();
    });
}

void MasterDataForm::setActiveOnly(bool on)
{
    // Does nothing on a window without the box.
    if (!m_activeOnly)
        return;
    // setChecked does not emit clicked, so the registry write and the refilter are done here too.
    m_activeOnly->setChecked(on);
    if (m_activeKey)
        m_reg.write(*m_activeKey, on);
    applyActiveFilter();
}

void MasterDataForm::applyActiveFilter()
{
    if (!m_activeOnly)
        return;
    // The wait cursor stays for the rest of the call, including the refilter.
    util::WaitCursor wait;
    // If the pending row cannot be posted, the filter is left as it was.
    if (!finishEdit())
        return;
    // The filter works on rows already read. With the box ticked, a row whose ACTIVE is false is
    // hidden; unticking sets an empty filter and shows it again.
    if (m_activeOnly->isChecked())
        m_table.setClientFilter([](const db::Record& r) { return r.value(QStringLiteral("ACTIVE")).asBool(); });
    else
        m_table.setClientFilter({});
}

void MasterDataForm::addSearch(const QString& nameField)
{
    // The field whose grid column search() looks in.
    m_nameField = nameField;
    auto* label = new QLabel(QStringLiteral("Zoek"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("ZoekEdit"));
    m_search->setToolTip(QStringLiteral("Zoek op deel naam\r\n(gevonden is groen, niet gevonden rood)"));
    label->setBuddy(m_search);
    auto* find = new QPushButton(QStringLiteral("Zoek"), this);
    find->setObjectName(QStringLiteral("ZoekBtn"));
    find->setToolTip(m_search->toolTip());
    find->setAutoDefault(false);
    m_tools->show();
    m_tools->addSeparator();
    m_tools->addWidget(label);
    m_tools->addWidget(m_search);
    m_tools->addWidget(find);
    // The button, Enter in the field and Ctrl+Z all run the same search.
    connect(find, &QPushButton::clicked, this, &MasterDataForm::search);
    connect(m_search, &QLineEdit::returnPressed, this, &MasterDataForm::search);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(shortcut, &QShortcut::activated, this, &MasterDataForm::search);
    // Any edit of the text starts the search over and returns the field to its normal look.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_nameSearch.reset();
        showSearchState(0);
    });
}

void MasterDataForm::search()
{
    // An empty or whitespace-only text does nothing, as does a window without addSearch.
    if (!m_search || m_search->text().trimmed().isEmpty())
        return;
    ui::GridModel* model = m_grid->gridModel();
    const int column = model->columnOfField(m_nameField);
    // Group rows yield an empty text, so only data rows can match. m_nameSearch keeps the last
    // match between calls (lastFoundRow), which is why text edits, group actions and rewrites
    // reset it.
    const int found = m_nameSearch.find(m_search->text(), model->rowCount(), [model, column](int row) {
        return model->isGroupRow(row) ? QString() : model->data(model->index(row, column)).toString();
    });
    if (found >= 0) {
        // The match is a view row. It is turned into a source row for the grid's current record,
        // then the cell in the name column is made current.
        m_grid->setCurrentSourceRow(model->sourceRow(found));
        m_grid->view()->setCurrentIndex(model->index(found, column));
    }
    showSearchState(found >= 0 ? 1 : 2);
}

void MasterDataForm::resetSearch()
{
    m_nameSearch.reset();
}

// State 0 restores the dialog's own text colour and normal weight; states 1 and 2 are bold in dark
// green or red. The state is also stored as the property searchState.
void MasterDataForm::showSearchState(int state)
{
    if (!m_search)
        return;
    QFont f = m_search->font();
    f.setBold(state != 0);
    m_search->setFont(f);
    QPalette p = m_search->palette();
    p.setColor(QPalette::Text, state == 1 ? QColor(Qt::darkGreen) : state == 2 ? QColor(Qt::red) : palette().color(QPalette::Text));
    m_search->setPalette(p);
    m_search->setProperty("searchState", state);
}

// Inserted before the last item of the bottom row, which is the close button as long as nothing is
// appended after it. For example, with navigator, stretch and close (count 3) the new button lands
// at index 2.
QPushButton* MasterDataForm::addButton(const QString& objectName, const QString& text)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    m_bottom->insertWidget(m_bottom->count() - 1, b);
    return b;
}

QPushButton* MasterDataForm::addImportButton(const QString& hint, std::function<bool(QWidget*)> import,
                                             bool untickActiveOnly)
{
    QPushButton* button = addButton(QStringLiteral("ImportBtn"), QStringLiteral("I"));
    button->setToolTip(hint);
    // An empty import function leaves the button disabled, and the click handler checks for it
    // again.
    button->setEnabled(bool(import));
    connect(button, &QPushButton::clicked, this, [this, import, untickActiveOnly] {
        // A click is ignored while an import runs or when the pending edit cannot be posted.
        if (!import || m_importing || !finishEdit())
            return;
        // Runs inside runImport, so the window is disabled and database errors are reported.
        runImport([&] {
            if (untickActiveOnly)
                setActiveOnly(false);
            tableRewritten();
            // An import reads the lists on its table again itself: the window's table is read here otherwise.
            const quint64 reads = m_table.readCount();
            import(this);
            // For example, readCount 7 before and 7 after means the import did not read the table,
            // so readTable reads it here; 8 after means it already did.
            if (m_table.readCount() == reads)
                readTable();
        });
    });
    return button;
}

bool MasterDataForm::runImport(const std::function<void()>& work)
{
    // A call while another import runs returns false at once, without running work.
    if (m_importing)
        return false;
    m_importing = true;
    setEnabled(false);
    try {
        // A database error from work is shown and still counts as a run: the result is true, and
        // the window is enabled again.
        work();
    } catch (const db::DbError& e) {
        m_dialogs.error(db::userMessage(e));
    }
    setEnabled(true);
    m_importing = false;
    return true;
}

bool MasterDataForm::readTable()
{
    std::unique_ptr<kv::Progress> progress = m_dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
    progress->setRange(0, 0);
    // The window takes no input meanwhile: it is not yet the modal one that the box keeps it from.
    setEnabled(false);
    // Hides the box and re-enables the window on every exit, also when a database error is
    // rethrown.
    const auto enable = qScopeGuard([this, &progress] {
        progress->hide();
        setEnabled(true);
    });
    try {
        m_table.readAll(*progress);
    } catch (const db::DbError& e) {
        // A user cancel returns false; any other database error goes on to the caller.
        if (db::isCancelError(e))
            return false;
        throw;
    }
    return true;
}

void MasterDataForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window. Only a
    // show requested by the program reads the table.
    if (event->spontaneous())
        return;
    // Reset for each showing, so a reopened dialog runs closing again and does not start as
    // stopped.
    m_closed = false;
    m_readStopped = false;
    try {
        util::WaitCursor wait;
        // The box takes its stored state before the read. setChecked does not emit clicked, so
        // nothing is written back.
        if (m_activeOnly && m_activeKey)
            m_activeOnly->setChecked(m_reg.read(*m_activeKey));
        // Read whole on the cancellable path, its box showing once it takes a while (a large list): the views
        // hear of the rows once they are all read and filtered. The box's filter applies to the rows read.
        m_table.disableControls();
        // Controls are enabled again on every way out of this block, including a failed read.
        const auto enable = qScopeGuard([this] { m_table.enableControls(); });
        if (m_table.isActive()) {
            // From the top, as a first opening shows the list.
            m_table.checkBrowseMode();
            m_table.first();
        }
        if (!readTable()) {
            // Stopped: the window does not open.
            m_readStopped = true;
            // Rejected through the event loop after this show has finished, rather than from
            // inside showEvent.
            QTimer::singleShot(0, this, &QDialog::reject);
            return;
        }
        // The same filter that applyActiveFilter sets, set here directly on the rows just read.
        if (m_activeOnly && m_activeOnly->isChecked())
            m_table.setClientFilter([](const db::Record& r) { return r.value(QStringLiteral("ACTIVE")).asBool(); });
        else if (m_activeOnly)
            m_table.setClientFilter({});
    } catch (const db::DbError& e) {
        // A database error is reported and the window still opens, with the model attached below.
        m_dialogs.error(kv::db::userMessage(e));
    }
    // The model is attached once; later showings reuse it.
    if (!m_grid->sourceModel()) {
        m_grid->setSourceModel(m_model);
        m_grid->setEditable(true);
    }
    resetSearch();
}

bool MasterDataForm::finishEdit()
{
    // An editor value the grid does not accept stops here, leaving the row in edit.
    if (!m_grid->commitEditor())
        return false;
    try {
        // Posts a modified row or cancels an untouched one. A database error is shown and counts
        // as failure.
        m_table.checkBrowseMode();
    } catch (const db::DbError& e) {
        m_dialogs.error(kv::db::userMessage(e));
        return false;
    }
    return true;
}

void MasterDataForm::closing()
{
    // If the row cannot be posted, the editor value is dropped and the row cancelled. A failing
    // cancel is ignored so closing goes on.
    if (!finishEdit()) {
        m_grid->discardEditor();
        try {
            m_table.cancel();
        } catch (const db::DbError&) {
        }
    }
    // The table is shared with the rest of the program: it shows all rows again (those read).
    if (m_activeOnly) {
        try {
            m_table.setClientFilter({});
        } catch (const db::DbError& e) {
            m_dialogs.error(kv::db::userMessage(e));
        }
    }
}

void MasterDataForm::done(int result)
{
    // m_closed makes closing run once per showing, even when done is reached more than once.
    if (!m_closed) {
        m_closed = true;
        closing();
    }
    QDialog::done(result);
}

void MasterDataForm::closeEvent(QCloseEvent* event)
{
    // QDialog's own close handling rejects a visible dialog, which reaches done and so closing.
    QDialog::closeEvent(event);
}

} // namespace kv::core
