/*
 * A dialog that edits the list table held by the lists module. The grid shows only LISTDESCR and
 * allows renaming in place. A navigator steps through the rows, adds lists and deletes them. Every
 * move, insert and delete first stores a pending rename through PostListEdit, and delete and
 * insert go ahead only when that post succeeds. Closing stores or cancels any open edit, and the
 * dialog then reports Accepted even when it was rejected.
 */
#include "core/ui/listsform.h"

#include "core/dmod/lists.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/itemeditors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::ui {

TABlijstForm::TABlijstForm(kv::core::TJQEABDMod& lists, QWidget* parent)
    : QDialog(parent)
    , m_lists(lists)
{
    setObjectName(QStringLiteral("TABlijstForm"));
    setWindowTitle(QStringLiteral("Aanvoerbrieflijsten"));

    db::Dataset& ds = m_lists.tbAVBlistmaster();
    auto* label = new QLabel(QStringLiteral("Selecteer\neen\naanvoerbrieflijst\n\nof voeg toe \nmet \"+\""), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_model = new db::DatasetModel(&ds, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Unlike the picker, this grid lets cells be edited, which is how a list is renamed.
    setCellEditing(m_grid, true);
    bindCurrentRow(m_grid, m_model);
    // The LISTDESCR index is looked up again on each run. The lambda runs after every model reset,
    // so only the name column stays visible and keeps the header "Lijstnaam".
    auto showOnlyName = [this] {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const bool isName =
                m_model->fieldIndexOfColumn(c) == m_lists.tbAVBlistmaster().fieldIndex(QStringLiteral("LISTDESCR"));
            m_grid->setColumnHidden(c, !isName);
            if (isName)
                m_model->setHeaderData(c, Qt::Horizontal, QStringLiteral("Lijstnaam"));
        }
    };
    showOnlyName();
    connect(m_model, &QAbstractItemModel::modelReset, this, showOnlyName);
    // An in-place rename is stored at once; a duplicate name is refused and the old name comes back.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        // The post is queued through the event loop, so it runs after the code that emitted
        // dataChanged has returned, and only while the dataset is still in edit state at emit
        // time.
        if (m_lists.tbAVBlistmaster().isEditing())
            QMetaObject::invokeMethod(
                this, [this] { m_lists.PostListEdit(); }, Qt::QueuedConnection);
    });

    using Nav = DatasetNavigator;
    m_navigator = new DatasetNavigator(this);
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last, Nav::Insert, Nav::Delete});
    m_navigator->setButtonText(Nav::Insert, QStringLiteral("+"), QStringLiteral("Maak nieuwe lijst"));
    m_navigator->setButtonText(Nav::Delete, QStringLiteral("-"), QStringLiteral("Verwijder lijst"));
    // A pending rename is stored before every move.
    auto move = [this](void (db::Dataset::*step)()) {
        return [this, step] {
            m_lists.PostListEdit();
            (m_lists.tbAVBlistmaster().*step)();
        };
    };
    m_navigator->setAction(Nav::First, move(&db::Dataset::first));
    m_navigator->setAction(Nav::Prior, move(&db::Dataset::prior));
    m_navigator->setAction(Nav::Next, move(&db::Dataset::next));
    m_navigator->setAction(Nav::Last, move(&db::Dataset::last));
    m_navigator->setAction(Nav::Insert, [this] { newList(); });
    m_navigator->setAction(Nav::Delete, [this] {
        // The list is deleted only when the pending edit was stored. A refused post leaves the row
        // and the edit as they are.
        if (m_lists.PostListEdit())
            m_lists.deleteCurrentList();
    });
    m_navigator->setDataset(&ds);
    // A name being typed is handed over before the navigator acts.
    m_navigator->setView(m_grid);

    auto* close = new QPushButton(QStringLiteral("&Sluiten"), this);
    close->setObjectName(QStringLiteral("SluitenButton"));
    close->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    // The program has no help file on this platform.
    help->setVisible(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(objectName()); });

    auto* right = new QVBoxLayout;
    right->addWidget(m_navigator, 0, Qt::AlignLeft);
    right->addWidget(m_grid, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(420, 320);
}

TABlijstForm::~TABlijstForm() = default;

void TABlijstForm::newList()
{
    // A refused post ends here, before the name question is shown.
    if (!m_lists.PostListEdit())
        return;
    const std::optional<QString> name =
        m_lists.dialogs().inputBox(QStringLiteral("Maak nieuwe lijst"), QStringLiteral("Lijstnaam:"), QString());
    // A cancelled box gives an empty optional, and nothing happens. An entered name is trimmed, so
    // "  Week 3 " becomes "Week 3", and an all-blank entry reaches newList as an empty string.
    if (name)
        m_lists.newList(name->trimmed());
}

void TABlijstForm::done(int result)
{
    try {
        db::Dataset& ds = m_lists.tbAVBlistmaster();
        // When the open edit cannot be stored it is cancelled, so the dataset leaves edit state
        // and the old name comes back before the dialog goes.
        if (ds.isEditing() && !m_lists.PostListEdit())
            ds.cancel();
    } catch (...) {
        // Closing never fails on a pending edit.
        if (m_lists.tbAVBlistmaster().isEditing())
            m_lists.tbAVBlistmaster().cancel();
    }
    // Rejected is turned into Accepted, so Escape or the window's close button reports Accepted to
    // exec()'s caller. Any other result passes through unchanged.
    QDialog::done(result == QDialog::Rejected ? QDialog::Accepted : result);
}

} // namespace kv::ui
