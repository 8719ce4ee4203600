#pragma once

// The PR-SDK adapter: drives newer PowerShot cameras through a PR-SDK build bound at run time. The component
// never starts it on Linux; it is kept complete for a grower's own PR-SDK build and tested against the simulator.

#include "camera/camadapter.h"
#include "camera/prsdkabi.h"
#include "camera/ptpdataset.h"
#include "camera/sdkloader.h"

#include <QSet>

namespace camera {

class TPRSDK : public CamAdapter
{
public:
    explicit TPRSDK(SdkLibrary& library = PRSDKLibrary());

    static void CheckError(prResponse code, const QString& functionName);

    bool installed() const override { return m_library.isInstalled(); }
    void start() override;
    void finish() override;
    // Drops from `names` (and from the CD device list) each CD-SDK camera that this SDK lists as well.
    void enumerateCameras(QStringList& names) override;
    int cameraCount() const override;
    // `index` is the PowerShot index: the CD-SDK cameras come first.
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
    void downloadReleaseItem(const PRReleaseItem& item) override;

private:
    template <typename Fn>
    Fn fn(PrEntry entry) const
    {
        return m_library.function<Fn>(entry);
    }
    prContext context() const;
    void readDeviceInfo();
    QByteArray propertyValue(std::uint16_t code, std::uint32_t size);
    bool supports(std::uint16_t property) const { return m_properties.contains(property); }

    SdkLibrary& m_library;
    prHandle m_camera = 0;
    ConnectInfoType m_info;
    QSet<std::uint16_t> m_operations;
    QSet<std::uint16_t> m_properties;
};

} // namespace camera
