// What a user sees of a window's action: how long the action took (wall_ms), when its progress box came up
// (box_ms; -1 when none did) and the longest time the window's thread handled no events (freeze_ms: the
// window does not repaint and "Annuleer" is not seen meanwhile). A timer ticks every millisecond while the
// action runs; a gap between two ticks is a freeze. Use with the program's own boxes (MessageDialogs).
#pragma once

#include "platform/ui/messagedialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

namespace kv::bench {

// The program's own boxes; a question is answered with its first positive button.
class AnsweringDialogs : public kv::ui::MessageDialogs
{
public:
    kv::ui::Button show(const kv::ui::Message& message) override
    {
        for (kv::ui::Button b : {kv::ui::Button::Ok, kv::ui::Button::Yes})
            if (message.buttons.testFlag(b))
                return b;
        return kv::ui::Button::Cancel;
    }
};

class WindowWait : public QObject
{
public:
    struct Figures
    {
        double wallMs = 0;
        double boxMs = -1;
        double freezeMs = 0;
    };

    // Runs action (which may open modal windows and leave them from a timer) and measures it.
    Figures measure(const std::function<void()>& action)
    {
        m_boxNs = -1;
        m_longestNs = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] { sawEvents(); });
        qApp->installEventFilter(this);
        m_clock.start();
        m_lastNs = 0;
        tick.start();
        action();
        sawEvents();
        tick.stop();
        qApp->removeEventFilter(this);
        Figures f;
        f.wallMs = m_clock.nsecsElapsed() / 1e6;
        f.boxMs = m_boxNs < 0 ? -1 : m_boxNs / 1e6;
        f.freezeMs = m_longestNs / 1e6;
        return f;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_boxNs < 0 && event->type() == QEvent::Show && watched->inherits("kv::ui::TProgressBox"))
            m_boxNs = m_clock.nsecsElapsed();
        return false;
    }

private:
    void sawEvents()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
    }

    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_boxNs = -1;
};

// Runs fn with the modal window that comes up next (not a progress box) once it is up and no progress box is
// (its reading is done); window: that one only.
inline void onceModalShown(std::function<void(QWidget&)> fn, QWidget* window = nullptr)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, window, fn = std::move(fn)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || (window && modal != window) || modal->inherits("kv::ui::TProgressBox"))
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("kv::ui::TProgressBox"))
                return;
        poll->stop();
        poll->deleteLater();
        fn(*modal);
    });
    poll->start();
}

inline void onceShown(QWidget& window, std::function<void()> fn)
{
    onceModalShown([fn = std::move(fn)](QWidget&) { fn(); }, &window);
}

// Sums the figures of the iterations and reports their means as counters.
class WaitCounters
{
public:
    void add(const WindowWait::Figures& f)
    {
        m_wall += f.wallMs;
        m_box = std::max(m_box, f.boxMs);
        m_freeze = std::max(m_freeze, f.freezeMs);
        ++m_n;
    }
    // wall_ms: the mean; box_ms and freeze_ms: the worst of the iterations. prefix goes before the names.
    void report(benchmark::State& state, const std::string& prefix = {}) const
    {
        if (m_n == 0)
            return;
        state.counters[prefix + "wall_ms"] = m_wall / m_n;
        state.counters[prefix + "box_ms"] = m_box;
        state.counters[prefix + "freeze_ms"] = m_freeze;
    }

private:
    double m_wall = 0;
    double m_box = -1;
    double m_freeze = 0;
    int m_n = 0;
};

} // namespace kv::bench
