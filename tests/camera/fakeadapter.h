/*
 * A test double for the component's SDK adapter slots: each call is appended as "name call" to a
 * state object that several fakes share, so one list shows the order of calls across adapters.
 * Answers come from public fields: the camera names, the index offset of the first camera, an
 * optional hook for release-item downloads and a count of frames served. FakeRig builds a
 * component from three fakes, CD and PR of kind 1 and EDS of kind 2, and keeps raw pointers to
 * them so tests can script them after ownership moves into the component.
 */
#pragma once

// An SDK adapter double for the component's own rules: records each call, answers from plain fields.

#include "camera/camadapter.h"
#include "camera/camvorel.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace camtest {

// Shared by every fake of one rig so the calls of all adapters land in one ordered list.
struct FakeAdapterState
{
    QStringList calls;
};

class FakeAdapter : public camera::CamAdapter
{
public:
    FakeAdapter(QString name, std::shared_ptr<FakeAdapterState> state, int kind)
        : m_name(std::move(name))
        , m_state(std::move(state))
        , m_kind(kind)
    {
    }

    QStringList cameras;
    int firstIndex = 0; // the PowerShot index of this adapter's first camera
    std::function<void(int instance)> onDownloadReleaseItem;
    int framesServed = 0;

    void start() override { log(QStringLiteral("start")); }
    void finish() override { log(QStringLiteral("finish")); }
    void enumerateCameras(QStringList& names) override
    {
        log(QStringLiteral("enumerate"));
        names += cameras;
    }
    int cameraCount() const override { return int(cameras.size()); }
    // The global index is shifted by firstIndex; an index outside the list yields an empty name
    // through QStringList::value rather than failing.
    camera::ConnectInfoType connect(int index) override
    {
        log(QStringLiteral("connect %1").arg(index));
        camera::ConnectInfoType info;
        info.Kind = std::uint8_t(m_kind);
        info.Name = cameras.value(index - firstIndex);
        return info;
    }
    void disconnect() override { log(QStringLiteral("disconnect")); }
    void enterRemoteMode(camera::ReleaseModeType, camera::ReleaseDataKindType, camera::RemoteCapabilityType&,
                         const QString&, bool) override
    {
        log(QStringLiteral("enterRemoteMode"));
    }
    void exitRemoteMode() override { log(QStringLiteral("exitRemoteMode")); }
    void startViewfinder() override { log(QStringLiteral("startViewfinder")); }
    void stopViewfinder() override { log(QStringLiteral("stopViewfinder")); }
    void release() override { log(QStringLiteral("release")); }
    void keepAlive() override { log(QStringLiteral("keepAlive")); }
    void download(const QString& fileName, bool full) override
    {
        log(QStringLiteral("download %1 %2").arg(fileName).arg(full));
    }
    // After logging, the optional hook receives the adapter's instance number.
    void downloadReleaseItem(const camera::PRReleaseItem& item) override
    {
        log(QStringLiteral("downloadReleaseItem %1").arg(QString::fromLatin1(item)));
        if (onDownloadReleaseItem)
            onDownloadReleaseItem(instanceNumber());
    }
    // Every call succeeds with the fixed bytes "frame" and a valid position, and counts the frames
    // served.
    bool getLiveViewFrame(QByteArray& jpeg, camera::ViewfinderPositionType& position) override
    {
        log(QStringLiteral("getLiveViewFrame"));
        ++framesServed;
        jpeg = "frame";
        position.Valid = 1;
        return true;
    }
    void getFocusInfo(camera::ViewfinderInfoType& info) override
    {
        log(QStringLiteral("getFocusInfo"));
        info.PointCount = 1;
    }

private:
    void log(const QString& call) { m_state->calls << m_name + QLatin1Char(' ') + call; }

    QString m_name;
    std::shared_ptr<FakeAdapterState> m_state;
    int m_kind;
};

// A component over three fake adapters; the adapters stay reachable for scripting.
struct FakeRig
{
    // The adapters are created first so their raw pointers can be kept before the component takes
    // ownership; the pointers stay valid only as long as component is alive.
    FakeRig()
        : state(std::make_shared<FakeAdapterState>())
    {
        auto cdAdapter = std::make_unique<FakeAdapter>(QStringLiteral("CD"), state, 1);
        auto prAdapter = std::make_unique<FakeAdapter>(QStringLiteral("PR"), state, 1);
        auto edsAdapter = std::make_unique<FakeAdapter>(QStringLiteral("EDS"), state, 2);
        cd = cdAdapter.get();
        pr = prAdapter.get();
        eds = edsAdapter.get();
        component = std::make_unique<camera::TCamVorel>(std::move(cdAdapter), std::move(prAdapter),
                                                        std::move(edsAdapter));
    }

    std::shared_ptr<FakeAdapterState> state;
    FakeAdapter* cd = nullptr;
    FakeAdapter* pr = nullptr;
    FakeAdapter* eds = nullptr;
    std::unique_ptr<camera::TCamVorel> component;
};

} // namespace camtest
