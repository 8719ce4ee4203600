#include "core/ui/listsform.h"

#include "core/dmod/lists.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::ui {

namespace {

QToolButton* navButton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    return b;
}

} // namespace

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
    m_grid->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    bindCurrentRow(m_grid, m_model);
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
        if (m_lists.tbAVBlistmaster().isEditing())
            QMetaObject::invokeMethod(
                this, [this] { m_lists.PostListEdit(); }, Qt::QueuedConnection);
    });

    auto* navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    auto* nav = new QHBoxLayout(navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(2);
    m_first = navButton(navigator, QStringLiteral("NavFirst"), QStringLiteral("|<"), QStringLiteral("Eerste"));
    m_prior = navButton(navigator, QStringLiteral("NavPrior"), QStringLiteral("<"), QStringLiteral("Vorige"));
    m_next = navButton(navigator, QStringLiteral("NavNext"), QStringLiteral(">"), QStringLiteral("Volgende"));
    m_last = navButton(navigator, QStringLiteral("NavLast"), QStringLiteral(">|"), QStringLiteral("Laatste"));
    m_insert =
        navButton(navigator, QStringLiteral("NavInsert"), QStringLiteral("+"), QStringLiteral("Maak nieuwe lijst"));
    m_delete =
        navButton(navigator, QStringLiteral("NavDelete"), QStringLiteral("-"), QStringLiteral("Verwijder lijst"));
    for (QToolButton* b : {m_first, m_prior, m_next, m_last, m_insert, m_delete})
        nav->addWidget(b);
    nav->addStretch();

    connect(m_first, &QToolButton::clicked, this, [this] {
        m_lists.PostListEdit();
        m_lists.tbAVBlistmaster().first();
    });
    connect(m_prior, &QToolButton::clicked, this, [this] {
        m_lists.PostListEdit();
        m_lists.tbAVBlistmaster().prior();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        m_lists.PostListEdit();
        m_lists.tbAVBlistmaster().next();
    });
    connect(m_last, &QToolButton::clicked, this, [this] {
        m_lists.PostListEdit();
        m_lists.tbAVBlistmaster().last();
    });
    connect(m_insert, &QToolButton::clicked, this, &TABlijstForm::newList);
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_lists.PostListEdit())
            m_lists.deleteCurrentList();
    });
    connect(&ds, &db::Dataset::currentRowChanged, this, &TABlijstForm::updateButtons);
    connect(&ds, &db::Dataset::resetDone, this, &TABlijstForm::updateButtons);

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
    right->addWidget(navigator);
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
    updateButtons();
}

TABlijstForm::~TABlijstForm() = default;

void TABlijstForm::newList()
{
    if (!m_lists.PostListEdit())
        return;
    const std::optional<QString> name =
        m_lists.dialogs().inputBox(QStringLiteral("Maak nieuwe lijst"), QStringLiteral("Lijstnaam:"), QString());
    if (name)
        m_lists.newList(name->trimmed());
}

void TABlijstForm::updateButtons()
{
    const db::Dataset& ds = m_lists.tbAVBlistmaster();
    const bool active = ds.isActive();
    const int row = ds.recNo();
    const int rows = ds.recordCount();
    m_first->setEnabled(active && row > 1);
    m_prior->setEnabled(active && row > 1);
    m_next->setEnabled(active && row < rows);
    m_last->setEnabled(active && row < rows);
    m_insert->setEnabled(active);
    m_delete->setEnabled(active && rows > 0);
}

void TABlijstForm::done(int result)
{
    try {
        db::Dataset& ds = m_lists.tbAVBlistmaster();
        if (ds.isEditing() && !m_lists.PostListEdit())
            ds.cancel();
    } catch (...) {
        // Closing never fails on a pending edit.
        if (m_lists.tbAVBlistmaster().isEditing())
            m_lists.tbAVBlistmaster().cancel();
    }
    QDialog::done(result == QDialog::Rejected ? QDialog::Accepted : result);
}

} // namespace kv::ui
