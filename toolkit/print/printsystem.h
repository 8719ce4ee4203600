#pragma once

#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::toolkit {

// A paper source of a printer: the PPD InputSlot (or IPP media-source) keyword, its shown name and its bin code.
struct InputSlot {
    QString key;
    QString name;
    quint16 code = 0;
};

// A paper size of a printer: the PPD PageSize (or PWG media) name and its paper code (0 when it has none).
struct PaperSize {
    QString key;
    quint16 code = 0;
    // Unprintable margins of the paper in points (left, top, right, bottom), from the PPD's ImageableArea.
    QMarginsF marginsPt;
};

// What the print system tells of one printer.
struct PrinterCapabilities {
    QString deviceName;
    QString driverName;
    QString portName;
    QList<InputSlot> inputSlots; // in the driver's order
    QString defaultSlot;
    QList<PaperSize> paperSizes;
    QString defaultPaper;
    int dpiX = 600;
    int dpiY = 600;
};

// Bin code of an InputSlot keyword at a position of the list (standard keywords get the classic codes).
quint16 binCodeForSlot(const QString& key, int position);
// Paper code of a PPD/PWG size name or, failing that, of its size in points.
quint16 paperCodeFor(const QString& key, double widthPt, double heightPt);
// The PPD PageSize name of a paper code ("A4" for 9, "FanFoldGerman" for 40); empty when unknown.
QString paperKeyForCode(quint16 code);

// Reads trays, sizes and resolution from a PPD file; nullopt when the file cannot be read as a PPD.
std::optional<PrinterCapabilities> readPpdCapabilities(const QString& ppdFile);

// The printers of the machine.
class PrintSystem
{
public:
    virtual ~PrintSystem() = default;
    virtual QStringList printerNames() const = 0;
    virtual QString defaultPrinterName() const = 0;
    // Nullopt when the printer is unknown or cannot be queried.
    virtual std::optional<PrinterCapabilities> capabilities(const QString& printer) const = 0;
};

// The CUPS queues: the PPD of a queue where it has one, the IPP attributes of a driverless queue otherwise.
class CupsPrintSystem final : public PrintSystem
{
public:
    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    std::optional<PrinterCapabilities> capabilities(const QString& printer) const override;
};

// Printers described by PPD files, by name (the first is the default).
class PpdFilePrintSystem final : public PrintSystem
{
public:
    void addPrinter(const QString& name, const QString& ppdFile);
    void removePrinter(const QString& name);
    QStringList printerNames() const override { return m_names; }
    QString defaultPrinterName() const override { return m_names.value(0); }
    std::optional<PrinterCapabilities> capabilities(const QString& printer) const override;

private:
    QStringList m_names;
    QMap<QString, QString> m_files;
};

} // namespace kv::toolkit
