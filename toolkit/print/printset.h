#pragma once

#include "toolkit/print/printerobject.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kv::toolkit {

// A printer failure (EPrinter).
class PrinterError : public std::runtime_error
{
public:
    explicit PrinterError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Sets paper size, orientation and tray of the printer that the shared printer object has selected,
// lists that printer's trays, and converts inches to printer pixels.
class TPrintSet : public QObject
{
    Q_OBJECT
public:
    explicit TPrintSet(PrinterObject& printer, QObject* parent = nullptr);
    ~TPrintSet() override;

    void initialize();
    // Reloads DeviceMode and lists when the printer object has selected another printer meanwhile.
    void checkPrinter();
    void loadDeviceMode(bool quiet);
    void updateDriver();
    void loadBins();
    void loadPapers();
    // Tray names in the driver's order (at most 24 characters each); nullopt when the printer has no trays.
    std::optional<QStringList> getBinNames();
    void setOrientation(quint16 value);
    void setPaperSize(quint16 value);
    void setBin(quint16 value);
    void setBinByIndex(quint8 index);
    int getBinIndex() const;
    int inchToPixelX(double inches) const;
    int inchToPixelY(double inches) const;
    // Writes text on the printer object's canvas at a place in inches from the printable area's origin.
    void textOutAt(const QString& text, double x, double y);

    QString deviceName() const { return m_device; }
    QString driverName() const { return m_driver; }
    QString portName() const { return m_port; }
    int printerIndex() const { return m_printerIndex; }
    const QList<quint16>& binCodes() const { return m_bins; }
    const QList<quint16>& paperCodes() const { return m_papers; }
    int dpiX() const { return m_dpiX; }
    int dpiY() const { return m_dpiY; }
    const DeviceMode* deviceMode() const { return m_devMode; }

private:
    PrinterObject& m_printer;
    QString m_device;
    QString m_driver;
    QString m_port;
    DeviceMode* m_devMode = nullptr;
    int m_printerIndex = -99;
    QList<quint16> m_bins;
    QList<quint16> m_papers;
    int m_dpiX = 0;
    int m_dpiY = 0;
};

// Point sizes print at their true size on the printer canvas (QPainter already scales by the device resolution).
void resetPrinterFontDpi(PrinterObject& printer);
void getPrinterDpi(const PrinterObject& printer, int& dpiX, int& dpiY);

} // namespace kv::toolkit
