/*
 * Adapts the store to the core's PictureOperations interface: each call is passed on to the
 * PictureStore, with the delivery module's images table where the store needs one.
 */
#include "pictures/pictureoperations.h"

#include "core/dmod/aflevdmod.h"
#include "pictures/picturestore.h"

namespace kv::pictures {

PictureOperationsService::PictureOperationsService(PictureStore& store, kv::core::AflevDMod& aflev)
    : m_store(store)
    , m_aflev(aflev)
{
}

void PictureOperationsService::SetImageDateTaken(bool editAndPost)
{
    m_store.SetImageDateTaken(m_aflev.tbImages(), editAndPost);
}

bool PictureOperationsService::ConvertImageFile(bool keepName, const QString& sourceFile,
                                                kv::core::pictures::BeeldInfoWindow* info, int supplierNumber,
                                                int productCode, qint16 usageIndex,
                                                kv::core::pictures::ConvertedImage& result)
{
    QString orig;
    QString file;
    // The store's own error output is not used (nullptr); shownSource is filled in directly.
    const bool done = m_store.ConvertImageFile(keepName, sourceFile, info, supplierNumber, productCode, usageIndex, orig, file,
                                               nullptr, result.shownSource);
    // On failure the result's file names keep their previous values.
    if (done) {
        result.originalFile = orig;
        result.newFile = file;
    }
    return done;
}

} // namespace kv::pictures
