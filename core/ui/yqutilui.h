#pragma once

#include "platform/ui/gridclipboard.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAbstractItemModel;
class QIODevice;
class QTableView;

namespace kv::ui {
class Dialogs;
class TProgressBox;
}

// Window and grid helpers shared by every window.
namespace kv::ui {

// The program's main window (the first top-level QMainWindow), or null.
QWidget* ApplicationMainWindow();

// Creates a window of class F owned by owner, shows it modally, frees it (also on an exception)
// and returns its modal result.
template <class F>
int ShowModalFormOwned(QWidget* owner)
{
    std::unique_ptr<F> form = std::make_unique<F>(owner);
    return form->exec();
}

// The same, owned by the main window.
template <class F>
int ShowModalForm()
{
    return ShowModalFormOwned<F>(ApplicationMainWindow());
}

// Hides a progress box; the window it took the keys from has them again.
void HideProgressBox(TProgressBox& box);

// Sets enabled of every direct child widget of container; with recursive of their children too.
void EnableChildControls(QWidget* container, bool enabled, bool recursive);

// Puts the whole device's data on the clipboard under mimeType; the device ends at position 0.
void CopyStreamToClipboard(const QString& mimeType, QIODevice& device);

// Gives the free width of the view to its columns: all of it to the last column with lastColumnOnly
// (also a negative width with force), else an equal whole share to every column.
void FitGridColumns(QTableView* grid, bool lastColumnOnly, bool force);

} // namespace kv::ui
