#pragma once

class QApplication;
class QWidget;

namespace kv::ui {

// Every window of the program fits the screen it opens on: when one shows, or grows later (a wider tab page),
// its minimum and its size are cut to the screen's free area and it is moved inside it. What does not fit
// then is squeezed; the grids scroll, so every column can still be brought into view. Installed once.
void keepWindowsOnScreen(QApplication& app);

// The same for one window, now.
void fitWindowToScreen(QWidget& window);

} // namespace kv::ui
