#pragma once

#include "core/services/pictureservices.h"
#include "pictures/beeldsend.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace kv::pictures {

// "Zenden beelden naar ... beeldbank": sends the pictures of a note, or all waiting ones, to one picture
// bank and lists the answer in the memo.
class TBeeldSendForm : public QDialog, public kv::core::pictures::BeeldSendWindow
{
    Q_OBJECT
public:
    TBeeldSendForm(BeeldSendEnvironment env, int bank, QWidget* owner = nullptr);
    ~TBeeldSendForm() override;

    void setImageBank(kv::core::pictures::ImageBank bank) override;
    void setImageIds(const QStringList& ids) override;
    void setNoteNumber(const QString& noteNumber) override;
    void setSendButtonsVisible(bool visible) override;
    void showModal() override;
    void showNonModal() override;
    void close() override;
    bool SendImages() override;
    QStringList imageIds() const override;

    // Refreshes the two count panels.
    void UpdateCounts();

    QPlainTextEdit* memo() const { return m_memo; }

private:
    void makeSender(int bank);
    void prepare();
    void addLine(const QString& text);

    BeeldSendEnvironment m_env;
    std::unique_ptr<BeeldSender> m_sender;
    QStringList m_ids;
    bool m_useIds = false;
    QString m_noteNumber;
    bool m_prepared = false;
    QPlainTextEdit* m_memo = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_newPanel = nullptr;
    QLabel* m_updatePanel = nullptr;
    QLabel* m_posted = nullptr;
    QLabel* m_received = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kv::pictures
