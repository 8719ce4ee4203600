/*
 * Holds a grid of cell texts behind a Qt table model. Row 0 carries each column's heading, caption
 * and unit joined by CRLF, and rows 1 onward hold data kept as shown text. That text is converted
 * to and from stored numbers through each TNumColumn's format, scale, range and callbacks. Edits,
 * pasting, stream and XML reading and validation all write m_cells, while beginUpdate/endUpdate
 * nesting holds back per-cell signals until one refresh at the end. Change tracking compares
 * m_cells with a snapshot taken by storeOriginal after construction and after each read.
 * TimeSeriesModel adds a time column 0 whose values must ascend, filling and checking rows against
 * their neighbours.
 */
#include "toolkit/grid/numgridmodel.h"

#include "platform/dialogs.h"
#include "toolkit/expr/parser.h"
#include "toolkit/fields/fieldstream.h"
#include "toolkit/fields/fieldxml.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace kv::toolkit {

namespace {

// Smallest range width that counts as a range: a column whose max - min is not larger, such as min
// and max both 0, is not clamped.
constexpr long double kEpsilon = 1E-14L;

// tokenizePasteText tests '\r' and '\n' before calling this, so in it they always end a row rather
// than a cell.
bool isPasteSeparator(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char(' ') || c == QLatin1Char(';') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

QString unitSystemName(TUnitSystem s)
{
    return s == TUnitSystem::usImperial ? QStringLiteral("usImperial") : QStringLiteral("usSI");
}

// Any text other than "usImperial" in any case, including an empty or unknown one, gives SI.
TUnitSystem unitSystemFromName(const QString& name)
{
    return name.trimmed().compare(QLatin1String("usImperial"), Qt::CaseInsensitive) == 0 ? TUnitSystem::usImperial
                                                                                           : TUnitSystem::usSI;
}

// The result can be max plus three characters long.
QString cutText(QString text, int max)
{
    if (text.size() > max)
        text = text.left(max) + QStringLiteral("...");
    return text;
}

QString withoutSemicolons(QString text)
{
    return text.remove(QLatin1Char(';'));
}

// A plain number in from's form (no grouping) rewritten with to's decimal separator; anything else,
// a formula say, as it stands.
QString convertDecimal(const QString& text, const FormatSettings& from, const FormatSettings& to)
{
    long double v = 0;
    // Only text the strict conversion reads with from's settings is touched, and then every from
    // separator is swapped. With ',' to '.', "1,5" becomes "1.5" while "a+b,c" stays as it is.
    if (from.decimalSeparator == to.decimalSeparator || !textToFloat(text, v, from))
        return text;
    QString out = text;
    return out.replace(from.decimalSeparator, to.decimalSeparator);
}

// The table as an XML node holds it.
struct XmlTable
{
    int rows = 0;
    int cols = 0;
    QList<TUnitSystem> units;
    QList<bool> stringFlags;
    QStringList rowNames;
    QList<QStringList> cells;
};

// A missing Colcount or Rowcount gives 0. Rows are the children of Rows in document order,
// whatever their names; split keeps empty parts, so an empty row text yields one empty cell.
XmlTable readXmlTable(const pugi::xml_node& node)
{
    XmlTable t;
    t.cols = xml::childInt(node, "Colcount").value_or(0);
    t.rows = xml::childInt(node, "Rowcount").value_or(0);
    const pugi::xml_node cols = node.child("Cols");
    const QString units = xml::text(cols.child("Units"));
    if (!units.isEmpty()) {
        for (const QString& u : units.split(QLatin1Char(';')))
            t.units.append(unitSystemFromName(u));
    }
    const QString flags = xml::text(cols.child("StringCols"));
    if (!flags.isEmpty()) {
        for (const QString& f : flags.split(QLatin1Char(';')))
            t.stringFlags.append(f.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    }
    for (pugi::xml_node row : node.child("Rows").children()) {
        t.rowNames.append(QString::fromUtf8(row.name()));
        t.cells.append(xml::text(row).split(QLatin1Char(';')));
    }
    return t;
}

// Row numbers are zero-padded to the digit count of rowCount: with 120 rows, row 7 becomes
// "Row007".
QString rowNodeName(int row, int rowCount)
{
    const int digits = rowCount > 0 ? int(std::floor(std::log10(double(rowCount)))) + 1 : 1;
    return QStringLiteral("Row%1").arg(row, digits, 10, QLatin1Char('0'));
}

} // namespace

// --- TNumColumn ---

void TNumColumn::setCheckBoxCol(bool on)
{
    // Turning the check box on also makes the column a string column; turning it off leaves
    // stringCol as it was.
    m_checkBoxCol = on;
    if (on)
        stringCol = true;
}

QString TNumColumn::unitText() const
{
    if (!customUnitStr.isEmpty())
        return customUnitStr;
    return parTypeUnit(format.parType, format.unitSystem);
}

// The callback sees both the stored value and the value after offset and scale, and may replace
// the text.
QString TNumColumn::formatCell(int row, long double value)
{
    QString text = formatNumber(format, true, value);
    if (onGetNumtext) {
        const long double scaled = format.scaleOffset + value / format.customScale;
        onGetNumtext(this, row, value, scaled, text);
    }
    return text;
}

// toStored takes text from shown to stored units: shown number, times the parameter factor, minus
// scaleOffset, times customScale. Example: a pressure parameter column in SI (factor 100000,
// offset 0, scale 1) reads "1.5" as 150000. The result is then clamped to [min, max] and reported
// to onSetNumValue.
long double TNumColumn::parseCell(int row, const QString& text, bool toStored, bool updating, const QString& gridName)
{
    long double v = 0;
    if (isFormula()) {
        // A formula column takes a plain number first. Only other non-blank text goes to the
        // expression parser, and never while updating, when the result stays 0.
        if (!flexTryStrToFloat(text, v)) {
            v = 0;
            if (!text.trimmed().isEmpty() && !updating) {
                TYqParser parser;
                parser.setIdString(caption + QStringLiteral(" expression in ") + gridName);
                parser.setOnCheckVariable(onExprCheckVariable);
                parser.setExpression(text.trimmed());
                v = parser.value();
            }
        }
    } else if (toStored) {
        // Through parseDisplayText unreadable text gives 0 instead of an error. The parameter
        // factor is applied below, so ntGeneral is passed to keep it from being applied twice.
        v = parseDisplayText(text, TNumericType::ntGeneral, TParType::ptNone, format.unitSystem, currentFormatSettings());
    } else {
        // Outside the stored path, unreadable text throws ConvertError.
        v = flexStrToFloat(text, currentFormatSettings());
    }
    if (toStored) {
        if (format.numericType == TNumericType::ntParType)
            v *= parTypeFactor(format.parType, format.unitSystem);
        v = (v - format.scaleOffset) * format.customScale;
    }
    if (max - min > kEpsilon)
        v = std::clamp(v, min, max);
    if (onSetNumValue)
        onSetNumValue(this, row, text, v);
    return v;
}

// --- Paste text ---

QList<QStringList> tokenizePasteText(QStringView text, int maxRows, bool* truncated)
{
    // Rows end at CR, LF or CRLF, and cells split at tab, ';' or blank. A blank right after a
    // separator or at a row's start is skipped, so runs of blanks count as one, but a second tab
    // or ';' makes an empty cell: "1  2\t\t3" gives "1", "2", "", "3". A trailing line break adds
    // no empty row, and a negative maxRows means no limit.
    QList<QStringList> rows;
    QStringList row;
    QString cellText;
    bool afterSeparator = true;
    bool rowOpen = false;
    if (truncated)
        *truncated = false;
    auto endRow = [&] {
        row.append(cellText);
        cellText.clear();
        rows.append(row);
        row.clear();
        rowOpen = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // The limit is checked before each character, so any character after the last allowed row,
        // even a line break, marks the text as truncated.
        if (maxRows >= 0 && rows.size() >= maxRows) {
            if (truncated)
                *truncated = true;
            return rows;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
            afterSeparator = true;
        } else if (isPasteSeparator(c)) {
            rowOpen = true;
            if (c == QLatin1Char(' ') && afterSeparator)
                continue;
            row.append(cellText);
            cellText.clear();
            afterSeparator = true;
        } else {
            cellText += c;
            rowOpen = true;
            afterSeparator = false;
        }
    }
    // A last row without a closing line break is ended here, under the same row limit.
    if (rowOpen || !cellText.isEmpty()) {
        if (maxRows >= 0 && rows.size() >= maxRows) {
            if (truncated)
                *truncated = true;
            return rows;
        }
        endRow();
    }
    return rows;
}

bool isTickedText(const QString& text)
{
    // After trimming and upper-casing, "TRUE", "1", "X" and anything starting with 'Y' count as
    // ticked; "FALSE", as toggleCheck writes it, does not.
    const QString t = text.trimmed().toUpper();
    return t == QLatin1String("TRUE") || t == QLatin1String("1") || t == QLatin1String("X") ||
           t.startsWith(QLatin1Char('Y'));
}

// --- NumGridModel ---

NumGridModel::NumGridModel(int colCount, int rowCount, QObject* parent)
    : QAbstractTableModel(parent)
{
    // Starts with one row, the heading row, which setColCount sizes to the column count.
    // storeOriginal then makes the new grid count as unchanged.
    m_cells.append(QStringList());
    setColCount(qMax(1, colCount));
    setRowCount(qMax(1, rowCount));
    storeOriginal();
}

NumGridModel::~NumGridModel() = default;

int NumGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

int NumGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cols();
}

QVariant NumGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int c = index.column();
    const int r = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        // Display text passes through onGetCellText, which may change what is shown without
        // touching the cell; EditRole gives the stored text.
        QString v = cell(c, r);
        if (onGetCellText)
            onGetCellText(c, r, v);
        return v;
    }
    case Qt::EditRole:
        return cell(c, r);
    case Qt::CheckStateRole:
        // Check boxes appear only on data rows of check-box columns; the heading row stays text.
        if (column(c).checkBoxCol() && r > 0)
            return isTicked(c, r) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column(c).alignment | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Background precedence: check-box data cells first, then the column's own colour, then
        // fixed columns.
        if (column(c).checkBoxCol() && r > 0)
            return QColor::fromRgb(0xE0E0E0); // 14737632
        if (column(c).color.isValid())
            return column(c).color;
        if (c < m_fixedCols)
            return QColor(240, 240, 240); // fixed columns in the fixed colour
        return {};
    default:
        return {};
    }
}

bool NumGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString old = cell(index.column(), index.row());
    QString text = value.toString();
    // Semicolons are removed from text columns because ';' separates cells in the XML row text and
    // in text().
    if (column(index.column()).isTextual())
        text.remove(QLatin1Char(';'));
    setCell(index.column(), index.row(), text);
    // onCellTxtChange gets the old text and fires only on a real change; true is returned either
    // way.
    if (old != text && onCellTxtChange)
        onCellTxtChange(index.column(), index.row(), old);
    return true;
}

QVariant NumGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < cols()) {
        // The heading cell holds caption and unit separated by CRLF. Each line goes through
        // onGetCellText, and the list is padded with empty lines to titleLineCount so all headings
        // have the same height.
        QStringList lines = cell(section, 0).split(QStringLiteral("\r\n"));
        if (onGetCellText) {
            for (QString& line : lines)
                onGetCellText(section, 0, line);
        }
        while (lines.size() < titleLineCount)
            lines.append(QString());
        return lines.join(QLatin1Char('\n'));
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags NumGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The heading row and check-box columns are never editable; check boxes change through
    // toggleCheck.
    if (index.row() > 0 && isColumnEditable(index.column()) && !column(index.column()).checkBoxCol())
        f |= Qt::ItemIsEditable;
    return f;
}

void NumGridModel::endUpdate()
{
    // Calls nest: only the endUpdate that brings the count to zero sends the single full refresh,
    // and an endUpdate at zero is ignored.
    if (m_updating > 0 && --m_updating == 0)
        emitAll();
}

void NumGridModel::emitRow(int row)
{
    if (!isUpdating() && cols() > 0)
        emit dataChanged(index(row, 0), index(row, cols() - 1));
}

void NumGridModel::emitAll()
{
    if (rows() > 0 && cols() > 0)
        emit dataChanged(index(0, 0), index(rows() - 1, cols() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, cols() - 1);
}

void NumGridModel::setRowCount(int count)
{
    // At least one row, the heading row, always remains; shrinking drops rows from the end.
    count = qMax(1, count);
    if (count < rows()) {
        beginRemoveRows({}, count, rows() - 1);
        m_cells.resize(count);
        endRemoveRows();
        return;
    }
    const int first = rows();
    // Growing inserts blank rows. Outside an update each new data row gets column defaults from
    // initRow; inside one the rows stay blank for the caller to fill.
    for (int r = first; r < count; ++r) {
        insertBlankRow(r);
        if (!isUpdating() && r > 0)
            initRow(r);
    }
}

void NumGridModel::setColCount(int count)
{
    count = qMax(1, count);
    // Shrinking cuts the columns, every row's cells and colFormats to the new count.
    if (count < cols()) {
        beginRemoveColumns({}, count, cols() - 1);
        m_columns.resize(size_t(count));
        for (QStringList& row : m_cells)
            row.resize(count);
        while (colFormats.size() > count)
            colFormats.removeLast();
        endRemoveColumns();
        return;
    }
    if (count == cols())
        return;
    const int first = cols();
    beginInsertColumns({}, first, count - 1);
    // New columns get the colFormats entry "###0.000" and their data cells the column's
    // defaultStr, and the headings are rebuilt to include them.
    for (int c = first; c < count; ++c) {
        m_columns.push_back(std::make_unique<TNumColumn>());
        colFormats.append(QStringLiteral("###0.000"));
    }
    for (QStringList& row : m_cells)
        row.resize(count);
    endInsertColumns();
    for (int c = first; c < count; ++c)
        initCol(c);
    refreshHeadings();
}

void NumGridModel::setFixedCols(int n)
{
    // Clamped so at least one column stays unfixed; with one column this gives 0.
    m_fixedCols = qBound(0, n, cols() - 1);
    emitAll();
}

QString NumGridModel::cell(int col, int row) const
{
    // Out-of-range positions read as an empty string, and setCell ignores them.
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        return {};
    return m_cells[row][col];
}

void NumGridModel::setCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        return;
    // An unchanged text sends no signal; a changed heading cell also refreshes the horizontal
    // header.
    if (m_cells[row][col] == text)
        return;
    m_cells[row][col] = text;
    if (!isUpdating()) {
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i);
        if (row == 0)
            emit headerDataChanged(Qt::Horizontal, col, col);
    }
}

QStringList NumGridModel::rowTexts(int row) const
{
    return row >= 0 && row < rows() ? m_cells[row] : QStringList();
}

void NumGridModel::refreshHeadings()
{
    // Rebuilds each heading cell from caption and unit; readTable takes the caption back as the
    // part before the first CRLF.
    for (int c = 0; c < cols(); ++c)
        setCell(c, 0, column(c).caption + QStringLiteral("\r\n") + column(c).unitText());
}

bool NumGridModel::isColumnEditable(int col) const
{
    if (col < 0 || col >= cols() || col < m_fixedCols || column(col).readOnly)
        return false;
    // A '!' anywhere in the column's colFormats entry also makes it read-only.
    return !(col < colFormats.size() && colFormats[col].contains(QLatin1Char('!')));
}

QString NumGridModel::inOwner() const
{
    return QStringLiteral("in ") + m_ownerName;
}

void NumGridModel::showError(const QString& text) const
{
    ui::Dialogs::current().error(text);
}

void NumGridModel::showWarning(const QString& text) const
{
    ui::Dialogs::current().warning(text);
}

long double NumGridModel::dValue(int col, int row)
{
    // Returns 0 in design mode, for positions outside the grid, for string columns (with an error)
    // and for cells failing validation. Errors of the three caught kinds are shown instead of
    // thrown and also give 0. Validation runs first and may reformat the cell before it is read.
    if (m_designing || col < 0 || col >= cols() || row < 0 || row >= rows())
        return 0;
    TNumColumn& c = column(col);
    if (c.stringCol) {
        showError(QStringLiteral("Column nr. %1 is String column").arg(col) + QStringLiteral("\r\n") + inOwner());
        return 0;
    }
    if (!validateCell(col, row))
        return 0;
    try {
        return c.parseCell(row, cell(col, row), true, isUpdating(), m_name);
    } catch (const EMathParserError& e) {
        showError(e.message());
    } catch (const EMathError& e) {
        showError(e.message());
    } catch (const ConvertError& e) {
        showError(e.message());
    }
    return 0;
}

void NumGridModel::setDValue(int col, int row, long double value)
{
    if (col < 0 || col >= cols())
        return;
    // NaN is written as 0. The row is not checked here, as setCell ignores positions outside the
    // grid.
    if (std::isnan(value))
        value = 0;
    setCell(col, row, column(col).formatCell(row, value));
}

bool NumGridModel::isTicked(int col, int row) const
{
    return isTickedText(cell(col, row));
}

void NumGridModel::toggleCheck(int col, int row)
{
    // Only data rows of check-box columns toggle, and the texts written are ones isTickedText
    // reads back.
    if (row < 1 || col < 0 || col >= cols() || !column(col).checkBoxCol())
        return;
    const QString old = cell(col, row);
    const QString now = isTicked(col, row) ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
    setCell(col, row, now);
    if (onCellTxtChange)
        onCellTxtChange(col, row, old);
}

bool NumGridModel::validateCell(int col, int row)
{
    // The heading row, positions outside the grid and text columns always pass.
    if (col < 0 || col >= cols() || row < 1 || row >= rows())
        return true;
    TNumColumn& c = column(col);
    if (c.isTextual())
        return true;
    const QString text = cell(col, row).trimmed();
    try {
        long double v = 0;
        // A blank cell is valid and counts as 0. The strict call below is what refuses
        // non-numbers, since parseCell's stored path would turn them into 0 without error.
        if (!text.isEmpty()) {
            // A cell must read as a number; only then is it taken to stored units.
            flexStrToFloat(text, currentFormatSettings());
            v = c.parseCell(row, text, true, isUpdating(), m_name);
        }
        // With autoReformat the cell is rewritten from the stored value, so a blank cell becomes a
        // formatted 0 and any input takes the column's pattern.
        if (c.autoReformat)
            setCell(col, row, c.formatCell(row, v));
        return true;
    } catch (const ConvertError&) {
        // On failure the user sees the text and owner, the view is asked to focus the cell, and
        // false ends validateRow and validateAllRows at this cell.
        showError(cell(col, row) + QStringLiteral(" is no valid numeric input.") + QStringLiteral("\r\n") + inOwner());
        if (onFocusCell)
            onFocusCell(col, row);
        return false;
    }
}

bool NumGridModel::validateRow(int row)
{
    for (int c = 0; c < cols(); ++c) {
        if (!validateCell(c, row))
            return false;
    }
    return true;
}

bool NumGridModel::validateAllRows()
{
    // Checks data rows only, from row 1; the first invalid row ends the check.
    for (int r = 1; r < rows(); ++r) {
        if (!validateRow(r))
            return false;
    }
    return true;
}

void NumGridModel::initRow(int row)
{
    if (row < 1 || row >= rows())
        return;
    for (int c = 0; c < cols(); ++c) {
        TNumColumn& col = column(c);
        // Text cells take defaultStr as it is; numeric cells read it (unreadable gives 0) and
        // store it formatted. Cells are written directly, so one emitRow covers the whole row.
        if (col.isTextual())
            m_cells[row][c] = col.defaultStr;
        else
            m_cells[row][c] = col.formatCell(row, flexStrToFloatDef(col.defaultStr, 0));
    }
    emitRow(row);
    if (afterInitRow)
        afterInitRow(row);
}

void NumGridModel::initCol(int col)
{
    if (col < 0 || col >= cols())
        return;
    // Unlike initRow, the raw defaultStr goes into numeric columns too.
    for (int r = 1; r < rows(); ++r)
        m_cells[r][col] = column(col).defaultStr;
    if (!isUpdating() && rows() > 1)
        emit dataChanged(index(1, col), index(rows() - 1, col));
}

void NumGridModel::copyPriorRow(int row)
{
    // Row 1 has no data row before it, so copying starts at row 2.
    if (row < 2 || row >= rows())
        return;
    m_cells[row] = m_cells[row - 1];
    emitRow(row);
}

void NumGridModel::insertBlankRow(int row)
{
    beginInsertRows({}, row, row);
    QStringList blank;
    blank.resize(cols());
    m_cells.insert(row, blank);
    endInsertRows();
}

bool NumGridModel::insertRow(int row)
{
    if (rowCountFixed)
        return false;
    // Clamped to 1..rows(), so the heading row is never displaced and rows() appends. Inside an
    // update the new row stays blank. Otherwise it gets defaults, which are replaced by a copy of
    // the prior row when insertCopyRow is set.
    row = qBound(1, row, rows());
    insertBlankRow(row);
    if (onCurrentRow)
        onCurrentRow(row);
    if (!isUpdating()) {
        initRow(row);
        if (insertCopyRow && row > 1)
            copyPriorRow(row);
    }
    if (onNewRow)
        onNewRow(row);
    return true;
}

bool NumGridModel::deleteRow(int row)
{
    // The heading row can never be deleted, and rowCountFixed blocks deletion as it blocks
    // insertion.
    if (rowCountFixed || rows() <= 1 || row < 1 || row >= rows())
        return false;
    if (confirmDelete && !ui::Dialogs::current().confirm(QStringLiteral("Delete Row ?")))
        return false;
    if (beforeDeleteRow)
        beforeDeleteRow(row);
    // With more than one data row the row is removed. The last data row is instead cleared when
    // clearLastDelRow is set, and afterDeleteRow is not called.
    if (rows() > 2) {
        beginRemoveRows({}, row, row);
        m_cells.removeAt(row);
        endRemoveRows();
        if (afterDeleteRow)
            afterDeleteRow(row);
        return true;
    }
    if (!clearLastDelRow)
        return false;
    for (QString& text : m_cells[row])
        text.clear();
    emitRow(row);
    return true;
}

void NumGridModel::clearTable()
{
    // Leaves one data row and fills it with defaults; initRow runs even when setRowCount has just
    // added and initialised that row.
    setRowCount(2);
    initRow(1);
    if (afterClear)
        afterClear();
}

void NumGridModel::setColumnUnitSystem(int col, TUnitSystem system)
{
    if (col < 0 || col >= cols())
        return;
    TNumColumn& c = column(col);
    if (c.format.unitSystem == system)
        return;
    if (c.isTextual()) {
        c.format.unitSystem = system;
        refreshHeadings();
        return;
    }
    // Values are read in stored units under the old system and written back under the new one, so
    // stored values stay and shown numbers convert. For a ptPress column, stored 100000 shows
    // "1.000" in bar and, after switching, 100000 / 6894.76 gives "14.5038" in psi. A cell failing
    // validation reads as 0 and is written back as 0.
    QList<long double> values;
    for (int r = 1; r < rows(); ++r)
        values.append(dValue(col, r));
    c.format.unitSystem = system;
    // onUnitSystemChange runs between reading and rewriting, so a format change it makes applies
    // to the rewritten values.
    if (c.onUnitSystemChange)
        c.onUnitSystemChange(&c);
    for (int r = 1; r < rows(); ++r)
        setDValue(col, r, values[r - 1]);
    refreshHeadings();
}

void NumGridModel::pasteText(const QString& text, int startCol, int startRow, const std::function<bool()>& poll)
{
    m_stopPaste = false;
    m_pasteCancelled = false;
    startRow = qMax(0, startRow);
    startCol = qMax(0, startCol);
    bool truncated = false;
    // The row limit counts from startRow, so the last pasted row index is kMaxPasteRows; anything
    // past it sets truncated.
    const QList<QStringList> table = tokenizePasteText(text, kMaxPasteRows + 1 - startRow, &truncated);
    QElapsedTimer timer;
    timer.start();
    qint64 nextPoll = 20;
    int lastCol = startCol;
    int lastRow = startRow;
    bool failed = false;

    // The whole paste is one update batch, so views get a single refresh from endUpdate.
    beginUpdate();
    for (int i = 0; i < table.size() && !failed && !m_stopPaste && !m_pasteCancelled; ++i) {
        const int row = startRow + i;
        // Rows missing at the end are appended, with "0" in numeric cells and empty text cells.
        while (row >= rows()) {
            const int added = rows();
            insertBlankRow(added);
            for (int c = 0; c < cols(); ++c)
                m_cells[added][c] = column(c).isTextual() ? QString() : QStringLiteral("0");
        }
        const QStringList& cells = table[i];
        for (int j = 0; j < cells.size(); ++j) {
            const int col = startCol + j;
            if (col >= cols())
                break; // the rest of the row has no column
            lastCol = col;
            lastRow = row;
            TNumColumn& c = column(col);
            // Cells in the heading row or a read-only column are skipped, but still move lastCol
            // and lastRow.
            if (row >= 1 && !c.readOnly) {
                if (c.isTextual()) {
                    m_cells[row][col] = cells[j];
                } else {
                    const QString t = cells[j].trimmed();
                    if (!t.isEmpty()) {
                        try {
                            // The number goes from shown to stored units in the same steps as
                            // parseCell, and setDValue then formats it in the column's pattern.
                            long double v = flexStrToFloat(t, currentFormatSettings());
                            if (c.format.numericType == TNumericType::ntParType)
                                v *= parTypeFactor(c.format.parType, c.format.unitSystem);
                            v = (v - c.format.scaleOffset) * c.format.customScale;
                            setDValue(col, row, v);
                        } catch (const ConvertError&) {
                            // The first unreadable number shows an error and ends the whole paste;
                            // cells already pasted stay.
                            showError(QStringLiteral("Error encountered pasting string \"%1\" into grid at col %2, row %3")
                                          .arg(cells[j])
                                          .arg(col)
                                          .arg(row));
                            failed = true;
                            break;
                        }
                    }
                }
            }
            // poll runs about every 20 ms of paste time, and returning true stops after the
            // current cell. m_stopPaste and m_pasteCancelled, which askTime sets on a cancelled
            // prompt, are also checked before each row.
            if (poll && timer.elapsed() >= nextPoll) {
                if (poll())
                    m_stopPaste = true;
                nextPoll = timer.elapsed() + 20;
                if (m_stopPaste)
                    break;
            }
        }
    }
    endUpdate();
    // The truncation warning appears only for a paste that ran to its end.
    if (truncated && !failed && !m_stopPaste)
        showWarning(QStringLiteral("Maximum of 10000 rows in numgrid encountered"));
    if (afterPaste)
        afterPaste(lastCol, lastRow, startCol, startRow);
}

bool NumGridModel::isChanged() const
{
    // Compares every cell text, headings included, with the last snapshot.
    return m_cells != m_original;
}

void NumGridModel::storeOriginal()
{
    m_original = m_cells;
}

bool NumGridModel::markIfChanged()
{
    // Validates every data row; invalid cells show errors and valid ones may be reformatted.
    return validateAllRows();
}

void NumGridModel::restoreOriginal()
{
    beginResetModel();
    m_cells = m_original;
    // The snapshot is fitted to the current column count, and an empty one gets a heading row, so
    // the model stays consistent after the reset.
    for (QStringList& row : m_cells)
        row.resize(cols());
    if (m_cells.isEmpty())
        m_cells.append(QStringList(QList<QString>(cols())));
    endResetModel();
}

QString NumGridModel::text() const
{
    QStringList parts;
    // Produces one line such as "Row0:a;b; Row1:...", with line breaks turned into blanks and cut
    // to 120 characters plus "...".
    for (int r = 0; r < rows(); ++r)
        parts.append(QStringLiteral("Row%1:").arg(r) + m_cells[r].join(QLatin1Char(';')));
    QString t = parts.join(QStringLiteral("; "));
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return cutText(t, 120);
}

void NumGridModel::restoreText()
{
    // Headings are rebuilt and every data cell returns to its column's raw defaultStr.
    refreshHeadings();
    for (int c = 0; c < cols(); ++c)
        initCol(c);
}

void NumGridModel::applyStringFormats()
{
    // A "STRING" mark in colFormats, in any case, turns a column into a string column; this never
    // clears the flag.
    for (int c = 0; c < cols() && c < colFormats.size(); ++c) {
        if (colFormats[c].contains(QLatin1String("STRING"), Qt::CaseInsensitive))
            column(c).stringCol = true;
    }
}

void NumGridModel::readTable(int rowCount, int colCount, const QList<TUnitSystem>& units,
                             const QList<bool>& stringFlags, const QList<QStringList>& cells)
{
    // Everything happens inside one update, so setRowCount leaves new rows blank instead of
    // filling defaults, and the read cells fill them.
    beginUpdate();
    // The ignore flags keep the grid's present shape or column properties.
    if (!ignoreRowCountRead)
        setRowCount(rowCount);
    if (!ignoreColCountRead)
        setColCount(colCount);
    // Marks from colFormats come first, so the explicit stringFlags override them.
    if (!ignoreColPropsRead) {
        applyStringFormats();
        for (int c = 0; c < cols() && c < units.size(); ++c)
            column(c).format.unitSystem = units[c];
        for (int c = 0; c < cols() && c < stringFlags.size(); ++c)
            column(c).stringCol = stringFlags[c];
    }
    // Cells beyond the grid's shape are ignored. The heading row is copied only when
    // readColTitlesFromStream is set, and its caption is the part before the first CRLF.
    for (int r = 0; r < rows() && r < cells.size(); ++r) {
        if (r == 0 && !readColTitlesFromStream)
            continue;
        for (int c = 0; c < cols() && c < cells[r].size(); ++c) {
            m_cells[r][c] = cells[r][c];
            if (r == 0)
                column(c).caption = cells[r][c].section(QStringLiteral("\r\n"), 0, 0);
        }
    }
    endUpdate();
    // Validation runs with m_reading set, so TimeSeriesModel skips its time-order check. It may
    // reformat cells, and the snapshot taken afterwards makes the read table count as unchanged.
    m_reading = true;
    validateAllRows();
    m_reading = false;
    storeOriginal();
    if (onAfterRead)
        onAfterRead();
}

void NumGridModel::writeToStream(FieldStreamWriter& out, bool visible, bool enabled) const
{
    // Order: rows, cols, one unit-system integer per column, one string flag per column, every
    // cell row by row with the heading row first, then visible and enabled. readStreamTable reads
    // in this same order.
    out.writeInteger(rows());
    out.writeInteger(cols());
    // Written as the enum value, 0 for SI and 1 for imperial, which readStreamTable maps back.
    for (int c = 0; c < cols(); ++c)
        out.writeInteger(qint32(column(c).format.unitSystem));
    for (int c = 0; c < cols(); ++c)
        out.writeBoolean(column(c).stringCol);
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < cols(); ++c)
            out.writeString(m_cells[r][c]);
    }
    out.writeBoolean(visible);
    out.writeBoolean(enabled);
}

namespace {

struct StreamTable
{
    qint32 rows = 0;
    qint32 cols = 0;
    QList<TUnitSystem> units;
    QList<bool> flags;
    QList<QStringList> cells;
    bool visible = true;
    bool enabled = true;
};

// Throws StreamReadError on damaged data.
StreamTable readStreamTable(FieldStreamReader& in)
{
    StreamTable t;
    t.rows = in.readInteger();
    t.cols = in.readInteger();
    // Negative counts or more than 100,000,000 cells are refused before anything is allocated.
    if (t.rows < 0 || t.cols < 0 || qint64(t.rows) * t.cols > 100'000'000)
        throw StreamReadError(QStringLiteral("Invalid property value"));
    // Every cell takes at least a tag and a length: counts the data left cannot hold are damage, and are
    // never allocated (a grid always has a column, so rows without columns count as one).
    const QIODevice* device = in.device();
    constexpr qint64 kCellBytes = 5;
    // Example: 1000 rows and 0 columns need at least 1000 × 1 × 5 = 5000 bytes left. On a
    // sequential device this check is skipped and only the cell limit applies.
    if (device && !device->isSequential()
        && qint64(t.rows) * std::max<qint64>(t.cols, 1) * kCellBytes > device->bytesAvailable())
        throw StreamReadError(QStringLiteral("Invalid property value"));
    // Any unit value other than 1 reads as SI.
    for (int c = 0; c < t.cols; ++c)
        t.units.append(in.readInteger() == 1 ? TUnitSystem::usImperial : TUnitSystem::usSI);
    for (int c = 0; c < t.cols; ++c)
        t.flags.append(in.readBoolean());
    for (int r = 0; r < t.rows; ++r) {
        QStringList row;
        for (int c = 0; c < t.cols; ++c)
            row.append(in.readString());
        t.cells.append(row);
    }
    t.visible = in.readBoolean();
    t.enabled = in.readBoolean();
    return t;
}

} // namespace

void NumGridModel::readFromStream(FieldStreamReader& in, bool& visible, bool& enabled)
{
    StreamTable t;
    try {
        // The whole table is read before the grid is touched, so a damaged stream leaves the grid
        // as it was; the read error is rethrown as ConvertError naming the grid.
        t = readStreamTable(in);
    } catch (const StreamReadError&) {
        throw ConvertError(QStringLiteral("Stream read error in ") + m_name);
    }
    readTable(t.rows, t.cols, t.units, t.flags, t.cells);
    visible = t.visible;
    enabled = t.enabled;
}

void NumGridModel::skipInStream(FieldStreamReader& in)
{
    // Reads and discards one table so the reader moves past it; a StreamReadError passes on
    // unchanged.
    readStreamTable(in);
}

void NumGridModel::writeToXml(pugi::xml_node& node) const
{
    xml::setAttribute(node, "Delimiter", QStringLiteral(";"));
    xml::writeChildInt(node, "Colcount", cols());
    xml::writeChildInt(node, "Rowcount", rows());
    pugi::xml_node colsNode = xml::ensureChild(node, "Cols");
    QStringList units;
    QStringList flags;
    for (int c = 0; c < cols(); ++c) {
        units.append(unitSystemName(column(c).format.unitSystem));
        flags.append(column(c).stringCol ? QStringLiteral("True") : QStringLiteral("False"));
    }
    xml::writeChildText(colsNode, "Units", units.join(QLatin1Char(';')));
    xml::writeChildText(colsNode, "StringCols", flags.join(QLatin1Char(';')));
    pugi::xml_node rowsNode = xml::ensureChild(node, "Rows");
    // Existing row nodes are removed first, so a rewrite replaces the rows rather than adding to
    // them.
    while (rowsNode.first_child())
        rowsNode.remove_child(rowsNode.first_child());
    for (int r = 0; r < rows(); ++r) {
        // Row names share one padded width, but readXmlTable ignores them and takes the rows in
        // order.
        pugi::xml_node row = rowsNode.append_child(rowNodeName(r, rows()).toUtf8().constData());
        xml::setText(row, xmlRowCells(r).join(QLatin1Char(';')));
    }
}

// Numbers of numeric columns go to XML with '.'; the headings and text columns as they are.
QStringList NumGridModel::xmlRowCells(int row) const
{
    const FormatSettings current = currentFormatSettings();
    const FormatSettings xmlNumbers = xml::numberSettings();
    QStringList cells;
    for (int c = 0; c < m_cells[row].size(); ++c) {
        const QString& s = m_cells[row][c];
        // Semicolons are removed from every cell, headings and text included, because ';' joins
        // the row text.
        const bool number = row > 0 && c < cols() && !column(c).stringCol;
        cells.append(withoutSemicolons(number ? convertDecimal(s, current, xmlNumbers) : s));
    }
    return cells;
}

// A number written with '.' is shown with the current decimal separator; a cell in any other form
// (an older file written with ',') is taken as it stands.
void NumGridModel::readFromXml(const pugi::xml_node& node)
{
    XmlTable t = readXmlTable(node);
    // The counts are claims; the row nodes and their cells are what the node holds. A table is never made
    // larger than that.
    qsizetype widest = 0;
    for (const QStringList& row : t.cells)
        widest = std::max(widest, row.size());
    // The declared counts must fit what the node holds. Rowcount 5 with only 3 row nodes, or a
    // Colcount beyond the widest row (at least 1), throws ConvertError naming the grid and both
    // counts.
    if (t.rows < 0 || t.rows > t.cells.size())
        throw ConvertError(QStringLiteral("De tabel van %1 is beschadigd: %2 rijen opgegeven, maar %3 aanwezig.")
                               .arg(m_name)
                               .arg(t.rows)
                               .arg(t.cells.size()));
    if (t.cols < 0 || t.cols > std::max<qsizetype>(widest, 1))
        throw ConvertError(QStringLiteral("De tabel van %1 is beschadigd: %2 kolommen opgegeven, maar ten hoogste %3 aanwezig.")
                               .arg(m_name)
                               .arg(t.cols)
                               .arg(widest));
    const FormatSettings current = currentFormatSettings();
    const FormatSettings xmlNumbers = xml::numberSettings();
    // The heading row is skipped. A column counts as text by the file's StringCols flag when
    // present, else by the grid's own column.
    for (int r = 1; r < t.cells.size(); ++r) {
        for (int c = 0; c < t.cells[r].size(); ++c) {
            const bool text = c < t.stringFlags.size() ? t.stringFlags[c] : (c < cols() && column(c).stringCol);
            if (!text)
                t.cells[r][c] = convertDecimal(t.cells[r][c], xmlNumbers, current);
        }
    }
    // readTable then fits the table to its counts, validates it and takes the snapshot.
    readTable(t.rows, t.cols, t.units, t.stringFlags, t.cells);
}

bool NumGridModel::xmlValueDiffers(const pugi::xml_node& node) const
{
    const XmlTable t = readXmlTable(node);
    // The node counts as different on any difference in counts, a missing or different unit or
    // string flag per column, or a row whose XML form differs. Row node names are not compared.
    // Rows go through xmlRowCells, the conversion writeToXml uses, so a node just written compares
    // equal.
    if (t.rows != rows() || t.cols != cols() || t.cells.size() != rows())
        return true;
    for (int c = 0; c < cols(); ++c) {
        if (c >= t.units.size() || t.units[c] != column(c).format.unitSystem)
            return true;
        if (c >= t.stringFlags.size() || t.stringFlags[c] != column(c).stringCol)
            return true;
    }
    for (int r = 0; r < rows(); ++r) {
        if (xmlRowCells(r) != t.cells[r])
            return true;
    }
    return false;
}

QString NumGridModel::xmlValueText(const pugi::xml_node& node)
{
    QStringList parts;
    // Each row appears as name:text, and the joined line is cut to 120 characters without the
    // ellipsis text() adds.
    for (pugi::xml_node row : node.child("Rows").children())
        parts.append(QString::fromUtf8(row.name()) + QLatin1Char(':') + xml::text(row));
    return parts.join(QStringLiteral("; ")).left(120);
}

// --- TimeSeriesModel ---

TimeSeriesModel::TimeSeriesModel(int colCount, QObject* parent)
    : NumGridModel(colCount, 2, parent)
{
    // Column 0 becomes a time parameter column; the grid starts with the heading row and one data
    // row, filled with defaults and snapshotted.
    TNumColumn& time = column(0);
    time.format.numericType = TNumericType::ntParType;
    time.format.parType = TParType::ptTime;
    time.caption = QStringLiteral("Time");
    refreshHeadings();
    initRow(1);
    storeOriginal();
}

QString TimeSeriesModel::title() const
{
    return column(0).caption;
}

long double TimeSeriesModel::timeAt(int row)
{
    try {
        // Reads in stored units with updating set, so formula text is not evaluated and gives 0.
        // Any exception also gives 0, so callers never see a parse error.
        return column(0).parseCell(row, cell(0, row), true, true, name());
    } catch (const std::exception&) {
        return 0;
    }
}

void TimeSeriesModel::initRow(int row)
{
    if (row < 1 || row >= rows())
        return;
    // Row 1 takes the column defaults; later rows copy every other column from the row before.
    if (row < 2) {
        NumGridModel::initRow(row);
        return;
    }
    beginUpdate();
    for (int c = 1; c < cols(); ++c)
        setCell(c, row, cell(c, row - 1));
    long double t = 0;
    // The time is the midpoint when a row follows, else the last step continued, else prior time +
    // 1 when only one earlier data row exists. Example: with times 0 and 10 in rows 1 and 2,
    // appending row 3 gives 20 and inserting between them gives 5.
    if (row + 1 < rows())
        t = (timeAt(row - 1) + timeAt(row + 1)) / 2;
    else if (rows() > 3)
        t = timeAt(row - 1) + (timeAt(row - 1) - timeAt(row - 2));
    else
        t = timeAt(row - 1) + 1;
    setDValue(0, row, t);
    endUpdate();
    if (afterInitRow)
        afterInitRow(row);
}

bool TimeSeriesModel::insertRow(int row)
{
    // Inserting before a first time of about 0 or below moves the insert to row 2, so the start
    // time stays in row 1.
    if (row == 1 && rows() > 1 && timeAt(1) < 1E-14L)
        row = 2;
    if (!NumGridModel::insertRow(row))
        return false;
    // After the base insert the time is set again: the midpoint only when the neighbours ascend,
    // prior + 1 when appending; otherwise the time from initRow stays.
    row = qBound(1, row, rows() - 1);
    const bool hasPrior = row >= 2;
    const bool hasNext = row + 1 < rows();
    if (hasPrior && hasNext && timeAt(row - 1) < timeAt(row + 1))
        setDValue(0, row, (timeAt(row - 1) + timeAt(row + 1)) / 2);
    else if (hasPrior && !hasNext)
        setDValue(0, row, timeAt(row - 1) + 1);
    // With fixed columns and data dialogs allowed, the user is asked for the new row's time at
    // once.
    if (fixedCols() > 0 && allowDataDialog)
        askTime(row);
    return true;
}

bool TimeSeriesModel::askTime(int row)
{
    const bool hasPrior = row >= 2;
    const bool hasNext = row + 1 < rows();
    // Without a neighbour the bound is -1000000 or 1E15. Neighbours that do not ascend leave no
    // valid answer, so the user is told to update the grid.
    const long double lower = hasPrior ? timeAt(row - 1) : -1000000.0L;
    const long double upper = hasNext ? timeAt(row + 1) : 1E15L;
    if (!(lower < upper)) {
        showError(title() + QStringLiteral(" column not ascending in ") + ownerName() + QStringLiteral("\r\n") +
                  QStringLiteral("please update grid"));
        return false;
    }
    QString prompt = QStringLiteral("Enter ") + title() + QStringLiteral(" value");
    QString bounds;
    if (hasPrior)
        bounds += QStringLiteral(" larger than ") + cell(0, row - 1);
    if (hasNext)
        bounds += QStringLiteral("   smaller than ") + cell(0, row + 1);
    if (!bounds.isEmpty())
        prompt += QLatin1Char('\n') + bounds;
    const QString caption = title() + QStringLiteral(" series table");
    const QString old = cell(0, row);
    // Repeats until an answer passes validateCell's order check. A cancelled prompt puts the old
    // text back and sets the paste-stop flags, so a running pasteText ends at its next check.
    for (;;) {
        bool answered = false;
        if (askNumber) {
            // askNumber, when set, gets the bounds and the current time and returns a number.
            // Otherwise the input box's raw answer is written as text.
            if (const std::optional<long double> v = askNumber(caption, prompt, lower, upper, timeAt(row))) {
                setDValue(0, row, *v);
                answered = true;
            }
        } else if (const std::optional<QString> text = ui::Dialogs::current().inputBox(caption, prompt, cell(0, row))) {
            setCell(0, row, *text);
            answered = true;
        }
        if (!answered) {
            setCell(0, row, old);
            m_pasteCancelled = true;
            stopPaste();
            return false;
        }
        if (validateCell(0, row))
            return true;
    }
}

bool TimeSeriesModel::validateCell(int col, int row)
{
    if (!NumGridModel::validateCell(col, row))
        return false;
    // The order check covers only data cells of column 0 and is skipped while loading, reading,
    // designing or updating.
    if (col != 0 || row < 1 || row >= rows() || m_loading || m_reading || designing() || isUpdating())
        return true;
    const long double t = timeAt(row);
    QString reason;
    // Times must ascend by more than 1E-14, so a time equal to the prior row's is refused.
    if (row >= 2 && !(timeAt(row - 1) < t - 1E-14L))
        reason = title() + QStringLiteral(" value less than prior row time !");
    else if (row + 1 < rows() && timeAt(row + 1) < t + 1E-14L)
        reason = title() + QStringLiteral(" value exceeds next row time");
    if (reason.isEmpty())
        return true;
    showError(cell(col, row) + QStringLiteral(" is no valid numeric input.") + QStringLiteral("\r\n") + reason +
              QStringLiteral("\r\n") + inOwner());
    if (onFocusCell)
        onFocusCell(col, row);
    return false;
}

bool TimeSeriesModel::validateRow(int row)
{
    if (!NumGridModel::validateRow(row))
        return false;
    // A row out of order only warns here and still counts as valid.
    if (row >= 2 && !(timeAt(row) > timeAt(row - 1)))
        showWarning(title() + QStringLiteral(" column not ascending in ") + ownerName() + QStringLiteral("\r\n") +
                    QStringLiteral("please update grid !"));
    return true;
}

} // namespace kv::toolkit
