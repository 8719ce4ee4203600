#pragma once

#include <QWidget>

namespace kv::core {

// The window shown while the program starts: no border, centred, a drawn background with the
// start-up text and the company line.
class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget* parent = nullptr);

    // Shows the window and paints it at once, before the event loop runs.
    void showNow();

    static QString startingText() { return QStringLiteral("Moment.... bezig met opstarten Kolvanta EAB"); }
    static QString footerText() { return QStringLiteral("Ostrevan      Software voor de Sierteelt"); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kv::core
