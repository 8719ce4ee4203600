/*
 * Drives a dataset from a row of ten buttons. Each button is enabled only when both the dataset's
 * state and an optional rule from the window allow it, and it is re-checked whenever the dataset
 * signals a change of state, row or row count. A click first commits the open cell editor of the
 * grid or view that was set, or discards it for Cancel and Delete. It then runs either the
 * window's own action or the matching dataset call, and shows any database error to the user.
 */
#include "platform/ui/datasetnavigator.h"

#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/itemeditors.h"

#include <QAbstractItemView>

#include <algorithm>

namespace kv::ui {

using kv::db::Dataset;
using kv::db::DatasetState;

DatasetNavigator::DatasetNavigator(QWidget* parent)
    : NavigatorBar(parent)
{
    struct Def
    {
        const char* name;
        const char* text;
        const char* hint;
        bool repeat;
    };
    // The table's order fixes each button's index: the i-th entry becomes the button that Btn(i),
    // button(i) and setButtonVisible(i) refer to. Only Prior and Next are created with the repeat
    // flag.
    static const Def defs[BtnCount] = {
        {"NavFirst", "|<", "Eerste", false},        {"NavPrior", "<", "Vorige", true},
        {"NavNext", ">", "Volgende", true},         {"NavLast", ">|", "Laatste", false},
        {"NavInsert", "+", "Invoegen", false},      {"NavDelete", "-", "Verwijderen", false},
        {"NavEdit", "\u270e", "Wijzigen", false},   {"NavPost", "\u2713", "Opslaan", false},
        {"NavCancel", "\u2717", "Annuleren", false}, {"NavRefresh", "\u21bb", "Verversen", false},
    };
    for (const Def& d : defs)
        addButton(QString::fromLatin1(d.name), QIcon(), QString::fromUtf8(d.text), QString::fromUtf8(d.hint), d.repeat);
    connect(this, &NavigatorBar::buttonClicked, this, &DatasetNavigator::runButton);
    // With no dataset yet, stateAllows returns false, so every button starts disabled.
    updateButtons();
}

void DatasetNavigator::setDataset(Dataset* dataset)
{
    // Dropping the old connections stops a previous dataset's signals from updating this bar.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    if (m_dataset) {
        m_connections.append(connect(m_dataset, &Dataset::stateChanged, this, &DatasetNavigator::updateButtons));
        m_connections.append(connect(m_dataset, &Dataset::currentRowChanged, this, &DatasetNavigator::updateButtons));
        m_connections.append(connect(m_dataset, &Dataset::resetDone, this, &DatasetNavigator::updateButtons));
        m_connections.append(connect(m_dataset, &Dataset::rowInserted, this, &DatasetNavigator::updateButtons));
        m_connections.append(connect(m_dataset, &Dataset::rowRemoved, this, &DatasetNavigator::updateButtons));
        // Clearing the pointer on destruction keeps stateAllows and runAction from touching a
        // freed dataset.
        m_connections.append(connect(m_dataset, &QObject::destroyed, this, [this] {
            m_dataset = nullptr;
            updateButtons();
        }));
    }
    updateButtons();
}

void DatasetNavigator::setVisibleButtons(std::initializer_list<Btn> buttons)
{
    // A button missing from the list is hidden, so an empty list hides all of them.
    for (int i = 0; i < BtnCount; ++i)
        setButtonVisible(i, std::find(buttons.begin(), buttons.end(), Btn(i)) != buttons.end());
}

void DatasetNavigator::setAction(Btn button, std::function<void()> action)
{
    // An action also makes Insert, Delete, Edit, Post and Cancel count as allowed to modify in
    // stateAllows, hence the re-check.
    m_actions[button] = std::move(action);
    updateButtons();
}

void DatasetNavigator::setButtonText(Btn button, const QString& text, const QString& hint)
{
    NavigatorButton* b = this->button(int(button));
    b->setText(text);
    QStringList h = hints();
    // The hint list may be shorter than the button index. For example, setting Post (index 7) with
    // three hints pads the list to eight entries before replacing the last one.
    while (h.size() <= int(button))
        h.append(QString());
    h[int(button)] = hint;
    setHints(h);
}

void DatasetNavigator::setEnabledRule(Btn button, std::function<bool()> rule)
{
    // The rule is only re-evaluated on the dataset's signals or on calls to setAction and
    // setEnabledRule.
    m_rules[button] = std::move(rule);
    updateButtons();
}

bool DatasetNavigator::stateAllows(Btn button) const
{
    const Dataset* ds = m_dataset;
    if (!ds || !ds->isActive())
        return false;
    const bool browse = ds->state() == DatasetState::Browse;
    const bool editing = ds->isEditing();
    // A window's own action decides itself whether the dataset may change.
    const bool canModify = m_actions[button] || ds->canModify();
    // recNo is taken as 1-based here. On row 1, First and Prior are off. On row 5 of 5 with
    // nothing still to fetch, Next and Last are off.
    const int row = ds->recNo();
    // Rows still to be read count as rows after this one: they are not read for the buttons' sake.
    const bool more = ds->fetchPending();
    const bool empty = ds->isEmpty();
    switch (button) {
    case First:
    case Prior:
        return row > 1;
    case Next:
    case Last:
        return more || row < ds->recordCount();
    case Insert:
        return canModify;
    case Delete:
        return canModify && !empty;
    case Edit:
        return canModify && browse && !empty;
    case Post:
    case Cancel:
        return canModify && editing;
    case Refresh:
        return true;
    case BtnCount:
        break;
    }
    return false;
}

void DatasetNavigator::updateButtons()
{
    for (int i = 0; i < BtnCount; ++i) {
        // A button without a rule is limited by the dataset's state alone.
        const bool rule = m_rules[i] ? m_rules[i]() : true;
        button(i)->setEnabled(stateAllows(Btn(i)) && rule);
    }
}

void DatasetNavigator::setGrid(DataGrid* grid)
{
    // A grid and a view are exclusive: setting one clears the other.
    m_grid = grid;
    m_view = nullptr;
}

void DatasetNavigator::setView(QAbstractItemView* view)
{
    m_view = view;
    m_grid = nullptr;
}

bool DatasetNavigator::commitEditor()
{
    if (m_grid)
        return m_grid->commitEditor();
    if (m_view)
        return commitOpenEditor(static_cast<QAbstractItemView*>(m_view.data()));
    return true;
}

void DatasetNavigator::discardEditor()
{
    if (m_grid)
        m_grid->discardEditor();
    else if (m_view)
        discardOpenEditor(static_cast<QAbstractItemView*>(m_view.data()));
}

void DatasetNavigator::runButton(int index)
{
    if (index < 0 || index >= BtnCount)
        return;
    const Btn button = Btn(index);
    // Cancel and Delete throw the typed value away instead of writing it into a row that is about
    // to be cancelled or removed. Any other button stops when the editor refuses its value.
    if (button == Cancel || button == Delete)
        discardEditor();
    else if (!commitEditor())
        return;
    try {
        runAction(button);
    } catch (const kv::db::AbortError&) {
        // A hook stopped the action and has said why.
    } catch (const kv::db::DbError& e) {
        Dialogs::current().error(kv::db::userMessage(e));
    }
    // This runs after a failed or aborted action too, so the buttons match whatever state the
    // dataset was left in.
    updateButtons();
    // A new row takes the keys typed next in its first cell.
    auto* view = m_grid ? m_grid->view() : static_cast<QAbstractItemView*>(m_view.data());
    // An insert that threw or did not reach Insert state starts no editor. Without a current
    // index, the model row is taken as recNo minus one.
    if (button == Insert && view && m_dataset && m_dataset->state() == DatasetState::Insert) {
        const QModelIndex current = view->currentIndex();
        editNewRow(view, current.isValid() ? current.row() : m_dataset->recNo() - 1);
    }
}

void DatasetNavigator::runAction(Btn button)
{
    // A window's action replaces the default entirely and runs even without an active dataset.
    if (m_actions[button]) {
        m_actions[button]();
        return;
    }
    Dataset* ds = m_dataset;
    if (!ds || !ds->isActive())
        return;
    switch (button) {
    case First:
        ds->first();
        break;
    case Prior:
        ds->prior();
        break;
    case Next:
        ds->next();
        break;
    case Last:
        ds->last();
        break;
    case Insert:
        ds->insert();
        break;
    case Delete:
        ds->remove();
        break;
    case Edit:
        ds->edit();
        break;
    case Post:
        ds->post();
        break;
    case Cancel:
        ds->cancel();
        break;
    case Refresh:
        ds->refresh();
        break;
    case BtnCount:
        break;
    }
}

} // namespace kv::ui
