#pragma once

#include "platform/progress.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QProgressBar;
class QPushButton;
class QToolButton;
class QWindow;

namespace kv::ui {

// The shared progress window: a bar, "Annuleer", and Pause/Continue when the caller shows them.
// While Cancel or Continue is visible, each step processes pending events; during a pause it
// keeps doing so until Continue or Cancel is pressed.
// While the box is up, the windows that were open when it came up stay open: closing one asks whether
// to stop the work (or, when it cannot be stopped, says to close it once the work is done). Above a modal
// window they take no other input meanwhile, as if the box were modal.
class TProgressBox : public QDialog, public kv::Progress
{
    Q_OBJECT
public:
    explicit TProgressBox(QWidget* parent = nullptr);
    ~TProgressBox() override;

    void setCaption(const QString& caption) override;
    QString caption() const override;
    void setRange(int minimum, int maximum) override;
    void setCancelVisible(bool visible) override;
    void setPauseVisible(bool visible) override;
    void show() override;
    void hide() override;
    bool setPosition(double value) override;
    bool step(double delta) override;
    bool poll() override;
    double position() const override { return m_position; }
    bool cancelled() const override { return m_cancelled; }
    void cancel() override;

    bool paused() const;

    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancelBtn; }
    QToolButton* pauseButton() const { return m_pauseBtn; }
    QToolButton* playButton() const { return m_playBtn; }

    void setVisible(bool visible) override;

    // A control of a window the box holds that stops the work itself (a run's Stop, which the work heeds as its
    // Annuleer): it keeps its input while the box is up.
    static void keepInputWhileHeld(QWidget* control);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    bool buttonsActive() const;
    bool toggleOnEnter(QKeyEvent* event);
    // An event of the application seen before its receiver gets it; true when the box keeps it from a held window.
    bool holdWindows(QObject* receiver, QEvent* event);
    // The close of a held window: asks whether to stop the work; the window stays.
    bool holdClose(QWidget* window, QEvent* event);
    // Ends the hold on the windows: when the box is hidden or destroyed, whichever comes first.
    void letGo();

    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QToolButton* m_pauseBtn = nullptr;
    QToolButton* m_playBtn = nullptr;
    double m_position = 0;
    bool m_cancelled = false;
    QObject* m_closeHold = nullptr;
    QList<QPointer<QWidget>> m_heldWindows;
    bool m_askingToStop = false;
    bool m_holdInput = false;
    // The window the box was transient for before it came up above a modal window.
    QPointer<QWindow> m_ownerBefore;
    bool m_ownerLent = false;
};

} // namespace kv::ui
