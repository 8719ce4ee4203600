#pragma once

// The capture window's logic without its widgets: the checks and names of a capture, the frames drawn on
// an EOS live view, and the tethered camera's session.

#include "camera/camadapter.h"
#include "camera/camdefines.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace camera {
class TCamVorel;
}

namespace kv::pictures {

// Empty when the picture data may be saved; else the message naming the first missing item.
QString RequireImageDataError(const QString& productCodeText, int category, int subject);

// A free name for a downloaded picture in folder: the time as yymmddhhnnss and ".jpg", else with "_1",
// "_2", ... before the extension.
QString CapturedPictureFileName(const QString& folder, const QDateTime& now);

struct ViewfinderFrame
{
    QRect rect; // left, top, right, bottom as drawn (right and bottom inclusive)
    QColor color;
};
// The zoom frame (white) and the focus frames (green when selected, else yellow) on a live-view picture
// of size picture. info may be null (no focus frames).
QList<ViewfinderFrame> ViewfinderFrames(QSize picture, const camera::ViewfinderPositionType& position,
                                        const camera::ViewfinderInfoType* info);
// Draws the frames one pixel wide on the picture.
void DrawViewfinderFrames(QImage& picture, const QList<ViewfinderFrame>& frames);

// A tethered camera driven for the capture window: connect and remote mode, live view, release, and the
// pictures the camera announced downloaded one per tick. Every camera error becomes a Dutch message and,
// from a timer or event, a stopped camera.
class RemoteCaptureSession : public QObject
{
    Q_OBJECT
public:
    // The component is owned by the session; temporaryFolder receives each download until it is read.
    RemoteCaptureSession(std::unique_ptr<camera::TCamVorel> camera, QString temporaryFolder,
                         QObject* parent = nullptr);
    ~RemoteCaptureSession() override;

    camera::TCamVorel& camera() { return *m_camera; }
    bool CameraConnected = false;
    bool InRemoteMode = false;
    int PendingPictures = 0;
    camera::ConnectInfoType ConnectInfo;
    QString cameraText() const { return m_cameraText; }
    QString stateText() const { return m_stateText; }

    // Connects (PowerShot before EOS) and enters remote mode; false with error set (Dutch).
    bool Start(QString* error);
    void StartViewfinder();
    // Releases the shutter; the picture comes later through PendingPictures. False with error set.
    bool TakePhoto(QString* error);
    // One tick of the capture window's timer: downloads one announced picture. Null when none was due;
    // on failure null with error set (a download that cannot be read is kept, and named there). A picture with
    // error set: the live view did not start again.
    QImage HandlePendingPicture(QString* error);
    void Stop();
    // The clock for the file names; tests fix it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void viewfinderFrame(const QImage& frame);
    // A camera error from a timer or an event: the camera is stopped already.
    void cameraFailed(const QString& message);
    void statusChanged();

private:
    void ExitRemote();
    void DisconnectCamera();
    void setState(const QString& text);
    void onViewfinder(const QByteArray& jpeg, const camera::ViewfinderPositionType& position);

    std::unique_ptr<camera::TCamVorel> m_camera;
    QString m_temporaryFolder;
    QString m_cameraText;
    QString m_stateText;
};

} // namespace kv::pictures
