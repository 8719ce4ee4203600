#pragma once

// "Toevoegen" of the capture window: each taken picture becomes a converted file in the picture folder and
// a new IMAGES row with the picture data typed in the window.

#include "core/services/pictureservices.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kv::core {
class AflevDMod;
}
namespace kv::db {
class Connection;
}
namespace kv::settings {
class TYqRegistry;
}

namespace kv::pictures {

class ArchiveWindowLink;
class PictureStore;

struct CaptureImageData
{
    int productCode = 0;
    QString productCodeText; // the code edit, as typed
    int category = -1;
    int subject = -1;
    QString comment;
    QString sk[4];
    QString skValue[4];
    QString skMax[4];
    QVariant countPerUnit; // null: none
};

struct CaptureSaveEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::core::AflevDMod* aflev = nullptr;
    const kv::settings::TYqRegistry* reg = nullptr;
    PictureStore* store = nullptr;
    ArchiveWindowLink* archive = nullptr; // the archive window the camera was opened from, if any
    // The information window shown during each conversion (may be empty), and how it goes when done: by
    // default after at least 1000 ms.
    std::function<std::shared_ptr<kv::core::pictures::BeeldInfoWindow>()> infoWindow;
    std::function<void(std::shared_ptr<kv::core::pictures::BeeldInfoWindow>)> closeInfoWindow;
};

class CaptureSaveError : public std::runtime_error
{
public:
    explicit CaptureSaveError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct CaptureSaveRequest
{
    int usage = 0; // 0 auction picture, 1 logo (only the first picture), 2 close-up
    int supplierNr = -1;
    bool fromSupplyNote = false;
    bool requireImageData = false;
    CaptureImageData data;
};

// The pictures the archive holds after a save (PictureHeld): their indexes in the list saved and
// their IDs.
struct CapturedPicturesStored
{
    QList<int> indexes;
    QStringList ids;
};

// Saves the pictures in order; returns the new ImageIDs. Throws CaptureSaveError (missing data, no free ID,
// a refused row); pictures saved before the error keep their rows. stored (when given) receives each picture
// that stands, also when an error ends the save: only those may leave the window.
QStringList SaveCapturedPictures(const CaptureSaveEnvironment& env, const QList<QImage>& pictures,
                                 const CaptureSaveRequest& request, CapturedPicturesStored* stored = nullptr);

} // namespace kv::pictures
