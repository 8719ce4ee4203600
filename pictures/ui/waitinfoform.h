#pragma once

#include <QDialog>

class QLabel;

namespace kv::pictures {

// The please-wait window: a borderless sky-blue box with one centred text, shown without blocking while a
// long step runs on the main thread. It paints itself before the caller goes on.
class TWaitInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWaitInfoForm(QWidget* owner = nullptr);

    QLabel* WaitInfoLabel() const { return m_label; }
    void setText(const QString& text);
    // Shows the window and lets it paint.
    void showNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label;
};

} // namespace kv::pictures
