/*
 * Lays out a row of equal-width tool buttons and routes their clicks out as buttonClicked(index),
 * using each button's position in m_buttons as its index. The bar filters its own buttons' events,
 * so hiding or showing one lays the bar out again and moves the focus mark off a hidden button. It
 * also filters the target widget and copies its enabled state. The buttons never take keyboard
 * focus. The bar holds the focus, and m_focused names the button that markFocus draws a rectangle
 * on while the bar has focus. Per-button hints come from m_hints where set, and otherwise from the
 * parallel m_defaultHints list.
 */
#include "platform/ui/navigatorbar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace kv::ui {

NavigatorButton::NavigatorButton(QWidget* parent)
    : QToolButton(parent)
{
    // The bar keeps the keyboard focus itself; the button only shows it through its focus mark.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void NavigatorButton::setFocusMark(bool on)
{
    // Repaints only when the mark actually changes.
    if (m_focusMark == on)
        return;
    m_focusMark = on;
    update();
}

void NavigatorButton::paintEvent(QPaintEvent* event)
{
    // The normal button is drawn first, then the focus rectangle over it, 3 pixels in from each
    // edge.
    QToolButton::paintEvent(event);
    if (!m_focusMark)
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(3, 3, -3, -3);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

NavigatorBar::NavigatorBar(QWidget* parent)
    : QWidget(parent)
{
    // Reachable by Tab. The fixed size policy keeps the bar at its sizeHint.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

NavigatorBar::~NavigatorBar()
{
    // m_target is a QPointer, so a target that was destroyed reads as null here and is skipped.
    if (m_target)
        m_target->removeEventFilter(this);
}

NavigatorButton* NavigatorBar::addButton(const QString& name, const QIcon& icon, const QString& text,
                                         const QString& hint, bool repeat)
{
    auto* b = new NavigatorButton(this);
    b->setObjectName(name);
    if (icon.isNull()) {
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        b->setIcon(icon);
        b->setText(text);
    }
    if (repeat) {
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(kRepeatDelay);
        b->setAutoRepeatInterval(kRepeatInterval);
    }
    // The index is the button's position before the append, so the first button is 0. The lambda
    // captures it by value, so each click emits the index the button was added at.
    const int index = int(m_buttons.size());
    m_buttons.append(b);
    m_defaultHints.append(hint);
    connect(b, &QToolButton::clicked, this, [this, index] { emit buttonClicked(index); });
    // Lets eventFilter see this button's ShowToParent and HideToParent events.
    b->installEventFilter(this);
    // Re-applied so the new button picks up any hint already in m_hints at its index.
    applyHints();
    layoutButtons();
    updateGeometry();
    return b;
}

QAction* NavigatorBar::addAction(const QString& text, const QString& hint, bool repeat)
{
    auto* action = new QAction(text, this);
    action->setToolTip(hint);
    NavigatorButton* b = addButton(QString(), QIcon(), text, hint, repeat);
    b->setDefaultAction(action);
    connect(action, &QAction::changed, this, [this, b, action] {
        const int index = int(m_buttons.indexOf(b));
        // The index is looked up again on every change, and a missing button (-1) is skipped.
        // Visibility is compared first, so other property changes do not lay the bar out.
        if (index >= 0 && isButtonVisible(index) != action->isVisible())
            setButtonVisible(index, action->isVisible());
    });
    connect(action, &QAction::objectNameChanged, b, [b](const QString& name) { b->setObjectName(name + QStringLiteral("Button")); });
    return action;
}

NavigatorButton* NavigatorBar::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

NavigatorButton* NavigatorBar::button(const QString& name) const
{
    for (NavigatorButton* b : m_buttons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

void NavigatorBar::setButtonVisible(int index, bool visible)
{
    if (NavigatorButton* b = button(index))
        b->setVisible(visible); // the event filter lays the bar out again
}

bool NavigatorBar::isButtonVisible(int index) const
{
    NavigatorButton* b = button(index);
    // Tests the explicit hide flags instead of isVisible(), so a button counts as visible while
    // the bar itself is still hidden. Only an explicit hide leaves it out. An index out of range
    // gives false.
    return b && !(b->testAttribute(Qt::WA_WState_ExplicitShowHide) && b->testAttribute(Qt::WA_WState_Hidden));
}

QList<NavigatorButton*> NavigatorBar::visibleButtons() const
{
    QList<NavigatorButton*> list;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (isButtonVisible(i))
            list.append(m_buttons[i]);
    }
    return list;
}

void NavigatorBar::setHints(const QStringList& hints)
{
    m_hints = hints;
    applyHints();
}

void NavigatorBar::applyHints()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // m_hints may be shorter than the buttons. With hints {"", "Next"} and three buttons,
        // button 0 shows its default, button 1 shows "Next" and button 2 shows its default.
        const QString own = i < m_hints.size() ? m_hints[i] : QString();
        m_buttons[i]->setToolTip(own.isEmpty() ? m_defaultHints[i] : own);
    }
}

void NavigatorBar::setTarget(QWidget* target)
{
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (m_target) {
        m_target->installEventFilter(this);
        // The current state is copied at once because EnabledChange only reports later changes. A
        // null target leaves the bar's enabled state as it is.
        setEnabled(m_target->isEnabled());
    }
}

bool NavigatorBar::eventFilter(QObject* watched, QEvent* event)
{
    // Neither branch consumes the event; both targets and buttons still get it.
    if (watched == m_target && event->type() == QEvent::EnabledChange)
        setEnabled(m_target->isEnabled());
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        m_buttons.contains(static_cast<NavigatorButton*>(watched))) {
        // A hidden focused button passes the mark to the next visible one, or to the first visible
        // one.
        if (!isButtonVisible(m_focused))
            moveFocus(1);
        layoutButtons();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

QSize NavigatorBar::sizeHint() const
{
    // Each button gets the widest hint, so the equal shares fit every button. Three visible
    // buttons with a widest hint of 30 give 90. With none visible the hint is 0×0.
    const int n = int(visibleButtons().size());
    int w = 0;
    int h = 0;
    for (NavigatorButton* b : visibleButtons()) {
        w = qMax(w, b->sizeHint().width());
        h = qMax(h, b->sizeHint().height());
    }
    return QSize(qMax(1, n) * w, h);
}

void NavigatorBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void NavigatorBar::layoutButtons()
{
    // The buttons share the width equally; what does not divide stays empty at the right.
    const QList<NavigatorButton*> shown = visibleButtons();
    if (shown.isEmpty())
        return;
    // Integer division: a width of 100 with 3 buttons gives 33 each, placed at 0, 33 and 66.
    const int w = width() / int(shown.size());
    int x = 0;
    for (NavigatorButton* b : shown) {
        b->setGeometry(x, 0, w, height());
        x += w;
    }
}

void NavigatorBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveFocus(-1);
        return;
    case Qt::Key_Right:
        moveFocus(1);
        return;
    case Qt::Key_Space:
        // Clicks only a visible, enabled button. isButtonVisible also rejects an m_focused outside
        // the list before it is indexed.
        if (isButtonVisible(m_focused) && m_buttons[m_focused]->isEnabled())
            m_buttons[m_focused]->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void NavigatorBar::moveFocus(int step)
{
    // With no visible buttons, m_focused stays as it is.
    if (visibleButtons().isEmpty())
        return;
    int i = m_focused;
    // Walks at most buttonCount steps, skipping hidden buttons. With buttons 0–3, button 2 hidden
    // and the focus on 1, a step of +1 lands on 3.
    for (int tries = 0; tries < m_buttons.size(); ++tries) {
        i += step;
        if (i < 0 || i >= m_buttons.size()) {
            // The rectangle stops at the ends.
            break;
        }
        if (isButtonVisible(i)) {
            m_focused = i;
            break;
        }
    }
    // The walk can leave m_focused on a hidden button, when it was hidden and no visible one lies
    // in the step's direction. The focus then goes to the first visible button.
    if (!isButtonVisible(m_focused)) {
        for (int j = 0; j < m_buttons.size(); ++j) {
            if (isButtonVisible(j)) {
                m_focused = j;
                break;
            }
        }
    }
    markFocus();
}

void NavigatorBar::markFocus()
{
    // Only the focused button is marked, and only while the bar has focus, so focusOutEvent clears
    // every mark.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFocusMark(hasFocus() && i == m_focused);
}

void NavigatorBar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    markFocus();
}

void NavigatorBar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    markFocus();
}

} // namespace kv::ui
