#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

namespace kv::test {

// Types text that QTest's key map cannot (outside ASCII) as key presses carrying that text; a character beyond
// the basic plane (an emoji) goes in one press, as an input method gives it.
inline void typeText(QWidget* w, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        i += n - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, c);
        QApplication::sendEvent(w, &release);
    }
}

// The widget that takes the next key as the window system delivers it: the open list's, else the focused one.
inline QWidget* keyTarget(QWidget* fallback = nullptr)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
}

// Keys as a user presses them, one after the other, each to the widget that takes it then (keyTarget), with the
// events they cause handled before the next (as between keys typed 20-40 ms apart). "{Return}", "{Tab}",
// "{Backtab}" (Shift+Tab), "{Esc}", "{F2}", "{F4}", "{End}", "{Home}", "{Up}", "{Down}", "{Space}",
// "{Backspace}", "{Del}" are those keys, "{Plus}" the '+' key; any other "{name}" goes to other (a click, say);
// every other character is typed.
inline void pressKeys(const QString& keys, QWidget* fallback = nullptr,
                      const std::function<void(const QString&)>& other = {})
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget* target = keyTarget(fallback);
        if (keys.at(i) == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            struct Named
            {
                const char* name;
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
            };
            static const Named named[] = {
                {"Return", Qt::Key_Return, Qt::NoModifier}, {"Tab", Qt::Key_Tab, Qt::NoModifier},
                {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier}, {"Esc", Qt::Key_Escape, Qt::NoModifier},
                {"F2", Qt::Key_F2, Qt::NoModifier}, {"F4", Qt::Key_F4, Qt::NoModifier},
                {"End", Qt::Key_End, Qt::NoModifier}, {"Home", Qt::Key_Home, Qt::NoModifier},
                {"Up", Qt::Key_Up, Qt::NoModifier}, {"Down", Qt::Key_Down, Qt::NoModifier},
                {"Space", Qt::Key_Space, Qt::NoModifier}, {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
                {"Del", Qt::Key_Delete, Qt::NoModifier}, {"Plus", Qt::Key_Plus, Qt::NoModifier}};
            bool done = false;
            for (const Named& n : named)
                if (name == QLatin1String(n.name)) {
                    if (target)
                        QTest::keyClick(target, n.key, n.modifiers);
                    done = true;
                }
            if (!done && other)
                other(name);
        } else if (target) {
            QTest::keyClick(target, keys.at(i).toLatin1());
        }
        QApplication::processEvents();
    }
}

} // namespace kv::test
