#pragma once

#include <QString>

#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kv {

// Work that runs on another thread than its progress (kv::db::runCancellable) and what the progress asks about it:
// while the progress holds the work (a question about it is open), the work waits at its next look for a cancel;
// the answer may stop it there. Safe from any thread.
class WorkHold
{
public:
    WorkHold() = default;
    // A copy of a progress holds no work: it starts free.
    WorkHold(const WorkHold&) {}
    WorkHold& operator=(const WorkHold&) { return *this; }

    // The work's side: it runs between started and ended, and waits here while held. True when a hold that
    // ended since it started asked for the work to stop.
    void started();
    void ended();
    bool waitWhileHeld();
    // The progress's side.
    void hold();
    void release(bool stop);
    bool running() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    int m_holds = 0;
    int m_running = 0;
    bool m_stop = false;
};

// Progress of a long operation on the main thread. step/setPosition/poll return true once the
// user (or the caller) cancelled; the operation then stops. Logic takes a Progress& so it runs the
// same with the window (kv::ui::TProgressBox) and without one (HeadlessProgress).
class Progress
{
public:
    virtual ~Progress();

    virtual void setCaption(const QString& caption) = 0;
    virtual QString caption() const = 0;
    // Range of the bar; 0 to 100 unless changed.
    virtual void setRange(int minimum, int maximum) = 0;
    // Which buttons the user gets: Cancel (visible by default), Pause/Continue (hidden by default).
    virtual void setCancelVisible(bool visible) = 0;
    virtual void setPauseVisible(bool visible) = 0;

    virtual void show() = 0;
    virtual void hide() = 0;

    virtual bool setPosition(double value) = 0;
    virtual bool step(double delta) = 0;
    virtual bool poll() = 0;
    virtual double position() const = 0;

    virtual bool cancelled() const = 0;
    // Cancels as the Cancel button does (also ends a pause).
    virtual void cancel() = 0;

    // The hold on work that runs on another thread meanwhile.
    WorkHold& workHold() { return m_workHold; }

private:
    WorkHold m_workHold;
};

// A progress without a window, for tests and unattended runs: keeps the position, never waits,
// and cancels only through cancel() or the optional poll hook.
class HeadlessProgress : public Progress
{
public:
    explicit HeadlessProgress(const QString& caption = QStringLiteral("Progress"));

    void setCaption(const QString& caption) override { m_caption = caption; }
    QString caption() const override { return m_caption; }
    void setRange(int minimum, int maximum) override;
    void setCancelVisible(bool visible) override { m_cancelVisible = visible; }
    void setPauseVisible(bool visible) override { m_pauseVisible = visible; }
    void show() override { m_visible = true; }
    void hide() override { m_visible = false; }
    bool setPosition(double value) override;
    bool step(double delta) override;
    bool poll() override;
    double position() const override { return m_position; }
    bool cancelled() const override { return m_cancelled; }
    void cancel() override { m_cancelled = true; }

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    bool isVisible() const { return m_visible; }
    int pollCount() const { return m_polls; }
    // Called on every poll with the current position (tests cancel from here).
    void setPollHook(std::function<void(HeadlessProgress&)> hook) { m_hook = std::move(hook); }

private:
    QString m_caption;
    double m_position = 0;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_polls = 0;
    bool m_cancelVisible = true;
    bool m_pauseVisible = false;
    bool m_visible = false;
    bool m_cancelled = false;
    std::function<void(HeadlessProgress&)> m_hook;
};

// Another progress shown only once the work has run for a while: quick work shows no box. Until then it passes
// nothing on and takes no events (the windows stay as they are); from then on it passes on a step or a poll
// once a step time has passed since the last (the box takes the events then), and everything else at once. What
// the other progress says of a cancel counts from then on too (a box that is not up was not cancelled by its
// user: a shared box keeps a cancel of an earlier work until it shows again).
class DelayedProgress : public Progress
{
public:
    // The longest a window waits without its box, unless set otherwise (tests show every box at once).
    static constexpr std::chrono::milliseconds kBoxDelay{300};
    static std::chrono::milliseconds boxDelay();
    static void setBoxDelay(std::chrono::milliseconds delay);
    // The shortest time between two steps the box is given, unless set otherwise (tests give it every step).
    static constexpr std::chrono::milliseconds kStepTime{50};
    static std::chrono::milliseconds stepTime();
    static void setStepTime(std::chrono::milliseconds time);

    explicit DelayedProgress(Progress& shown);
    DelayedProgress(Progress& shown, std::chrono::milliseconds delay);

    void setCaption(const QString& caption) override { m_shown.setCaption(caption); }
    QString caption() const override { return m_shown.caption(); }
    void setRange(int minimum, int maximum) override { m_shown.setRange(minimum, maximum); }
    void setCancelVisible(bool visible) override { m_shown.setCancelVisible(visible); }
    void setPauseVisible(bool visible) override { m_shown.setPauseVisible(visible); }
    // The clock starts; the other progress shows once the delay is over.
    void show() override;
    void hide() override;
    bool setPosition(double value) override;
    bool step(double delta) override;
    bool poll() override;
    double position() const override { return m_position; }
    bool cancelled() const override { return m_cancelled || (m_due && m_shown.cancelled()); }
    void cancel() override;

    // The other progress was shown.
    bool shownYet() const { return m_shownYet; }

private:
    // True once the other progress is up.
    bool due();
    // True when the other progress is up and a step time has passed since it was last given a step or a poll.
    bool stepDue();

    Progress& m_shown;
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_stepTime;
    QElapsedTimer m_clock;
    QElapsedTimer m_stepClock;
    double m_position = 0;
    bool m_due = false;
    bool m_shownYet = false;
    bool m_cancelled = false;
};

} // namespace kv
