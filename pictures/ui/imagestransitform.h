#pragma once

#include "core/services/pictureservices.h"
#include "pictures/picturepostbox.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::pictures {

class ThumbnailCache;

// A detail view: a picture fitted or zoomed, a rectangle selected with the mouse or the
// picture dragged.
class PictureDetailView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureDetailView(QWidget* parent = nullptr);

    // keepSelection: a live preview keeps the rectangle drawn on it from frame to frame.
    void setImage(const QImage& image, bool keepSelection = false);
    const QImage& image() const { return m_image; }
    void setFit(bool fit);
    bool fit() const { return m_fit; }
    void setPanMode(bool pan) { m_pan = pan; }
    // The selection in picture pixels; empty when none.
    QRect selection() const { return m_selection; }
    void setSelection(const QRect& rect);

signals:
    void zoomedByWheel();
    void panned();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double scale() const;
    QPointF origin() const;
    QPoint toImage(const QPointF& widgetPoint) const;

    QImage m_image;
    bool m_fit = true;
    bool m_pan = false;
    double m_zoom = 1.0;
    QPointF m_offset;
    QPoint m_pressImage;
    QPointF m_pressWidget;
    QPointF m_pressOffset;
    QRect m_selection;
};

// What the postbox window needs of the program.
struct PostboxEnvironment
{
    kv::settings::TYqRegistry* reg = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    QString defaultFolder;     // the postbox when the setting is empty
    QStringList keptFolders;   // folders the postbox may never clear: the picture and the import folder
    std::function<QList<QPair<int, QString>>()> productCodes; // code and name, for the product box
    // A picture taken into a note that is still being edited: it waits there, so it is not listed again.
    std::function<bool(const QString& file)> awaitingStore;
};

// "Beelden postbus" (TImagesTransitForm): the pictures of the watched folder as thumbnails, one of them in
// the detail view for correction, closed with the choice of the selected or all pictures.
class TImagesTransitForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImagesTransitForm(PostboxEnvironment env, QWidget* owner = nullptr);
    ~TImagesTransitForm() override;

    // What the callers set and read (ImagesTransitWindow).
    void setProductGroupVisible(bool visible);
    void setRemarksGroupVisible(bool visible);
    void fitDataPanelToCategoryGroup();
    void setCategoryIndex(int category);
    void setSubjectIndex(int subject);
    // Modal; true on OK.
    bool execModal();
    int pictureCount() const;
    bool isPictureSelected(int index) const;
    bool savePicture(int index, const QString& fileName) const;
    // Why the last savePicture failed, in Dutch.
    QString savePictureError() const { return m_saveError; }
    // The postbox file of picture index; empty for none.
    QString pictureFile(int index) const;
    QString pictureSuffix(int index) const;
    // What becomes of picture index once it stands in the archive: it leaves the postbox when the settings
    // empty it on closing (all, or the selected ones when it is selected), and loses its mark. The release holds
    // no reference to the window.
    kv::core::pictures::PictureRelease releaseOf(int index) const;
    bool selectionMode() const { return SelectionOnly; }
    int categoryIndex() const;
    int subjectIndex() const;
    // The archive's further choices.
    int productCode() const;
    QString remark() const;

    bool Edited = false;
    bool SelectionOnly = false;

    void RefreshActionExecute();
    void SetAutoRefresh(bool on);
    void ShowPostboxCount();
    // Saves or undoes the shown picture's edits (asking unless ImageEditAutoSave).
    void LeavePicture();
    // The OK buttons: true when the window closes.
    bool GetActionExecute(bool selectionOnly);
    bool autoRefresh() const { return m_listTimer.isActive(); }
    const PicturePostbox& postbox() const { return m_postbox; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* addAction(const char* name, const QString& caption, const QKeySequence& key);
    void buildWindow();
    void readInterval();
    void animationTick();
    void choosePicture(QListWidgetItem* item);
    void showThumbnail(const QString& file);
    void showThumbnailProgress(int done, int total);
    void loadDetail(const QString& file);
    void changePicture(const QImage& image);
    void rotate(bool clockwise);
    void crop();
    void autoWhite();
    void adjustColors();
    void saveDetail();
    void undo();
    void deleteSelected();
    void deleteAll();
    void openSettings();
    void updateUndo();
    QStringList selectedFiles() const;
    // What OK chose to take that is still here and did not come to stand: it stays in the postbox, marked.
    QStringList takenNotStored() const;
    QString shownFile() const { return m_shownFile; }

    PostboxEnvironment m_env;
    PicturePostbox m_postbox;
    bool m_opened = false;
    QTimer m_listTimer;
    QTimer m_animationTimer;
    int m_animationStep = 0;
    QString m_shownFile;
    QImage m_loaded;
    // Files of pictures that stand in the archive; shared with the releases, which may outlive the window.
    std::shared_ptr<QSet<QString>> m_released = std::make_shared<QSet<QString>>();
    mutable QString m_saveError;
    // Each postbox file read for a picture, as it stood then.
    mutable QHash<QString, kv::core::pictures::FileStamp> m_read;
    int m_undoCount = 0;

    QListWidget* m_thumbnails = nullptr;
    PictureDetailView* m_view = nullptr;
    QLabel* m_detailCaption = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_countPanel = nullptr;
    QLabel* m_factsPanel = nullptr;
    QProgressBar* m_thumbProgress = nullptr;
    ThumbnailCache* m_thumbCache = nullptr;
    QGroupBox* m_categoryGroup = nullptr;
    QGroupBox* m_subjectGroup = nullptr;
    QGroupBox* m_productGroup = nullptr;
    QGroupBox* m_remarksGroup = nullptr;
    QButtonGroup* m_category = nullptr;
    QButtonGroup* m_subject = nullptr;
    QComboBox* m_product = nullptr;
    QPlainTextEdit* m_remark = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_undo = nullptr;
};

// The window behind the core's ImagesTransitWindow, for the factory.
std::unique_ptr<kv::core::pictures::ImagesTransitWindow> makeImagesTransitWindow(PostboxEnvironment env,
                                                                                 QWidget* owner);

} // namespace kv::pictures
