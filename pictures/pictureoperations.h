#pragma once

#include "core/services/pictureservices.h"

namespace kv::core {
class AflevDMod;
}

namespace kv::pictures {

class PictureStore;

// The picture operations the core and the supply notes call, over the picture store and the delivery
// module's picture table.
class PictureOperationsService : public kv::core::pictures::PictureOperations
{
public:
    PictureOperationsService(PictureStore& store, kv::core::AflevDMod& aflev);

    void SetImageDateTaken(bool editAndPost) override;
    bool ConvertImageFile(bool keepName, const QString& sourceFile, kv::core::pictures::BeeldInfoWindow* info,
                          int supplierNumber, int productCode, qint16 usageIndex,
                          kv::core::pictures::ConvertedImage& result) override;

private:
    PictureStore& m_store;
    kv::core::AflevDMod& m_aflev;
};

} // namespace kv::pictures
