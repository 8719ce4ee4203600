/*
 * Lists the computer's picture sources: Qt Multimedia video inputs with their distinct format and
 * size combinations, and the devices SANE reports. `videoInput` turns an index plus an instance
 * number into a `QCameraDevice`, and the video source uses it too. `SystemCaptureDevices`
 * enumerates afresh on every call and is handed out only through `createSystemCaptureDevices`.
 * Scanner enumeration initialises SANE and exits it again within the one call, so no library state
 * survives between calls.
 */
#include "platform/capture/capturedevices.h"
#include "platform/capture/videoinput.h"

#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaDevices>
#include <QVideoFrameFormat>

#include <sane/sane.h>

#include <algorithm>

namespace kv::capture {

// The index only chooses a description; the result is the instance-th device (from 0) with that
// description. For the list [A, B, A], index 2 and instance 1 give the device at 2, while index 2
// and instance 0 give the device at 0.
std::optional<QCameraDevice> videoInput(int index, int instance)
{
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (index < 0 || index >= devices.size())
        return std::nullopt;
    const QCameraDevice named = devices.at(index);
    int seen = 0;
    for (const QCameraDevice& device : devices) {
        // Because of the short-circuit, seen only counts devices whose description matches.
        if (device.description() == named.description() && seen++ == instance)
            return device;
    }
    // There are fewer than instance+1 inputs with this name (or instance is negative), so the
    // device at index itself is returned.
    return named;
}

CaptureDevices::~CaptureDevices() = default;

QString VideoFormat::line() const
{
    return QStringLiteral("%1 %2x%3").arg(name).arg(maxWidth).arg(maxHeight);
}

QString ScannerDevice::displayName() const
{
    // Trimming removes the joining space when vendor or model is empty, so two empty fields give
    // an empty text and the bare device name.
    QString text = (vendor + u' ' + model).trimmed();
    if (text.isEmpty())
        return name;
    return text + QStringLiteral(" (") + name + u')';
}

QString pixelFormatName(int qtPixelFormat)
{
    // The int is cast back to Qt's enum; any value not listed below falls through to the default
    // label.
    switch (QVideoFrameFormat::PixelFormat(qtPixelFormat)) {
    case QVideoFrameFormat::Format_YUYV: return QStringLiteral("YUY2");
    case QVideoFrameFormat::Format_UYVY: return QStringLiteral("UYVY");
    case QVideoFrameFormat::Format_Jpeg: return QStringLiteral("MJPG");
    case QVideoFrameFormat::Format_NV12: return QStringLiteral("NV12");
    case QVideoFrameFormat::Format_NV21: return QStringLiteral("NV21");
    case QVideoFrameFormat::Format_YUV420P: return QStringLiteral("I420");
    case QVideoFrameFormat::Format_YV12: return QStringLiteral("YV12");
    case QVideoFrameFormat::Format_Y8: return QStringLiteral("Y800");
    case QVideoFrameFormat::Format_Y16: return QStringLiteral("Y16");
    case QVideoFrameFormat::Format_P010: return QStringLiteral("P010");
    // Every 32-bit RGB byte order, premultiplied or not, shares one label, so two such formats at
    // one size merge in videoFormats.
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888: return QStringLiteral("RGB32");
    default: return QStringLiteral("Onbekend");
    }
}

namespace {

class SystemCaptureDevices : public CaptureDevices
{
public:
    QStringList videoInputs() override
    {
        QStringList names;
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            names << device.description();
        return names;
    }

    // Entries are compared by label and size only. For example, YUYV 640x480 at 30 fps and at 15
    // fps produce one "YUY2 640x480" entry, and the first occurrence fixes the order.
    QList<VideoFormat> videoFormats(int index, int instance) override
    {
        const std::optional<QCameraDevice> chosen = videoInput(index, instance);
        if (!chosen)
            return {};
        QList<VideoFormat> formats;
        for (const QCameraFormat& f : chosen->videoFormats()) {
            const VideoFormat v{pixelFormatName(int(f.pixelFormat())), f.resolution().width(), f.resolution().height()};
            // Formats that differ only in frame rate make one line.
            const bool known = std::any_of(formats.cbegin(), formats.cend(), [&v](const VideoFormat& o) {
                return o.name == v.name && o.maxWidth == v.maxWidth && o.maxHeight == v.maxHeight;
            });
            if (!known)
                formats << v;
        }
        return formats;
    }

    QList<ScannerDevice> scannerDevices() override
    {
        QList<ScannerDevice> result;
        SANE_Int version = 0;
        // If SANE cannot start, the result is an empty list and sane_exit is not called.
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return result;
        const SANE_Device** list = nullptr;
        // Passing SANE_FALSE as local_only includes network devices as well. The list belongs to
        // the library.
        if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list) {
            // The device array ends with a null pointer.
            for (int i = 0; list[i]; ++i) {
                const SANE_Device* d = list[i];
                // The strings are copied into QStrings here because the library's list is no
                // longer valid after sane_exit below.
                result << ScannerDevice{QString::fromLocal8Bit(d->name), QString::fromLocal8Bit(d->vendor),
                                        QString::fromLocal8Bit(d->model), QString::fromLocal8Bit(d->type)};
            }
        }
        sane_exit();
        return result;
    }
};

} // namespace

// The caller owns the returned object. Each call creates an independent instance.
std::unique_ptr<CaptureDevices> createSystemCaptureDevices()
{
    return std::make_unique<SystemCaptureDevices>();
}

} // namespace kv::capture
