// The archive window's picture side: the editing pane with its toolbar and text tool, and the picture's data.
#include "pictures/ui/beeldenform.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/pictureediting.h"
#include "pictures/picturefiles.h"
#include "pictures/picturesettings.h"
#include "pictures/picturestore.h"
#include "pictures/ui/archivedatapanel.h"
#include "pictures/ui/imagecardview.h"
#include "pictures/ui/imageeditpane.h"
#include "pictures/ui/texttoolcontrols.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/grid/datagrid.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

namespace {

// The picture's frame: its caption is cut to the frame's width (the whole of it in the tool tip), so that a long
// file name never makes the picture side wider.
class CaptionBox final : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

    // The full caption is stored and set as the tool tip. The title shows the part that fits.
    void setCaption(const QString& caption)
    {
        m_caption = caption;
        setToolTip(caption);
        fitCaption();
    }
    // What the contents need; QGroupBox adds the whole caption's width.
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint(); }

protected:
    // The cut is recomputed at each size change, so a wider frame shows more of the caption.
    void resizeEvent(QResizeEvent* event) override
    {
        QGroupBox::resizeEvent(event);
        fitCaption();
    }

private:
    // The room is the width minus two 'W' widths. For example, a 300-pixel frame with a 12-pixel W
    // leaves 276 pixels, and a frame narrower than two W's gets 0. setTitle is called only when
    // the cut text changes, so a resize that keeps the same text does not retitle the box.
    void fitCaption()
    {
        // The style sets the caption in from the frame's corners.
        const int room = std::max(0, width() - 2 * fontMetrics().horizontalAdvance(u'W'));
        const QString shown = fontMetrics().elidedText(m_caption, Qt::ElideRight, room);
        if (shown != title())
            setTitle(shown);
    }

    // The whole caption; title() holds only the cut form.
    QString m_caption;
};

} // namespace

// The picture side: the detail pane under its toolbar, with the text tool's controls.
QWidget* TBeeldenForm::buildDetailSide(QWidget* parent)
{
    // The layout is made here because buildDetailPane casts parent->layout() to QVBoxLayout. The
    // font is loaded only after the pane is built, since the text controls are created inside
    // buildDetailPane.
    auto* right = new QWidget(parent);
    right->setObjectName(QStringLiteral("DetailPanel"));
    new QVBoxLayout(right);
    buildDetailPane(right);
    LoadTextToolFont();
    return right;
}

// The order matters. The toolbar is added first, so the text toolbar can be inserted right after
// it. The actions need m_detailToolbar and m_pane. buildTextToolBar adds m_unselect, m_copy and
// m_paste to the pane, so it must follow buildDetailActions. The connections come last, when all
// their actions exist.
void TBeeldenForm::buildDetailPane(QWidget* parent)
{
    auto* layout = qobject_cast<QVBoxLayout*>(parent->layout());
    m_detailToolbar = new QToolBar(parent);
    m_detailToolbar->setObjectName(QStringLiteral("StandardToolBar"));
    layout->addWidget(m_detailToolbar);

    auto* box = new CaptionBox(parent);
    box->setObjectName(QStringLiteral("DetailImagecxGroupBox"));
    m_detailBox = box;
    auto* bl = new QVBoxLayout(box);
    m_pane = new ImageEditPane(box);
    // Small enough that the list beside it can be widened to show its columns.
    m_pane->setMinimumSize(160, 120);
    bl->addWidget(m_pane, 1);
    auto* status = new QStatusBar(box);
    status->setObjectName(QStringLiteral("DetailImageStatusBar"));
    status->setSizeGripEnabled(false);
    // ShowDetailImage and SaveDetailImage fill these four labels by index. An index missing from
    // their list leaves a label empty.
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(status);
        // A narrow picture side cuts the facts rather than keeping the side wide.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_detailPanels << panel;
        status->addWidget(panel, 1);
    }
    bl->addWidget(status);
    layout->addWidget(box, 1);
    m_detailText = new QLabel(parent);
    m_detailText->setObjectName(QStringLiteral("DetailImageText"));
    m_detailText->setAlignment(Qt::AlignCenter);
    m_detailText->setWordWrap(true);
    // The text is hidden until no picture can be shown.
    m_detailText->setVisible(false);
    layout->addWidget(m_detailText);

    buildDetailActions();
    buildTextToolBar(layout);
    connectViewActions();
    connectEditActions();
}

// The category given to each action is what updateEditActions reads. Every action created as
// "Edit" is enabled and disabled together there, except for the overrides that follow it. Max640
// and Origineel exclude each other, as do the four tools. Max640 and Select start out checked.
// m_unselect goes only into the pane's context menu, not onto the toolbar.
void TBeeldenForm::buildDetailActions()
{
    const QString view = QStringLiteral("ViewDetail");
    const QString edit = QStringLiteral("Edit");
    auto make = [&](const char* name, const char* text, QKeySequence key, const QString& category) {
        QAction* a = action(name, QString::fromUtf8(text), category);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        return a;
    };
    m_max640 = make("MaxSizeImageAction", "Max 640", {}, view);
    m_original = make("OrigImageAction", "Origineel", {}, view);
    auto* viewGroup = new QActionGroup(this);
    for (QAction* a : {m_max640, m_original}) {
        a->setCheckable(true);
        viewGroup->addAction(a);
    }
    m_max640->setChecked(true);
    m_fit = make("FitImageAction", "Autozoom", QKeySequence(Qt::CTRL | Qt::Key_A), view);
    m_fit->setCheckable(true);
    m_fit->setChecked(true);
    m_selectTool = make("SelectAction", "Selecteer", QKeySequence(Qt::CTRL | Qt::Key_S), edit);
    m_panTool = make("PanAction", "Schuiven", QKeySequence(Qt::CTRL | Qt::Key_M), edit);
    m_objectTool = make("SelectObjectAction", "Ob&ject", QKeySequence(Qt::CTRL | Qt::Key_J), edit);
    m_textTool = make("TextAction", "&Tekst", QKeySequence(Qt::CTRL | Qt::Key_T), edit);
    auto* tools = new QActionGroup(this);
    for (QAction* a : {m_selectTool, m_panTool, m_objectTool, m_textTool}) {
        a->setCheckable(true);
        tools->addAction(a);
    }
    m_selectTool->setChecked(true);
    m_addStdText = make("AddStdTextAction", "Std.Txt", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), edit);
    m_rotateRight = make("Rotate90Action", "Rechtsom", QKeySequence(Qt::CTRL | Qt::Key_R), edit);
    m_rotateLeft = make("Rotate90ccwAction", "Linksom", QKeySequence(Qt::CTRL | Qt::Key_L), edit);
    m_crop = make("CropAction", "Uitsnijden", QKeySequence(Qt::CTRL | Qt::Key_U), edit);
    m_autoWhite = make("AutoWhiteAction", "Opfrissen", QKeySequence(Qt::CTRL | Qt::Key_F), edit);
    // Ctrl+K is the card view's in this window: one key for two actions would run neither.
    m_colors = make("ColorsAction", "Kleuren", {}, edit);
    m_transparent = make("MakeTransparantAction", "Transparant", {}, edit);
    m_transparent->setCheckable(true);
    m_addLogo = make("AddLogoAction", "Logo", QKeySequence(Qt::CTRL | Qt::Key_G), edit);
    m_addCloseup = make("AddCloseupAction", "Close-up", QKeySequence(Qt::CTRL | Qt::Key_O), edit);
    m_copy = make("CopyAction", "Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), edit);
    m_paste = make("PasteAction", "Plakken", QKeySequence(Qt::CTRL | Qt::Key_V), edit);
    m_saveImage = make("SaveDetailImageAction", "Opslaan", QKeySequence(Qt::CTRL | Qt::Key_B), edit);
    m_undo = make("DetailImageUndoAction", "Ongedaan", QKeySequence(Qt::CTRL | Qt::Key_Z), edit);
    m_undoAll = make("DetailImageUndoAllAction", "Alles", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), edit);
    m_deleteObject = make("DeleteObjectAction", "Verwijder", QKeySequence(Qt::CTRL | Qt::Key_Delete), edit);
    m_unselect = make("DetailImageUnselectAction", "Annuleer selectie", {}, view);
    m_printImage = make("PrintImageAction", "Print", {}, view);
    // The toolbar holds the view actions, a separator, then the edit actions and Print.
    for (QAction* a : {m_max640, m_original, m_fit}) 
        m_detailToolbar->addAction(a);
    m_detailToolbar->addSeparator();
    for (QAction* a : {m_selectTool, m_panTool, m_objectTool, m_textTool, m_addStdText, m_rotateRight, m_rotateLeft,
                       m_crop, m_autoWhite, m_colors, m_transparent, m_addLogo, m_addCloseup, m_copy, m_paste,
                       m_saveImage, m_undo, m_undoAll, m_deleteObject, m_printImage})
        m_detailToolbar->addAction(a);
}

// The text tool's controls get a row of their own under the actions: one row cannot hold both.
void TBeeldenForm::buildTextToolBar(QVBoxLayout* layout)
{
    // The new toolbar shares the parent of the detail toolbar and is inserted just below it. Both
    // the format request and the start of text editing apply the controls' current format to the
    // pane. The pane's right-click menu lists its own actions: Annuleer selectie, Kopieren and
    // Plakken.
    auto* textBar = new QToolBar(m_detailToolbar->parentWidget());
    textBar->setObjectName(QStringLiteral("TextToolBar"));
    layout->insertWidget(layout->indexOf(m_detailToolbar) + 1, textBar);
    m_textControls = new TextToolControls(textBar);
    connect(m_textControls, &TextToolControls::formatRequested, this, [this](bool focusView) {
        ApplyTextFormat(focusView);
    });
    connect(m_pane, &ImageEditPane::textEditingStarted, this, [this] { ApplyTextFormat(); });
    m_pane->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_pane->addAction(m_unselect);
    m_pane->addAction(m_copy);
    m_pane->addAction(m_paste);
}

// Switching between Max640 and Origineel reloads the picture only after the pending edits are
// settled. Autozoom and the pane keep each other in step. The check for a differing value stops
// the pair from setting each other in a loop. The pan tool removes the context menu and the select
// tool puts it back.
void TBeeldenForm::connectViewActions()
{
    auto reload = [this] {
        if (ConfirmPendingEdits())
            ShowDetailImage();
    };
    connect(m_max640, &QAction::triggered, this, reload);
    connect(m_original, &QAction::triggered, this, reload);
    connect(m_fit, &QAction::toggled, m_pane, [this](bool on) {
        if (on != m_pane->autoZoom())
            m_pane->setAutoZoom(on);
    });
    connect(m_pane, &ImageEditPane::autoZoomChanged, m_fit, [this](bool on) { m_fit->setChecked(on); });
    connect(m_selectTool, &QAction::triggered, m_pane, [this] {
        m_pane->setTool(ImageEditPane::Tool::Select);
        m_pane->setContextMenuPolicy(Qt::ActionsContextMenu);
    });
    connect(m_panTool, &QAction::triggered, m_pane, [this] {
        m_pane->setTool(ImageEditPane::Tool::Pan);
        m_pane->setContextMenuPolicy(Qt::NoContextMenu);
    });
    connect(m_objectTool, &QAction::triggered, m_pane, [this] { m_pane->setTool(ImageEditPane::Tool::Object); });
    // The text tool starts with the font and colour of the text controls. Without a registry, the
    // background colour stays at the default of TextDefaults.
    connect(m_textTool, &QAction::triggered, this, [this] {
        ImageEditPane::TextDefaults defaults;
        const ImageFont font = currentFont();
        defaults.font = pictureFont(font.font);
        defaults.color = font.color;
        defaults.backgroundTransparent = m_env.setting(kv::keys::StdImageTextBackgroundTrans);
        if (m_env.reg)
            defaults.backgroundColor =
                colorFromStored(m_env.reg->read(kv::keys::StdImageTextBackgroundColor));
        m_pane->beginTextTool(defaults);
    });
    connect(m_printImage, &QAction::triggered, this, [this] { PrintDetailImage(); });
}

// Most edit actions pass straight to the pane. After a crop, the first fact panel shows the new
// size, for example "800x600 pixels". When there is no selection to crop, a message is shown
// instead.
void TBeeldenForm::connectEditActions()
{
    connect(m_rotateRight, &QAction::triggered, m_pane, [this] { m_pane->rotate(true); });
    connect(m_rotateLeft, &QAction::triggered, m_pane, [this] { m_pane->rotate(false); });
    connect(m_autoWhite, &QAction::triggered, m_pane, [this] { m_pane->autoWhite(); });
    connect(m_colors, &QAction::triggered, m_pane, [this] { m_pane->adjustColors(); });
    connect(m_crop, &QAction::triggered, this, [this] {
        if (!m_pane->crop())
            m_env.dialogs->information(QStringLiteral("Maak eerst een selectie in de afbeelding welke u wilt uitsnijden."));
        else
            m_detailPanels.value(0)->setText(
                QStringLiteral("%1x%2 pixels").arg(m_pane->image().width()).arg(m_pane->image().height()));
    });
    connect(m_transparent, &QAction::toggled, m_pane, [this](bool on) {
        m_pane->setTool(on ? ImageEditPane::Tool::Transparent : ImageEditPane::Tool::Select);
    });
    connect(m_copy, &QAction::triggered, this, [this] {
        const QImage copied = m_pane->copyImage();
        if (!copied.isNull())
            QApplication::clipboard()->setImage(copied);
        updateEditActions();
    });
    connect(m_paste, &QAction::triggered, this, [this] {
        const QImage clip = QApplication::clipboard()->image();
        // An empty clipboard ends the paste silently; only a failed paste into the pane gives a
        // message.
        if (clip.isNull())
            return;
        if (!m_pane->pasteStretched(clip))
            m_env.dialogs->information(QStringLiteral("Maak eerst selectie voor copie in selectie rechthoek (stretched),of "
                                                      "klik met Alt toets ingedrukt voor ongeschaalde copie"));
    });
    connect(m_unselect, &QAction::triggered, m_pane, [this] { m_pane->setSelection(QRect()); });
    connect(m_saveImage, &QAction::triggered, this, [this] { SaveDetailImage(); });
    connect(m_undo, &QAction::triggered, m_pane, [this] { m_pane->undo(); });
    connect(m_undoAll, &QAction::triggered, this, [this] {
        // Undo-all drops every object and loads the row's picture again from its file.
        m_pane->layer().clear();
        ShowDetailImage();
    });
    connect(m_deleteObject, &QAction::triggered, m_pane, [this] { m_pane->deleteSelectedObjects(); });
    // Overlays are added only on usage tab 0 and only with a store. The Max view is switched on
    // first, so the overlay lands on that picture. Kind 0 is the logo for SupplierNr, kind 1 the
    // close-up for the row's PRODUCTCODE, and any other kind the standard text.
    auto overlay = [this](int kind) {
        if (!m_env.store || usageTab() != 0)
            return;
        showFullSizeForOverlay();
        Dataset& images = m_env.aflev->tbImages();
        if (kind == 0)
            m_env.store->AddLogoOverlay(*m_pane, false, SupplierNr, this);
        else if (kind == 1)
            m_env.store->AddCloseupOverlay(*m_pane, false, images.value(QStringLiteral("PRODUCTCODE")).toInt(), this);
        else
            m_env.store->AddTextOverlay(*m_pane, false, this);
        updateEditActions();
    };
    connect(m_addLogo, &QAction::triggered, this, [overlay] { overlay(0); });
    connect(m_addCloseup, &QAction::triggered, this, [overlay] { overlay(1); });
    connect(m_addStdText, &QAction::triggered, this, [overlay] { overlay(2); });
    // The action of the pane's current tool is checked, but only when that action is enabled and
    // not yet checked. The transparent tool maps to no action, so this handler leaves the tool
    // group alone for it.
    connect(m_pane, &ImageEditPane::stateChanged, this, [this] {
        // The pane switches to object selection by itself after placing an object.
        QAction* tool = m_pane->tool() == ImageEditPane::Tool::Object ? m_objectTool
                        : m_pane->tool() == ImageEditPane::Tool::Text  ? m_textTool
                        : m_pane->tool() == ImageEditPane::Tool::Pan   ? m_panTool
                        : m_pane->tool() == ImageEditPane::Tool::Select ? m_selectTool
                                                                        : nullptr;
        updateEditActions();
        if (tool && !tool->isChecked() && tool->isEnabled())
            tool->setChecked(true);
    });
    connect(m_pane, &ImageEditPane::modifiedChanged, this, [this] { updateEditActions(); });
    // The signal is blocked because the toggled handler would otherwise set the Select tool over
    // the tool the pane has just chosen.
    connect(m_pane, &ImageEditPane::stateChanged, m_transparent, [this] {
        if (m_pane->tool() != ImageEditPane::Tool::Transparent && m_transparent->isChecked()) {
            const QSignalBlocker block(m_transparent);
            m_transparent->setChecked(false);
        }
    });
}

namespace {

// A scroll area that asks for the whole width of its content, so it scrolls only when made narrower.
class ContentWideScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // The hint is the content width plus both frames plus a vertical scroll bar. Content of 300
    // pixels with a 1-pixel frame and a 17-pixel bar asks for 320. With NoFrame the frame adds 0,
    // so a vertical bar that appears never forces a horizontal one.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return {widget()->sizeHint().width() + frame + verticalScrollBar()->sizeHint().width(),
                widget()->sizeHint().height() + frame};
    }
};

} // namespace

// The picture and its data side by side: one above the other they do not fit a 1366 x 768 screen.
void TBeeldenForm::buildDataSide(QWidget* right)
{
    // This must run after buildDetailSide. It moves m_detailBox and m_detailText out of right's
    // layout into a column of their own. The logo edit is bound to PRODUCTCODE, the same column
    // the close-up overlay reads. The data panel gets the usage tab through a callback, so the tab
    // is read each time it is needed.
    Dataset& images = m_env.aflev->tbImages();
    auto* rl = qobject_cast<QVBoxLayout*>(right->layout());
    m_logoPanel = new QWidget(right);
    m_logoPanel->setObjectName(QStringLiteral("LogoAanvoerderNrPanel"));
    auto* ll = new QHBoxLayout(m_logoPanel);
    ll->addWidget(new QLabel(QStringLiteral("Aanvoerdernummer bij Logo"), m_logoPanel));
    auto* supplier = new QLineEdit(m_logoPanel);
    supplier->setObjectName(QStringLiteral("LogoAanvoerderNrEdit"));
    kv::ui::bindLineEdit(supplier, &images, QStringLiteral("PRODUCTCODE"));
    ll->addWidget(supplier);
    m_dataPanel = new ArchiveDataPanel(m_env, *m_edit, [this] { return usageTab(); }, right);
    connect(m_dataPanel, &ArchiveDataPanel::endDateEdited, this, [this] { UpdateStatusBar(); });
    auto* pictureColumn = new QVBoxLayout;
    for (QWidget* w : {m_detailBox, static_cast<QWidget*>(m_detailText)}) {
        rl->removeWidget(w);
        pictureColumn->addWidget(w, w == m_detailBox ? 1 : 0);
    }
    // The data at their full width, scrolled only when the user makes the list beside them wider.
    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("ImageDataColumn"));
    auto* dataColumn = new QVBoxLayout(data);
    dataColumn->setContentsMargins(0, 0, 0, 0);
    dataColumn->addWidget(m_logoPanel);
    dataColumn->addWidget(m_dataPanel);
    dataColumn->addStretch(1);
    auto* dataScroll = new ContentWideScrollArea(right);
    dataScroll->setObjectName(QStringLiteral("ImageDataScrollArea"));
    dataScroll->setFrameShape(QFrame::NoFrame);
    dataScroll->setWidgetResizable(true);
    dataScroll->setWidget(data);
    auto* sides = new QHBoxLayout;
    // The picture column has stretch 1 and the data none, so extra width goes to the picture.
    sides->addLayout(pictureColumn, 1);
    sides->addWidget(dataScroll);
    rl->addLayout(sides, 1);
}

void TBeeldenForm::FillDataPanelLookups()
{
    m_dataPanel->FillDataPanelLookups();
}

ArchiveImageRow TBeeldenForm::currentArchiveRow() const
{
    return m_dataPanel->currentArchiveRow();
}

void TBeeldenForm::UpdateRowLocks()
{
    m_dataPanel->UpdateRowLocks();
}

// The Origineel check chooses the column, IMAGEPATHORIG or IMAGEPATH, and its value is trimmed.
// m_paneRow is the shown record number, or -1 without rows. A stored path is resolved against the
// pictures folder. A loaded file gets a caption such as "Beeldveilbeeld  x.jpg", followed by the
// date and time taken when those are valid and late enough. The original is framed in red.
void TBeeldenForm::ShowDetailImage()
{
    Dataset& images = m_env.aflev->tbImages();
    const bool original = m_original->isChecked();
    const bool haveRows = images.isActive() && !images.isEmpty();
    const QString value = haveRows
        ? images.value(original ? QStringLiteral("IMAGEPATHORIG") : QStringLiteral("IMAGEPATH")).toString().trimmed()
        : QString();
    m_paneRow = haveRows ? images.recNo() : -1;
    QString file;
    if (!value.isEmpty())
        file = cp::ResolvePicturePath(m_env.picturesFolder(), value);
    if (!file.isEmpty() && m_pane->loadFile(file)) {
        m_detailText->setVisible(false);
        m_detailBox->setVisible(true);
        QString caption = QStringLiteral("%1  %2").arg(original ? QStringLiteral("Origineel") : QStringLiteral("Beeldveilbeeld"),
                                                      QFileInfo(file).fileName());
        const QDateTime taken = images.value(QStringLiteral("DATETAKEN")).toDateTime();
        if (taken.isValid() && taken.date() > QDate(1927, 5, 18))
            caption += QStringLiteral("  datum %1     tijd %2")
                           .arg(taken.date().toString(QStringLiteral("dd-MM-yyyy")), taken.time().toString(QStringLiteral("HH:mm:ss")));
        if (auto* box = dynamic_cast<CaptionBox*>(m_detailBox)) {
            box->setCaption(caption);
            box->setStyleSheet(original ? QStringLiteral("QGroupBox { color: red; border: 1px solid red; margin-top: 1.2em; }")
                                        : QStringLiteral("QGroupBox { color: rgb(0,0,128); }"));
        }
    } else {
        m_pane->clearPicture();
        // No caption of an earlier picture over the empty frame.
        if (auto* box = dynamic_cast<CaptionBox*>(m_detailBox))
            box->setCaption(QString());
        if (!value.isEmpty())
            m_detailText->setText(haveRows ? QStringLiteral("Beeldbestand %1 niet gevonden").arg(value)
                                           : QStringLiteral("Geen beelden"));
        else if (!haveRows)
            m_detailText->setText(QStringLiteral("Geen beelden"));
        else if (!original)
            m_detailText->setText(QStringLiteral("Geen gegevens"));
        else
            m_detailText->setText(QStringLiteral("Geen apart origineel. Klik \"Max640\" knop om terug te keren naar het "
                                                 "Beeldveil beeld."));
        m_detailText->setVisible(true);
    }
    // The panels are filled from the pane in both cases, so after clearPicture they show the
    // cleared pane.
    const QStringList panels = ImageFileInfoPanels(m_pane->image(), m_pane->fileName());
    for (int i = 0; i < m_detailPanels.size(); ++i)
        m_detailPanels[i]->setText(panels.value(i));
    updateEditActions();
}

QString TBeeldenForm::detailText() const
{
    // This is empty while a picture is shown, because the text label is then hidden.
    return m_detailText->isVisible() ? m_detailText->text() : QString();
}

bool TBeeldenForm::GetDetailImageFileName(QString& fileName) const
{
    // This is the pane's file name; it is false when no file is loaded.
    fileName = m_pane->fileName();
    return !fileName.isEmpty();
}

// The JPEG quality comes from the registry, or 90 without one. The cursor is restored before any
// error dialog. After a save, the grid, the cards and the fact panels are redrawn, so they match
// the written file.
void TBeeldenForm::SaveDetailImage()
{
    QString file;
    if (!GetDetailImageFileName(file))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const int quality = m_env.reg ? m_env.reg->read(kv::keys::JPEGquality) : 90;
    const bool saved = m_pane->save(quality, &error);
    QApplication::restoreOverrideCursor();
    if (!saved) {
        m_env.dialogs->error(texts::convertNotWritten(file, error));
        return;
    }
    m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
    const QStringList panels = ImageFileInfoPanels(m_pane->image(), file);
    for (int i = 0; i < m_detailPanels.size(); ++i)
        m_detailPanels[i]->setText(panels.value(i));
    updateEditActions();
}

// m_confirming turns a nested call into a plain true, and Reset clears it on every return. With
// auto-save on, a modified picture is saved without asking. Cancel gives false. A save that leaves
// the pane modified also gives false, so the caller stops. "No" falls through and discards. A
// picture that is unmodified but has objects also loses them here.
bool TBeeldenForm::ConfirmPendingEdits()
{
    if (m_confirming || !m_pane)
        return true;
    m_confirming = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_confirming};
    if (m_pane->isModified()) {
        kv::ui::Button answer = kv::ui::Button::Yes;
        if (!m_env.setting(kv::keys::ImageEditAutoSave))
            answer = m_env.dialogs->yesNoCancel(QStringLiteral("Wijzigingen afbeelding opslaan?"));
        if (answer == kv::ui::Button::Cancel) {
            m_pane->setFocus();
            return false;
        }
        if (answer == kv::ui::Button::Yes) {
            SaveDetailImage();
            if (m_pane->isModified())
                return false;
            return true;
        }
    }
    // Dropped: objects gone, the picture as its file holds it.
    if (m_pane->isModified() || !m_pane->layer().isEmpty()) {
        m_pane->layer().clear();
        const QString file = m_pane->fileName();
        m_pane->loadFile(file);
    }
    m_pane->setModified(false);
    return true;
}

void TBeeldenForm::showFullSizeForOverlay()
{
    // Only a switch away from the Origineel view triggers a reload; a picture already in the Max
    // view stays as it is.
    if (!m_max640->isChecked()) {
        m_max640->setChecked(true);
        ShowDetailImage();
    }
}

// The text controls' font is used once the controls exist. Before that, the stored standard font
// is used, or a default ImageFont without a registry.
ImageFont TBeeldenForm::currentFont() const
{
    if (m_textControls)
        return m_textControls->font();
    return m_env.reg ? LoadStdImageFont(*m_env.reg) : ImageFont{};
}

FontStyle TBeeldenForm::currentFontStyle() const
{
    if (m_textControls)
        return m_textControls->style();
    return m_env.reg ? StdImageFontStyle(*m_env.reg) : FontStyle{};
}

// Nothing is loaded before the controls exist or without a registry.
void TBeeldenForm::LoadTextToolFont()
{
    if (m_textControls && m_env.reg)
        m_textControls->load(LoadStdImageFont(*m_env.reg));
}

void TBeeldenForm::ApplyTextFormat(bool focusView)
{
    // The flag stops a nested call that the pane's own signals could start while the format is
    // being applied.
    if (m_applyingFormat || !m_pane || !m_textControls)
        return;
    m_applyingFormat = true;
    const ImageFont font = m_textControls->font();
    m_pane->applyTextFormat(pictureFont(font.font), font.color, m_textControls->alignment());
    if (focusView)
        m_pane->setFocus();
    m_applyingFormat = false;
}

void TBeeldenForm::PrintDetailImage()
{
    if (!m_pane || m_pane->image().isNull())
        return;
    // The composed picture is captured by value, so every repaint of the preview draws the same
    // image. The page size is the printable area in device pixels at the printer's resolution.
    // When set, m_env.execPrintPreview runs the dialog instead of exec.
    const QImage picture = m_pane->composedImage();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(m_pane->fileName()).fileName());
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print beeld"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [picture](QPrinter* target) {
        QPainter painter(target);
        PaintPicturePage(painter, target->pageLayout().paintRectPixels(target->resolution()).size(),
                         target->resolution(), picture);
    });
    if (m_env.execPrintPreview)
        m_env.execPrintPreview(dialog);
    else
        dialog.exec();
}

void TBeeldenForm::overlayAdded(PictureView& view, int index)
{
    // Only this pane is told about the new object; the actions are updated for any view.
    if (&view == static_cast<PictureView*>(m_pane))
        m_pane->objectAdded(index);
    updateEditActions();
}

// A picture is editable in the Max view, or in the Origineel view when EditOriginal is set. First
// every "Edit" action except Vervangen follows editable and picture. The lines after it then
// override single actions, so they must stay below the loop. When the object tool is disabled
// while it is in use, Select takes over. With a store, the Max label shows the usage's maximum
// width, for example "Max 800"; without one it shows 640.
void TBeeldenForm::updateEditActions()
{
    if (!m_pane)
        return;
    const bool editable = !m_original->isChecked() || m_env.setting(kv::keys::EditOriginal);
    const bool picture = !m_pane->image().isNull();
    for (QAction* a : actions())
        if (a->property("category").toString() == u"Edit" && a != m_replace)
            a->setEnabled(editable && picture);
    const int usage = usageTab();
    m_addLogo->setEnabled(editable && picture && usage == 0 && m_env.store);
    m_addCloseup->setEnabled(editable && picture && usage == 0 && m_env.store);
    m_addStdText->setEnabled(editable && picture && usage == 0 && m_env.store);
    m_transparent->setEnabled(editable && picture && usage != 0 && m_pane->image().hasAlphaChannel());
    m_objectTool->setEnabled(editable && !m_pane->layer().isEmpty());
    if (!m_objectTool->isEnabled() && (m_objectTool->isChecked() || m_pane->tool() == ImageEditPane::Tool::Object)) {
        m_selectTool->setChecked(true);
        if (m_pane->tool() == ImageEditPane::Tool::Object)
            m_pane->setTool(ImageEditPane::Tool::Select);
    }
    m_undo->setEnabled(editable && m_pane->canUndo());
    m_undoAll->setEnabled(editable && (m_pane->canUndo() || !m_pane->layer().isEmpty()));
    m_paste->setEnabled(editable && picture && !QApplication::clipboard()->image().isNull());
    m_max640->setText(QStringLiteral("Max %1").arg(m_env.store ? m_env.store->ImageUsageMaxSize(usage).width() : 640));
}

} // namespace kv::pictures
