/*
 * Reads one picture from a SANE device. Each public call opens the library through `Library` (init
 * in the constructor, exit in the destructor) and the device through `Device` (cancel and close).
 * Device is declared after Library, so the handle is always closed before sane_exit. `ScanPicture`
 * asks for colour mode first, then reads frames until the device marks one as the last. It merges
 * interleaved RGB frames, separate red, green and blue frames, or grey frames into one RGB32
 * image. Failures are reported through SANE's status text or a fixed message.
 */
#include "platform/capture/scannersource.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <pthread.h>

#include <cstring>
#include <vector>

namespace kv::capture {

namespace {

// The backends end a scan by cancelling their reader thread, which may be ending itself with pthread_exit
// at that moment. The first cancel or exit of a thread in a process loads the unwinder under the loader's
// lock; a thread cancelled while it holds that lock leaves it held, and the next dlclose (sane_exit) waits
// for ever. One thread ended here first loads it once, with nobody to cancel it.
void loadThreadUnwinder()
{
    // Static initialisation runs the lambda once per process, and concurrent first callers wait
    // for it. If the thread cannot be created, false is kept and the library is used anyway.
    static const bool loaded = [] {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) != 0)
            return false;
        pthread_join(thread, nullptr);
        return true;
    }();
    (void)loaded;
}

// The library for one use: initialised and left again.
struct Library
{
    Library()
    {
        // The unwinder must be loaded before sane_init, while no backend reader thread exists yet
        // that could be cancelled.
        loadThreadUnwinder();
        ok = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    // sane_exit is called only when sane_init succeeded, so a failed start leaves nothing to undo.
    ~Library()
    {
        if (ok)
            sane_exit();
    }
    SANE_Int version = 0;
    bool ok = false;
};

struct Device
{
    ~Device()
    {
        // A null handle means the device was never opened. Callers reset it after a failed
        // sane_open for this reason.
        if (handle) {
            sane_cancel(handle);
            sane_close(handle);
        }
    }
    SANE_Handle handle = nullptr;
};

QString statusText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

void chooseColour(SANE_Handle handle)
{
    // SANE option 0 holds the option count, so real options start at 1. A null descriptor marks
    // the end.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, i);
        if (!option)
            return;
        if (!option->name || std::strcmp(option->name, SANE_NAME_SCAN_MODE) != 0)
            continue;
        // The search stops at the first scan-mode option. If that option is not a settable string
        // list, the device keeps its current mode.
        if (option->type != SANE_TYPE_STRING || option->constraint_type != SANE_CONSTRAINT_STRING_LIST
            || !SANE_OPTION_IS_SETTABLE(option->cap))
            return;
        for (const SANE_String_Const* mode = option->constraint.string_list; *mode; ++mode) {
            if (std::strcmp(*mode, SANE_VALUE_SCAN_MODE_COLOR) == 0) {
                // The buffer is at least the option's declared size and never smaller than 8
                // bytes, zero-filled so the copied name stays terminated.
                std::vector<char> value(std::size_t(std::max<SANE_Int>(option->size, 8)), '\0');
                std::strncpy(value.data(), *mode, value.size() - 1);
                // The result is ignored: if the device refuses, the scan goes ahead in its current
                // mode.
                sane_control_option(handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
                return;
            }
        }
        return;
    }
}

// One sample of a line as 0..255.
int sample(const std::vector<unsigned char>& data, const SANE_Parameters& p, int line, int index)
{
    // Each line starts at line × bytes_per_line, so any padding at the end of a line is skipped.
    const std::size_t base = std::size_t(line) * std::size_t(p.bytes_per_line);
    switch (p.depth) {
    case 1: {
        // At depth 1, pixel 10 is in byte 1 under mask 0x80 >> 2 = 0x20; the most significant bit
        // is the leftmost pixel.
        const unsigned char byte = data[base + std::size_t(index / 8)];
        return (byte & (0x80 >> (index % 8))) ? 0 : 255; // 1 is black
    }
    case 16:
        // At depth 16, sample 3 occupies bytes 6 and 7, and byte 7 is returned.
        return data[base + std::size_t(index) * 2 + 1]; // little-endian: the high byte
    default:
        // Depth 8, and any other depth, is read as one byte per sample.
        return data[base + std::size_t(index)];
    }
}

} // namespace

bool CanOpenScanner(const QString& deviceName, QString* error)
{
    // Library is declared before Device so the device is closed before the library exits.
    Library library;
    if (!library.ok) {
        if (error)
            *error = QStringLiteral("De scannerbibliotheek start niet");
        return false;
    }
    Device device;
    const SANE_Status status = sane_open(deviceName.toLocal8Bit().constData(), &device.handle);
    if (status != SANE_STATUS_GOOD) {
        // The handle is cleared so the Device destructor neither cancels nor closes a handle that
        // was never opened.
        device.handle = nullptr;
        if (error)
            *error = statusText(status);
        return false;
    }
    // The open device is only a test: the destructors close it and exit the library at once.
    return true;
}

QImage ScanPicture(const QString& deviceName, QString* error)
{
    // Returns a null image after setting the optional error. Library and Device still clean up as
    // the function unwinds.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    Library library;
    if (!library.ok)
        return fail(QStringLiteral("De scannerbibliotheek start niet"));
    Device device;
    SANE_Status status = sane_open(deviceName.toLocal8Bit().constData(), &device.handle);
    if (status != SANE_STATUS_GOOD) {
        device.handle = nullptr;
        return fail(statusText(status));
    }
    // Options are set before sane_start because they cannot be changed during a scan.
    chooseColour(device.handle);

    QImage image;
    bool last = false;
    while (!last) {
        status = sane_start(device.handle);
        if (status != SANE_STATUS_GOOD)
            return fail(statusText(status));
        SANE_Parameters p{};
        status = sane_get_parameters(device.handle, &p);
        // A frame whose line count or width is zero or negative (unknown length) is not read.
        if (status != SANE_STATUS_GOOD || p.lines <= 0 || p.pixels_per_line <= 0)
            return fail(statusText(status));
        // The buffer holds the whole frame. A read that ends early at EOF leaves the remaining
        // bytes zero.
        std::vector<unsigned char> data(std::size_t(p.bytes_per_line) * std::size_t(p.lines));
        std::size_t filled = 0;
        while (filled < data.size()) {
            SANE_Int got = 0;
            // Each read asks for at most 64 KiB or the space left, whichever is smaller.
            status = sane_read(device.handle, data.data() + filled, SANE_Int(std::min<std::size_t>(data.size() - filled, 65536)), &got);
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD)
                return fail(statusText(status));
            filled += std::size_t(got);
        }
        // The first frame fixes the image size. Later frames are clipped to it by the bounds on y
        // and x below.
        if (image.isNull()) {
            image = QImage(p.pixels_per_line, p.lines, QImage::Format_RGB32);
            // The black fill gives channels not yet delivered by separate-colour frames a starting
            // value of 0.
            image.fill(Qt::black);
        }
        for (int y = 0; y < p.lines && y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < p.pixels_per_line && x < image.width(); ++x) {
                const QRgb old = line[x];
                switch (p.format) {
                // In an interleaved RGB frame pixel x uses samples 3x, 3x+1 and 3x+2; for example,
                // x = 2 reads samples 6, 7 and 8.
                case SANE_FRAME_RGB:
                    line[x] = qRgb(sample(data, p, y, x * 3), sample(data, p, y, x * 3 + 1), sample(data, p, y, x * 3 + 2));
                    break;
                // Single-channel frames replace only their own channel and keep the other two from
                // earlier frames.
                case SANE_FRAME_RED:
                    line[x] = qRgb(sample(data, p, y, x), qGreen(old), qBlue(old));
                    break;
                case SANE_FRAME_GREEN:
                    line[x] = qRgb(qRed(old), sample(data, p, y, x), qBlue(old));
                    break;
                case SANE_FRAME_BLUE:
                    line[x] = qRgb(qRed(old), qGreen(old), sample(data, p, y, x));
                    break;
                // Grey and any other frame type copy one sample into all three channels.
                default: {
                    const int v = sample(data, p, y, x);
                    line[x] = qRgb(v, v, v);
                }
                }
            }
        }
        // A device that sends red, green and blue as three frames sets last_frame only on the
        // third frame, so the loop starts three scans.
        last = p.last_frame != 0;
    }
    return image;
}

} // namespace kv::capture
