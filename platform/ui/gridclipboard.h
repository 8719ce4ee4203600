#pragma once

#include <QString>

#include <functional>

class QAbstractItemModel;

namespace kv::ui {

class Dialogs;

// Copies the grid's texts to the clipboard (TAB between cells, CR LF after each row, line breaks in
// a cell become blanks) through CopyLinesToClipboard. True when copied.
bool CopyGridToClipboard(const QAbstractItemModel& grid, Dialogs& dialogs);

// Every copy of rows to the clipboard: the text of count lines, line(i) giving line i, separator between them
// (and after the last one too when endLast), with the busy cursor and a progress box that moves (and handles its
// events) by time, not by line; a cancel leaves the clipboard as it was. True when copied.
bool CopyLinesToClipboard(int count, const std::function<QString(int)>& line, const QString& separator, bool endLast,
                          Dialogs& dialogs);

} // namespace kv::ui
