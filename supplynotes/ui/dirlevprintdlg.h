#pragma once

#include "core/notes/issuednumbers.h"
#include "core/notes/notemailtext.h"
#include "core/notes/notestatus.h"
#include "platform/report/preparedreport.h"
#include "supplynotes/directprint.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv::settings {
class TYqRegistry;
}

namespace kv::supplynotes {

// Prints, designs or (for a mail) prepares the delivery note or invoice of a direct delivery, over the
// edited note and other notes of the same buyer the user selects.
class TDirLevPrintDlgForm : public QDialog
{
    Q_OBJECT
public:
    struct Context
    {
        kv::db::Connection* connection = nullptr;
        kv::settings::TYqRegistry* reg = nullptr;
        QString reportsFolder;
        QString stdReportsFolder;
        qint64 noteId = 0;
        int abType = 0;
        qint64 eanBuyer = 0;
        qint64 listId = 0;
        QString abvolgnr;
        // The terms as the note window shows them (they may differ from the settings for this printout).
        std::optional<QString> levVoorw;
        std::optional<QString> betVoorw;
        // The document of the notes left the program from the preview (printed, exported, mailed, copied), showing
        // number (the box's) besides its notes' own.
        std::function<void(kv::core::DocumentExit how, const QList<qint64>& notes, const kv::core::DocumentNumber& number)>
            documentLeft;
        // Before a document is made: the edited note's own number may leave (false after the message).
        std::function<bool()> noteNumberMayLeave;
        // A document made to leave later (a mail text) is asked about other totals when it leaves, not now.
        bool askTotal = true;
    };

    TDirLevPrintDlgForm(Context context, QWidget* parent = nullptr);

    // 0 design, 1 preview, 3 prepare only.
    void RunReport(int mode, QWidget* anchor, bool isInvoice);

    bool EmailMode = false;
    int ReportMode = 0;
    QList<qint64> SelectedNoteIDs;
    int StartRecordIndex = -1;

    // What the last prepare-only run made, and for which document.
    const std::optional<kv::report::PreparedReport>& prepared() const { return m_prepared; }
    bool preparedInvoice() const { return m_preparedInvoice; }
    // The notes and choices the last prepare-only run made its document from.
    const kv::core::MailTextSource& preparedSource() const { return m_preparedSource; }
    bool pricesPrinted() const;
    QString levNotaNumber() const;
    QString factuurNumber() const;

    // The template folders.
    QString LevNotasFolder, FacturenFolder, LevNotasVkeFolder, FacturenVkeFolder;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillGrid();
    void keepEditedNoteSelected();

    Context m_c;
    std::optional<kv::report::PreparedReport> m_prepared;
    bool m_preparedInvoice = false;
    kv::core::MailTextSource m_preparedSource;
    bool m_reselecting = false;
    QTreeWidget* m_grid = nullptr;
    QLineEdit* LevnotanrEdit = nullptr;
    QLineEdit* FactuurnrEdit = nullptr;
    QCheckBox* PrintPrijzenCBox = nullptr;
    QCheckBox* PrintBetalingsvwCBox = nullptr;
    QPushButton* PrintLevNotaBtn = nullptr;
    QPushButton* PrintFactuurBtn = nullptr;
    QGroupBox* FactuurGroupBox = nullptr;
};

} // namespace kv::supplynotes
