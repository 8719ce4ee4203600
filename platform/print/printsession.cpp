/*
 * Prints sheets by drawing with a QPainter onto a QPdfWriter that fills a temporary PDF, then
 * copies that PDF to an output file or hands it to CUPS. beginDoc creates file, writer and painter
 * in that order; drawing and newPage happen before endDoc, which ends the painter and delivers the
 * PDF. close releases the painter before the writer it paints on, abort also drops the temporary
 * file, and the destructor aborts, so an unfinished sheet is discarded.
 */
#include "platform/print/printsession.h"

#include "platform/filefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cups/cups.h>

namespace kv::print {

namespace {
Q_LOGGING_CATEGORY(lcPrint, "kv.print")
}

PrintError::PrintError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

PrinterSession::PrinterSession(SheetSettings settings)
    : m_settings(std::move(settings))
{
}

PrinterSession::~PrinterSession()
{
    abort();
}

void PrinterSession::setSettings(const SheetSettings& settings)
{
    if (printing())
        throw PrintError(QStringLiteral("De printer is al bezig met een afdruk."));
    m_settings = settings;
}

void PrinterSession::beginDoc(const QString& jobName)
{
    if (printing())
        throw PrintError(QStringLiteral("De printer is al bezig met een afdruk."));
    // An output file replaces the printer, so a printer is only required without one.
    if (m_settings.outputFile.isEmpty() && m_settings.printer.trimmed().isEmpty())
        throw PrintError(QStringLiteral("Er is geen printer gekozen. Kies een printer bij Printer instellingen."));
    m_jobName = jobName;
    // QTemporaryFile replaces the XXXXXX to give a unique name in the temp folder.
    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kv-sheet-XXXXXX.pdf"));
    if (!m_file->open()) {
        m_file.reset();
        throw PrintError(QStringLiteral("Geen tijdelijk bestand voor de afdruk: %1").arg(QDir::tempPath()));
    }
    const int dpiX = m_settings.dpiX > 0 ? m_settings.dpiX : 600;
    // dpiX defaults to 600 and dpiY to dpiX.
    const int dpiY = m_settings.dpiY > 0 ? m_settings.dpiY : dpiX;
    m_writer = std::make_unique<QPdfWriter>(m_file.get());
    m_writer->setTitle(jobName);
    m_writer->setCreator(QStringLiteral("Kolvanta EAB"));
    m_writer->setResolution(dpiX);
    m_writer->setPageLayout(QPageLayout(m_settings.pageSize, m_settings.orientation, QMarginsF(0, 0, 0, 0)));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        close();
        throw PrintError(QStringLiteral("De printer is niet gereed: de afdruk kon niet worden begonnen."));
    }
    // Printer pixels from the printable corner; a different vertical resolution scales the Y axis.
    m_painter->translate(m_settings.offsetXMm / 25.4 * dpiX, m_settings.offsetYMm / 25.4 * dpiX);
    if (dpiY != dpiX)
        m_painter->scale(1.0, double(dpiX) / dpiY);
}

void PrinterSession::newPage()
{
    if (!printing())
        throw PrintError(QStringLiteral("De printer is niet bezig met een afdruk."));
    // The transform is kept and set again, so the offset and Y scale also hold on the new page.
    const QTransform origin = m_painter->transform();
    if (!m_writer->newPage())
        throw PrintError(QStringLiteral("De afdruk kon niet worden gemaakt."));
    m_painter->setTransform(origin);
}

void PrinterSession::close()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    if (m_file)
        m_file->close();
}

void PrinterSession::abort()
{
    close();
    m_file.reset();
}

int PrinterSession::endDoc()
{
    if (!printing())
        throw PrintError(QStringLiteral("De printer is niet bezig met een afdruk."));
    // The result of end is kept first; close calls end only on a painter still active.
    const bool ended = m_painter->end();
    close();
    // Taken out of the session, the temporary file lives only until this call returns, when it is
    // removed.
    std::unique_ptr<QTemporaryFile> file = std::move(m_file);
    if (!ended)
        throw PrintError(QStringLiteral("De afdruk kon niet worden gemaakt."));

    if (!m_settings.outputFile.isEmpty()) {
        // Later sheets of the session get a number of their own, so no sheet overwrites another.
        QString target = m_settings.outputFile;
        // The first sheet uses outputFile as given; the second from "out.pdf" becomes "out-2.pdf",
        // the third "out-3.pdf".
        if (++m_fileSheets > 1) {
            const QFileInfo info(target);
            const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
            target = info.dir().filePath(info.completeBaseName() + QStringLiteral("-%1").arg(m_fileSheets) + suffix);
        }
        // An earlier file of that name stays until the sheet is written whole.
        QString error;
        if (!kv::saveCopy(file->fileName(), target, &error))
            throw PrintError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(target, error));
        m_files.append(target);
        // 0 stands for no print job.
        return 0;
    }

    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : m_settings.options)
        count = cupsAddOption(name.toUtf8().constData(), value.toUtf8().constData(), count, &options);
    // At least one copy, whatever the setting.
    count = cupsAddIntegerOption("copies", std::max(1, m_settings.copies), count, &options);
    const QByteArray queue = m_settings.printer.toUtf8();
    const QByteArray path = QFile::encodeName(file->fileName());
    const QByteArray title = m_jobName.toUtf8();
    const int job = cupsPrintFile(queue.constData(), path.constData(), title.constData(), count, options);
    // Freed before the result is checked, so the options are released on failure as well.
    cupsFreeOptions(count, options);
    // cupsPrintFile returns 0 when no job could be created.
    if (job <= 0) {
        throw PrintError(QStringLiteral("Afdruk naar printer %1 mislukt: %2")
                             .arg(m_settings.printer, QString::fromUtf8(cupsLastErrorString())));
    }
    m_jobs.append(job);
    return job;
}

QPageSize pageSizeForCode(int paperCode)
{
    const QPageSize::PageSizeId id = QPageSize::id(paperCode);
    // A code Qt does not map to a known size yields Custom, and A4 is used instead.
    return QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id);
}

void registerPrintFontSubstitutes()
{
    struct Substitute
    {
        const char* family;
        FontPackage font;
    };
    // The program's own texts name Liberation Sans and DejaVu Sans as well.
    const Substitute substitutes[] = {
        {"Courier New", {QStringLiteral("Liberation Mono"), QStringLiteral("fonts-liberation")}},
        {"Arial", {QStringLiteral("Liberation Sans"), QStringLiteral("fonts-liberation")}},
        {"Verdana", {QStringLiteral("DejaVu Sans"), QStringLiteral("fonts-dejavu-core")}},
    };
    QList<FontPackage> fonts;
    for (const Substitute& s : substitutes) {
        // From here on a font asking for Arial falls back to Liberation Sans.
        QFont::insertSubstitution(QString::fromLatin1(s.family), s.font.family);
        fonts.append(s.font);
    }
    reportMissingFonts(fonts);
}

QStringList reportMissingFonts(const QList<FontPackage>& fonts)
{
    const QStringList installed = QFontDatabase::families();
    QStringList missing;
    for (const FontPackage& font : fonts) {
        // Matched case-insensitively; a family already reported is not reported again.
        if (installed.contains(font.family, Qt::CaseInsensitive) || missing.contains(font.family))
            continue;
        missing.append(font.family);
        qCWarning(lcPrint).noquote() << QStringLiteral("font %1 is not installed (package %2): text in it is drawn "
                                                      "in another font and may not fit the paper")
                                            .arg(font.family, font.package);
    }
    return missing;
}

} // namespace kv::print
