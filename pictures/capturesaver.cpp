#include "pictures/capturesaver.h"

#include "core/dmod/aflevdmod.h"
#include "pictures/capturesession.h"
#include "pictures/picturesettings.h"
#include "pictures/picturestore.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// Picture files are stored and looked up under lower-case names.
QString storedName(const QString& file, const QString& folder)
{
    if (file.isEmpty())
        return {};
    const QFileInfo fi(file);
    const QString lower = fi.fileName().toLower();
    if (fi.fileName() != lower && QDir::cleanPath(fi.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath()))
        QFile::rename(fi.absoluteFilePath(), fi.absoluteDir().filePath(lower));
    return lower;
}

QVariant textOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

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
    const bool keepOriginal = PictureSettings::readBool(*env.reg, keys::KeepOriginal);
    const bool sendStatus = request.usage == 0
                            && (PictureSettings::readBool(*env.reg, keys::NewImagesAutoSendStatus) || request.fromSupplyNote);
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
                                                      request.usage, original, converted);
        if (info) {
            if (env.closeInfoWindow)
                env.closeInfoWindow(info);
            else
                QTimer::singleShot(1000, [info] { info->close(); });
        }
        if (!done)
            continue;

        kv::db::Dataset& images = env.aflev->tbImages();
        if (!images.isActive())
            images.open();
        if (!images.append())
            break;
        auto set = [&images](const QString& field, const QVariant& value) { images.fieldByName(field).setValue(value); };
        set(QStringLiteral("IMAGEID"), imageId);
        set(QStringLiteral("BEELDUSAGEINDEX"), request.usage);
        set(QStringLiteral("IMAGEPATH"), storedName(converted, folder));
        if (keepOriginal && !original.isEmpty())
            set(QStringLiteral("IMAGEPATHORIG"), storedName(original, folder));
        set(QStringLiteral("PRODUCTCODE"), data.productCode > 0 ? QVariant(data.productCode) : QVariant());
        set(QStringLiteral("CATEGORYINDEX"), data.category);
        set(QStringLiteral("SUBJECTINDEX"), data.subject);
        set(QStringLiteral("COMMENT"), textOrNull(data.comment.left(70)));
        for (int n = 0; n < 4; ++n) {
            set(QStringLiteral("SK%1").arg(n + 1), textOrNull(data.sk[n]));
            set(QStringLiteral("SK%1VALUE").arg(n + 1), textOrNull(data.skValue[n]));
            set(QStringLiteral("SK%1MAX").arg(n + 1), textOrNull(data.skMax[n]));
        }
        if (!data.countPerUnit.isNull())
            set(QStringLiteral("AANTALPEREENHEID"), data.countPerUnit.toInt());
        if (sendStatus) {
            if (PictureSettings::readBool(*env.reg, keys::BeeldVeilenFH))
                set(QStringLiteral("STATUSNLD"), 1);
            if (PictureSettings::readBool(*env.reg, keys::BeeldVeilenPlantion))
                set(QStringLiteral("STATUSPLANTION"), 1);
        }
        try {
            // The module raises NEXTIMAGEIDNR past an auction picture's number when it posts the row.
            if (!env.aflev->PostImage())
                break;
        } catch (const kv::db::DbError& e) {
            throw CaptureSaveError(e.message());
        }
        saved << imageId;
    }
    return saved;
}

} // namespace kv::pictures
