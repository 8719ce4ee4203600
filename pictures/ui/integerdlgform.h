#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace kv::toolkit {
class TNumFld;
}

namespace kv::pictures {

// A whole number with a caption label before it and a unit text after it, "OK" and "Annuleer".
class TIntegerDlgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TIntegerDlgForm(QWidget* owner = nullptr);

    kv::toolkit::TNumFld* IntNumFld() const { return m_field; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* unitLabel() const { return m_unit; }
    int value();
    void setValue(int value);
    // Called with the number once now and whenever it changes.
    void setOnValueChange(std::function<void(int)> handler);

private:
    void changed();

    kv::toolkit::TNumFld* m_field;
    QLabel* m_caption;
    QLabel* m_unit;
    std::function<void(int)> m_onChange;
    int m_last = -1;
};

} // namespace kv::pictures
