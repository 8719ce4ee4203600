#pragma once

#include "platform/ui/navigatorbar.h"

#include <QPointer>

#include <functional>

namespace kv::toolkit {

class TNumGrid;

enum class TNumGridBtn {
    ngbFirst, ngbPrior, ngbNext, ngbLast, ngbAdd, ngbInsert, ngbDelete, ngbEdit, ngbPost, ngbCancel, ngbRefresh
};

// Eleven buttons that move through and edit the rows of a numeric grid.
class TNumGridNavigator : public kv::ui::NavigatorBar
{
    Q_OBJECT

public:
    static constexpr int kButtonCount = 11;

    explicit TNumGridNavigator(QWidget* parent = nullptr);

    TNumGrid* numGrid() const { return m_grid; }
    void setNumGrid(TNumGrid* grid);
    void setVisibleButtons(const QList<TNumGridBtn>& buttons);
    kv::ui::NavigatorButton* button(TNumGridBtn b) const { return NavigatorBar::button(int(b)); }
    // Stored with the form; deleting asks by the grid's own rule.
    bool confirmDelete = true;
    std::function<void(TNumGridNavigator* sender, TNumGridBtn button)> afterClick;

    // The picture of a button, drawn by the program ("NYq_" + the button's name).
    static QIcon buttonIcon(TNumGridBtn button);

    void clickButton(TNumGridBtn button);

private:
    QPointer<TNumGrid> m_grid;
};

} // namespace kv::toolkit
