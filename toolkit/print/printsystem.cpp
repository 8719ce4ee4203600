/*
 * Reads what printers offer (names, trays, paper sizes, resolution) from CUPS and from PPD files
 * into PrinterCapabilities, and maps tray keywords and paper names to numeric bin and paper codes.
 * CupsPrintSystem asks the scheduler anew on each call. It fetches a queue's PPD into a temporary
 * file and reads it, and falls back to the queue's IPP attributes when there is no PPD or it
 * cannot be read. PpdFilePrintSystem reads the same data from PPD files registered by name. Both
 * sources take their codes from binCodeForSlot and paperCodeFor, so their codes compare alike.
 */
#include "toolkit/print/printsystem.h"

#include <QFile>
#include <QPageSize>
#include <QRegularExpression>
#include <QSizeF>

#include <cups/cups.h>
#include <cups/ppd.h>

// The PPD interface is marked deprecated in CUPS 2 but is still how a queue's trays are read.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kv::toolkit {

namespace {

struct SlotCode {
    const char* key;
    quint16 code;
};
// Standard InputSlot keywords and the classic bin codes.
constexpr SlotCode kSlotCodes[] = {
    {"Upper", 1},         {"OnlyOne", 1},       {"Lower", 2},        {"Middle", 3},      {"Manual", 4},
    {"ManualFeed", 4},    {"Envelope", 5},      {"EnvManual", 6},    {"Auto", 7},        {"AutoSelect", 7},
    {"Tractor", 8},       {"SmallFormat", 9},   {"LargeFormat", 10}, {"LargeCapacity", 11}, {"Cassette", 14},
    {"FormSource", 15},
};
// Keywords not found in kSlotCodes get this base plus their position in the list.
constexpr quint16 kBinUser = 256;

void parseResolution(const char* value, PrinterCapabilities& caps)
{
    if (!value)
        return;
    // Reads "300x600dpi" as 300 by 600 and "600dpi" as 600 by 600; any other form leaves the 600
    // default.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)(?:x(\\d+))?\\s*dpi"));
    const auto m = re.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return;
    caps.dpiX = m.captured(1).toInt();
    caps.dpiY = m.captured(2).isEmpty() ? caps.dpiX : m.captured(2).toInt();
}

// The destinations of the local scheduler, freed on scope exit.
struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    // Each instance queries the scheduler, so every call sees the current queue list.
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
};

std::optional<PrinterCapabilities> ippCapabilities(cups_dest_t* dest)
{
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return std::nullopt;
    PrinterCapabilities caps;
    if (ipp_attribute_t* sources = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-source")) {
        for (int i = 0; i < ippGetCount(sources); ++i) {
            const char* kw = ippGetString(sources, i, nullptr);
            const char* shown = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, "media-source", kw);
            const QString key = QString::fromUtf8(kw);
            // The localized name is shown when CUPS has one, otherwise the raw keyword. The bin
            // code uses the keyword's position among the supported sources.
            caps.inputSlots.append({key, QString::fromUtf8(shown ? shown : kw), binCodeForSlot(key, i)});
        }
    }
    if (ipp_attribute_t* def = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media-source"))
        caps.defaultSlot = QString::fromUtf8(ippGetString(def, 0, nullptr));
    if (ipp_attribute_t* media = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media")) {
        for (int i = 0; i < ippGetCount(media); ++i) {
            const char* name = ippGetString(media, i, nullptr);
            // PWG sizes are in hundredths of a millimetre, and times 72/2540 they become points,
            // so 21000 gives about 595.3 pt. A name CUPS does not know gets 0 by 0, and
            // paperCodeFor then matches it by name only.
            pwg_media_t* pwg = name ? pwgMediaForPWG(name) : nullptr;
            const QString key = QString::fromUtf8(name);
            const double w = pwg ? pwg->width * 72.0 / 2540.0 : 0;
            const double h = pwg ? pwg->length * 72.0 / 2540.0 : 0;
            // IPP gives no margins, so every size here has zero margins.
            caps.paperSizes.append({key, paperCodeFor(key, w, h), QMarginsF()});
        }
    }
    if (ipp_attribute_t* def = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media"))
        caps.defaultPaper = QString::fromUtf8(ippGetString(def, 0, nullptr));
    if (ipp_attribute_t* res = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        ipp_res_t units;
        int y = 0;
        const int x = ippGetResolution(res, 0, &y, &units);
        if (x > 0 && y > 0) {
            // Dots per centimetre are converted to dots per inch: 118 dpcm gives 299.72, rounded
            // to 300.
            const double f = units == IPP_RES_PER_CM ? 2.54 : 1.0;
            caps.dpiX = qRound(x * f);
            caps.dpiY = qRound(y * f);
        }
    }
    cupsFreeDestInfo(info);
    return caps;
}

} // namespace

quint16 binCodeForSlot(const QString& key, int position)
{
    for (const SlotCode& s : kSlotCodes) {
        // Keyword matching ignores case, so "manualfeed" gets 4. An unknown key at position 2 gets
        // 256 + 2 = 258.
        if (key.compare(QLatin1String(s.key), Qt::CaseInsensitive) == 0)
            return s.code;
    }
    return static_cast<quint16>(kBinUser + position);
}

quint16 paperCodeFor(const QString& key, double widthPt, double heightPt)
{
    // Names are tried first, ignoring case, against every QPageSize id; the code is the Windows
    // paper id of the match.
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const auto pid = static_cast<QPageSize::PageSizeId>(id);
        if (QPageSize::key(pid).compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<quint16>(QPageSize::windowsId(pid));
    }
    // An unknown name without a usable size gets code 0.
    if (widthPt <= 0 || heightPt <= 0)
        return 0;
    // FuzzyMatch lets a size slightly off a standard one still map to it; when nothing is near,
    // the result is Custom and so code 0.
    const QPageSize::PageSizeId pid = QPageSize::id(QSizeF(widthPt, heightPt), QPageSize::Point, QPageSize::FuzzyMatch);
    return pid == QPageSize::Custom ? 0 : static_cast<quint16>(QPageSize::windowsId(pid));
}

QString paperKeyForCode(quint16 code)
{
    // Paper codes are read as Windows paper ids; an id that Qt does not know gives Custom and an
    // empty key.
    const QPageSize::PageSizeId pid = QPageSize::id(static_cast<int>(code));
    return pid == QPageSize::Custom ? QString() : QPageSize::key(pid);
}

std::optional<PrinterCapabilities> readPpdCapabilities(const QString& ppdFile)
{
    // The path is encoded with the local file system encoding.
    ppd_file_t* ppd = ppdOpenFile(QFile::encodeName(ppdFile).constData());
    if (!ppd)
        return std::nullopt;
    PrinterCapabilities caps;
    caps.driverName = QString::fromUtf8(ppd->nickname ? ppd->nickname : "");
    if (ppd_option_t* slot = ppdFindOption(ppd, "InputSlot")) {
        for (int i = 0; i < slot->num_choices; ++i) {
            const QString key = QString::fromUtf8(slot->choices[i].choice);
            const QString text = QString::fromUtf8(slot->choices[i].text);
            // A choice without translation text shows its keyword.
            caps.inputSlots.append({key, text.isEmpty() ? key : text, binCodeForSlot(key, i)});
        }
        caps.defaultSlot = QString::fromUtf8(slot->defchoice);
    }
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t& s = ppd->sizes[i];
        const QString key = QString::fromUtf8(s.name);
        // The PPD gives the imageable area as corner coordinates in points from the bottom left,
        // and subtracting them from the paper size gives the margins. For example, a 612 by 792
        // sheet with top 780 has a 12 pt top margin.
        const QMarginsF margins(s.left, s.length - s.top, s.width - s.right, s.bottom);
        caps.paperSizes.append({key, paperCodeFor(key, s.width, s.length), margins});
    }
    if (ppd_option_t* size = ppdFindOption(ppd, "PageSize"))
        caps.defaultPaper = QString::fromUtf8(size->defchoice);
    if (ppd_attr_t* res = ppdFindAttr(ppd, "DefaultResolution", nullptr))
        parseResolution(res->value, caps);
    ppdClose(ppd);
    return caps;
}

QStringList CupsPrintSystem::printerNames() const
{
    Dests dests;
    QStringList names;
    for (int i = 0; i < dests.count; ++i) {
        // Queue instances share their queue's name and are skipped, so each queue is listed once.
        if (!dests.list[i].instance)
            names.append(QString::fromUtf8(dests.list[i].name));
    }
    return names;
}

QString CupsPrintSystem::defaultPrinterName() const
{
    Dests dests;
    for (int i = 0; i < dests.count; ++i) {
        if (dests.list[i].is_default)
            return QString::fromUtf8(dests.list[i].name);
    }
    return QString();
}

std::optional<PrinterCapabilities> CupsPrintSystem::capabilities(const QString& printer) const
{
    Dests dests;
    const QByteArray name = printer.toUtf8();
    cups_dest_t* dest = cupsGetDest(name.constData(), nullptr, dests.count, dests.list);
    if (!dest)
        return std::nullopt;
    std::optional<PrinterCapabilities> caps;
    // The fetched PPD is a separate file, and it is removed once read.
    if (const char* ppdFile = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.constData())) {
        const QString file = QFile::decodeName(ppdFile);
        caps = readPpdCapabilities(file);
        QFile::remove(file);
    }
    // This also covers a PPD that ppdOpenFile cannot parse.
    if (!caps)
        caps = ippCapabilities(dest);
    if (!caps)
        return std::nullopt;
    caps->deviceName = printer;
    // When the queue has a make-and-model option, it replaces the PPD nickname as the driver name.
    if (const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options))
        caps->driverName = QString::fromUtf8(model);
    if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options))
        caps->portName = QString::fromUtf8(uri);
    return caps;
}

void PpdFilePrintSystem::addPrinter(const QString& name, const QString& ppdFile)
{
    // Adding a name again keeps its place in the list and only replaces its file.
    if (!m_files.contains(name))
        m_names.append(name);
    m_files.insert(name, ppdFile);
}

void PpdFilePrintSystem::removePrinter(const QString& name)
{
    m_names.removeAll(name);
    m_files.remove(name);
}

std::optional<PrinterCapabilities> PpdFilePrintSystem::capabilities(const QString& printer) const
{
    const auto it = m_files.constFind(printer);
    if (it == m_files.constEnd())
        return std::nullopt;
    auto caps = readPpdCapabilities(*it);
    if (caps) {
        caps->deviceName = printer;
        // The PPD path serves as the port name.
        caps->portName = *it;
    }
    return caps;
}

} // namespace kv::toolkit
