#pragma once

#include "core/services/pictureservices.h"

#include <QDialog>

class QPlainTextEdit;

namespace kv::pictures {

// "Beeld info": the progress lines of a picture conversion in the memo InfoMemo, with OK; shown without
// blocking.
class TBeeldInfoForm : public QDialog, public kv::core::pictures::BeeldInfoWindow
{
    Q_OBJECT
public:
    explicit TBeeldInfoForm(QWidget* owner = nullptr);

    QPlainTextEdit* InfoMemo() const { return m_memo; }

    void showNonModal() override;
    void close() override;
    void addLine(const QString& line) override;

private:
    QPlainTextEdit* m_memo;
};

} // namespace kv::pictures
