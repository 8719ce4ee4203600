/*
 * Builds the grid widget: a GridModel proxy over a source model, shown by a table view with a
 * group panel above and a summary footer below. DataGrid keeps the view, the model and an attached
 * DatasetModel in step: the view's current row sets the dataset's, and the dataset's current row
 * and model resets move the view back, with m_restoring keeping the two from echoing. Sorting,
 * grouping, column order, widths and summaries live in the model and header and are saved and
 * restored as a GridLayout. Editing goes through GridEditDelegate, which starts the row's edit on
 * the first typed key and refuses values through the DatasetModel.
 */
#include "platform/ui/grid/datagrid.h"

#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/filefailure.h"
#include "platform/text/typedmoment.h"
#include "platform/dialogs.h"
#include "platform/ui/gridclipboard.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/grid/bandheader.h"
#include "platform/ui/grid/gridlayout.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/grid/numberfit.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyleOptionHeaderV2>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace kv::ui {

namespace {

// A header whose captions, where wider than their column, show their beginning and an ellipsis (a plain header
// cuts a centred caption on both sides).
class ElidingHeader final : public QHeaderView
{
public:
    explicit ElidingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeaderV2 opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logical);
        opt.rect = rect;
        // The label rect comes from the style, so the elision width leaves room for the sort
        // indicator and the style's margins.
        const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
        // Elided at the right: a caption longer than its label keeps its first characters and ends
        // in an ellipsis.
        opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, label.width());
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }
};


// The MIME type of a column dragged from the header to the group panel; its data is the column's
// field name in UTF-8.
const QString kColumnMime = QStringLiteral("application/x-kv-grid-column");
// Room left and right of a summary under its column.
constexpr int kFooterMargin = 3;

// A table view that says so when it has no rows.
class GridView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    // A press on a check box is taken by its delegate before the view moves there; the cell becomes the
    // current one all the same, so that the next key goes to it and not to the cell that had the focus.
    void mousePressEvent(QMouseEvent* event) override
    {
        // Taken before the base handler runs, because that handler may already toggle the check
        // through the delegate; a persistent index still names the cell if the toggle changes the
        // model.
        const QPersistentModelIndex index = indexAt(event->position().toPoint());
        QTableView::mousePressEvent(event);
        // Only a left press on a checkable cell that did not become current is corrected; every
        // other press keeps the base behaviour.
        if (event->button() == Qt::LeftButton && index.isValid() && (index.flags() & Qt::ItemIsUserCheckable)
            && currentIndex() != index && selectionModel())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        // The text is drawn after the table, on top of it, 8 pixels below the viewport's top and
        // centred, only while the model has no rows at all.
        if (model() && model()->rowCount() == 0) {
            QPainter p(viewport());
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, DataGrid::EmptyText);
        }
    }
};

// The summaries, drawn under the columns they belong to.
class GridFooter : public QWidget
{
public:
    GridFooter(GridModel* model, QTableView* view, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
        , m_view(view)
    {
    }

    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QHeaderView* header = m_view->horizontalHeader();
        // Maps the view's viewport into footer coordinates: both widgets are children of the
        // DataGrid, so the view's x plus its viewport's x minus the footer's x; for example, view
        // at 0, viewport at 1 and footer at 0 give 1.
        const int offset = m_view->x() + m_view->viewport()->x() - x();
        // Clipped to the viewport's width, so summaries of columns scrolled out of view draw
        // nothing past the table's edges.
        p.setClipRect(QRect(offset, 0, m_view->viewport()->width(), height()));
        p.setPen(palette().color(QPalette::ButtonText));
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString text = m_model->summaryText(c);
            if (text.isEmpty())
                continue;
            // sectionViewportPosition already includes horizontal scrolling, so a summary follows
            // its column; the scroll bar connection in the constructor repaints the footer.
            const QRect cell(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
            // Only the horizontal part of the column's alignment is kept; the text is always
            // centred vertically.
            const Qt::Alignment h = m_model->columns()[size_t(c)].alignment & Qt::AlignHorizontal_Mask;
            p.drawText(cell.adjusted(kFooterMargin, 0, -kFooterMargin, 0), int(h | Qt::AlignVCenter), text);
        }
    }

private:
    GridModel* m_model;
    QTableView* m_view;
};

// The editor of an editable grid's cells: a text box limited to the column's length for text and numbers (the
// source reads typed numbers), and for dates, times and timestamps (read by kv::typedMoment); the standard
// editors for anything else.
// The first key typed puts the row in edit state, as in a bound text box (startEdit; false: the row cannot be
// edited, and the editor closes).
class GridEditDelegate : public CellDelegate
{
public:
    using StartEdit = std::function<bool(const QModelIndex&)>;
    GridEditDelegate(StartEdit startEdit, QObject* parent)
        : CellDelegate(parent)
        , m_startEdit(std::move(startEdit))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Field types outside the text-edited kinds (see textEdited) get the standard editor of
        // QStyledItemDelegate.
        if (!textEdited(index))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        // A length of zero or less sets no limit.
        const int length = index.data(kv::db::DatasetModel::MaxLengthRole).toInt();
        if (length > 0)
            edit->setMaxLength(length);
        if (const GridColumn* col = columnOf(index); col && !col->inputMask.isEmpty())
            edit->setInputMask(col->inputMask);
        // Persistent, so the index still names the same cell if rows are inserted or removed while
        // the editor is open.
        const QPersistentModelIndex at(index);
        auto* self = const_cast<GridEditDelegate*>(this);
        // Only the first edit calls startEdit. The kTyped property marks the editor from then on,
        // so the row is put in edit state once and fillEditor stops refilling it.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [self, edit, at] {
            // From now on the row's updates do not overwrite what is being typed.
            if (edit->property(kTyped).toBool())
                return;
            edit->setProperty(kTyped, true);
            // When the row cannot be edited, the editor closes with RevertModelCache, and nothing
            // typed reaches the model.
            if (at.isValid() && self->m_startEdit && !self->m_startEdit(at))
                emit self->closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
        });
        return edit;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit || !textEdited(index)) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString text = edit->text();
        // Empty or blank text skips both checks, so clearing a cell is never refused by the
        // column's pattern or validText.
        if (const GridColumn* col = columnOf(index);
            col && (!col->validPattern.isEmpty() || col->validText) && !text.trimmed().isEmpty()) {
            // anchoredPattern makes the pattern match the whole trimmed text: "[0-9]{4}" accepts
            // "1234" but not "12345".
            const QRegularExpression re(QRegularExpression::anchoredPattern(col->validPattern));
            if ((!col->validPattern.isEmpty() && !re.match(text.trimmed()).hasMatch())
                || (col->validText && !col->validText(text.trimmed()))) {
                // The message is the column's refusalText first, then its invalidMessage with the
                // text as %1, and otherwise a generic sentence naming the column's caption.
                QString message = col->refusalText ? col->refusalText(text.trimmed()) : QString();
                if (message.isEmpty() && col->invalidMessage.isEmpty())
                    message = QStringLiteral("'%1' is geen geldige waarde voor \"%2\".").arg(text.trimmed(), columnCaption(index));
                else if (message.isEmpty())
                    message = col->invalidMessage.arg(text.trimmed());
                // The refusal goes to the DatasetModel behind the GridModel; in every refusal case
                // setData is not called, so the field keeps its value.
                if (auto* dm = datasetModelOf(model))
                    dm->refuseEdit(message);
                return;
            }
        }
        // Date, time and timestamp text is read by typedMoment; text it cannot read is refused
        // with momentRefusal, naming the column.
        if (const std::optional<kv::MomentKind> moment = momentKind(index)) {
            const std::optional<QVariant> value = kv::typedMoment(text, *moment);
            if (!value) {
                if (auto* dm = datasetModelOf(model))
                    dm->refuseEdit(kv::momentRefusal(text, *moment, columnCaption(index)));
                return;
            }
            model->setData(index, *value);
            return;
        }
        // Numbers and text go on as the typed string; any conversion is left to the model.
        model->setData(index, text);
    }

protected:
    // Fills a text editor from the cell's edit value, but only until the first key: afterwards a
    // refresh of the row leaves what was typed alone.
    void fillEditor(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit || !textEdited(index)) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        if (edit->property(kTyped).toBool())
            return;
        // A null value clears the editor. Doubles and floats are shown in the locale's form with
        // up to 15 significant digits, moments by momentText, and everything else as its string.
        const QVariant v = index.data(Qt::EditRole);
        if (v.isNull())
            edit->clear();
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            edit->setText(QLocale().toString(v.toDouble(), 'g', 15));
        else if (const std::optional<kv::MomentKind> moment = momentKind(index))
            edit->setText(kv::momentText(v, *moment));
        else
            edit->setText(v.toString());
    }

private:
    // The dynamic property set on an editor after its first edit.
    static constexpr const char* kTyped = "kvTyped";
    StartEdit m_startEdit;

    static const GridColumn* columnOf(const QModelIndex& index)
    {
        const auto* grid = qobject_cast<const GridModel*>(index.model());
        // Null for a model that is not a GridModel, or for a column past its definition.
        if (!grid || index.column() < 0 || size_t(index.column()) >= grid->columns().size())
            return nullptr;
        return &grid->columns()[size_t(index.column())];
    }

    static kv::db::DatasetModel* datasetModelOf(QAbstractItemModel* model)
    {
        // The delegate edits the GridModel; refusals go to the DatasetModel that is its source.
        if (auto* grid = qobject_cast<GridModel*>(model))
            model = grid->sourceModel();
        return qobject_cast<kv::db::DatasetModel*>(model);
    }

    // The kind of a date, time or timestamp column.
    static std::optional<kv::MomentKind> momentKind(const QModelIndex& index)
    {
        using kv::db::ColumnType;
        // No FieldTypeRole means no moment handling: the text is stored as typed.
        const QVariant type = index.data(kv::db::DatasetModel::FieldTypeRole);
        if (!type.isValid())
            return std::nullopt;
        switch (ColumnType(type.toInt())) {
        case ColumnType::Date:
            return kv::MomentKind::Date;
        case ColumnType::Time:
            return kv::MomentKind::Time;
        case ColumnType::Timestamp:
            return kv::MomentKind::DateTime;
        default:
            return std::nullopt;
        }
    }

    // The caption the grid shows the cell's column under.
    static QString columnCaption(const QModelIndex& index)
    {
        // An empty caption falls back to the field name; without a GridColumn, the model's header
        // text is used.
        if (const GridColumn* col = columnOf(index))
            return col->caption.isEmpty() ? col->field : col->caption;
        return index.model() ? index.model()->headerData(index.column(), Qt::Horizontal).toString() : QString();
    }

    static bool textEdited(const QModelIndex& index)
    {
        using kv::db::ColumnType;
        const QVariant type = index.data(kv::db::DatasetModel::FieldTypeRole);
        // A source without field types gets the line edit for every cell.
        if (!type.isValid())
            return true;
        switch (ColumnType(type.toInt())) {
        case ColumnType::Integer:
        case ColumnType::BigInt:
        case ColumnType::Numeric:
        case ColumnType::Float:
        case ColumnType::Text:
        case ColumnType::TextBlob:
        case ColumnType::Date:
        case ColumnType::Time:
        case ColumnType::Timestamp:
            return true;
        default:
            return false;
        }
    }
};

QString cellText(QString text)
{
    // Tabs and line breaks become spaces, so each copied row stays one line of tab-separated
    // cells.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

const QString DataGrid::GroupPanelText = QStringLiteral(
    "Sleep kolomkop hiernaartoe om te groeperen. Klik kolomkop voor sorteren. Shift-klik voor samengestelde sortering.");
const QString DataGrid::EmptyText = QStringLiteral("Geen gegevens");

QString DataGrid::deleteQuestion(int selectedCount)
{
    // Two or more selected items get the plural question; one or none get the singular one.
    return selectedCount > 1 ? QStringLiteral("Alle geselecteerde items verwijderen?")
                             : QStringLiteral("Geselecteerde item verwijderen?");
}

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_view(new GridView(this))
    , m_groupPanel(new QFrame(this))
    , m_groupText(new QLabel(GroupPanelText, m_groupPanel))
    , m_groupFields(new QLabel(m_groupPanel))
{
    m_groupPanel->setObjectName(QStringLiteral("groupPanel"));
    m_groupText->setObjectName(QStringLiteral("groupPanelText"));
    m_groupFields->setObjectName(QStringLiteral("groupFields"));
    static_cast<QFrame*>(m_groupPanel)->setFrameShape(QFrame::StyledPanel);
    m_groupText->setForegroundRole(QPalette::PlaceholderText);
    auto* panelLayout = new QHBoxLayout(m_groupPanel);
    panelLayout->setContentsMargins(6, 4, 6, 4);
    panelLayout->addWidget(m_groupFields);
    panelLayout->addWidget(m_groupText, 1);
    m_groupFields->hide();
    // Their texts are cut rather than widen the grid: a grid's width is its window's to give.
    for (QLabel* label : {m_groupText, m_groupFields})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The panel takes drops of header columns; its drag and drop events are handled in
    // eventFilter.
    m_groupPanel->setAcceptDrops(true);
    m_groupPanel->installEventFilter(this);
    m_groupPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_groupPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is offered only while some column groups the rows.
        if (m_model->groupColumns().empty())
            return;
        QMenu menu;
        menu.addAction(QStringLiteral("Groepering opheffen"), this, &DataGrid::clearGrouping);
        menu.addAction(QStringLiteral("Alles uitklappen"), this, &DataGrid::expandAll);
        menu.addAction(QStringLiteral("Alles inklappen"), this, &DataGrid::collapseAll);
        menu.exec(m_groupPanel->mapToGlobal(pos));
    });

    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view's own triggers never open an editor; setEditable hands cell editing to
    // setCellEditing.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Rows are as tall as the font plus 6 pixels.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // The grid filters the view's keys for copy, delete, group folding and Return.
    m_view->installEventFilter(this);

    m_footer = new GridFooter(m_model, m_view, this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_footer, &QWidget::customContextMenuRequested, this, &DataGrid::showFooterMenu);
    // Set before setupHeader, so its connections and the event filter go to the header actually in
    // use.
    m_view->setHorizontalHeader(new ElidingHeader(m_view));
    setupHeader(m_view->horizontalHeader());
    // No number loses a digit: a column widens for the numbers in view and for its summary.
    new NumberFit(m_view, [this](int column) {
        // The width the column's summary needs: the text's advance plus the margin on both sides
        // (a 40-pixel text gives 46). It is 0 while the footer is hidden or the column has no
        // summary.
        const QString text = m_footer->isHidden() ? QString() : m_model->summaryText(column);
        return text.isEmpty() ? 0 : m_footer->fontMetrics().horizontalAdvance(text) + 2 * kFooterMargin;
    });
    auto repaintFooter = [this] { m_footer->update(); };
    // The footer repaints on scrolling, data changes and layout changes, so its summaries stay
    // under their columns.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, repaintFooter);
    connect(m_model, &QAbstractItemModel::layoutChanged, m_footer, repaintFooter);

    // A rebuild of the rows resets the model: keep the columns, the current row and the selection.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::saveSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::restoreSelection);
    // A move of the view's current row is passed on to the dataset through viewCurrentChanged.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DataGrid::viewCurrentChanged);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selections rebuilt while restoring after a reset are not announced.
        if (!m_restoring)
            emit selectionChanged();
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click folds or unfolds a group row; on a data row it emits activated with the
        // source row.
        if (m_model->isGroupRow(index.row()))
            toggleGroup(index.row());
        else
            emit activated(m_model->sourceRow(index.row()));
    });
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // A single click toggles a group only in the column shown first (visual position 0).
        if (m_model->isGroupRow(index.row()) && index.column() == m_view->horizontalHeader()->logicalIndex(0))
            toggleGroup(index.row());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    // Focus given to the grid goes to the view.
    setFocusProxy(m_view);
    // The footer starts hidden; setFooterVisible shows it.
    m_footer->hide();
}

DataGrid::~DataGrid() = default;

void DataGrid::setColumns(std::vector<GridColumn> columns)
{
    // The old columns' delegates are cleared first, since a column number may now hold a different
    // field.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setItemDelegateForColumn(c, nullptr);
    // Delegates without a parent are adopted by the grid, so they live as long as it does; a
    // delegate that has a parent keeps its owner.
    for (GridColumn& col : columns)
        if (col.delegate && !col.delegate->parent())
            col.delegate->setParent(this);
    // m_defaults keeps the definition as given; layout and applyLayout fall back to its widths,
    // visibility and summaries.
    m_defaults = columns;
    m_model->setColumns(std::move(columns));
    for (size_t c = 0; c < m_defaults.size(); ++c)
        if (m_defaults[c].delegate)
            m_view->setItemDelegateForColumn(int(c), m_defaults[c].delegate);
    // resetLayout applies an empty GridLayout, which sets every column to these defaults.
    resetLayout();
}

void DataGrid::setSourceModel(QAbstractItemModel* model)
{
    // The connections to the old DatasetModel and its dataset are dropped before the new source is
    // set, so the old dataset no longer moves this grid.
    if (auto* old = qobject_cast<kv::db::DatasetModel*>(m_datasetModel)) {
        disconnect(old, nullptr, this, nullptr);
        disconnect(old->dataset(), nullptr, this, nullptr);
    }
    m_datasetModel = qobject_cast<kv::db::DatasetModel*>(model);
    m_model->setSourceModel(model);
    if (auto* dm = qobject_cast<kv::db::DatasetModel*>(m_datasetModel)) {
        kv::db::Dataset* dataset = dm->dataset();
        connect(dataset, &kv::db::Dataset::stateChanged, this, [this](kv::db::DatasetState state) {
            // Set on entering Insert in an editable grid and cleared by any other state;
            // followSourceCurrent then opens an editor in the new row.
            m_editNewRow = isEditable() && state == kv::db::DatasetState::Insert;
        });
        // A post takes what the open editor holds, as bound controls hand theirs over.
        connect(dataset, &kv::db::Dataset::updateRecord, this, [this] {
            if (isEditable())
                commitEditor();
        });
        connect(dm, &kv::db::DatasetModel::currentRowChanged, this, &DataGrid::followSourceCurrent);
        // The view starts on the dataset's current row.
        followSourceCurrent(dm->currentRow());
    }
}

void DataGrid::setEditable(bool on)
{
    m_model->setEditable(on);
    // The delegate is made once and kept while editing is turned off and on again.
    if (on && !m_editDelegate) {
        m_editDelegate = new GridEditDelegate(
            [this](const QModelIndex& index) {
                auto* dm = qobject_cast<kv::db::DatasetModel*>(m_datasetModel);
                const int row = m_model->sourceRow(index.row());
                // Without a DatasetModel every edit may start; with one, a view row with no source
                // row (below 0) refuses, and otherwise beginEdit decides.
                return !dm || (row >= 0 && dm->beginEdit(row));
            },
            this);
        m_view->setItemDelegate(m_editDelegate);
    }
    setCellEditing(m_view, on);
    // The grid's own keys come first (the filter installed last sees the events first).
    m_view->removeEventFilter(this);
    m_view->installEventFilter(this);
}

bool DataGrid::isEditable() const
{
    return m_model->isEditable();
}

bool DataGrid::commitEditor()
{
    return commitOpenEditor(m_view);
}

void DataGrid::discardEditor()
{
    discardOpenEditor(m_view);
}

void DataGrid::editField(const QString& field)
{
    const int column = columnOfField(field);
    const int row = m_view->currentIndex().row();
    // Nothing happens when there is no current row, the field is unknown or its column is hidden,
    // nor, below, when the cell is not editable.
    if (column < 0 || row < 0 || m_view->horizontalHeader()->isSectionHidden(column))
        return;
    const QModelIndex index = m_model->index(row, column);
    if (!(m_model->flags(index) & Qt::ItemIsEditable))
        return;
    // Made current first, so the editor opens in the row the dataset follows.
    m_view->setCurrentIndex(index);
    m_view->edit(index);
}

void DataGrid::editFirstColumn()
{
    const QHeaderView* header = m_view->horizontalHeader();
    const int row = m_view->currentIndex().row();
    if (row < 0)
        return;
    // Columns are searched in visual order, so the editor opens in the first editable visible
    // column on screen.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (header->isSectionHidden(c) || !(m_model->flags(m_model->index(row, c)) & Qt::ItemIsEditable))
            continue;
        editField(m_model->columns()[size_t(c)].field);
        return;
    }
}

QAbstractItemModel* DataGrid::sourceModel() const
{
    return m_model->sourceModel();
}

int DataGrid::columnOfField(const QString& field) const
{
    return m_model->columnOfField(field);
}

void DataGrid::setSortingEnabled(bool on)
{
    // Turning sorting off also drops the sort keys.
    m_sorting = on;
    m_view->horizontalHeader()->setSortIndicatorShown(on);
    if (!on)
        clearSort();
}

void DataGrid::setGroupingEnabled(bool on)
{
    m_grouping = on;
    // Turning grouping off hides the panel and removes every grouping.
    m_groupPanel->setVisible(on);
    if (!on)
        clearGrouping();
}

void DataGrid::setColumnsMovable(bool on)
{
    m_view->horizontalHeader()->setSectionsMovable(on);
}

void DataGrid::setFooterVisible(bool on)
{
    m_footer->setVisible(on);
}

// --- sorting and grouping ---

void DataGrid::setSortKeys(std::vector<GridSortKey> keys)
{
    m_model->setSortKeys(std::move(keys));
    updateSortIndicator();
}

void DataGrid::setGroupColumns(std::vector<int> columns)
{
    m_model->setGroupColumns(std::move(columns));
    updateGroupPanel();
}

void DataGrid::sortBy(const QString& field, Qt::SortOrder order, bool addKey)
{
    const int c = columnOfField(field);
    if (c < 0)
        return;
    // With addKey the other keys stay and this column's key moves to the end; without it, this
    // column becomes the only key. For example, [A asc, B desc] with sortBy(A, descending, true)
    // gives [B desc, A desc].
    std::vector<GridSortKey> keys = addKey ? m_model->sortKeys() : std::vector<GridSortKey>{};
    std::erase_if(keys, [c](const GridSortKey& k) { return k.column == c; });
    keys.push_back({c, order});
    m_model->setSortKeys(std::move(keys), true);
    updateSortIndicator();
}

void DataGrid::clickHeader(int column, Qt::KeyboardModifiers modifiers)
{
    if (!m_sorting || column < 0 || column >= m_model->columnCount())
        return;
    std::vector<GridSortKey> keys = m_model->sortKeys();
    auto it = std::find_if(keys.begin(), keys.end(), [column](const GridSortKey& k) { return k.column == column; });
    auto flip = [](Qt::SortOrder o) { return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder; };
    // Shift-click flips a column that is already a key, or adds it as a further ascending key: [A
    // asc] with Shift on B gives [A asc, B asc], and then Shift on A gives [A desc, B asc].
    if (modifiers & Qt::ShiftModifier) {
        if (it != keys.end())
            it->order = flip(it->order);
        else
            keys.push_back({column, Qt::AscendingOrder});
    } else if (keys.size() == 1 && it != keys.end()) {
        // A plain click on the only key flips its order.
        it->order = flip(it->order);
    } else {
        // Otherwise the column becomes the only key, flipped if it was a key and ascending if not:
        // [A asc, B asc] clicked on B gives [B desc].
        const Qt::SortOrder order = it != keys.end() ? flip(it->order) : Qt::AscendingOrder;
        keys = {{column, order}};
    }
    m_model->setSortKeys(std::move(keys), true);
    updateSortIndicator();
}

void DataGrid::clearSort()
{
    setSortKeys({});
}

std::vector<GridSortKey> DataGrid::sortKeys() const
{
    return m_model->sortKeys();
}

void DataGrid::updateSortIndicator()
{
    const auto& keys = m_model->sortKeys();
    QHeaderView* header = m_view->horizontalHeader();
    // The header shows one indicator, for the first key; -1 hides it.
    if (keys.empty())
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(keys.front().column, keys.front().order);
}

void DataGrid::groupBy(const QString& field)
{
    const int c = columnOfField(field);
    if (c < 0 || !m_grouping)
        return;
    std::vector<int> groups = m_model->groupColumns();
    // A column that already groups is not added twice; a new one groups below the existing groups.
    if (std::find(groups.begin(), groups.end(), c) == groups.end())
        groups.push_back(c);
    setGroupColumns(std::move(groups));
}

void DataGrid::ungroup(const QString& field)
{
    std::vector<int> groups = m_model->groupColumns();
    // An unknown field gives -1, which no group column equals, so only the panel is refreshed.
    std::erase(groups, columnOfField(field));
    setGroupColumns(std::move(groups));
}

void DataGrid::clearGrouping()
{
    setGroupColumns({});
}

QStringList DataGrid::groupFields() const
{
    QStringList fields;
    for (int c : m_model->groupColumns())
        fields << m_model->columns()[size_t(c)].field;
    return fields;
}

void DataGrid::expandAll()
{
    m_model->setAllExpanded(true);
}

void DataGrid::collapseAll()
{
    m_model->setAllExpanded(false);
}

void DataGrid::toggleGroup(int row)
{
    // Reads the row's expanded state from column 0 and asks for the opposite.
    m_model->setExpanded(row, !m_model->data(m_model->index(row, 0), GridExpandedRole).toBool());
}

void DataGrid::updateGroupPanel()
{
    QStringList captions;
    for (int c : m_model->groupColumns()) {
        const GridColumn& col = m_model->columns()[size_t(c)];
        captions << (col.caption.isEmpty() ? col.field : col.caption);
    }
    // The group captions appear in grouping order, joined by an arrow; the hint text shows only
    // while nothing groups.
    m_groupFields->setText(captions.join(QStringLiteral("  ›  ")));
    m_groupFields->setVisible(!captions.isEmpty());
    m_groupText->setVisible(captions.isEmpty());
}

void DataGrid::updateGroupTextColumn()
{
    const QHeaderView* header = m_view->horizontalHeader();
    // The first visible column in visual order carries the group rows' text; when every column is
    // hidden, the previous choice stays.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) {
            m_model->setGroupTextColumn(logical);
            return;
        }
    }
}

void DataGrid::setupHeader(QHeaderView* header)
{
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click sorts, except the one ended by the release startGroupDrag sends.
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int c) {
                if (!m_ignoreHeaderClick)
                    clickHeader(c, QGuiApplication::keyboardModifiers());
            });
    // The header's viewport is filtered to catch the upward press-and-drag that starts a group
    // drag.
    header->viewport()->installEventFilter(this);
    connect(header, &QWidget::customContextMenuRequested, this, &DataGrid::showHeaderMenu);
    auto repaintFooter = [this] { m_footer->update(); };
    connect(header, &QHeaderView::sectionResized, m_footer, repaintFooter);
    // A moved column can change which column is first visible, and so which one holds the group
    // text.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        m_footer->update();
        updateGroupTextColumn();
    });
    connect(header, &QHeaderView::geometriesChanged, m_footer, repaintFooter);
}

void DataGrid::setBandedHeader()
{
    // Only one BandHeader is made; later calls keep it.
    if (dynamic_cast<BandHeader*>(m_view->horizontalHeader()))
        return;
    // Movability is carried over, because setupHeader makes every new header movable.
    const bool movable = m_view->horizontalHeader()->sectionsMovable();
    auto* header = new BandHeader(m_view);
    m_view->setHorizontalHeader(header);
    setupHeader(header);
    header->setSectionsMovable(movable);
}

void DataGrid::setColumnBand(const QString& field, const QString& band)
{
    const int c = columnOfField(field);
    if (c < 0 || m_model->column(c).band == band)
        return;
    m_model->column(c).band = band;
    // The header is told that this column's header data changed, so it repaints.
    emit m_model->headerDataChanged(Qt::Horizontal, c, c);
}

void DataGrid::setColumnCaption(const QString& field, const QString& caption)
{
    const int c = columnOfField(field);
    if (c < 0 || m_model->column(c).caption == caption)
        return;
    m_model->column(c).caption = caption;
    emit m_model->headerDataChanged(Qt::Horizontal, c, c);
}

// --- columns ---

void DataGrid::setColumnVisible(const QString& field, bool visible)
{
    const int c = columnOfField(field);
    if (c < 0)
        return;
    // Hiding or showing can change which column is first visible, so the group text column is
    // chosen again.
    m_view->horizontalHeader()->setSectionHidden(c, !visible);
    updateGroupTextColumn();
    m_footer->update();
}

bool DataGrid::isColumnVisible(const QString& field) const
{
    const int c = columnOfField(field);
    return c >= 0 && !m_view->horizontalHeader()->isSectionHidden(c);
}

void DataGrid::setColumnWidth(const QString& field, int width)
{
    const int c = columnOfField(field);
    // A width of zero or less is ignored.
    if (c >= 0 && width > 0)
        m_view->horizontalHeader()->resizeSection(c, width);
}

int DataGrid::columnWidth(const QString& field) const
{
    const int c = columnOfField(field);
    return c < 0 ? 0 : m_view->horizontalHeader()->sectionSize(c);
}

void DataGrid::moveColumn(const QString& field, int visualIndex)
{
    const int c = columnOfField(field);
    QHeaderView* header = m_view->horizontalHeader();
    // visualIndex is a target position in the header's visual order; a position out of range
    // leaves the columns as they are.
    if (c >= 0 && visualIndex >= 0 && visualIndex < header->count())
        header->moveSection(header->visualIndex(c), visualIndex);
}

QStringList DataGrid::visibleFields() const
{
    QStringList fields;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            fields << m_model->columns()[size_t(logical)].field;
    }
    return fields;
}

void DataGrid::setSummary(const QString& field, SummaryKind kind)
{
    const int c = columnOfField(field);
    if (c < 0)
        return;
    m_model->column(c).summary = kind;
    setSortKeys(m_model->sortKeys()); // recomputes the summaries
    m_footer->update();
}

QString DataGrid::footerText(const QString& field) const
{
    return m_model->summaryText(columnOfField(field));
}

QVariant DataGrid::footerValue(const QString& field) const
{
    return m_model->summaryValue(columnOfField(field));
}

// --- current row and selection ---

int DataGrid::currentSourceRow() const
{
    return m_model->sourceRow(m_view->currentIndex().row());
}

void DataGrid::setCurrentSourceRow(int row)
{
    // The groups holding the row are expanded first, since a row inside a collapsed group has no
    // view row; a row still not shown leaves the current row as it is.
    m_model->expandToSource(row);
    const int r = m_model->rowOfSource(row);
    if (r < 0)
        return;
    // The current column is kept, or column 0 when there is none.
    const int column = std::max(0, m_view->currentIndex().column());
    const QModelIndex index = m_model->index(r, column);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

// Reads rows from the selection's ranges instead of asking about every row. A range over every
// column marks its rows at once; only rows of partial ranges go through isRowSelected. A flag per
// row gives a sorted result without repeats: rows 2–4 selected whole plus row 3 in columns 0–1
// give [2, 3, 4].
std::vector<int> selectedViewRows(const QItemSelectionModel& selectionModel)
{
    const QAbstractItemModel* model = selectionModel.model();
    if (!model)
        return {};
    const int rows = model->rowCount();
    const int lastColumn = model->columnCount() - 1;
    std::vector<char> selected(size_t(std::max(rows, 0)), 0);
    std::vector<int> inParts;
    const QItemSelection ranges = selectionModel.selection();
    for (const QItemSelectionRange& range : ranges) {
        // Invalid ranges and ranges under a parent index are skipped; only top-level rows count.
        if (!range.isValid() || range.parent().isValid())
            continue;
        const bool wholeRows = range.left() <= 0 && range.right() >= lastColumn;
        // Clamped to the model's rows, so a range beyond them cannot index past the flags.
        for (int row = std::max(range.top(), 0); row <= std::min(range.bottom(), rows - 1); ++row) {
            if (wholeRows)
                selected[size_t(row)] = 1;
            else
                inParts.push_back(row);
        }
    }
    // A row whose columns were selected in parts counts when the parts cover it (only such rows are checked).
    for (int row : inParts)
        if (!selected[size_t(row)] && selectionModel.isRowSelected(row, {}))
            selected[size_t(row)] = 1;
    std::vector<int> result;
    for (int row = 0; row < rows; ++row)
        if (selected[size_t(row)])
            result.push_back(row);
    return result;
}

std::vector<int> DataGrid::selectedSourceRows() const
{
    std::vector<int> result;
    // seen is sized by the source rows. A group row adds every source row under it, and a row
    // reached both through its group and by itself is listed once.
    std::vector<char> seen(size_t(sourceModel() ? sourceModel()->rowCount() : 0), 0);
    auto add = [&](int s) {
        if (s >= 0 && size_t(s) < seen.size() && !seen[size_t(s)]) {
            seen[size_t(s)] = 1;
            result.push_back(s);
        }
    };
    for (int row : selectedViewRows(*m_view->selectionModel())) {
        if (m_model->isGroupRow(row))
            for (int s : m_model->sourceRowsOfGroup(row))
                add(s);
        else
            add(m_model->sourceRow(row));
    }
    return result;
}

void DataGrid::selectSourceRows(const std::vector<int>& rows)
{
    std::vector<int> viewRows;
    viewRows.reserve(rows.size());
    for (int s : rows)
        if (const int r = m_model->rowOfSource(s); r >= 0)
            viewRows.push_back(r);
    std::sort(viewRows.begin(), viewRows.end());
    // One range per run of rows: the selection model compares and searches its ranges one by one.
    QItemSelection selection;
    const int last = m_model->columnCount() - 1;
    for (size_t i = 0; i < viewRows.size();) {
        size_t end = i + 1;
        // A run goes on while each row is at most one more than the one before it: [1, 2, 3, 7, 8]
        // makes the ranges 1–3 and 7–8, and a repeated row stays in its run.
        while (end < viewRows.size() && viewRows[end] <= viewRows[end - 1] + 1)
            ++end;
        selection.append(QItemSelectionRange(m_model->index(viewRows[i], 0), m_model->index(viewRows[end - 1], last)));
        i = end;
    }
    // Emptied first: the model compares an old selection with a new one range by range.
    QItemSelectionModel* model = m_view->selectionModel();
    if (model->hasSelection()) {
        // clearSelection emits selectionChanged, and marking it as restoring keeps that quiet. The
        // earlier value is put back, so a call from restoreSelection leaves m_restoring set.
        const bool restoring = std::exchange(m_restoring, true);
        model->clearSelection();
        m_restoring = restoring;
    }
    model->select(selection, QItemSelectionModel::Select);
}

int DataGrid::shownRowCount() const
{
    // Counts source rows, so group rows and folding do not change it.
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

void DataGrid::saveSelection()
{
    const QModelIndex current = m_view->currentIndex();
    // A group row is remembered by its group key and a data row by its source row; only data rows
    // of the selection are kept.
    m_keptCurrentSource = m_model->sourceRow(current.row());
    m_keptCurrentGroup = m_model->groupKey(current.row());
    m_keptColumn = std::max(0, current.column());
    m_keptSelection.clear();
    for (int row : selectedViewRows(*m_view->selectionModel()))
        if (!m_model->isGroupRow(row))
            m_keptSelection.push_back(m_model->sourceRow(row));
}

void DataGrid::restoreSelection()
{
    m_restoring = true;
    updateGroupTextColumn();
    int row = -1;
    // With a DatasetModel and no group row kept, the dataset's current row replaces the saved one,
    // since it may have moved during the reset.
    if (auto* dm = qobject_cast<kv::db::DatasetModel*>(m_datasetModel); dm && m_keptCurrentGroup.isEmpty())
        m_keptCurrentSource = dm->currentRow();
    // A saved source row is used only if it still falls inside the source's rows.
    if (!m_keptCurrentGroup.isEmpty())
        row = m_model->rowOfGroupKey(m_keptCurrentGroup);
    else if (m_keptCurrentSource >= 0 && m_keptCurrentSource < shownRowCount())
        row = m_model->rowOfSource(m_keptCurrentSource);
    if (row >= 0) {
        // The kept column is clamped to the new column count. NoUpdate moves the current index
        // without touching the selection, which is rebuilt below.
        const QModelIndex index = m_model->index(row, std::min(m_keptColumn, m_model->columnCount() - 1));
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(index);
    }
    // Kept rows past the end of the new source are dropped before being selected again.
    std::erase_if(m_keptSelection, [this](int s) { return s >= shownRowCount(); });
    selectSourceRows(m_keptSelection);
    // Cleared only after the selection is rebuilt, so viewCurrentChanged and selectionChanged stay
    // quiet throughout.
    m_restoring = false;
    m_footer->update();
}

void DataGrid::followSourceCurrent(int row)
{
    // The view moves only when it stands elsewhere, which ends the round trip through
    // viewCurrentChanged.
    if (row >= 0 && row != currentSourceRow())
        setCurrentSourceRow(row);
    // The editor for a new row opens once, when the view stands on the row the dataset inserted.
    if (m_editNewRow && row >= 0 && row == currentSourceRow()) {
        m_editNewRow = false;
        editFirstColumn();
    }
}

void DataGrid::viewCurrentChanged()
{
    // Changes made while restoring do not move the dataset.
    if (m_restoring)
        return;
    const int s = currentSourceRow();
    if (s < 0)
        return;
    // The dataset is set only when it differs, so a change that came from followSourceCurrent
    // stops here.
    if (auto* dm = qobject_cast<kv::db::DatasetModel*>(m_datasetModel); dm && dm->currentRow() != s)
        dm->setCurrentRow(s);
    emit currentSourceRowChanged(s);
}

// --- clipboard ---

std::vector<int> DataGrid::rowsToCopy() const
{
    std::vector<int> rows = selectedSourceRows();
    // With nothing selected, the current row is copied alone.
    if (rows.empty() && currentSourceRow() >= 0)
        rows.push_back(currentSourceRow());
    return rows;
}

std::vector<int> DataGrid::shownColumns() const
{
    std::vector<int> columns;
    const QHeaderView* header = m_view->horizontalHeader();
    // Hidden columns are left out; the others come in their order on screen.
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            columns.push_back(header->logicalIndex(v));
    return columns;
}

QString DataGrid::rowText(int sourceRow, const std::vector<int>& columns) const
{
    QString line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += QLatin1Char('\t');
        line += cellText(m_model->displayText(sourceRow, columns[i]));
    }
    return line;
}

QString DataGrid::selectedRowsText() const
{
    const std::vector<int> columns = shownColumns();
    QStringList lines;
    for (int s : rowsToCopy())
        lines << rowText(s, columns);
    return lines.join(QLatin1Char('\n'));
}

void DataGrid::copyToClipboard() const
{
    const std::vector<int> rows = rowsToCopy();
    if (rows.empty())
        return;
    const std::vector<int> columns = shownColumns();
    // The lines are built on demand through the lambda; the grid's own Dialogs are used when set,
    // else Dialogs::current().
    CopyLinesToClipboard(
        int(rows.size()), [&](int i) { return rowText(rows[size_t(i)], columns); }, QStringLiteral("\n"), false,
        m_dialogs ? *m_dialogs : Dialogs::current());
}

// --- layout ---

GridLayout DataGrid::layout() const
{
    GridLayout l;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        const bool hidden = header->isSectionHidden(c);
        // A hidden column stores its default width, since sectionSize gives 0 for a hidden
        // section.
        l.columns.push_back({m_model->columns()[size_t(c)].field, !hidden,
                             hidden ? m_defaults[size_t(c)].width : header->sectionSize(c)});
    }
    for (const GridSortKey& k : m_model->sortKeys())
        l.sortKeys.push_back({m_model->columns()[size_t(k.column)].field, k.order});
    l.groupFields = groupFields();
    // The summaries of every column are stored in definition order, hidden columns included.
    for (const GridColumn& col : m_model->columns())
        l.summaries.push_back({col.field, col.summary});
    return l;
}

void DataGrid::applyLayout(const GridLayout& l)
{
    const int n = m_model->columnCount();
    QHeaderView* header = m_view->horizontalHeader();
    std::vector<int> order;
    std::vector<const GridLayout::Column*> stored(size_t(n), nullptr);
    // Columns are matched by field. Unknown fields are ignored, and for a field listed twice the
    // first entry wins.
    for (const GridLayout::Column& col : l.columns) {
        const int c = columnOfField(col.field);
        if (c >= 0 && !stored[size_t(c)]) {
            stored[size_t(c)] = &col;
            order.push_back(c);
        }
    }
    // Columns the layout does not know go right after the column that precedes them in the definition (the
    // first ones first).
    std::vector<int> placed;
    placed.reserve(size_t(n));
    // Example: with the definition A B C D and a layout that knows D and B, the unknown columns at
    // the start come first (A), then D with no follower, then B followed by C, giving A D B C.
    auto placeFollowers = [&](int c) {
        for (int u = c + 1; u < n && !stored[size_t(u)]; ++u)
            placed.push_back(u);
    };
    placeFollowers(-1);
    for (int c : order) {
        placed.push_back(c);
        placeFollowers(c);
    }
    order = std::move(placed);
    // Each column is moved into place from left to right, so a move never disturbs the positions
    // already set.
    for (int v = 0; v < n; ++v)
        header->moveSection(header->visualIndex(order[size_t(v)]), v);
    for (int c = 0; c < n; ++c) {
        const GridColumn& def = m_defaults[size_t(c)];
        const GridLayout::Column* col = stored[size_t(c)];
        // A width of zero or less, or a column the layout lacks, falls back to the definition;
        // visibility falls back the same way.
        header->resizeSection(c, col && col->width > 0 ? col->width : def.width);
        header->setSectionHidden(c, col ? !col->visible : !def.visible);
        // Summaries are first reset to the defaults, and the layout's are then laid over them, so
        // an empty layout restores every default.
        m_model->column(c).summary = def.summary;
    }
    for (const GridLayout::Summary& s : l.summaries) {
        const int c = columnOfField(s.field);
        if (c >= 0)
            m_model->column(c).summary = s.kind;
    }
    std::vector<GridSortKey> keys;
    // Sort keys and groups are taken only while sorting or grouping is enabled; otherwise both end
    // up empty.
    if (m_sorting)
        for (const GridLayout::SortKey& k : l.sortKeys)
            if (const int c = columnOfField(k.field); c >= 0)
                keys.push_back({c, k.order});
    std::vector<int> groups;
    if (m_grouping)
        for (const QString& g : l.groupFields)
            if (const int c = columnOfField(g); c >= 0)
                groups.push_back(c);
    // Groups and order made at once: a grid that needs every row reads it on the cancellable path first.
    m_model->setGroupsAndSortKeys(std::move(groups), std::move(keys));
    updateSortIndicator();
    updateGroupPanel();
    updateGroupTextColumn();
    m_footer->update();
}

bool DataGrid::saveLayout(QIODevice& device) const
{
    return layout().write(device);
}

bool DataGrid::saveLayout(const QString& fileName) const
{
    kv::SaveFile file(fileName);
    // The layout is written through kv::SaveFile; a failed write cancels the file instead of
    // committing it.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!saveLayout(file)) {
        file.cancelWriting();
        return false;
    }
    return kv::commitSaveFile(file);
}

bool DataGrid::loadLayout(QIODevice& device)
{
    const std::optional<GridLayout> l = GridLayout::read(device);
    if (!l)
        return false;
    applyLayout(*l);
    return true;
}

bool DataGrid::loadLayout(const QString& fileName)
{
    QFile file(fileName);
    // When the file cannot be opened or the layout cannot be read, the result is false and the
    // grid is unchanged.
    return file.open(QIODevice::ReadOnly) && loadLayout(file);
}

void DataGrid::resetLayout()
{
    // Groups are expanded first; the empty layout then clears sorting and grouping and restores
    // every default.
    m_model->setAllExpanded(true);
    applyLayout(GridLayout{});
}

// --- printing ---

GridTable DataGrid::table() const
{
    // A snapshot for printing: the visible columns in screen order with their captions, widths and
    // alignments, the display text of every view row (group rows included and marked), and the
    // footer only when some summary has text.
    GridTable t;
    std::vector<int> columns;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (header->isSectionHidden(c))
            continue;
        columns.push_back(c);
        t.captions << m_model->headerData(c, Qt::Horizontal).toString();
        t.widths.push_back(header->sectionSize(c));
        t.alignments.push_back(m_model->columns()[size_t(c)].alignment);
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << m_model->index(r, c).data().toString();
        t.rows.push_back(cells);
        t.groupRows.push_back(m_model->isGroupRow(r));
    }
    bool anySummary = false;
    QStringList footer;
    for (int c : columns) {
        footer << m_model->summaryText(c);
        anySummary = anySummary || !footer.back().isEmpty();
    }
    if (anySummary)
        t.footer = footer;
    return t;
}

int GridTable::paint(QPainter& painter, const QRectF& area, int firstRow) const
{
    double total = 0;
    for (int w : widths)
        total += w;
    // With no width (no visible column) nothing is drawn and every row is reported done, so a page
    // loop ends.
    if (total <= 0)
        return int(rows.size());
    // Widths are scaled to the area: columns of 100 and 300 on an area 800 wide become 200 and
    // 600.
    const double scale = area.width() / total;
    const QFontMetricsF fm(painter.font(), painter.device());
    // A line is the font's height plus 30 percent.
    const double lineHeight = fm.height() * 1.3;
    double y = area.top();
    auto drawLine = [&](const QStringList& cells, bool bold, bool group) {
        QFont f = painter.font();
        f.setBold(bold);
        painter.save();
        painter.setFont(f);
        double x = area.left();
        for (int i = 0; i < cells.size() && size_t(i) < widths.size(); ++i) {
            const double w = widths[size_t(i)] * scale;
            // Text is inset 2 units on each side. A group row's first cell spans the whole width,
            // left-aligned, and ends its line.
            const QRectF cell(x + 2, y, (group && i == 0 ? area.width() : w) - 4, lineHeight);
            const Qt::Alignment h = group && i == 0 ? Qt::AlignLeft : (alignments[size_t(i)] & Qt::AlignHorizontal_Mask);
            painter.drawText(cell, int(h | Qt::AlignVCenter), fm.elidedText(cells[i], Qt::ElideRight, cell.width()));
            if (group && i == 0)
                break;
            x += w;
        }
        painter.restore();
        y += lineHeight;
    };
    drawLine(captions, true, false);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    int row = std::max(0, firstRow);
    // Rows are drawn while a whole line still fits; the returned row is where the next page
    // starts.
    for (; size_t(row) < rows.size() && y + lineHeight <= area.bottom(); ++row)
        drawLine(rows[size_t(row)], groupRows[size_t(row)], groupRows[size_t(row)]);
    // The footer comes only after the last row, and only when one more line still fits.
    if (size_t(row) == rows.size() && !footer.isEmpty() && y + lineHeight <= area.bottom()) {
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        drawLine(footer, true, false);
    }
    return row;
}

// --- menus and keys ---

void DataGrid::showHeaderMenu(const QPoint& pos)
{
    QHeaderView* header = m_view->horizontalHeader();
    // A click outside every section gives -1 and a menu with only the grid-wide actions.
    const int c = header->logicalIndexAt(pos);
    QMenu menu;
    if (c >= 0) {
        const QString field = m_model->columns()[size_t(c)].field;
        if (m_sorting) {
            menu.addAction(QStringLiteral("Sorteer oplopend"), this, [this, field] { sortBy(field, Qt::AscendingOrder); });
            menu.addAction(QStringLiteral("Sorteer aflopend"), this, [this, field] { sortBy(field, Qt::DescendingOrder); });
        }
        if (m_grouping) {
            if (groupFields().contains(field, Qt::CaseInsensitive))
                menu.addAction(QStringLiteral("Groepering op deze kolom opheffen"), this, [this, field] { ungroup(field); });
            else
                menu.addAction(QStringLiteral("Groeperen op deze kolom"), this, [this, field] { groupBy(field); });
        }
        menu.addAction(QStringLiteral("Kolom verbergen"), this, [this, field] { setColumnVisible(field, false); });
        addFilterMenu(menu, c);
    }
    if (m_sorting && !m_model->sortKeys().empty())
        menu.addAction(QStringLiteral("Sortering opheffen"), this, &DataGrid::clearSort);
    if (m_grouping && !m_model->groupColumns().empty()) {
        menu.addAction(QStringLiteral("Groepering opheffen"), this, &DataGrid::clearGrouping);
        menu.addAction(QStringLiteral("Alles uitklappen"), this, &DataGrid::expandAll);
        menu.addAction(QStringLiteral("Alles inklappen"), this, &DataGrid::collapseAll);
    }
    QMenu* columns = menu.addMenu(QStringLiteral("Kolommen"));
    // Every column, hidden or shown, gets a checkable entry that shows or hides it.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        QAction* a = columns->addAction(m_model->headerData(logical, Qt::Horizontal).toString());
        a->setCheckable(true);
        a->setChecked(!header->isSectionHidden(logical));
        const QString field = m_model->columns()[size_t(logical)].field;
        connect(a, &QAction::toggled, this, [this, field](bool on) { setColumnVisible(field, on); });
    }
    menu.addAction(QStringLiteral("Standaard indeling"), this, &DataGrid::resetLayout);
    menu.exec(header->mapToGlobal(pos));
}

void DataGrid::showFooterMenu(const QPoint& pos)
{
    const QHeaderView* header = m_view->horizontalHeader();
    // The same offset the footer paints with turns the click's x into header viewport coordinates.
    const int offset = m_view->x() + m_view->viewport()->x() - m_footer->x();
    const int c = header->logicalIndexAt(pos.x() - offset);
    if (c < 0)
        return;
    const QString field = m_model->columns()[size_t(c)].field;
    QMenu menu;
    const std::pair<SummaryKind, QString> kinds[] = {
        {SummaryKind::None, QStringLiteral("Geen")},     {SummaryKind::Count, QStringLiteral("Aantal")},
        {SummaryKind::Sum, QStringLiteral("Som")},       {SummaryKind::Min, QStringLiteral("Minimum")},
        {SummaryKind::Max, QStringLiteral("Maximum")},   {SummaryKind::Avg, QStringLiteral("Gemiddelde")},
    };
    for (const auto& [kind, text] : kinds) {
        // kind = kind copies the structured binding into the lambda, since a structured binding
        // cannot be captured by name before C++20.
        QAction* a = menu.addAction(text, this, [this, field, kind = kind] { setSummary(field, kind); });
        a->setCheckable(true);
        a->setChecked(m_model->columns()[size_t(c)].summary == kind);
    }
    menu.exec(m_footer->mapToGlobal(pos));
}

void DataGrid::startGroupDrag()
{
    const int column = m_dragColumn;
    // Cleared first, so the mouse events sent below cannot start a second drag.
    m_dragColumn = -1;
    QWidget* headerPort = m_view->horizontalHeader()->viewport();
    // End the header's own press or move where it began, so that it neither sorts nor moves.
    m_ignoreHeaderClick = true;
    // A release sent at the press point ends the header's own press. m_ignoreHeaderClick blocks
    // the sort a sectionClicked from it would start, and the indicator is set again in case the
    // header changed it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_dragStart), QPointF(headerPort->mapToGlobal(m_dragStart)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(headerPort, &release);
    m_ignoreHeaderClick = false;
    updateSortIndicator();

    auto* mime = new QMimeData;
    mime->setData(kColumnMime, m_model->columns()[size_t(column)].field.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec blocks until a drop or a cancel; the group panel's filter handles the drop.
    drag->exec(Qt::MoveAction);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->horizontalHeader()->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
                m_dragColumn = m_view->horizontalHeader()->logicalIndexAt(pos);
                m_dragStart = pos;
            } else if (type == QEvent::MouseMove && m_dragColumn >= 0 && m_grouping && m_groupPanel->isVisible()
                       && (mouse->buttons() & Qt::LeftButton) && pos.y() < -QApplication::startDragDistance()) {
                // A drag starts only on a left-button move that began on a column, with grouping
                // on and the panel shown, once the pointer is above the header by more than the
                // drag distance; with a distance of 10, y must fall below -10.
                startGroupDrag();
                return true;
            } else if (type == QEvent::MouseButtonRelease) {
                m_dragColumn = -1;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_groupPanel) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (m_grouping && drag->mimeData()->hasFormat(kColumnMime))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Drag events are taken either way; ignore() refuses data that is not a column.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop is taken even when refused, so it goes no further.
            if (!m_grouping || !drop->mimeData()->hasFormat(kColumnMime))
                return true;
            groupBy(QString::fromUtf8(drop->mimeData()->data(kColumnMime)));
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_view->currentIndex().row();
        // Copy runs the window's copy-all action when one is set; otherwise the grid copies its
        // rows itself.
        if (key->matches(QKeySequence::Copy)) {
            if (m_copyAll)
                m_copyAll->trigger();
            else
                copyToClipboard();
            return true;
        }
        if (m_copySelection && key->key() == Qt::Key_C && key->modifiers() == (Qt::ControlModifier | Qt::AltModifier)) {
            m_copySelection->trigger();
            return true;
        }
        // Delete with no modifier only emits deleteRequested; what is deleted is up to the
        // receiver.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            emit deleteRequested();
            return true;
        }
        // On a group row, Right or Plus opens a closed group and Left or Minus closes an open one;
        // otherwise the key goes on to the view.
        if (m_model->isGroupRow(row)) {
            const bool expanded = m_model->data(m_model->index(row, 0), GridExpandedRole).toBool();
            if ((key->key() == Qt::Key_Right || key->key() == Qt::Key_Plus) && !expanded) {
                m_model->setExpanded(row, true);
                return true;
            }
            if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Minus) && expanded) {
                m_model->setExpanded(row, false);
                return true;
            }
        }
        // Return from an open cell editor hands its value over (setCellEditing), it does not activate the row.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && row >= 0 && !m_model->isGroupRow(row)
            && !m_view->indexWidget(m_view->currentIndex())) {
            emit activated(m_model->sourceRow(row));
            return true;
        }
    }
    // Every other event goes on to the watched object.
    return QWidget::eventFilter(watched, event);
}

} // namespace kv::ui
