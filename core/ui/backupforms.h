#pragma once

#include "core/dmod/backup.h"
#include "core/services/programupdate.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kv::ui {
class Dialogs;
}

namespace kv::core {

// "Database back-up": the schedule's question before a backup.
class TBUconfirmDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TBUconfirmDlg(QWidget* parent = nullptr);
    void setMessage(const QString& text);
    // "Instellingen": the general settings window on its backup tab.
    void setShowSettings(std::function<void()> show) { m_showSettings = std::move(show); }

private:
    QLabel* m_msg;
    std::function<void()> m_showSettings;
};

// "E-mail back-up bestand": where a backup is mailed to.
class TEmailDlgForm : public QDialog
{
    Q_OBJECT
public:
    TEmailDlgForm(kv::ui::Dialogs& dialogs, QWidget* parent = nullptr);
    void setRequest(const BackupMailRequest& request);
    BackupMailAnswer answer() const;
    // "&Instellingen": the general settings window on its backup tab; true after OK there.
    void setShowSettings(std::function<bool()> show) { m_showSettings = std::move(show); }
    // After OK in the settings window the edit takes this (BUemailaddress).
    void setStoredAddress(std::function<QString()> stored) { m_storedAddress = std::move(stored); }
    void setSupportAddress(const QString& address) { m_supportAddress = address; }

    void accept() override;

private:
    kv::ui::Dialogs& m_dialogs;
    QLabel* m_fileLabel;
    QLabel* m_warningLabel;
    QLineEdit* m_edit;
    QCheckBox* m_save;
    QString m_supportAddress;
    std::function<bool()> m_showSettings;
    std::function<QString()> m_storedAddress;
};

// "Auto update": a newer version, to install now or later.
class TUpdateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
    // Fills the window; the check box is the inverse of autoUpdate.
    void setRequest(const UpdateFormRequest& request, bool autoUpdate);
    bool standard() const;
    // The inverse of the check box: ProgramAutoUpdate after the window closed.
    bool autoUpdate() const;

private:
    QPlainTextEdit* m_memo;
    QRadioButton* m_std;
    QRadioButton* m_adv;
    QCheckBox* m_disable;
    QPushButton* m_ok;
};

} // namespace kv::core
