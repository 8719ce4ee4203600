/*
 * A modal picker for a list other than the given one. It opens a read-only dataset over
 * AVBLISTMASTER, ordered by ID, whose client filter drops the row holding the excluded ID. The
 * rows are shown in a single-selection grid with only the LISTDESCR column visible, and OK or a
 * double click accepts. After exec() the caller reads chosenListId(), which comes from the
 * dataset's current record. setCurrentListId swaps the excluded ID and re-reads the lists.
 */
#include "core/ui/listselectform.h"

#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/databinders.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::ui {

TSchedLijstSelectForm::TSchedLijstSelectForm(db::Connection& connection, qint64 currentListId, QWidget* parent)
    : QDialog(parent)
    , m_table(std::make_unique<db::Dataset>(connection))
    , m_currentId(currentListId)
{
    setObjectName(QStringLiteral("TSchedLijstSelectForm"));
    setWindowTitle(QStringLiteral("Selecteer Lijst"));

    m_table->setObjectName(QStringLiteral("tbSchedLijstSelect"));
    m_table->setTableName(QStringLiteral("AVBLISTMASTER"));
    m_table->setOrderBy(QStringLiteral("ID"));
    m_table->setReadOnly(true);
    // The lambda captures this rather than a copy of the ID, so each time it runs it tests against
    // whatever m_currentId holds then. That is what lets setCurrentListId change the excluded
    // list.
    m_table->setClientFilter(
        [this](const db::Record& r) { return r.value(QStringLiteral("ID")).asInt64() != m_currentId; });
    m_table->open();

    m_model = new db::DatasetModel(m_table.get(), this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    bindCurrentRow(m_grid, m_model);
    // The LISTDESCR index is looked up on every run. The lambda runs once now and again after each
    // model reset, so the hiding and the header text "Lijst" hold once the model has been rebuilt.
    auto showOnlyName = [this] {
        const int nameField = m_table->fieldIndex(QStringLiteral("LISTDESCR"));
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const bool isName = m_model->fieldIndexOfColumn(c) == nameField;
            m_grid->setColumnHidden(c, !isName);
            if (isName)
                m_model->setHeaderData(c, Qt::Horizontal, QStringLiteral("Lijst"));
        }
    };
    showOnlyName();
    connect(m_model, &QAbstractItemModel::modelReset, this, showOnlyName);
    // A double click accepts at once. chosenListId then reads the dataset's current record, not
    // the grid's selection.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    // As the default button, OK also takes Enter.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Annuleer"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons);
    resize(300, 300);
}

TSchedLijstSelectForm::~TSchedLijstSelectForm() = default;

void TSchedLijstSelectForm::setCurrentListId(qint64 id)
{
    // The ID must be stored before refresh(), because the filter reads it while the rows are read
    // again.
    m_currentId = id;
    m_table->refresh();
    // Places the cursor on the first offered list, so that list is the answer unless another row
    // is picked.
    m_table->first();
}

db::Dataset& TSchedLijstSelectForm::tbSchedLijstSelect() const
{
    return *m_table;
}

qint64 TSchedLijstSelectForm::chosenListId() const
{
    // Returns -1 when the dataset is closed or the filter left no rows, for example when the
    // current list is the only one.
    if (!m_table->isActive() || m_table->isEmpty())
        return -1;
    return m_table->value(QStringLiteral("ID")).toLongLong();
}

} // namespace kv::ui
