#pragma once

#include "platform/ui/navigatorbar.h"

#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace kv::db {
class Dataset;
}

namespace kv::ui {

class DataGrid;

// A navigator bar on a dataset: first, prior, next, last, insert, delete, edit, post, cancel and refresh,
// each enabled by the dataset's state. A window may replace a button's action with its own.
// With a grid (or a bare view over a DatasetModel) attached, every button first hands the value of an open
// cell editor to the dataset, and does nothing when the value is refused; cancel and delete drop the editor
// instead. A database error of a button's action is reported in a box; the dataset stays as it was.
class DatasetNavigator : public NavigatorBar
{
    Q_OBJECT

public:
    enum Btn { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, BtnCount };

    explicit DatasetNavigator(QWidget* parent = nullptr);

    kv::db::Dataset* dataset() const { return m_dataset; }
    void setDataset(kv::db::Dataset* dataset);

    // Shows only these buttons, in the bar's order.
    void setVisibleButtons(std::initializer_list<Btn> buttons);
    // The grid (or view) whose cell editor every button takes care of first.
    void setGrid(DataGrid* grid);
    void setView(QAbstractItemView* view);

    // Replaces the dataset action of a button.
    void setAction(Btn button, std::function<void()> action);
    // Sets the picture text and hint of a button (e.g. the window's own Dutch hints).
    void setButtonText(Btn button, const QString& text, const QString& hint);
    // An extra condition for a button's enabled state, on top of the dataset's state.
    void setEnabledRule(Btn button, std::function<bool()> rule);

    // Re-reads the enabled state of every button.
    void updateButtons();

private:
    void runButton(int index);
    void runAction(Btn button);
    bool stateAllows(Btn button) const;
    bool commitEditor();
    void discardEditor();

    kv::db::Dataset* m_dataset = nullptr;
    std::function<void()> m_actions[BtnCount];
    std::function<bool()> m_rules[BtnCount];
    QList<QMetaObject::Connection> m_connections;
    QPointer<DataGrid> m_grid;
    QPointer<QObject> m_view; // a QAbstractItemView
};

} // namespace kv::ui
