#pragma once

#include <QObject>

#include <functional>

class QTableView;

namespace kv::ui {

// Keeps the numbers of a table view whole: before the view paints, a column too narrow for a number in one
// of the cells in view, or for the room extraWidth asks (a footer's summary under it), is widened to fit.
// Other texts keep the view's eliding.
class NumberFit : public QObject
{
public:
    // Pixels a column needs for what is drawn outside the view's cells; 0 for nothing.
    using ExtraWidth = std::function<int(int column)>;

    explicit NumberFit(QTableView* view, ExtraWidth extraWidth = {});

    // Widens the columns in view that need it; true when any was widened.
    bool fit();

    // Digits with their separators, sign or percent sign: a text that must never lose a character.
    static bool isNumberText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_view;
    ExtraWidth m_extraWidth;
    bool m_fitting = false;
};

} // namespace kv::ui
