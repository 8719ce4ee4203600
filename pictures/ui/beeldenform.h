#pragma once

#include "core/services/pictureservices.h"
#include "pictures/archiverules.h"
#include "pictures/picturestore.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QPrintPreviewDialog;
class QSplitter;
class QTabBar;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace kv::core {
class AflevDMod;
}
namespace kv::db {
class Connection;
class DatasetModel;
}
namespace kv::ui {
class DataGrid;
class Dialogs;
struct GridColumn;
}
namespace kv::settings {
class TYqRegistry;
struct BoolKey;
}

namespace kv::pictures {

class ArchiveAdding;
class ArchiveDataPanel;
class ArchiveEdit;
class ArchiveStore;
class PictureStore;
class TIntegerDlgForm;

// What the archive window works with.
struct BeeldenEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::core::AflevDMod* aflev = nullptr;
    kv::settings::TYqRegistry* reg = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    std::function<QString()> picturesFolder;
    std::function<QDateTime()> now; // empty: the system clock
    // The bank windows (0 FloraHolland, 1 Plantion) and the picture settings (true on OK); empty: off.
    std::function<void(int bank, QWidget* owner)> showUploadWindow;
    std::function<void(int bank, QWidget* owner)> showFetchWindow;
    std::function<bool(QWidget* owner)> showSettingsWindow;
    // The conversion of imported files; null: import, rebuild and replace are off.
    PictureStore* store = nullptr;
    // Runs a file dialog and returns the chosen files (empty: cancelled); empty function: the dialog itself.
    std::function<QStringList(QFileDialog& dialog)> openFiles;
    // The layout folder (with a trailing '/'); empty function: no layout is kept.
    std::function<QString()> layoutFolder;
    // Runs the cleanup's number dialog (true on OK); empty function: the dialog itself.
    std::function<bool(TIntegerDlgForm& dialog)> execIntegerDialog;
    // Runs the picture's print preview; empty function: the dialog itself.
    std::function<void(QPrintPreviewDialog& dialog)> execPrintPreview;

    // The time of now, or the system clock's.
    QDateTime currentTime() const;
    // A switch of the settings store; its default without a store.
    bool setting(const kv::settings::BoolKey& key) const;
};

// The picture archive (TBeeldenForm): pictures, logos and close-ups of table IMAGES with their thumbnails;
// opened from the main window, or by the note editor as the picker of a partij's pictures.
class ImageCardView;
class ImageEditPane;
class TextToolControls;

class TBeeldenForm : public QDialog, public kv::core::pictures::BeeldenWindow, public ArchiveWindowLink
{
    Q_OBJECT
public:
    explicit TBeeldenForm(BeeldenEnvironment env, QWidget* owner = nullptr);
    ~TBeeldenForm() override;

    // BeeldenWindow
    void setCaption(const QString& caption) override;
    void showModal() override;
    void setSupplierNumber(int supplierNumber) override;
    void setRebuildEnabled(bool enabled) override;
    void setProductCodeFilter(int productCode) override;
    void setPickerMode(bool picker) override;
    void setPreselectedImageId(const QString& imageId) override;
    void setUsageTabText(const QString& text) override;
    void setProductCodeFilterBox(bool visible, bool checked) override;
    void setPartijDataFilterBox(bool visible, bool checked) override;
    void setPartijFilterData(int countPerContainer, const QStringList& sk, const QStringList& skValues) override;
    kv::core::pictures::PickerResult execPicker() override;
    QStringList chosenImageIds() const override;

    // The lot's data the "Sort.kenm./a.p.e." filter compares with.
    void setLotFilterData(const LotFilterData& lot);

    int usageTab() const;
    void setUsageTab(int usage);
    void ConfigureForUsage(int usage);
    void UpdateActions();
    void applyToolbarCaptions();
    void UpdateStatusBar();
    void ApplyLotFilter();
    void ResetFilters();
    void ShowDetailImage();
    // Locks the auction data of a picture sent once; "Updaten" for status 1 of a bank it went to.
    void UpdateRowLocks();
    // The focused picture row as the archive rules read it.
    ArchiveImageRow currentArchiveRow() const;
    // Fills the data panel's lists: quick codes, product codes (active ones only when so set) and sort codes.
    void FillDataPanelLookups();
    QString statusText() const;

    // The editing pane.
    ImageEditPane* detailView() const { return m_pane; }
    // The full name of the shown file; false when the focused row names none.
    bool GetDetailImageFileName(QString& fileName) const;
    // Saves or drops unsaved changes of the picture (asking unless ImageEditAutoSave); false on Cancel.
    bool ConfirmPendingEdits();
    void SaveDetailImage();
    // The text tool's controls from the standard picture font.
    void LoadTextToolFont();
    // Gives the text being edited the font and alignment of the text tool's controls.
    void ApplyTextFormat(bool focusView = true);
    // "Print beeld": the print preview of the shown picture.
    void PrintDetailImage();
    TextToolControls* textToolControls() const { return m_textControls; }
    // The text of the pane when it shows no picture.
    QString detailText() const;

    // ArchiveWindowLink
    void showFullSizeForOverlay() override;
    ImageFont currentFont() const override;
    FontStyle currentFontStyle() const override;
    void overlayAdded(PictureView& view, int index) override;

    int SupplierNr = -1;
    QString StartImageID;
    bool SelectMode = false;
    QStringList SelectedImageIDs;
    bool Modified = false;
    int ExpiredMargin = 0;

    // The layout files: "BeeldenFormPropStore_orig.ini" (standard) and "BeeldenFormPropStore.ini" (user's).
    QString layoutFile(bool standard) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    static constexpr int ThumbnailHeight = 128;
    static constexpr int ThumbnailWidth = 168;

    // The window's parts, in the order they are made.
    void makeEditClasses();
    void buildListToolbar(QVBoxLayout* layout);
    void buildListActions();
    void buildBankMenus();
    void connectListActions();
    void buildUsageTabs(QVBoxLayout* layout);
    QWidget* buildGridPanel(QWidget* parent);
    QWidget* buildLotFilters(QWidget* parent);
    void buildGrid(QWidget* parent);
    std::vector<kv::ui::GridColumn> gridColumns();
    QWidget* buildDetailSide(QWidget* parent);
    void buildDetailPane(QWidget* parent);
    void buildDetailActions();
    void buildTextToolBar(QVBoxLayout* layout);
    void connectViewActions();
    void connectEditActions();
    void buildToolbarCaptionsMenu();
    void scopeDeleteShortcuts(QWidget* gridPanel);
    void buildDataSide(QWidget* right);
    void buildOkPanel(QVBoxLayout* layout);
    void buildStatusBar(QVBoxLayout* layout);
    void connectListSignals();

    QAction* action(const char* name, const QString& text, const QString& category = {});
    void tabChanging(int from, int to);
    void DeleteSelectedImages();
    void ImportImages();
    void RebuildImages();
    void CleanupExpiredImages();
    void ReplaceImage();
    void CaptureImages();
    void InitLayout();
    void updateEditActions();
    void SaveLayout();
    void RestoreOrigLayout();
    bool writeLayout(const QString& file);
    bool readLayout(const QString& file);
    void ImportFromPostbox();
    QStringList chooseImportFiles(bool several);
    void ShowOutboxItems(bool on);
    QStringList selectedOrFocusedIds() const;
    void openBank(bool upload, int bank);
    BankMenuMode bankMenuMode() const;
    void openOnlyBank(bool upload);
    bool checkSelection();

    BeeldenEnvironment m_env;
    std::unique_ptr<ArchiveStore> m_store;
    std::unique_ptr<ArchiveAdding> m_adding;
    std::unique_ptr<ArchiveEdit> m_edit;
    kv::db::DatasetModel* m_model = nullptr;
    kv::ui::DataGrid* m_grid = nullptr;
    ImageCardView* m_cards = nullptr; // "&Kaartvorm"
    QTabBar* m_tabs = nullptr;
    QToolBar* m_toolbar = nullptr;
    QSplitter* m_splitter = nullptr;
    ArchiveDataPanel* m_dataPanel = nullptr;
    QWidget* m_okPanel = nullptr;
    QWidget* m_logoPanel = nullptr;
    ImageEditPane* m_pane = nullptr;
    QWidget* m_detailBox = nullptr;
    QLabel* m_detailText = nullptr;
    QList<QLabel*> m_detailPanels;
    QToolBar* m_detailToolbar = nullptr;
    TextToolControls* m_textControls = nullptr;
    bool m_applyingFormat = false;
    int m_paneRow = -1; // the row whose picture the pane holds
    bool m_confirming = false;
    QLabel* m_statusText = nullptr;
    QCheckBox* m_filterOnProduct = nullptr;
    QCheckBox* m_filterOnData = nullptr;
    LotFilterData m_lot;
    int m_lastTab = 0;
    bool m_shown = false;

    QAction* m_import = nullptr;
    QAction* m_capture = nullptr;
    QAction* m_postbox = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_tableHeader = nullptr;
    QAction* m_cardView = nullptr;
    QAction* m_restoreLayout = nullptr;
    QAction* m_outbox = nullptr;
    QAction* m_uploadFH = nullptr;
    QAction* m_uploadPlantion = nullptr;
    QAction* m_syncFH = nullptr;
    QAction* m_syncPlantion = nullptr;
    QAction* m_rebuild = nullptr;
    QAction* m_cleanup = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_help = nullptr;
    QAction* m_close = nullptr;
    QAction* m_replace = nullptr;
    QAction* m_max640 = nullptr;
    QAction* m_original = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_toolbarCaptions = nullptr;
    QAction* m_selectTool = nullptr;
    QAction* m_panTool = nullptr;
    QAction* m_objectTool = nullptr;
    QAction* m_textTool = nullptr;
    QAction* m_printImage = nullptr;
    QAction* m_rotateRight = nullptr;
    QAction* m_rotateLeft = nullptr;
    QAction* m_crop = nullptr;
    QAction* m_autoWhite = nullptr;
    QAction* m_colors = nullptr;
    QAction* m_transparent = nullptr;
    QAction* m_addLogo = nullptr;
    QAction* m_addCloseup = nullptr;
    QAction* m_addStdText = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_saveImage = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_undoAll = nullptr;
    QAction* m_deleteObject = nullptr;
    QAction* m_unselect = nullptr;
    QAction* m_sendMenu = nullptr;
    QAction* m_fetchMenu = nullptr;
};

} // namespace kv::pictures
