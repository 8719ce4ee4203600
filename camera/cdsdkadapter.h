#pragma once

// The CD-SDK adapter: drives older PowerShot cameras through a CD-SDK build bound at run time.

#include "camera/camadapter.h"
#include "camera/cdsdkabi.h"
#include "camera/sdkloader.h"

#include <functional>
#include <vector>

namespace camera {

// The process-wide CD device list, as the PR-SDK adapter sees it when it drops cameras both SDKs list.
int CdDeviceCount();
void CdDeviceRemove(int index);

class TCDSDK : public CamAdapter
{
public:
    explicit TCDSDK(SdkLibrary& library = CDSDKLibrary());

    static void CheckError(cdError code, const QString& functionName);

    bool installed() const override { return m_library.isInstalled(); }
    void start() override;
    void finish() override;
    void enumerateCameras(QStringList& names) override;
    int cameraCount() const override;
    ConnectInfoType connect(int index) override;
    void disconnect() override;
    bool remoteSupported() override;
    void enterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind, RemoteCapabilityType& capabilities,
                         const QString& folder, bool probe) override;
    void exitRemoteMode() override;
    void startViewfinder() override;
    void stopViewfinder() override;
    void release() override;
    void keepAlive() override;
    void download(const QString& fileName, bool full) override;

    void ReadFormat(RemoteFormatType& values);
    void ApplyFormat(const RemoteFormatType& values);

    // The CD-SDK release data kind for a release mode and data kind (1 to 15).
    static std::uint32_t releaseDataKindCode(ReleaseModeType mode, ReleaseDataKindType dataKind);

private:
    template <typename Fn>
    Fn fn(CdEntry entry) const
    {
        return m_library.function<Fn>(entry);
    }
    cdContext context() const;
    QByteArray readDeviceProperty(std::uint32_t propertyId);
    std::uint32_t relCamSetting(std::uint32_t id);
    void setRelCamSetting(std::uint32_t id, std::uint32_t size, std::uint32_t value);

    SdkLibrary& m_library;
    cdSourceInfo m_sourceInfo{};
    cdHandle m_source = 0;
    cdHandle m_callbackHandle = 0;
    ConnectInfoType m_info;
};

} // namespace camera
