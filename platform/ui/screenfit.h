#pragma once

class QApplication;
class QWidget;

namespace kv::ui {

// Every window of the program fits the screen it opens on, frame and all: when one shows, once the window manager
// framed it, or when it grows later (a wider tab page) or is maximised, its minimum and its size are cut to the
// screen's free area less the frame and it is moved inside it. Before the window manager framed a window, its frame
// is taken to be that of the last framed window. What does not fit then is squeezed; the grids scroll, so every
// column can still be brought into view. Installed once.
void keepWindowsOnScreen(QApplication& app);

// The same for one window, now.
void fitWindowToScreen(QWidget& window);

// Holds page (a tab page, a form) so that it scrolls where its window is smaller than it, on a small screen, and
// shows whole where there is room: it asks for the page's own size, but needs little itself. Owns page.
QWidget* scrollingPage(QWidget* page, QWidget* parent = nullptr);

} // namespace kv::ui
