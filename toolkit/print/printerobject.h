#pragma once

#include "toolkit/print/printsystem.h"

#include <QPair>

#include <map>

class QPainter;

namespace kv::toolkit {

// Which members of a DeviceMode are set.
enum DeviceModeField : quint32 {
    DM_ORIENTATION = 0x00000001,
    DM_PAPERSIZE = 0x00000002,
    DM_PAPERLENGTH = 0x00000004,
    DM_PAPERWIDTH = 0x00000008,
    DM_SCALE = 0x00000010,
    DM_COPIES = 0x00000100,
    DM_DEFAULTSOURCE = 0x00000200,
    DM_PRINTQUALITY = 0x00000400,
    DM_COLOR = 0x00000800,
    DM_DUPLEX = 0x00001000,
    DM_YRESOLUTION = 0x00002000,
    DM_TTOPTION = 0x00004000,
};
inline constexpr quint32 kDeviceModeAllFields = 0x7F1F;

// Paper codes the paper notes use.
inline constexpr quint16 kPaperA4 = 9;
inline constexpr quint16 kPaperFanfold = 40; // 8.5 x 12 in

// The job settings of one printer: orientation (1 portrait, 2 landscape), paper code and bin code.
struct DeviceMode {
    quint32 fields = 0;
    qint16 orientation = 1;
    qint16 paperSize = 0;
    qint16 defaultSource = 0;

    // Compact text form, e.g. "fields=515;orientation=1;paper=40;bin=2".
    QString toString() const;
    static DeviceMode fromString(const QString& text);
    bool operator==(const DeviceMode&) const = default;
};

// The one printer object all printing code shares: the printer list, the selected printer,
// each printer's DeviceMode, and the canvas while a document is printed.
class PrinterObject
{
public:
    explicit PrinterObject(const PrintSystem& system);
    ~PrinterObject();

    const PrintSystem& system() const { return m_system; }
    QStringList printers() const;
    // Index of the selected printer in printers(); the default printer when none was chosen; -1 without printers.
    int printerIndex() const;
    // -1 selects the default printer. Selecting a printer gives it a DeviceMode of its own.
    void setPrinterIndex(int index);
    // Selects a printer by name; false when there is no such printer.
    bool selectPrinter(const QString& name);

    // Printing to a file: no queue is asked for anything, also on a machine without one. The file has job
    // settings of its own (its DeviceMode: orientation and paper, no tray), 600 dpi and no unprintable margins;
    // the selected printer stays selected for the next print to a printer.
    void setPrintToFile(bool on);
    bool printsToFile() const { return m_toFile; }

    // Names of the selected printer, and its DeviceMode (nullptr when it has none yet or the printer is unknown).
    QString deviceName() const;
    QString driverName() const;
    QString portName() const;
    DeviceMode* deviceMode();
    const DeviceMode* deviceMode() const;

    int orientation() const { return m_orientation; } // 0 portrait, 1 landscape
    void setOrientation(int value) { m_orientation = value; }

    // Resolution the selected printer prints at.
    int dpiX() const;
    int dpiY() const;
    const PrinterCapabilities* capabilities() const;

    // CUPS job options of the selected printer's DeviceMode (set members only).
    QList<QPair<QString, QString>> jobOptions() const;

    QPainter* canvas() const { return m_canvas; }
    void setCanvas(QPainter* painter) { m_canvas = painter; }

private:
    QString selectedName() const;
    void refreshCapabilities();

    const PrintSystem& m_system;
    int m_index = -1;
    int m_orientation = 0;
    QPainter* m_canvas = nullptr;
    std::map<QString, DeviceMode> m_modes; // node-stable: TPrintSet keeps a pointer
    bool m_toFile = false;
    DeviceMode m_fileMode;
    PrinterCapabilities m_fileCaps;
    std::optional<PrinterCapabilities> m_caps;
    QString m_capsFor;
};

} // namespace kv::toolkit
