#pragma once

#include "platform/ui/navigatorbar.h"

#include <functional>

namespace kv::db {
class Dataset;
}

namespace kv::ui {

// A navigator bar on a dataset: first, prior, next, last, insert, delete, edit, post, cancel and refresh,
// each enabled by the dataset's state. A window may replace a button's action with its own.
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
    bool stateAllows(Btn button) const;

    kv::db::Dataset* m_dataset = nullptr;
    std::function<void()> m_actions[BtnCount];
    std::function<bool()> m_rules[BtnCount];
    QList<QMetaObject::Connection> m_connections;
};

} // namespace kv::ui
