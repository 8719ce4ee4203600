#include "pictures/capturesaver.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/imagerow.h"
#include "core/settings/picturekeys.h"
#include "pictures/capturesession.h"
#include "pictures/picturestore.h"
#include "platform/db/dberror.h"
#include "platform/settings/yqregistry.h"

#include <QDir>
#include <QTimer>

namespace kv::pictures {

namespace cp = kv::core::pictures;

QStringList SaveCapturedPictures(const CaptureSaveEnvironment& env, const QList<QImage>& pictures,
                                 const CaptureSaveRequest& request)
{
    const CaptureImageData& data = request.data;
    if (request.requireImageData) {
        const QString missing = RequireImageDataError(data.productCodeText, data.category, data.subject);
        if (!missing.isEmpty())
            throw CaptureSaveError(missing);
    }
    if (!env.connection || !env.aflev || !env.reg || !env.store)
        return {};

    const QString folder = env.store->picturesFolder();
    const cp::DbImageIdSource idSource(*env.connection, folder);
    const bool keepOriginal = env.reg->read(kv::keys::KeepOriginal);
    const bool sendStatus = request.usage == 0
                            && (env.reg->read(kv::keys::NewImagesAutoSendStatus) || request.fromSupplyNote);
    QStringList saved;
    int counter = 0;
    const int count = request.usage == 1 ? std::min<int>(1, int(pictures.size())) : int(pictures.size());
    for (int i = 0; i < count; ++i) {
        QString imageId;
        QString fileName;
        try {
            cp::NewUniqueImageID(QStringLiteral("Maak foto window"), request.usage, counter, imageId, fileName, idSource);
        } catch (const cp::ImageIdError& e) {
            throw CaptureSaveError(e.message());
        }
        if (!pictures[i].save(fileName, "JPG", 95))
            throw CaptureSaveError(QStringLiteral("Kan beeldbestand %1 niet schrijven.").arg(QDir::toNativeSeparators(fileName)));

        std::shared_ptr<cp::BeeldInfoWindow> info = env.infoWindow ? env.infoWindow() : nullptr;
        if (info)
            info->showNonModal();
        QString original;
        QString converted;
        const bool done = env.store->ConvertImageFile(true, fileName, info.get(), request.supplierNr, data.productCode,
                                                      request.usage, original, converted, env.archive);
        if (info) {
            if (env.closeInfoWindow)
                env.closeInfoWindow(info);
            else
                QTimer::singleShot(1000, [info] { info->close(); });
        }
        if (!done)
            continue;

        kv::core::NewImageRow row;
        row.imageId = imageId;
        row.usage = request.usage;
        row.path = kv::core::StoredPictureName(converted, folder);
        if (keepOriginal && !original.isEmpty())
            row.pathOrig = kv::core::StoredPictureName(original, folder);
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
            if (!kv::core::AppendImageRow(*env.aflev, row))
                break;
        } catch (const kv::db::DbError& e) {
            throw CaptureSaveError(e.message());
        }
        saved << imageId;
    }
    return saved;
}

} // namespace kv::pictures
