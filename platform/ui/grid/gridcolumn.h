#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractItemDelegate;

namespace kv::ui {

enum class SummaryKind { None, Count, Sum, Min, Max, Avg, Custom };

// A column of a DataGrid as the program defines it.
struct GridColumn
{
    QString field;   // the model column: DatasetModel field name, else the header text (UserRole first)
    QString caption; // empty: the field name
    QString band;    // with a banded header: the band drawn over this column and its neighbours of that band
    QString hint;    // the header's tooltip
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    // Display text of a value (empty function: the model's own display text).
    std::function<QString(const QVariant&)> format;
    // Display text that also depends on other fields of the row (sourceRow of the grid's source model);
    // used for the cells instead of format when set.
    std::function<QString(int sourceRow, const QVariant&)> rowFormat;
    // Sort order of two values (negative, 0, positive); empty function: by value.
    std::function<int(const QVariant&, const QVariant&)> compare;
    // Text colour of a cell by its row and value (an invalid colour: the default).
    std::function<QColor(int sourceRow, const QVariant&)> textColor;
    // Paints the cells instead of text (e.g. status icons) or brings its own editor (e.g. a lookup); owned by
    // the grid once set.
    QAbstractItemDelegate* delegate = nullptr;
    // In an editable grid: a true/false column shown and changed as a check box.
    bool checkBox = false;
    // In an editable grid: the text editor's input mask (QLineEdit::setInputMask), and a regular expression the
    // whole typed text must match (empty text always passes); a text that does not match is refused.
    QString inputMask;
    QString validPattern;
    // A rule the typed text must keep as well (the rule of a kind of value that lives elsewhere); empty: none.
    std::function<bool(const QString& text)> validText;
    QString invalidMessage; // the refusal's text; "%1" is the typed text
    // The refusal's text where it names more than the typed text (the row being edited is the dataset's current
    // one); empty from it: invalidMessage.
    std::function<QString(const QString& text)> refusalText;
    // Footer and group summary; "%1" in summaryFormat is replaced by the value (empty format: the value).
    SummaryKind summary = SummaryKind::None;
    QString summaryFormat;
    int summaryDecimals = -1; // -1: integers as integers, other numbers with 2 decimals
    // A Custom summary: computed from the other summaries of the same rows (the footer or one group), given
    // by field name, e.g. a weighted average price from the sums of price and pieces.
    std::function<QVariant(const std::function<QVariant(const QString& field)>& summaryOf)> customSummary;
    // The filter list of this column shows its values from the last down (e.g. newest date first).
    bool filterListReversed = false;
};

struct GridSortKey
{
    int column = -1; // grid column (index in the definition)
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const GridSortKey&) const = default;
};

// Roles of the grid model besides Qt's own.
enum GridRole {
    GridRawValueRole = Qt::UserRole + 100, // the model's value (EditRole)
    GridIsGroupRole,                       // true on a group row
    GridLevelRole,                         // group level of a group row
    GridExpandedRole,                      // a group row is expanded
    GridHeaderLinesRole,                   // header: "band\ncaption" for a banded header
};

QString summaryKindName(SummaryKind kind);
SummaryKind summaryKindFromName(const QString& name);

} // namespace kv::ui
