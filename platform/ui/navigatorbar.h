#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

namespace kv::ui {

// A button of a navigator bar; it shows the bar's keyboard focus as a focus rectangle.
class NavigatorButton : public QToolButton
{
    Q_OBJECT

public:
    explicit NavigatorButton(QWidget* parent = nullptr);
    bool focusMark() const { return m_focusMark; }
    void setFocusMark(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_focusMark = false;
};

// A bar of equal buttons that move through and edit rows. Held repeating buttons fire again after
// 400 ms and then every 100 ms. With the focus on the bar, Left and Right move the focus rectangle over
// the visible buttons and Space clicks the focused one. The bar follows its target's enabled state.
class NavigatorBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRepeatDelay = 400;
    static constexpr int kRepeatInterval = 100;

    explicit NavigatorBar(QWidget* parent = nullptr);
    ~NavigatorBar() override;

    // Adds a button with its object name, picture (or text when the picture is null) and default hint.
    NavigatorButton* addButton(const QString& name, const QIcon& icon, const QString& text, const QString& hint,
                               bool repeat = false);
    // Adds a button that shows and runs a new action of the bar (named, enabled and hidden through it).
    QAction* addAction(const QString& text, const QString& hint = {}, bool repeat = false);
    int buttonCount() const { return int(m_buttons.size()); }
    NavigatorButton* button(int index) const;
    NavigatorButton* button(const QString& name) const;
    // A button hidden directly (setVisible) is also left out of the bar.
    void setButtonVisible(int index, bool visible);
    bool isButtonVisible(int index) const;
    QList<NavigatorButton*> visibleButtons() const;

    // Hints replacing the default hints line by line; an empty line keeps the default.
    QStringList hints() const { return m_hints; }
    void setHints(const QStringList& hints);

    // The widget whose enabled state the bar follows; a freed target is forgotten.
    QWidget* target() const { return m_target; }
    void setTarget(QWidget* target);

    // Index of the button under the keyboard focus rectangle.
    int focusedButton() const { return m_focused; }

    QSize sizeHint() const override;

signals:
    void buttonClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutButtons();
    void applyHints();
    void moveFocus(int step);
    void markFocus();

    QList<NavigatorButton*> m_buttons;
    QStringList m_defaultHints;
    QStringList m_hints;
    QPointer<QWidget> m_target;
    int m_focused = 0;
};

} // namespace kv::ui
