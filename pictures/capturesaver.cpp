/*
 * Turns each captured picture into a JPEG file, converts it through the picture store and posts a
 * new image row for it, in list order. Each pass takes an ID and file name from an ID source bound
 * to the connection and picture folder, writes the JPEG, runs the conversion with an optional info
 * window, and then builds the row from the request's typed data. A failed conversion skips the
 * picture, a refused row ends the loop, and a database error throws after the picture's files are
 * removed. Rows posted earlier stay either way.
 */
#include "pictures/capturesaver.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/imagerow.h"
#include "core/settings/picturekeys.h"
#include "pictures/capturesession.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/picturenames.h"
#include "pictures/picturestore.h"
#include "platform/db/dberror.h"
#include "platform/settings/yqregistry.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace kv::pictures {

namespace cp = kv::core::pictures;

QStringList SaveCapturedPictures(const CaptureSaveEnvironment& env, const QList<QImage>& pictures,
                                 const CaptureSaveRequest& request, CapturedPicturesStored* stored)
{
    const CaptureImageData& data = request.data;
    // The data check comes before the environment check, so missing data throws even when nothing
    // could be saved.
    if (request.requireImageData) {
        const QString missing = RequireImageDataError(data.productCodeText, data.category, data.subject);
        if (!missing.isEmpty())
            throw CaptureSaveError(missing);
    }
    // Without a connection, module, registry or store, nothing is saved and the empty list is
    // returned, with no error.
    if (!env.connection || !env.aflev || !env.reg || !env.store)
        return {};

    const QString folder = env.store->picturesFolder();
    // The ID's file is a new one: its name is free of any entry and row.
    const cp::DbImageIdSource idSource(*env.connection, folder);
    const bool keepOriginal = env.reg->read(kv::keys::KeepOriginal);
    // Status flags are set only on auction pictures (usage 0), and only when the setting is on or
    // the save comes from a supply note.
    const bool sendStatus = request.usage == 0
                            && (env.reg->read(kv::keys::NewImagesAutoSendStatus) || request.fromSupplyNote);
    QStringList saved;
    int counter = 0;
    // A logo keeps at most the first picture: three pictures with usage 1 give count 1, and an
    // empty list gives 0.
    const int count = request.usage == 1 ? std::min<int>(1, int(pictures.size())) : int(pictures.size());
    for (int i = 0; i < count; ++i) {
        QString imageId;
        QString fileName;
        try {
            cp::NewUniqueImageID(QStringLiteral("Maak foto window"), request.usage, counter, imageId, fileName, idSource);
        } catch (const cp::ImageIdError& e) {
            throw CaptureSaveError(e.message());
        }
        const QImage& picture = pictures[i];
        // Dots per metre times 0.0254 gives dots per inch: 3780 becomes 96.012 and rounds to 96.
        // The quality is 95.
        const QByteArray jpeg = imageio::encodeJpeg(picture, 95, qRound(picture.dotsPerMeterX() * 0.0254),
                                                    qRound(picture.dotsPerMeterY() * 0.0254));
        QString error;
        // An empty encoding counts as a failed write, and the writer's error text is added after a
        // space only when there is one.
        if (jpeg.isEmpty() || !PutPictureFile(jpeg, fileName, PictureWrite::NewName, &error))
            throw CaptureSaveError(QStringLiteral("Kan beeldbestand %1 niet schrijven.%2")
                                       .arg(QDir::toNativeSeparators(fileName), error.isEmpty() ? QString() : u' ' + error));

        std::shared_ptr<cp::BeeldInfoWindow> info = env.infoWindow ? env.infoWindow() : nullptr;
        if (info)
            info->showNonModal();
        QString original;
        QString converted;
        const bool done = env.store->ConvertImageFile(true, fileName, info.get(), request.supplierNr, data.productCode,
                                                      request.usage, original, converted, env.archive);
        // The lambda holds the shared pointer, so the window stays alive until the timer closes
        // it.
        if (info) {
            if (env.closeInfoWindow)
                env.closeInfoWindow(info);
            else
                QTimer::singleShot(1000, [info] { info->close(); });
        }
        // A picture that gets no row leaves no file behind (a failed conversion removed what it made).
        if (!done) {
            QFile::remove(fileName);
            // The loop goes on with the next picture; nothing is added to saved or stored.
            continue;
        }
        // Removes the written, converted and original files of a row that is not posted; empty
        // names are skipped.
        const auto dropFiles = [&] {
            for (const QString& file : {fileName, converted, original})
                if (!file.isEmpty())
                    QFile::remove(file);
        };

        kv::core::NewImageRow row;
        row.imageId = imageId;
        row.usage = request.usage;
        row.path = kv::core::StoredPictureName(converted, folder, env.connection);
        if (keepOriginal && !original.isEmpty())
            row.pathOrig = kv::core::StoredPictureName(original, folder, env.connection);
        // A code of 0 or less leaves the row's product code unset.
        if (data.productCode > 0)
            row.productCode = data.productCode;
        row.category = data.category;
        row.subject = data.subject;
        row.comment = data.comment.left(70);
        for (int n = 0; n < 4; ++n) {
            row.sk[size_t(n)] = data.sk[n];
            row.skValue[size_t(n)] = data.skValue[n];
            row.skMax[size_t(n)] = data.skMax[n];
        }
        if (!data.countPerUnit.isNull())
            row.countPerUnit = data.countPerUnit.toInt();
        if (sendStatus) {
            row.sendFloraHolland = env.reg->read(kv::keys::BeeldVeilenFH);
            row.sendPlantion = env.reg->read(kv::keys::BeeldVeilenPlantion);
        }
        try {
            // The module raises NEXTIMAGEIDNR past an auction picture's number when it posts the row.
            if (!kv::core::AppendImageRow(*env.aflev, row)) {
                dropFiles();
                break;
            }
        } catch (const kv::db::DbError& e) {
            dropFiles();
            throw CaptureSaveError(kv::db::userMessage(e));
        }
        saved << imageId;
        // Held by the archive (a note being edited keeps it also when its edit is undone): it may leave the list.
        if (stored && cp::PictureHeld(*env.connection, folder, imageId)) {
            stored->indexes << i;
            stored->ids << imageId;
        }
    }
    return saved;
}

} // namespace kv::pictures
