// The archive window's commands that add or remove pictures: import, rebuild, replace, camera, postbox and the cleanup of expired pictures.
#include "pictures/ui/beeldenform.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/archiveadding.h"
#include "pictures/archivestore.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/beeldinfoform.h"
#include "pictures/ui/imagecardview.h"
#include "pictures/ui/integerdlgform.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QStandardPaths>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

namespace {

// Holds the table's controls and shows the hourglass for a loop over many rows.
struct BusyScope
{
    // The wait cursor and the disabled controls last until the scope ends. The destructor undoes
    // both, and it also runs when an exception leaves the block. The destructor works in the
    // reverse order of the constructor: controls first, then the cursor.
    explicit BusyScope(Dataset& ds) : images(ds)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        images.disableControls();
    }
    ~BusyScope()
    {
        images.enableControls();
        QApplication::restoreOverrideCursor();
    }
    Dataset& images;
};

} // namespace

// The start folder is the stored import path. When that path is empty or no longer exists, the
// system's pictures folder is used instead. When m_env.openFiles is set, it runs the dialog in
// place of exec and its list is returned as given. Otherwise a cancelled dialog gives an empty
// list, which every caller treats as "nothing to do".
QStringList TBeeldenForm::chooseImportFiles(bool several)
{
    QString start = m_env.reg ? m_env.reg->read(kv::keys::ImagesImportPath) : QString();
    if (start.isEmpty() || !QDir(start).exists())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QFileDialog dialog(this, QStringLiteral("Beelden importeren"), start);
    dialog.setObjectName(QStringLiteral("ImportOpenDialog"));
    dialog.setNameFilters(ImportFileFilters());
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (m_env.openFiles)
        return m_env.openFiles(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

// Nothing happens without an adding service or when the user cancels the pending picture edits.
// The filters are reset before the file choice, so new rows are not hidden by them. Whatever the
// import's outcome, the grid, the cards, the detail picture and the status bar are redrawn
// afterwards.
void TBeeldenForm::ImportImages()
{
    if (!m_adding)
        return;
    if (!ConfirmPendingEdits())
        return;
    ResetFilters();
    const int usage = usageTab();
    // The logo tab takes a single file; every other tab allows several.
    const QStringList files = chooseImportFiles(usage != cp::LogoImage);
    if (files.isEmpty())
        return;
    // An empty row list clears the grid's selection before the imported rows arrive.
    m_grid->selectSourceRows({});
    TBeeldInfoForm info(this);
    info.showNonModal();
    // The lot's product code must be on the adder before the import, because ImportFiles runs on
    // what the adder holds.
    m_adding->LotProductCode = m_lot.productCode;
    try {
        m_adding->ImportFiles(files, &info, SupplierNr, usage,
                              m_env.reg && m_env.reg->read(kv::keys::ImagesImportboxCloseClearSelected));
    } catch (const cp::ImageIdError& e) {
        m_env.dialogs->error(e.message());
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(kv::db::userMessage(e));
    }
    // The info form is closed only after the import and its error message, so it stays up during
    // both.
    info.close();
    m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
    ShowDetailImage();
    UpdateStatusBar();
}

// Rebuild runs over all rows with the controls held and a delayed progress box. The files that got
// no row are collected in refused. They are reported only after the busy scope has ended, so the
// warning appears over a usable window.
void TBeeldenForm::RebuildImages()
{
    if (!m_adding)
        return;
    if (!ConfirmPendingEdits())
        return;
    ResetFilters();
    Dataset& images = m_env.aflev->tbImages();
    QStringList refused;
    {
        BusyScope busy(images);
        // Every row is searched, whatever tab is shown.
        images.setClientFilter({});
        m_adding->LotProductCode = m_lot.productCode;
        // One step per file of the folder: the box comes once it takes a while and stops it between two files.
        std::unique_ptr<kv::Progress> shown = m_env.dialogs->createProgress(QStringLiteral(" Moment, inlezen...."));
        // DelayedProgress is built on shown, which is declared first. That order makes shown
        // outlive it, because locals are destroyed in reverse order.
        kv::DelayedProgress progress(*shown);
        progress.show();
        // The guard hides the box on every way out of this block, including an exception that
        // neither catch takes.
        const auto hide = qScopeGuard([&progress] { progress.hide(); });
        try {
            m_adding->Rebuild(SupplierNr, progress, &refused);
        } catch (const cp::ImageIdError& e) {
            m_env.dialogs->error(e.message());
        } catch (const kv::db::DbError& e) {
            m_env.dialogs->error(kv::db::userMessage(e));
        }
        // The client filter was cleared at the start of the rebuild. Refreshing and then filtering
        // again brings back the rows of the current tab only.
        images.refresh();
        m_env.aflev->FilterImages(false, 0, usageTab(), false);
    }
    UpdateStatusBar();
    // Two refused files, for example a.jpg and b.jpg, give "2 bestand(en) ...:" followed by a.jpg
    // and b.jpg on lines of their own.
    if (!refused.isEmpty())
        m_env.dialogs->warning(QStringLiteral("%1 bestand(en) in de beeldenmap kregen geen rij in de tabel:\r\n%2")
                                   .arg(refused.size())
                                   .arg(refused.join(QStringLiteral("\r\n"))));
}

// The dataset must first reach browse mode; if that fails, the method stops before any dialog. The
// title gives the total with 0 days. The dialog opens at 7 days, and each change of the number
// recounts the pictures through the store. Deleting runs with the controls held. Refused ids and
// an error text come back in the result and are shown after the controls are enabled again.
void TBeeldenForm::CleanupExpiredImages()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!ConfirmPendingEdits())
        return;
    try {
        images.checkBrowseMode();
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(kv::db::userMessage(e));
        return;
    }
    TIntegerDlgForm dialog(this);
    try {
        dialog.setWindowTitle(
            QStringLiteral("Opruimen verlopen beelden (totaal %1)").arg(m_store->expiredCount(m_env.currentTime(), 0)));
        dialog.setValue(7);
        // The callback captures the dialog by reference. It may do so because the dialog lives
        // until the end of this method, after exec has returned.
        dialog.setOnValueChange([this, &dialog](int days) {
            dialog.captionLabel()->setText(
                QStringLiteral("Weet u zeker dat u %1 beelden met een\r\neind-geldigheidsdatum ouder dan")
                    .arg(m_store->expiredCount(m_env.currentTime(), days)));
            dialog.unitLabel()->setText(QStringLiteral("dagen wilt verwijderen?"));
        });
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(kv::db::userMessage(e));
        return;
    }
    // When set, m_env.execIntegerDialog runs the dialog instead of exec.
    const bool ok = m_env.execIntegerDialog ? m_env.execIntegerDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    ArchiveStore::DeleteResult result;
    {
        BusyScope busy(images);
        try {
            // The ids are looked up again at confirmation, with the current time and the days the
            // user finally chose.
            result = m_store->deleteImages(m_store->expiredImageIds(m_env.currentTime(), dialog.value()));
        } catch (const kv::db::DbError& e) {
            // A database error is folded into the result, so the refresh and the message below
            // follow the same path as a partial refusal.
            result.error = kv::db::userMessage(e);
        }
        images.refresh();
    }
    // Refused ids 12 and 15, for example, give "Kan beeld(en) 12, 15 niet verwijderen." with the
    // error text on the next line. An error without refused ids is shown on its own.
    if (!result.refused.isEmpty())
        m_env.dialogs->error(QStringLiteral("Kan beeld(en) %1 niet verwijderen.\r\n%2")
                                 .arg(result.refused.join(QStringLiteral(", ")), result.error));
    else if (!result.error.isEmpty())
        m_env.dialogs->error(result.error);
    ShowDetailImage();
    UpdateStatusBar();
}

// The method works only on a non-zero usage tab and on a non-empty active table. One chosen file
// replaces the file of the current row. Only database errors are caught here.
void TBeeldenForm::ReplaceImage()
{
    if (!m_adding || usageTab() == 0)
        return;
    if (!ConfirmPendingEdits())
        return;
    ResetFilters();
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive() || images.isEmpty())
        return;
    const QStringList files = chooseImportFiles(false);
    if (files.isEmpty())
        return;
    TBeeldInfoForm info(this);
    info.showNonModal();
    try {
        m_adding->ReplaceCurrentFile(files.first(), &info);
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(kv::db::userMessage(e));
    }
    info.close();
    ShowDetailImage();
    m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
}

// The capture window comes from a factory that may be unset. The method returns when there is no
// factory, when the user cancels the pending edits, when no window is made or when the camera does
// not start. After the window closes, the table is refreshed so the captured rows show.
void TBeeldenForm::CaptureImages()
{
    const auto& make = cp::pictureServices().createCaptureWindow;
    if (!make || !ConfirmPendingEdits())
        return;
    ResetFilters();
    std::unique_ptr<cp::CaptureWindow> capture = make(this);
    if (!capture || !capture->StartCamera())
        return;
    capture->setUsageIndex(usageTab());
    // The capture window's own presets: no category unless one is set (not the new pictures' default 4).
    capture->setSubjectIndex(m_env.reg ? m_env.reg->read(kv::keys::StdSubjectIndex) : -1);
    capture->setCategoryIndex(m_env.reg ? m_env.reg->read(kv::keys::StdCategoryIndex, -1) : -1);
    capture->exec();
    m_env.aflev->tbImages().refresh();
    ShowDetailImage();
    UpdateStatusBar();
}

// The postbox window's pictures are reached through callbacks into the window itself. The raw box
// pointer in those callbacks is valid only while postbox owns the window, which is until the reset
// below. Without a registry, the category preset is 4 and the subject preset is -1.
void TBeeldenForm::ImportFromPostbox()
{
    const auto& make = cp::pictureServices().createImagesTransitWindow;
    if (!make || !m_adding || !ConfirmPendingEdits())
        return;
    std::unique_ptr<cp::ImagesTransitWindow> postbox = make(this);
    if (!postbox)
        return;
    postbox->setCategoryIndex(m_env.reg ? m_env.reg->read(kv::keys::StdCategoryIndex) : 4);
    postbox->setSubjectIndex(m_env.reg ? m_env.reg->read(kv::keys::StdSubjectIndex) : -1);
    if (postbox->exec()) {
        cp::ImagesTransitWindow* box = postbox.get();
        ArchiveAdding::PostboxChoice choice;
        choice.count = box->pictureCount();
        const bool selectedOnly = box->selectionMode();
        // In selection mode only the selected pictures are taken; otherwise every one of the count
        // is taken.
        choice.chosen = [box, selectedOnly](int i) { return !selectedOnly || box->isPictureSelected(i); };
        choice.save = [box](int i, const QString& file) { return box->savePicture(i, file); };
        choice.saveError = [box] { return box->savePictureError(); };
        choice.file = [box](int i) { return box->pictureFile(i); };
        choice.suffix = [box](int i) { return box->pictureSuffix(i); };
        choice.release = [box](int i) { return box->releaseOf(i); };
        choice.category = box->categoryIndex();
        choice.subject = box->subjectIndex();
        // A product code of 0 leaves the choice's own productCode untouched.
        if (const int product = box->productCode(); product != 0)
            choice.productCode = product;
        choice.comment = box->remark();
        TBeeldInfoForm info(this);
        info.showNonModal();
        try {
            m_adding->ImportPostboxPictures(choice, usageTab(), SupplierNr, &info);
        } catch (const cp::ImageIdError& e) {
            m_env.dialogs->error(e.message());
        } catch (const kv::db::DbError& e) {
            m_env.dialogs->error(kv::db::userMessage(e));
        }
        info.close();
    }
    // The window is destroyed here, before the refresh. The callbacks built above must not run
    // after this point.
    postbox.reset();
    m_env.aflev->tbImages().refresh();
    ShowDetailImage();
    UpdateStatusBar();
}

} // namespace kv::pictures
