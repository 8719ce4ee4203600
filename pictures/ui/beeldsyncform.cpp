/*
 * Shows one picture bank's list beside the archive in a dialog driven by a BeeldSyncer. The syncer
 * writes progress into the memo through the addLine, replaceLastLine and lastLine callbacks, and
 * its lines feed TImageLinesDataSource, which a sort proxy puts in the table. The first activation
 * schedules ReloadFromBank, which fetches on the status tab; BuildLineIndex then switches to the
 * grid tab. Toolbar actions rebuild the index or update the archive from the selected rows. Every
 * toolbar job goes through run, which blocks re-entry with m_busy and turns exceptions into error
 * dialogs.
 */
#include "pictures/ui/beeldsyncform.h"

#include "core/settings/picturekeys.h"
#include "pictures/beeldsend.h"
#include "pictures/imagecelldrawing.h"
#include "pictures/imagelinesmodel.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/grid/bandheader.h"
#include "platform/ui/grid/datagrid.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::pictures {

namespace {

// Draws the two picture columns itself: a thumbnail in Beeld, and the archive picture with its
// path in Beeldar. All other columns use the default painting.
class PictureCellDelegate : public QStyledItemDelegate
{
public:
    PictureCellDelegate(std::function<QString()> folder, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_folder(std::move(folder))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int column = index.column();
        if (column != TImageLinesDataSource::Beeld && column != TImageLinesDataSource::Beeldar) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        ImageCellStyle style;
        // Focus wins over selection, so a cell that is both focused and selected is drawn as
        // Focused.
        style.state = option.state & QStyle::State_HasFocus  ? CellState::Focused
                      : option.state & QStyle::State_Selected ? CellState::Selected
                                                              : CellState::Normal;
        style.marker = index.data(TImageLinesDataSource::MarkerRole).toInt();
        // m_sizeInfo follows the SizeandDPIinfo setting, which is read each time the window is
        // activated. When it is off, style.sizeInfo is left unset.
        if (m_sizeInfo)
            style.sizeInfo = index.data(TImageLinesDataSource::SizeInfoRole).toString();
        const QImage picture = index.data(TImageLinesDataSource::PictureRole).value<QImage>();
        // save and restore keep any painter changes made by the drawing helpers from reaching
        // later cells.
        painter->save();
        if (column == TImageLinesDataSource::Beeld) {
            DrawImageThumbnail(*painter, option.rect, picture, style);
        } else {
            const QString path = index.data().toString();
            // An empty path draws nothing at all in the Beeldar cell, because the default painting
            // is not called for this column.
            if (!path.isEmpty()) {
                const QVariant red = index.data(Qt::BackgroundRole);
                // When the model gives a background colour, it is filled here and the helper is
                // told not to draw its own background over it.
                if (red.isValid()) {
                    painter->fillRect(option.rect, red.value<QColor>());
                    style.drawBackground = false;
                }
                DrawImageCell(*painter, option.rect, m_folder(), path, picture, style);
            }
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == TImageLinesDataSource::Beeld || index.column() == TImageLinesDataSource::Beeldar)
            return QSize(176, 136);
        return QStyledItemDelegate::sizeHint(option, index);
    }

    void setSizeInfo(bool on) { m_sizeInfo = on; }

private:
    std::function<QString()> m_folder;
    bool m_sizeInfo = true;
};

} // namespace

TBeeldSyncForm::TBeeldSyncForm(BeeldSyncEnvironment env, int bank, QWidget* owner)
    : QDialog(owner)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("BeeldSyncForm"));
    // The callbacks are set right after creation and reach widgets built further down, so the
    // syncer must not call them while the constructor runs.
    m_syncer = std::make_unique<BeeldSyncer>(m_env, bank);
    m_syncer->addLine = [this](const QString& l) { addLine(l); };
    m_syncer->replaceLastLine = [this](const QString& l) { replaceLastLine(l); };
    m_syncer->lastLine = [this] { return lastLine(); };
    m_syncer->statusChanged = [this] { ShowListStatus(); };

    auto* layout = new QVBoxLayout(this);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("BeeldbankImageListTBToolbar"));
    layout->addWidget(m_toolbar);

    m_onlyDifferent = action("OnlyDifferentAction", QStringLiteral("Alleen verschil"));
    m_allImages = action("AllImagesAction", QStringLiteral("Alle beelden"));
    m_excludeExpired = action("ExcludeExpiredAction", QStringLiteral("Alleen geldig"));
    QAction* refresh = action("RefreshImageListAction", QStringLiteral("Vernieuwen"));
    QAction* selectAll = action("SelectAllAction", QStringLiteral("Selecteer alles"));
    QAction* clearSelection = action("ClearSelectionAction", QStringLiteral("Selecteer niets"));
    QAction* update = action("UpdateArchiveAction", QStringLiteral("Update archief"));
    m_tableHeader = action("TableHeaderAction", QStringLiteral("Tabelkop"));
    QAction* help = action("HelpAction", QStringLiteral("Help"));
    QAction* close = action("CloseAction", QStringLiteral("Sluiten"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setEnabled(false); // the program has no help viewer yet
    // The group makes Alleen verschil and Alle beelden exclusive, with Alle beelden checked at the
    // start.
    auto* group = new QActionGroup(this);
    for (QAction* a : {m_onlyDifferent, m_allImages}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    m_allImages->setChecked(true);
    m_excludeExpired->setCheckable(true);
    m_tableHeader->setCheckable(true);
    m_tableHeader->setChecked(true);
    // These actions work on the grid and are switched on and off together by EnableListActions.
    m_listActions = {m_tableHeader, selectAll, clearSelection, m_excludeExpired, m_onlyDifferent, m_allImages, update};

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    auto* transfer = new QWidget(m_pages);
    transfer->setObjectName(QStringLiteral("TransferInfoTabSheet"));
    auto* tl = new QVBoxLayout(transfer);
    m_memo = new QPlainTextEdit(transfer);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tl->addWidget(m_memo);
    m_gridTab = new QWidget(m_pages);
    m_gridTab->setObjectName(QStringLiteral("ImagesGridTabSheet"));
    auto* gl = new QVBoxLayout(m_gridTab);
    m_grid = new QTableView(m_gridTab);
    m_grid->setObjectName(QStringLiteral("BeeldBankImagescxGrid"));
    auto* header = new kv::ui::BandHeader(m_grid);
    header->setObjectName(QStringLiteral("BeeldBankImagescxGridBandedTableView1"));
    header->setSectionsClickable(true);
    m_grid->setHorizontalHeader(header);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->verticalHeader()->setDefaultSectionSize(136);
    m_cells = new PictureCellDelegate([this] { return m_syncer->picturesFolder(); }, m_grid);
    m_grid->setItemDelegate(m_cells);
    gl->addWidget(m_grid);
    m_pages->addTab(transfer, QStringLiteral("Verbinding status"));
    m_pages->addTab(m_gridTab, QStringLiteral("Beelden opgehaald"));
    // The grid tab stays hidden until BuildLineIndex has a response to show.
    m_pages->setTabVisible(1, false);
    layout->addWidget(m_pages, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    // Panel 0 gets stretch 2 and the other two get 1 each, so the bank summary takes half the
    // width.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status->addWidget(m_panels[i], i == 0 ? 2 : 1);
    }
    layout->addWidget(status);

    // m_source is owned by this form through unique_ptr rather than by Qt parenting, which is why
    // the destructor detaches the view.
    m_source = std::make_unique<TImageLinesDataSource>(*m_syncer);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_source.get());
    m_grid->setModel(m_sorted);
    m_grid->setColumnWidth(TImageLinesDataSource::Nr, 40);
    m_grid->setColumnWidth(TImageLinesDataSource::Beeld, 176);
    m_grid->setColumnWidth(TImageLinesDataSource::Beeldar, 176);
    m_grid->setSortingEnabled(true);
    // The view starts sorted ascending on ProductID. Only the proxy sorts, so the model keeps its
    // own row order for mapping back in UpdateArchive.
    m_grid->sortByColumn(TImageLinesDataSource::ProductID, Qt::AscendingOrder);

    connect(m_onlyDifferent, &QAction::triggered, this, [this] {
        m_grid->clearSelection();
        // The selection is cleared first because the rebuilt index can change which records the
        // rows stand for.
        run([this] { BuildLineIndex(false, m_excludeExpired->isChecked()); });
    });
    connect(m_allImages, &QAction::triggered, this, [this] {
        m_grid->clearSelection();
        run([this] { BuildLineIndex(true, m_excludeExpired->isChecked()); });
    });
    connect(m_excludeExpired, &QAction::triggered, this, [this] {
        m_grid->clearSelection();
        // Keeps the current all-or-different choice and changes only the validity filter.
        run([this] { BuildLineIndex(m_allImages->isChecked(), m_excludeExpired->isChecked()); });
    });
    connect(refresh, &QAction::triggered, this, [this] {
        run([this] {
            const kv::settings::TYqRegistry& reg = m_env.settings->Reg();
            // When the CheckBeeldBankCount setting is on, the count step is not skipped.
            ReloadFromBank(!reg.read(kv::keys::CheckBeeldBankCount));
        });
    });
    connect(selectAll, &QAction::triggered, this, [this] {
        m_grid->selectAll();
        ShowListStatus();
    });
    connect(clearSelection, &QAction::triggered, this, [this] {
        m_grid->clearSelection();
        ShowListStatus();
    });
    connect(update, &QAction::triggered, this, [this] {
        run([this] {
            UpdateArchive();
            // Only the Alleen verschil view rebuilds its index after the update; Alle beelden just
            // repaints, so changed cells are redrawn.
            if (m_onlyDifferent->isChecked())
                BuildLineIndex(false, m_excludeExpired->isChecked());
            m_grid->viewport()->update();
        });
    });
    connect(m_tableHeader, &QAction::toggled, this, [this](bool on) { m_grid->horizontalHeader()->setVisible(on); });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { EnableListActions(); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowListStatus(); });

    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The right-click menu toggles the toolbar captions, stores the choice in the settings and
    // applies it at once.
    connect(m_toolbar, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* captions = menu.addAction(QStringLiteral("Text in knoppenbalk"));
        captions->setCheckable(true);
        captions->setChecked(m_toolbar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
        if (menu.exec(m_toolbar->mapToGlobal(at)) == captions) {
            m_env.settings->Reg().write(kv::keys::BeeldShowToolbarCaptions, captions->isChecked());
            applyToolbarCaptions();
        }
    });

    setWindowTitle(QStringLiteral("Ophalen beelden van %1 beeldbank").arg(m_syncer->bank().name));
    resize(1100, 700);
    EnableListActions();
    ShowListStatus();
}

TBeeldSyncForm::~TBeeldSyncForm()
{
    // The view lets go of the proxy here. m_source, held by unique_ptr, is destroyed before the
    // QDialog base deletes the grid and the proxy.
    m_grid->setModel(nullptr);
}

QAction* TBeeldSyncForm::action(const char* name, const QString& caption)
{
    // Each action is added to the toolbar in call order, which sets the button order.
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    m_toolbar->addAction(a);
    return a;
}

void TBeeldSyncForm::run(const std::function<void()>& work)
{
    // No exception of ours leaves an event handler.
    if (m_busy)
        return; // the window stays responsive during a transfer: nothing else starts meanwhile
    // A null dialogs pointer in the environment falls back to Dialogs::current().
    kv::ui::Dialogs& dialogs = m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
    m_busy = true;
    // The guard resets m_busy on every way out of run, including an exception that is not caught
    // below.
    struct NotBusy
    {
        bool& busy;
        ~NotBusy() { busy = false; }
    } notBusy{m_busy};
    try {
        work();
    } catch (const ImageBankError& e) {
        dialogs.error(e.message());
    } catch (const std::exception& e) {
        dialogs.error(kv::ui::exceptionMessage(e));
    }
    // The actions are re-enabled after each job, because ReloadFromBank and BuildLineIndex switch
    // tabs.
    EnableListActions();
}

void TBeeldSyncForm::addLine(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_memo->appendPlainText(shown);
}

QString TBeeldSyncForm::lastLine() const
{
    // The memo's last block is its last line, because appendPlainText starts a new block for each
    // line.
    return m_memo->document()->lastBlock().text();
}

void TBeeldSyncForm::replaceLastLine(const QString& text)
{
    // Selects the whole last block from start to end and overwrites it, so the line is rewritten
    // in place and no new line is added.
    QTextCursor c(m_memo->document()->lastBlock());
    c.select(QTextCursor::BlockUnderCursor);
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(text);
}

void TBeeldSyncForm::applyToolbarCaptions()
{
    const bool captions = m_env.settings->Reg().read(kv::keys::BeeldShowToolbarCaptions);
    m_toolbar->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // Without icons of their own the buttons keep their text.
    if (!captions)
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void TBeeldSyncForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show reapplies the Tabelkop action's state to the header.
    m_grid->horizontalHeader()->setVisible(m_tableHeader->isChecked());
}

void TBeeldSyncForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Only gaining activation counts; losing it does nothing here.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    applyToolbarCaptions();
    static_cast<PictureCellDelegate*>(m_cells)->setSizeInfo(
        m_env.settings->Reg().read(kv::keys::SizeandDPIinfo));
    m_grid->viewport()->update();
    // The bank fetch is started only on the first activation.
    if (!m_activated) {
        m_activated = true;
        // After the window is on screen.
        QTimer::singleShot(0, this, [this] {
            run([this] {
                ReloadFromBank(!m_env.settings->Reg().read(kv::keys::CheckBeeldBankCount));
            });
        });
    }
    EnableListActions();
}

void TBeeldSyncForm::ReloadFromBank(bool skipCount)
{
    // ReloadFromBank is called either from run, with m_busy already true, or directly. The guard
    // restores the earlier value, so a call inside run leaves m_busy for run's own guard to reset.
    const bool nested = m_busy;
    m_busy = true;
    struct NotBusy
    {
        bool& busy;
        bool keep;
        ~NotBusy() { busy = keep; }
    } notBusy{m_busy, nested};
    // The grid tab is hidden and the model is reset before the fetch, so no stale rows show while
    // it runs.
    m_pages->setTabVisible(1, false);
    m_pages->setCurrentIndex(0);
    m_source->reset();
    EnableListActions();
    const bool fetched = m_syncer->ReloadFromBank(skipCount, m_excludeExpired->isChecked());
    // Only a fetch that returned true builds the line index; otherwise the status tab stays
    // current.
    if (fetched)
        BuildLineIndex(m_allImages->isChecked(), m_excludeExpired->isChecked());
    ShowListStatus();
}

void TBeeldSyncForm::BuildLineIndex(bool all, bool onlyValid)
{
    // Without a response from the bank there is nothing to list, and the tabs stay as they are.
    if (!m_syncer->response())
        return;
    m_pages->setTabVisible(1, true);
    m_pages->setCurrentIndex(1);
    m_syncer->BuildLineIndex(all, onlyValid);
    m_source->reset();
    EnableListActions();
    ShowListStatus();
}

void TBeeldSyncForm::UpdateArchive()
{
    if (!m_syncer->response())
        return;
    QList<int> records;
    // Selected view rows are mapped through the sort proxy to the model's row numbers, which the
    // syncer takes as the records to update.
    for (int row : kv::ui::selectedViewRows(*m_grid->selectionModel()))
        records << m_sorted->mapToSource(m_sorted->index(row, 0)).row();
    m_syncer->UpdateArchive(records);
    m_source->reset();
}

void TBeeldSyncForm::EnableListActions()
{
    // Enabled only when tab 1 is both current and visible. ReloadFromBank hides that tab, so the
    // list actions go off during a fetch.
    const bool onGrid = m_pages->currentIndex() == 1 && m_pages->isTabVisible(1);
    for (QAction* a : std::as_const(m_listActions))
        a->setEnabled(onGrid);
}

void TBeeldSyncForm::ShowListStatus()
{
    if (!m_syncer->response()) {
        m_panels[0]->setText(QStringLiteral("geen informatie"));
        m_panels[1]->clear();
        m_panels[2]->clear();
        return;
    }
    // With 5242880 received bytes this shows "5,0" Mbytes, right-aligned to width 7, with the
    // Dutch decimal comma.
    m_panels[0]->setText(QStringLiteral("Beeldbank:%1 Mbytes, %2 beelden")
                             .arg(QLocale(QLocale::Dutch, QLocale::Netherlands)
                                      .toString(double(m_syncer->receivedBytes()) / 1024 / 1024, 'f', 1),
                                  7)
                             .arg(m_syncer->lines().size()));
    // Panel 1 counts the lines in the current index, and panel 2 counts the selected view rows.
    m_panels[1]->setText(QStringLiteral("%1 in lijst").arg(m_syncer->lineIndex().size()));
    m_panels[2]->setText(QStringLiteral("%1 geselecteerd").arg(kv::ui::selectedViewRows(*m_grid->selectionModel()).size()));
}

} // namespace kv::pictures
