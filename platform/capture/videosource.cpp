/*
 * Turns a video input's frames into RGB32 QImages. The sink is attached to the capture session
 * once, at construction. `start` replaces the camera and hands it to the session, and every frame
 * reaching the sink is converted, kept as the latest frame and emitted through `frameReady`.
 * `stop` detaches the camera from the session before destroying it. The latest frame survives a
 * `stop`.
 */
#include "platform/capture/videosource.h"
#include "platform/capture/videoinput.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdlib>

namespace kv::capture {

struct VideoSource::Private
{
    QVideoSink sink;
    QMediaCaptureSession session;
    std::unique_ptr<QCamera> camera;
    QImage last;
};

VideoSource::VideoSource(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->session.setVideoSink(&d->sink);
    // Frames that cannot be turned into an image are dropped, so the last good frame stays in
    // place.
    connect(&d->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        QImage image = frame.toImage();
        if (image.isNull())
            return;
        d->last = image.convertToFormat(QImage::Format_RGB32);
        emit frameReady(d->last);
    });
}

VideoSource::~VideoSource()
{
    stop();
}

// Among the input's formats, the one with the smallest |Δwidth|+|Δheight| from the desired size
// wins, and the earlier format wins a tie. For a desired 800x600, 640x480 (distance 280) beats
// 1280x720 (distance 600).
bool VideoSource::start(int index, int instance, QSize desired)
{
    // Stopping first means at most one camera is ever attached to the session.
    stop();
    const std::optional<QCameraDevice> input = videoInput(index, instance);
    if (!input)
        return false;
    const QCameraDevice chosen = *input;
    d->camera = std::make_unique<QCamera>(chosen);
    if (desired.width() > 0 && desired.height() > 0) {
        QCameraFormat best;
        int bestDistance = 0;
        for (const QCameraFormat& f : chosen.videoFormats()) {
            const int distance = std::abs(f.resolution().width() - desired.width())
                                 + std::abs(f.resolution().height() - desired.height());
            if (best.isNull() || distance < bestDistance) {
                best = f;
                bestDistance = distance;
            }
        }
        if (!best.isNull())
            d->camera->setCameraFormat(best);
    }
    d->session.setCamera(d->camera.get());
    d->camera->start();
    return true;
}

void VideoSource::stop()
{
    if (d->camera) {
        d->camera->stop();
        // The session lets go of the camera before the camera is destroyed, so it never holds a
        // pointer to a deleted camera.
        d->session.setCamera(nullptr);
        d->camera.reset();
    }
}

bool VideoSource::isActive() const
{
    return d->camera && d->camera->isActive();
}

QString VideoSource::description() const
{
    return d->camera ? d->camera->cameraDevice().description() : QString();
}

QImage VideoSource::lastFrame() const
{
    return d->last;
}

QCamera* VideoSource::camera() const
{
    return d->camera.get();
}

QVideoSink* VideoSource::videoSink() const
{
    return &d->sink;
}

} // namespace kv::capture
