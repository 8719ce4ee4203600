#pragma once

// What the camera component asks of an SDK adapter. Each adapter drives one Canon SDK and reports SDK
// notifications to the component's handlers by the component's instance number.

#include "camera/camdefines.h"

#include <QByteArray>
#include <QStringList>

namespace camera {

struct ViewfinderPointType
{
    bool Present = false;
    bool Valid = false;
    bool Selected = false;
    std::uint8_t Unused = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};
static_assert(sizeof(ViewfinderPointType) == 20);

struct ViewfinderInfoType
{
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t PointCount = 0;
    ViewfinderPointType Points[128];
};

// A PR-SDK release notification kept until its picture is downloaded.
using PRReleaseItem = QByteArray;

class CamAdapter
{
public:
    virtual ~CamAdapter() = default;

    // The owning component's instance number, the context of every SDK handler.
    void setInstanceNumber(int number) { m_instanceNumber = number; }
    int instanceNumber() const { return m_instanceNumber; }

    // False when none of the SDK's files is installed: the component then leaves this SDK alone.
    virtual bool installed() const { return true; }
    virtual void start() = 0;
    virtual void finish() = 0;
    // Appends the cameras found; the adapter keeps its own device list.
    virtual void enumerateCameras(QStringList& names) = 0;
    virtual int cameraCount() const = 0;
    // The index the caller gave; the PR-SDK adapter subtracts the CD-SDK cameras itself.
    virtual ConnectInfoType connect(int index) = 0;
    virtual void disconnect() = 0;
    virtual bool remoteSupported() { return true; }
    virtual void enterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind, RemoteCapabilityType& capabilities,
                                 const QString& folder, bool probe) = 0;
    virtual void exitRemoteMode() = 0;
    virtual void startViewfinder() = 0;
    virtual void stopViewfinder() = 0;
    virtual void release() = 0;
    virtual void keepAlive() = 0;
    // CD-SDK and EOS: the adapter writes the file. PR-SDK: see downloadReleaseItem.
    virtual void download(const QString& fileName, bool full) = 0;
    // PR-SDK only: the data arrives through the component's PR data handler.
    virtual void downloadReleaseItem(const PRReleaseItem& item) { Q_UNUSED(item); }
    // EOS only: one live-view frame, false when none is ready.
    virtual bool getLiveViewFrame(QByteArray& jpeg, ViewfinderPositionType& position)
    {
        Q_UNUSED(jpeg);
        Q_UNUSED(position);
        return false;
    }
    virtual void getFocusInfo(ViewfinderInfoType& info) { Q_UNUSED(info); }

private:
    int m_instanceNumber = -1;
};

} // namespace camera
