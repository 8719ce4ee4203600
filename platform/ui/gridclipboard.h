#pragma once

class QAbstractItemModel;

namespace kv::ui {

class Dialogs;

// Copies the grid's texts to the clipboard (TAB between cells, CR LF after each row, line breaks in
// a cell become blanks) with a progress box and the busy cursor; a cancel leaves the clipboard as it
// was. True when copied.
bool CopyGridToClipboard(const QAbstractItemModel& grid, Dialogs& dialogs);

} // namespace kv::ui
