#pragma once

// What a table view shows of its numbers: the cells in view whose number is wider than the room its column
// leaves for text (the style's text margins on both sides), so that the view would cut digits off.

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QTableView>

namespace kv::test {

// The texts shown in the column under the header caption, row by row; empty when no column has that caption.
inline QStringList columnTexts(const QAbstractItemModel& model, const QString& caption)
{
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (model.headerData(c, Qt::Horizontal).toString() != caption)
            continue;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.index(r, c).data().toString();
        break;
    }
    return texts;
}

inline bool looksLikeNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9.,]*$"));
    return number.match(text.trimmed()).hasMatch();
}

// "row,column: text" of every number cut off in the rows the view shows now.
inline QStringList cutNumbers(const QTableView& view)
{
    QStringList cut;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return cut;
    const int margin = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const int top = std::max(0, view.rowAt(0));
    int bottom = view.rowAt(view.viewport()->height() - 1);
    if (bottom < 0)
        bottom = model->rowCount() - 1;
    for (int row = top; row <= bottom; ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (view.isColumnHidden(column))
                continue;
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            if (!looksLikeNumber(text))
                continue;
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view.font());
            if (fm.horizontalAdvance(text) > view.columnWidth(column) - margin)
                cut << QStringLiteral("%1,%2: %3").arg(row).arg(column).arg(text);
        }
    }
    return cut;
}

} // namespace kv::test
