/*
 * Builds the default TCamVorel from one CD-SDK, one PR-SDK and one ED-SDK adapter.
 */
#include "camera/camvorel.h"
#include "camera/cdsdkadapter.h"
#include "camera/edsdkadapter.h"
#include "camera/prsdkadapter.h"

namespace camera {

TCamVorel::TCamVorel(QObject* parent)
    : TCamVorel(std::make_unique<TCDSDK>(), std::make_unique<TPRSDK>(), std::make_unique<TEDSDK>(), parent)
{
}

} // namespace camera
