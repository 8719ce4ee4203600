#pragma once

#include <QDialog>
#include <QString>

class QListWidget;

namespace kv::ui {

// Small tool window listing "Standaard" and the report templates of a folder.
class TReportDesignSelectForm : public QDialog
{
    Q_OBJECT
public:
    TReportDesignSelectForm(const QStringList& files, QWidget* parent = nullptr);

    QListWidget* filesListBox() const { return m_files; }
    // The chosen template, empty for "Standaard".
    QString chosenFile() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QListWidget* m_files;
};

// Lets the user pick a report template of folder ("*.fr3"). Without templates returns
// QDialog::Accepted at once with fileName empty (the standard report). With an anchor the window
// stands just above (above) or below it, else at the screen centre. fileName is empty for "Standaard".
int SelectReportDesign(QWidget* anchor, bool above, const QString& folder, QString& fileName);

} // namespace kv::ui
