#pragma once

#include "core/notes/notestatus.h"
#include "platform/settings/settingkey.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace kv::db {
class Connection;
class Dataset;
class DatasetModel;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
class DatasetNavigator;
class TJQPreviewForm;
}

namespace kv::core {

class AflevDMod;

// The label-layout dialog: a grid of the layouts with a navigator and a copy button, the layout's print
// settings, display options, text position and font sizes, and the "show before printing" tick. Standard
// layouts (STATUS 1) are read-only; their copies are the user's own.
class TLabelPrintDlgForm : public QDialog
{
    Q_OBJECT
public:
    TLabelPrintDlgForm(db::Dataset& layouts, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TLabelPrintDlgForm() override;

    db::Dataset& layouts() const { return m_layouts; }
    // Shows or hides the fields of the current layout and locks a standard layout; only while visible.
    void UpdateEditState();
    // "&C": copies the current layout into a new own layout with a "_" name.
    void CopyLayout();
    // Re-reads the layouts and makes the stored last layout current.
    void ReadLayouts();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

    // Set by the subclass on creation.
    settings::BoolKey m_showKey{"", true};
    settings::StringKey m_lastKey{"", "0"};
    QString m_nameField;

private:
    void build();
    void countChanged();

    db::Dataset& m_layouts;
    settings::TYqRegistry& m_reg;
    ui::Dialogs& m_dialogs;
    db::DatasetModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    ui::DatasetNavigator* m_navigator = nullptr;
    QPushButton* m_copy = nullptr;
    QList<QGroupBox*> m_groups;
    QLabel* m_lengthLabel = nullptr;
    QWidget* m_length = nullptr;
    QLabel* m_gapLabel = nullptr;
    QWidget* m_gap = nullptr;
    QLabel* m_rowPitchLabel = nullptr;
    QWidget* m_rowPitch = nullptr;
    QCheckBox* m_showFirst = nullptr;
    QPushButton* m_ok = nullptr;
};

// The container-label layouts ("Aflevering fustlabels").
class TLevFustLabelPrintDlgForm : public TLabelPrintDlgForm
{
    Q_OBJECT
public:
    TLevFustLabelPrintDlgForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                              QWidget* parent = nullptr);
};

// What printing the labels of a note needs.
struct FustLabelPrintJob
{
    AflevDMod* aflev = nullptr;
    db::Connection* connection = nullptr;
    settings::TYqRegistry* reg = nullptr;
    ui::Dialogs* dialogs = nullptr;
    QWidget* parent = nullptr;
    QString noteNumber;          // shown in the dialog's caption
    bool directDelivery = false; // the labels carry "Nota nr" and the note number
    // Labels that carry the note number left the program from the preview (printed, exported, mailed).
    std::function<void(DocumentExit how)> documentLeft;
};

// Prints the container labels of the note being edited (tbEditAVbrieven and its partijen): the layout
// dialog, the preview on the stored printer and tray, and the printer chosen there stored back.
void PrintLevFustLabels(const FustLabelPrintJob& job);

// The main window's "&Fustlabels aflevering": the layout dialog, to keep the layouts.
void ShowLevFustLabelLayouts(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent);

// Tests replace how the dialog and the preview are shown (modal); empty restores the real ones.
using LabelDialogRunner = std::function<int(TLevFustLabelPrintDlgForm& dialog)>;
using LabelPreviewRunner = std::function<void(ui::TJQPreviewForm& preview)>;
void setLabelDialogRunner(LabelDialogRunner runner);
void setLabelPreviewRunner(LabelPreviewRunner runner);

} // namespace kv::core
