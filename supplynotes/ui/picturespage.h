#pragma once

#include "supplynotes/ui/noteeditorhost.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The pictures of the note editor.
namespace kv::supplynotes {

// Tab "Beelden": the pictures of the partijen.
class PicturesPage : public QWidget
{
    Q_OBJECT
public:
    PicturesPage(NoteEditorHost& host, QWidget* parent = nullptr);
    ~PicturesPage() override;
    // The archive as a picker for the current partij.
    void SelectPartijImages();
    bool photoServiceTicked() const;
    void setPhotoServiceVisible(bool visible);
    int FirstImageColumn() const;
    void refresh();

    // Copies the data of a picture (its IMAGES row) into the current partij, as the settings say.
    void CopyImageDataToPartij(const QString& imageId);
    // The toolbar's operations.
    void TakePhoto();
    void OpenPicturePostbox();
    void DeleteBeeld();
    void ShowPictureSettings();
    // The position in the partij's picture list of the focused column (may be below 0 or beyond the end).
    int focusedImagePosition() const;

    // "Update beeldgegevens": take the partij's product code for a picture without one (and, ticked,
    // its count per container and sort characteristics). nullopt on Cancel.
    struct ImageDataUpdateChoice
    {
        bool updateAantal = false; // "UpdateAPECheckBox"
        bool updateSK = false;     // "UpdateSKCheckBox"
    };
    using ImageDataUpdateAsk = std::function<std::optional<ImageDataUpdateChoice>(QWidget* owner, const QString& text)>;
    // Replaces the dialog (tests answer it themselves).
    void setImageDataUpdateAsk(ImageDataUpdateAsk ask);

private:
    struct Private;
    Private* d;
};

// The picture step of OK: check the partijen's pictures, mark them for the bank, upload, set STATUS
// position 6. False keeps the window open.
bool ProcessPicturesOnOk(NoteEditorHost& host);
// Cancel with pictures taken in this edit: asks what to do with them. False keeps the window open.
bool ConfirmCancelWithTakenPictures(NoteEditorHost& host);

} // namespace kv::supplynotes
