#pragma once

#include "core/util/progresslog.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv::core {

// The log window of long operations: the lines of the work in Memo1, an information line and
// "Doorgaan". While busy it cannot be closed; "Doorgaan" closes it, and closing frees it.
class TProgressMemoForm : public QDialog, public ProgressLog
{
    Q_OBJECT
public:
    explicit TProgressMemoForm(QWidget* parent = nullptr);
    ~TProgressMemoForm() override;

    void setCaption(const QString& caption) override;
    // Appends a line, scrolls to it and lets the window paint while the work goes on.
    void addLine(const QString& line) override;
    void setInfo(const QString& text) override;
    // Busy on: "Doorgaan" disabled and closing refused; off: "Doorgaan" enabled.
    void setBusy(bool busy) override;
    bool busy() const override { return m_busy; }
    QStringList lines() const override;
    // Busy off, the information line hidden, "Doorgaan" enabled.
    void finish() override;

    // Shows the window without blocking until the user closes it after finish().
    void waitUntilClosed();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* m_memo;
    QLabel* m_info;
    QPushButton* m_continue;
    bool m_busy = false;
};

} // namespace kv::core
