/*
 * Saves and loads a grid's column list, sort keys, group fields and summaries as UTF-8 text in
 * bracketed sections of key=value lines. write emits a fixed section order. read accepts sections
 * in any order and with any case, but only after the header line has been seen. Layout fields are
 * kept as field names, not column positions, so a layout can be reapplied to columns in a
 * different order.
 */
#include "platform/ui/grid/gridlayout.h"

#include <QIODevice>
#include <QTextStream>

namespace kv::ui {

namespace {

// Written as the first line and required by read before any key line. It is compared without
// regard to case, so "[datagrid]" also counts as the header.
const QString kHeader = QStringLiteral("[DataGrid]");

} // namespace

bool GridLayout::write(QIODevice& device) const
{
    QTextStream out(&device);
    out.setEncoding(QStringConverter::Utf8);
    // The "Version=1" line lands in the "datagrid" section, where read matches no key, so it is
    // skipped on load.
    out << kHeader << "\nVersion=1\n\n[Columns]\n";
    for (const Column& c : columns)
        out << "Column=" << c.field << ';' << (c.visible ? 1 : 0) << ';' << c.width << '\n';
    out << "\n[Sort]\n";
    for (const SortKey& k : sortKeys)
        out << "Key=" << k.field << ';' << (k.order == Qt::AscendingOrder ? "asc" : "desc") << '\n';
    out << "\n[Group]\n";
    for (const QString& g : groupFields)
        out << "Column=" << g << '\n';
    out << "\n[Summary]\n";
    for (const Summary& s : summaries)
        out << s.field << '=' << summaryKindName(s.kind) << '\n';
    out.flush();
    // The status is checked after the flush so that a failed write to the device shows up in the
    // result.
    return out.status() == QTextStream::Ok;
}

std::optional<GridLayout> GridLayout::read(QIODevice& device)
{
    if (!device.isReadable())
        return std::nullopt;
    QTextStream in(&device);
    in.setEncoding(QStringConverter::Utf8);
    GridLayout layout;
    QString section;
    bool seenHeader = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and lines starting with ';' or '#' count as comments.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Section names are stored without brackets and in lower case, e.g. "[Sort]" becomes
            // "sort", so the comparisons below are case-free.
            section = line.mid(1, line.size() - 2).toLower();
            seenHeader = seenHeader || line.compare(kHeader, Qt::CaseInsensitive) == 0;
            continue;
        }
        // A key line before the header means the text is not a grid layout, and reading stops at
        // once.
        if (!seenHeader)
            return std::nullopt;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no '=' or an empty key is skipped, e.g. "=x".
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const QStringList parts = value.split(QLatin1Char(';'));
        if (section == QLatin1String("columns") && key.compare(QLatin1String("Column"), Qt::CaseInsensitive) == 0) {
            if (parts.size() < 3 || parts[0].isEmpty())
                continue;
            bool ok = false;
            const int width = parts[2].toInt(&ok);
            // A column is visible unless its second part is exactly "0". A width that fails to
            // parse or is not positive becomes 0, so "Column=Name;0;abc" gives {Name, hidden, 0}.
            layout.columns.push_back({parts[0], parts[1] != QLatin1String("0"), ok && width > 0 ? width : 0});
        } else if (section == QLatin1String("sort") && key.compare(QLatin1String("Key"), Qt::CaseInsensitive) == 0) {
            if (parts[0].isEmpty())
                continue;
            // Anything other than "desc" (in any case), including a missing second part, sorts
            // ascending.
            const bool desc = parts.size() > 1 && parts[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
            layout.sortKeys.push_back({parts[0], desc ? Qt::DescendingOrder : Qt::AscendingOrder});
        } else if (section == QLatin1String("group") && key.compare(QLatin1String("Column"), Qt::CaseInsensitive) == 0) {
            if (!value.isEmpty())
                layout.groupFields << value;
        } else if (section == QLatin1String("summary")) {
            // Each key in [Summary] is taken as a field. Unknown kind names come back as None from
            // summaryKindFromName.
            layout.summaries.push_back({key, summaryKindFromName(value)});
        }
    }
    // An empty file, or one with only comments, never sees the header and is rejected.
    if (!seenHeader)
        return std::nullopt;
    return layout;
}

} // namespace kv::ui
