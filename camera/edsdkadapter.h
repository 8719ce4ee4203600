/*
 * Declares the adapter that drives EOS cameras through an EDSDK library bound at run time and
 * resolves each SDK entry point through the SdkLibrary it holds. Images, movies and card images
 * reported by the object handler arrive on the SDK's thread and are queued in three deques that
 * share one mutex. The transfer state is an atomic, so it can be read from any thread without
 * taking that lock. The sleep hook carries every wait of the retry loops.
 */
#pragma once

// The EOS adapter: drives EOS cameras through an EDSDK build bound at run time.

#include "camera/camadapter.h"
#include "camera/edsdkabi.h"
#include "camera/sdkloader.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace camera {

class TEDSDK : public CamAdapter
{
public:
    // The library is held by reference, so it must outlive the adapter; by default it is the one
    // returned by EDSDKLibrary().
    explicit TEDSDK(SdkLibrary& library = EDSDKLibrary());
    ~TEDSDK() override;

    // Waits of the retry loops; tests count them instead of sleeping.
    std::function<void(int milliseconds)> sleep;

    static void CheckError(EdsError code, const QString& functionName);

    bool installed() const override { return m_library.isInstalled(); }
    void start() override;
    void finish() override;
    void enumerateCameras(QStringList& names) override;
    int cameraCount() const override;
    ConnectInfoType connect(int index) override;
    void disconnect() override;
    void enterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind, RemoteCapabilityType& capabilities,
                         const QString& folder, bool probe) override;
    // This adapter has nothing to undo when leaving remote mode.
    void exitRemoteMode() override {}
    void startViewfinder() override;
    void stopViewfinder() override;
    void release() override;
    void keepAlive() override;
    void download(const QString& fileName, bool full) override;
    bool getLiveViewFrame(QByteArray& jpeg, ViewfinderPositionType& position) override;
    void getFocusInfo(ViewfinderInfoType& info) override;

    void ReadFormat(RemoteFormatType& values);
    void ApplyFormat(const RemoteFormatType& values);
    bool subTypeFlag() const { return m_subTypeFlag; }

    // Filed by the object handler, on the SDK's thread.
    void addReleasedImage(EdsBaseRef item);
    void addReleasedMovie(EdsBaseRef item);
    void addCardImage(EdsBaseRef item);
    std::size_t releasedImageCount() const;
    // Only a state of exactly 1 counts as transferring; every other value reads as idle.
    bool transferring() const { return m_transferState.load() == 1; }

private:
    // Resolves an entry point as the function pointer type Fn, so the caller must name the Fn that
    // matches the entry's real signature.
    template <typename Fn>
    Fn fn(EdsEntry entry) const
    {
        return m_library.function<Fn>(entry);
    }
    bool newCoding();
    bool setProperty(std::uint32_t id, std::uint32_t value);
    bool getProperty(std::uint32_t id, std::uint32_t& value);
    void applyProperty(std::uint32_t id, const void* data, std::uint32_t size);
    // Passes the value by address with a size of 4 bytes.
    void applyValue(std::uint32_t id, std::uint32_t value) { applyProperty(id, &value, sizeof value); }
    QList<std::int32_t> describe(std::uint32_t id);
    void queueProbeProgress(int count);
    void *context() const;

    SdkLibrary& m_library;
    EdsBaseRef m_camera = nullptr;
    ConnectInfoType m_info;
    bool m_subTypeFlag = false;
    std::atomic<std::uint8_t> m_transferState{0};
    // Mutable so that the const releasedImageCount can lock it; it guards all three deques, which
    // the SDK thread fills.
    mutable std::mutex m_itemsMutex;
    std::deque<EdsBaseRef> m_releasedImages;
    std::deque<EdsBaseRef> m_releasedMovies;
    std::deque<EdsBaseRef> m_cardImages;
};

} // namespace camera
