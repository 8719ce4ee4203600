/*
 * Holds the capture window's plain helpers and the tethered camera session. The helpers check the
 * typed picture data, pick a free file name from the clock, and scale the camera's zoom and focus
 * rectangles onto a live-view picture before drawing them. RemoteCaptureSession wraps the camera
 * component: Start connects and enters remote mode, TakePhoto releases the shutter, and the
 * camera's remote events raise PendingPictures. HandlePendingPicture then downloads one announced
 * picture per call. Camera callbacks reach the window through the viewfinderFrame, cameraFailed
 * and statusChanged signals, and Stop tears down live view, remote mode and the connection in that
 * order.
 */
#include "pictures/capturesession.h"

#include "camera/camvorel.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "platform/imageread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kv::pictures {

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int rounded(double value)
{
    return int(std::lround(value));
}

QString messageOf(const std::exception& e)
{
    // Camera exceptions carry their own message; any other exception's what() is read in the local
    // 8-bit encoding.
    if (const auto* cam = dynamic_cast<const camera::ECamException*>(&e))
        return cam->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

QString RequireImageDataError(const QString& productCodeText, int category, int subject)
{
    QString missing;
    // The checks run in this order and only the first failure is named: a blank code with category
    // -1 reports "productcode".
    if (productCodeText.trimmed().isEmpty())
        missing = QStringLiteral("productcode");
    else if (category < 0)
        missing = QStringLiteral("categorie");
    else if (subject < 0)
        missing = QStringLiteral("onderwerp");
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Beeld %1 niet ingevuld of ongeldig. Vul voor direct foto nemen een standaard %1 in in de "
                          "instellingen \"Nieuwe beelden\"")
        .arg(missing);
}

QString CapturedPictureFileName(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    // The stamp is twelve digits; when stamp.jpg exists, stamp_1.jpg, then stamp_2.jpg and so on
    // are tried until a name is free.
    const QString stamp = now.toString(QStringLiteral("yyMMddHHmmss"));
    QString name = dir.filePath(stamp + QStringLiteral(".jpg"));
    // Any entry takes its name, a link that leads nowhere too: the camera writes a new file.
    for (int n = 1; FolderEntryExists(name); ++n)
        name = dir.filePath(QStringLiteral("%1_%2.jpg").arg(stamp).arg(n));
    return name;
}

QList<ViewfinderFrame> ViewfinderFrames(QSize picture, const camera::ViewfinderPositionType& position,
                                        const camera::ViewfinderInfoType* info)
{
    QList<ViewfinderFrame> frames;
    const double W = picture.width();
    const double H = picture.height();
    const double cw = position.CoordinateSystem.Width;
    const double ch = position.CoordinateSystem.Height;
    // A coordinate system without size gives no zoom frame and avoids a division by zero.
    if (cw > 0 && ch > 0) {
        const double x = position.ZoomPosition.X;
        const double y = position.ZoomPosition.Y;
        const double w = position.ZoomRect.Width;
        const double h = position.ZoomRect.Height;
        // With coordinate width 1000, picture width 500, x 200 and width 100, the frame runs from
        // 100 to 150.
        frames.append({QRect(QPoint(rounded(x / cw * W), rounded(y / ch * H)),
                             QPoint(rounded((x + w) / cw * W), rounded((y + h) / ch * H))),
                       QColor(0xFF, 0xFF, 0xFF)});
    }
    // Focus frames need info and a nonzero width on both sides, since the width ratio is the
    // divisor.
    if (!info || info->ImageWidth == 0 || picture.width() == 0)
        return frames;
    const double fw = info->ImageWidth;
    // The count is clamped to 0..128, so a negative count draws nothing.
    const int count = std::clamp(info->PointCount, 0, 128);
    for (int i = 0; i < count; ++i) {
        const camera::ViewfinderPointType& p = info->Points[i];
        // The width ratio scales both axes of each focus point.
        const double factor = W / fw;
        frames.append({QRect(QPoint(rounded(p.X * factor), rounded(p.Y * factor)),
                             QPoint(rounded((p.X + p.Width) * factor), rounded((p.Y + p.Height) * factor))),
                       p.Selected ? QColor(0x00, 0x80, 0x00) : QColor(0xFF, 0xFF, 0x00)});
    }
    return frames;
}

void DrawViewfinderFrames(QImage& picture, const QList<ViewfinderFrame>& frames)
{
    if (picture.isNull())
        return;
    QPainter painter(&picture);
    for (const ViewfinderFrame& f : frames) {
        painter.setPen(QPen(f.color, 1));
        painter.setBrush(Qt::NoBrush);
        // QRect's right and bottom are inclusive: the frame runs through both corners.
        painter.drawRect(QRect(f.rect.topLeft(), QSize(f.rect.width() - 1, f.rect.height() - 1)));
    }
}

// --- RemoteCaptureSession

RemoteCaptureSession::RemoteCaptureSession(std::unique_ptr<camera::TCamVorel> cam, QString temporaryFolder,
                                           QObject* parent)
    : QObject(parent)
    , m_camera(std::move(cam))
    , m_temporaryFolder(std::move(temporaryFolder))
{
    m_camera->EOSViewfinderRefreshInterval = 50;
    // Release-complete adds the event's value to the pending count; image-ready adds one only when
    // the value's low byte is 2.
    m_camera->OnRemoteEvent = [this](camera::RemoteEventCallbackType event,
                                     const camera::AdditionNotifyRemoteEventType& data) {
        if (event == camera::RemoteEventCallbackReleaseComplete)
            PendingPictures += data.Value;
        else if (event == camera::RemoteEventCallbackReleaseImageReady && (data.Value & 0xFF) == 2)
            PendingPictures += 1;
    };
    m_camera->OnViewfinderEvent = [this](const QByteArray& jpeg, const camera::ViewfinderPositionType& position) {
        onViewfinder(jpeg, position);
    };
    // The camera is stopped before the window hears of the error.
    m_camera->OnCameraError = [this](const QString& message) {
        Stop();
        emit cameraFailed(QStringLiteral("De camera meldt een fout en is gestopt.\n\n%1").arg(message));
    };
}

RemoteCaptureSession::~RemoteCaptureSession()
{
    Stop();
    // The callbacks are cleared after Stop so that the component can no longer call into a session
    // being destroyed.
    m_camera->OnRemoteEvent = nullptr;
    m_camera->OnViewfinderEvent = nullptr;
    m_camera->OnCameraError = nullptr;
}

void RemoteCaptureSession::setState(const QString& text)
{
    m_stateText = text;
    emit statusChanged();
}

bool RemoteCaptureSession::Start(QString* error)
{
    // Connection happens only once; a later Start reuses it and only enters remote mode again.
    if (!CameraConnected) {
        try {
            const camera::CameraLists lists = m_camera->EnumerateCameras();
            if (lists.PowerShot->isEmpty() && lists.EOS->isEmpty())
                throw camera::ECamException(
                    QStringLiteral("Geen camera gevonden. Verbind camera met computer en probeer opnieuw."));
            // The PowerShot list is used when it has a camera; the EOS list is used otherwise.
            m_camera->Connect(lists.PowerShot->isEmpty() ? 2 : 1, 0, ConnectInfo);
            m_cameraText = ConnectInfo.Name;
            // Only levels 1 to 3 set a battery text; any other level leaves the state text as it
            // was.
            switch (ConnectInfo.BatteryLevel) {
            case 1: m_stateText = QStringLiteral("Batterij: Vol"); break;
            case 2: m_stateText = QStringLiteral("Batterij: half leeg"); break;
            case 3: m_stateText = QStringLiteral("Batterij: bijna leeg!!!"); break;
            default: break;
            }
            CameraConnected = true;
            emit statusChanged();
        } catch (const std::exception& e) {
            // After a failed connect the SDKs are stopped, and any error from that is ignored so
            // that the connect error is the one reported.
            try {
                m_camera->StopTheSDKs();
            } catch (const std::exception&) {
            }
            setState(QStringLiteral("Connectie met camera mislukt"));
            if (error)
                *error = QStringLiteral("Connectie met camera mislukt.\n\n") + messageOf(e);
            return false;
        }
    }
    try {
        if (!m_camera->RemoteSupported())
            throw camera::ECamException(QStringLiteral("Camera ondersteunt geen bediening op afstand"));
        camera::RemoteCapabilityType capabilities{};
        m_camera->EnterRemoteMode(camera::ReleaseModeOnlyToPC, camera::ReleaseDataKindTakeOnlyPicture, capabilities,
                                  m_temporaryFolder, true);
        InRemoteMode = true;
        setState(QStringLiteral("Gereed"));
    } catch (const std::exception& e) {
        if (error)
            *error = messageOf(e);
        return false;
    }
    return true;
}

void RemoteCaptureSession::StartViewfinder()
{
    try {
        m_camera->StartViewfinder(false);
    } catch (const std::exception& e) {
        emit cameraFailed(messageOf(e));
    }
}

bool RemoteCaptureSession::TakePhoto(QString* error)
{
    try {
        setState(QStringLiteral("Foto wordt genomen"));
        // Kind 1 stops live view for the release; HandlePendingPicture starts it again.
        if (ConnectInfo.Kind == 1)
            m_camera->StopViewfinder();
        m_camera->Release();
    } catch (const std::exception& e) {
        if (error)
            *error = messageOf(e);
        return false;
    }
    return true;
}

QImage RemoteCaptureSession::HandlePendingPicture(QString* error)
{
    // The count drops before the download, so a failed download is not tried again on the next
    // tick.
    if (PendingPictures <= 0)
        return {};
    --PendingPictures;
    const QString file = CapturedPictureFileName(m_temporaryFolder, now());
    try {
        // The absolute path is cut to 255 characters.
        m_camera->GetReleasedData(QFileInfo(file).absoluteFilePath().left(255), true);
    } catch (const std::exception& e) {
        // A download that broke off is no picture.
        QFile::remove(file);
        if (error)
            *error = messageOf(e);
        return {};
    }
    // Only a whole download is taken: one cut short stays where it is, as does one that changed since it was read.
    QString loadError;
    const std::optional<imageio::WholePicture> whole = imageio::readWhole(file, &loadError);
    QImage picture = whole ? imageio::load(*whole, file, &loadError) : QImage();
    if (!picture.isNull()) {
        // The camera's date goes with the picture to the file it is stored in.
        if (const QString taken = imageio::exifDateTimeOriginal(file); !taken.isEmpty())
            picture.setText(QLatin1String(imageio::DateTakenText), taken);
        // Here whole is set, since a picture only loads from it. The file is kept when its stamp
        // changed after it was read.
        if (kv::core::pictures::FileStampOf(file) == whole->stamp)
            QFile::remove(file);
    } else if (error)
        *error = QStringLiteral("Het beeld van de camera is niet overgenomen.\n%1\nHet is bewaard als %2.")
                     .arg(loadError, QDir::toNativeSeparators(file));
    if (ConnectInfo.Kind == 1) {
        try {
            m_camera->StartViewfinder(false);
        } catch (const std::exception& e) {
            // A download or load error is not overwritten by the live-view error.
            if (error && error->isEmpty())
                *error = messageOf(e);
        }
    }
    return picture;
}

void RemoteCaptureSession::onViewfinder(const QByteArray& jpeg, const camera::ViewfinderPositionType& position)
{
    QImage frame = kv::images::fromData(jpeg, QStringLiteral("Het zoekerbeeld"), "JPEG");
    // A frame that does not decode is dropped without any signal.
    if (frame.isNull())
        return;
    if (ConnectInfo.Kind == 2) {
        // Kind 2 frames are converted to RGB32 before painting; when the focus info fails, only
        // the zoom frame is drawn.
        frame = frame.convertToFormat(QImage::Format_RGB32);
        camera::ViewfinderInfoType info;
        try {
            m_camera->GetViewfinderInfo(info);
        } catch (const std::exception&) {
            info.PointCount = 0;
        }
        DrawViewfinderFrames(frame, ViewfinderFrames(frame.size(), position, &info));
    }
    emit viewfinderFrame(frame);
}

void RemoteCaptureSession::ExitRemote()
{
    // A second call does nothing, so Stop can call it at any time.
    if (!InRemoteMode)
        return;
    InRemoteMode = false;
    m_camera->ExitRemoteMode();
    m_cameraText = QStringLiteral("Geen camera verbonden");
    setState(QString());
}

void RemoteCaptureSession::DisconnectCamera()
{
    if (!CameraConnected) {
        setState(QStringLiteral("Camera connectie reeds afgesloten"));
        return;
    }
    // The flag is cleared before the calls, so a throwing disconnect still leaves the session
    // marked as disconnected; the error is rethrown after the state text is set.
    CameraConnected = false;
    try {
        m_camera->Disconnect();
        m_camera->StopTheSDKs();
        setState(QStringLiteral("Camera connectie afgesloten"));
    } catch (...) {
        setState(QStringLiteral("Camera connectie fout"));
        throw;
    }
}

void RemoteCaptureSession::Stop()
{
    // Never throws: it runs from timers, events and the destructor.
    try {
        // Each step has its own guard, so a failing live-view stop does not keep remote mode or
        // the connection open.
        m_camera->StopViewfinder();
    } catch (const std::exception& e) {
        qWarning("Camera: %s", qPrintable(messageOf(e)));
    }
    try {
        ExitRemote();
    } catch (const std::exception& e) {
        qWarning("Camera: %s", qPrintable(messageOf(e)));
    }
    try {
        if (CameraConnected)
            DisconnectCamera();
    } catch (const std::exception& e) {
        qWarning("Camera: %s", qPrintable(messageOf(e)));
    }
}

} // namespace kv::pictures
