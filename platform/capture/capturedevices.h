#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The picture sources of the computer: video inputs (webcams, by Qt Multimedia) with their picture
// formats, and the devices that the scanner library SANE reaches (scanners, and cameras through its
// camera backend), where the program's other versions speak to WIA devices.
namespace kv::capture {

// One picture format of a video input: its pixel format name and its largest size.
struct VideoFormat
{
    QString name; // "YUY2", "MJPG", ...
    int maxWidth = 0;
    int maxHeight = 0;

    // "YUY2 640x480"
    QString line() const;
};

// A device of the scanner library.
struct ScannerDevice
{
    QString name;   // the library's device name ("test:0"), used to open it
    QString vendor;
    QString model;
    QString type;

    // "vendor model (name)", as lists show it.
    QString displayName() const;
};

class CaptureDevices
{
public:
    virtual ~CaptureDevices();
    // The names of the video inputs, enumerated anew.
    virtual QStringList videoInputs() = 0;
    // The formats of video input index; instance picks among inputs of the same name (0: the first).
    // Empty when there is no such input or it reports none.
    virtual QList<VideoFormat> videoFormats(int index, int instance) = 0;
    // The devices of the scanner library, enumerated anew.
    virtual QList<ScannerDevice> scannerDevices() = 0;
};

// Over Qt Multimedia and SANE.
std::unique_ptr<CaptureDevices> createSystemCaptureDevices();

// The name a pixel format of a video input gets in format lists ("YUY2" for YUYV, "MJPG" for JPEG).
QString pixelFormatName(int qtPixelFormat);

} // namespace kv::capture
