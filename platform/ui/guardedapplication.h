#pragma once

#include <QApplication>

namespace kv::ui {

// The program's QApplication: an exception that an event handler let through stops at the event dispatch.
// The action is abandoned, the user gets a Dutch error box and the event loop carries on, instead of Qt
// unwinding through its own frames (which it does not survive).
class GuardedApplication : public QApplication
{
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The box's text for an exception that reached the dispatch.
    static QString unhandledText(const QString& detail);

private:
    void report(const QString& detail);

    bool m_reporting = false;
};

} // namespace kv::ui
