#pragma once

#include "core/util/sysinfo.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace kv::core {

// "Systeem informatie": the program, its database and this computer, filled on each show.
class TSysInfoForm : public QDialog
{
    Q_OBJECT
public:
    TSysInfoForm(std::function<util::SystemInfoInput()> input, QString dataFolder, QWidget* parent = nullptr);
    QPlainTextEdit* memo() const { return m_memo; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<util::SystemInfoInput()> m_input;
    QString m_dataFolder;
    QPlainTextEdit* m_memo;
};

// "Versie Informatie": the program's version strings and a link to the maker's web site.
class TVersionInfoForm : public QDialog
{
    Q_OBJECT
public:
    TVersionInfoForm(const QString& programFile, const QString& website, QWidget* parent = nullptr);
    QLabel* link() const { return m_link; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setLinkColour(const QString& colour);

    QString m_website;
    QLabel* m_link;
};

} // namespace kv::core
