/*
 * Turns a prepared report into files: a PDF and one SVG per page by replaying each page's drawing
 * into a painter, and plain text, positioned HTML, text-in-HTML, an XLSX sheet and RTF from each
 * page's texts, pictures and typed cells. Every writer walks the pages in order and asks the
 * progress callback before each one; a refusal throws ExportStopped. Output goes first to a save
 * file or a temporary file and reaches the target name only after it is complete. The text-based
 * formats share textLines() to group texts into lines read from left to right.
 */
#include "platform/report/reportexport.h"

#include "platform/filefailure.h"
#include "platform/report/preparedreport.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace kv::report {

namespace {

// One character column of the text export per 2 mm of paper: a text whose left edge is at 20 mm
// starts in column 10.
constexpr double kColumnMm = 2.0;
// Height of one text line in millimetres; gaps between lines become blank lines counted in this
// unit.
constexpr double kLineMm = 4.5;

// Why path was not written (empty reason: none known), and that a file of that name stands as it was: every
// export replaces a file only when the new one is whole.
QString notWritten(const QString& path, const QString& reason = {})
{
    QString text = reason.isEmpty() ? QStringLiteral("Kan het bestand %1 niet schrijven.").arg(path)
                                     : QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(path, reason);
    // The note is added only when a file of that name exists, since otherwise nothing was left
    // unchanged.
    if (QFileInfo::exists(path))
        text += QStringLiteral("\r\nHet bestaande bestand is niet veranderd.");
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    kv::SaveFile file(path);
    // Open, full write and commit must all succeed in turn; a short write counts as a failure and
    // stops the rest.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !kv::commitSaveFile(file)) {
        throw ExportError(notWritten(path, kv::fileWriteFailure(path, file)));
    }
}

// Indices of a page's texts by line (tops within a millimetre), each line from left to right.
QList<QList<int>> textLines(const ReportPage& page)
{
    // Indices are sorted rather than texts, so callers can still match each text with the cells
    // that point at it.
    QList<int> order(page.texts.size());
    for (int i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Stable sorts keep the drawing order of texts with equal tops or lefts.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return page.texts.at(a).mm.top() < page.texts.at(b).mm.top(); });
    QList<QList<int>> lines;
    double top = 0;
    for (int i : order) {
        // A text is compared with the line's first top, not the last one added: tops 10, 10.8 and
        // 11.5 give a line of the first two and a new line at 11.5, since 11.5 - 10 is more than
        // 1.
        if (lines.isEmpty() || page.texts.at(i).mm.top() - top > 1.0) {
            lines.append(QList<int>());
            top = page.texts.at(i).mm.top();
        }
        lines.last().append(i);
    }
    for (QList<int>& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [&](int a, int b) { return page.texts.at(a).mm.left() < page.texts.at(b).mm.left(); });
    }
    return lines;
}

// Where the columns of the report's table stand (mm, left to right edge of what they hold), from its
// typed cells; empty when the report has none.
QMap<int, std::pair<double, double>> columnRanges(const PreparedReport& report)
{
    QMap<int, std::pair<double, double>> ranges;
    for (int p = 0; p < report.pageCount(); ++p) {
        const ReportPage& page = report.page(p);
        for (const PageCell& c : page.cells) {
            // Cells without a drawn text or with a negative column give no position and are
            // skipped.
            if (c.text < 0 || c.column < 0) {
                continue;
            }
            const QRectF& r = page.texts.at(c.text).mm;
            // A column's range is the union over all pages, so the column keeps one place in the
            // sheet for the whole report.
            auto it = ranges.find(c.column);
            if (it == ranges.end()) {
                ranges.insert(c.column, {r.left(), r.right()});
            } else {
                it->first = qMin(it->first, r.left());
                it->second = qMax(it->second, r.right());
            }
        }
    }
    return ranges;
}

// The table column a text stands in: the one it overlaps most, or -1.
int columnOf(const QRectF& mm, const QMap<int, std::pair<double, double>>& ranges)
{
    int best = -1;
    double bestOverlap = 0;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        // Overlap is negative when they do not meet. Example: a text from 10 to 30 mm against
        // column 1 at 0 to 15 (overlap 5) and column 2 at 20 to 40 (overlap 10) gives 2; on a tie
        // the lower column number wins, since only a larger overlap replaces it.
        const double overlap = qMin(mm.right(), it->second) - qMax(mm.left(), it->first);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = it.key();
        }
    }
    return best;
}

// Text as RTF: control characters escaped, everything beyond ASCII as \uN with a '?' fallback.
QString rtfText(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += u'\\';
            out += ch;
        } else if (c == u'\t' || c == u'\n' || c == u'\r') {
            // Line breaks and tabs become spaces so a text stays on its paragraph line; other
            // control characters are dropped.
            out += u' ';
        } else if (c < 0x20) {
            continue;
        } else if (c < 0x80) {
            out += ch;
        } else {
            out += QStringLiteral("\\u%1?").arg(qint16(c));
        }
    }
    return out;
}

// 1440 twips to the inch: 210 mm gives 11906.
int twips(double mm) { return qRound(mm / 25.4 * 1440); }

// Reports a page of an export; stopped, the export ends without a file.
void exportStep(const ExportProgress& progress, int done, int total)
{
    if (progress && !progress(done, total))
        throw ExportStopped();
}

// Lengths for the HTML style with two decimals: 12.5 gives 12.50mm.
QString mm(double value) { return QString::number(value, 'f', 2) + QStringLiteral("mm"); }

} // namespace

// The message is kept both as the std::runtime_error text and as a QString, so Qt callers get it
// without conversion.
ExportError::ExportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

ExportStopped::ExportStopped() : ExportError(QStringLiteral("Het exporteren is gestopt.")) {}

void exportPdf(const PreparedReport& report, const QString& path, int resolution, const ExportProgress& progress)
{
    kv::SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ExportError(notWritten(path, kv::fileWriteFailure(path, file)));
    }
    {
        // The writer and painter live in this block so the PDF is finished in the file before it
        // is committed.
        QPdfWriter writer(&file);
        writer.setResolution(resolution);
        writer.setPageLayout(report.pageLayout());
        writer.setTitle(report.title());
        writer.setCreator(QStringLiteral("Kolvanta EAB"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw ExportError(notWritten(path));
        }
        const QSizeF paper = report.paperMm();
        // Device units at the chosen resolution: 210 mm at 1200 per inch gives a width of about
        // 9921, so play() scales each page to the whole paper.
        const QRectF target(0, 0, paper.width() / 25.4 * resolution, paper.height() / 25.4 * resolution);
        for (int i = 0; i < report.pageCount(); ++i) {
            exportStep(progress, i, report.pageCount());
            // A page already exists when painting begins, so newPage() is called only between
            // pages.
            if (i > 0) {
                writer.newPage();
            }
            report.play(i, painter, target);
        }
        painter.end();
    }
    if (!kv::commitSaveFile(file)) {
        throw ExportError(notWritten(path, kv::fileWriteFailure(path, file)));
    }
}

QString pagesAsText(const PreparedReport& report, const ExportProgress& progress)
{
    QStringList pages;
    for (int i = 0; i < report.pageCount(); ++i) {
        exportStep(progress, i, report.pageCount());
        // Texts whose tops lie within a millimetre share a line; a wider gap gives blank lines.
        QList<PageText> texts = report.page(i).texts;
        std::stable_sort(texts.begin(), texts.end(), [](const PageText& a, const PageText& b) {
            return a.mm.top() < b.mm.top();
        });
        QList<QList<PageText>> lines;
        QList<double> tops;
        for (const PageText& t : texts) {
            if (lines.isEmpty() || t.mm.top() - tops.last() > 1.0) {
                lines.append(QList<PageText>());
                tops.append(t.mm.top());
            }
            lines.last().append(t);
        }
        QStringList out;
        for (int l = 0; l < lines.size(); ++l) {
            if (l > 0) {
                // Gap in lines minus one: tops 13.5 mm apart give round(3) - 1 = 2 blank lines; 4
                // mm apart give none.
                const int blanks = qRound((tops.at(l) - tops.at(l - 1)) / kLineMm) - 1;
                for (int b = 0; b < blanks; ++b) {
                    out.append(QString());
                }
            }
            QList<PageText> line = lines.at(l);
            std::stable_sort(line.begin(), line.end(), [](const PageText& a, const PageText& b) {
                return a.mm.left() < b.mm.left();
            });
            // A text that would overwrite the one before it moves right.
            QString text;
            for (const PageText& t : line) {
                int column = qMax(0, qRound(t.mm.left() / kColumnMm));
                // Example: after 12 characters a text wanting column 10 starts at 13, leaving one
                // space; the first text of a line always takes its own column.
                if (!text.isEmpty() && column <= text.size()) {
                    column = int(text.size()) + 1;
                }
                text.append(QString(column - text.size(), QLatin1Char(' ')));
                // simplified() joins a multi-line text into one line with single spaces, so the
                // column arithmetic holds.
                text.append(t.text.simplified());
            }
            out.append(text);
        }
        pages.append(out.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    // Pages are separated by a form feed, each ending with a newline; pagesAsTextHtml splits on
    // the same character.
    return pages.join(QLatin1Char('\f'));
}

void exportText(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    writeFile(path, pagesAsText(report, progress).toUtf8());
}

QString pagesAsHtml(const PreparedReport& report, const ExportProgress& progress)
{
    const QSizeF paper = report.paperMm();
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
                .arg(report.title().toHtmlEscaped());
    html += QStringLiteral("<style>\nbody { background: #808080; margin: 0; }\n"
                           ".page { position: relative; background: #fff; margin: 5mm auto; overflow: hidden; "
                           "font-family: 'Liberation Sans', Arial, sans-serif; }\n"
                           ".page div, .page img { position: absolute; white-space: pre; }\n</style>\n</head>\n<body>\n");
    for (int i = 0; i < report.pageCount(); ++i) {
        exportStep(progress, i, report.pageCount());
        const ReportPage& page = report.page(i);
        html += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width: %2; height: %3;\">\n")
                    .arg(i + 1)
                    .arg(mm(paper.width()), mm(paper.height()));
        // Pictures are written before texts, so texts stand above them where they overlap.
        for (const PageImage& img : page.images) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            img.image.save(&buffer, "PNG");
            // Each picture is embedded as PNG in a data URL, placed and sized in millimetres as on
            // the paper.
            html += QStringLiteral("<img alt=\"\" src=\"data:image/png;base64,%1\" style=\"left: %2; top: %3; width: %4; "
                                   "height: %5;\">\n")
                        .arg(QString::fromLatin1(png.toBase64()), mm(img.mm.left()), mm(img.mm.top()),
                             mm(img.mm.width()), mm(img.mm.height()));
        }
        for (const PageText& t : page.texts) {
            // The style sheet's white-space: pre keeps the text's own spacing; its size is in
            // points as on the page.
            html += QStringLiteral("<div style=\"left: %1; top: %2; font-size: %3pt;\">%4</div>\n")
                        .arg(mm(t.mm.left()), mm(t.mm.top()), QString::number(t.pointSize, 'f', 1),
                             t.text.toHtmlEscaped());
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

void exportHtml(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    writeFile(path, pagesAsHtml(report, progress).toUtf8());
}

QString pagesAsTextHtml(const PreparedReport& report, const ExportProgress& progress)
{
    // Reuses the plain-text layout page by page, so this output has the same lines and columns as
    // exportText.
    const QStringList pages = pagesAsText(report, progress).split(QLatin1Char('\f'));
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                  "</head>\n<body>\n")
                       .arg(report.title().toHtmlEscaped());
    for (int i = 0; i < pages.size(); ++i) {
        // With no pages the text is empty and split() still gives one part; this keeps
        // report.page() within range.
        if (i < report.pageCount()) {
            // A page's pictures precede its text block; a picture 50.8 mm wide becomes 192 pixels.
            for (const PageImage& img : report.page(i).images) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                img.image.save(&buffer, "PNG");
                // Pixels at 96 per inch.
                html += QStringLiteral("<p><img alt=\"\" src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\"></p>\n")
                            .arg(QString::fromLatin1(png.toBase64()))
                            .arg(qRound(img.mm.width() / 25.4 * 96))
                            .arg(qRound(img.mm.height() / 25.4 * 96));
            }
        }
        html += QStringLiteral("<pre style=\"font-family: 'Liberation Mono', 'Courier New', monospace; font-size: 9pt;\">")
                + pages.at(i).toHtmlEscaped() + QStringLiteral("</pre>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

void exportTextHtml(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    writeFile(path, pagesAsTextHtml(report, progress).toUtf8());
}

void exportXlsx(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    // The workbook is built in a temporary directory and its bytes are then copied to path through
    // writeFile(); the directory goes when dir goes out of scope.
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("rapport.xlsx")));
    lxw_workbook* book = dir.isValid() ? workbook_new(file.constData()) : nullptr;
    if (!book) {
        throw ExportError(notWritten(path));
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Rapport");
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd-mm-yyyy");
    lxw_format* timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "dd-mm-yyyy hh:mm:ss");
    lxw_error failed = LXW_NO_ERROR;
    // Keeps only the first error so later calls cannot hide the cause; writing goes on and the
    // error is reported after the workbook is closed.
    const auto check = [&](lxw_error e) {
        if (failed == LXW_NO_ERROR) {
            failed = e;
        }
    };
    // Texts of a table keep its columns, also where a row leaves a cell empty; other texts take the
    // column they stand over, or the next free one.
    const QMap<int, std::pair<double, double>> ranges = columnRanges(report);
    lxw_row_t row = 0;
    // One sheet row per text line across all pages; lines past the sheet's row limit are dropped.
    for (int p = 0; p < report.pageCount() && row < LXW_ROW_MAX; ++p) {
        if (progress && !progress(p, report.pageCount())) {
            // The workbook is closed before throwing so the library releases it; its file goes
            // with the temporary directory.
            workbook_close(book);
            throw ExportStopped();
        }
        const ReportPage& page = report.page(p);
        QHash<int, QVariant> typed;
        QHash<int, int> cellColumn;
        // Maps each drawn text to its typed value and its table column, so the indices from
        // textLines() find both.
        for (const PageCell& c : page.cells) {
            if (c.text >= 0) {
                typed.insert(c.text, c.value);
                cellColumn.insert(c.text, c.column);
            }
        }
        for (const QList<int>& line : textLines(page)) {
            if (row >= LXW_ROW_MAX) {
                break;
            }
            int next = 0;
            QSet<int> used;
            for (int i : line) {
                int wanted = cellColumn.value(i, -1);
                if (wanted < 0) {
                    wanted = columnOf(page.texts.at(i).mm, ranges);
                }
                // A text goes to its wanted column unless that is taken on this line, else to the
                // column right of all placed so far. Example: wanted columns 0, 0 and -1 give 0, 1
                // and 2.
                const int placed = wanted >= 0 && !used.contains(wanted) ? wanted : next;
                // Texts past the sheet's last column are left out, and next is not advanced for
                // them.
                if (placed >= LXW_COL_MAX) {
                    continue;
                }
                used.insert(placed);
                next = qMax(next, placed + 1);
                const lxw_col_t col = lxw_col_t(placed);
                const QVariant value = typed.value(i);
                const QMetaType::Type type = QMetaType::Type(value.typeId());
                // Every numeric type is written as a number; any other value, including times,
                // truth values and invalid dates, is written as the text drawn on the page.
                if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                    || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float) {
                    check(worksheet_write_number(sheet, row, col, value.toDouble(), nullptr));
                } else if ((type == QMetaType::QDate && value.toDate().isValid())
                           || (type == QMetaType::QDateTime && value.toDateTime().isValid())) {
                    // A date becomes midnight of its day with the date format; a date-time keeps
                    // its time, its milliseconds added to the seconds as a fraction.
                    const QDateTime at = type == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
                    lxw_datetime dt{at.date().year(), at.date().month(), at.date().day(),
                                    at.time().hour(),  at.time().minute(), at.time().second() + at.time().msec() / 1000.0};
                    check(worksheet_write_datetime(sheet, row, col, &dt,
                                                   type == QMetaType::QDate ? dateFormat : timeFormat));
                } else {
                    const QByteArray text = page.texts.at(i).text.simplified().toUtf8();
                    check(worksheet_write_string(sheet, row, col, text.constData(), nullptr));
                }
            }
            ++row;
        }
    }
    const lxw_error closed = workbook_close(book);
    // The message names the first write error, or the close error when writing went well.
    if (failed != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        throw ExportError(notWritten(path, kv::fileWriteFailure(QFile::decodeName(file), QFileDevice::WriteError,
                                                                QString::fromUtf8(lxw_strerror(failed != LXW_NO_ERROR ? failed : closed)))));
    }
    QFile written(QFile::decodeName(file));
    if (!written.open(QIODevice::ReadOnly)) {
        throw ExportError(notWritten(path));
    }
    writeFile(path, written.readAll());
}

QString pagesAsRtf(const PreparedReport& report, const ExportProgress& progress)
{
    const QSizeF paper = report.paperMm();
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\n");
    rtf += QStringLiteral("{\\info{\\title %1}}\n").arg(rtfText(report.title()));
    // Paper in twips with zero margins, so positions taken from the page need no offset; a paper
    // wider than high adds \landscape.
    rtf += QStringLiteral("\\paperw%1\\paperh%2\\margl0\\margr0\\margt0\\margb0%3\n")
               .arg(twips(paper.width()))
               .arg(twips(paper.height()))
               .arg(paper.width() > paper.height() ? QStringLiteral("\\landscape") : QString());
    for (int p = 0; p < report.pageCount(); ++p) {
        exportStep(progress, p, report.pageCount());
        const ReportPage& page = report.page(p);
        if (p > 0) {
            rtf += QStringLiteral("\\page\n");
        }
        double bottom = 0; // where the line before ended (mm)
        for (const QList<int>& line : textLines(page)) {
            // The leftmost text's top stands for the line; tops within a line differ by at most a
            // millimetre.
            double top = page.texts.at(line.first()).mm.top();
            double height = 0;
            double points = 0;
            for (int i : line) {
                height = qMax(height, page.texts.at(i).mm.height());
                points = qMax(points, page.texts.at(i).pointSize);
            }
            // Space before the paragraph keeps the line where it stood on the page.
            rtf += QStringLiteral("\\pard\\plain\\f0\\fs%1\\sl-%2\\slmult0\\sb%3")
                       .arg(qMax(2, qRound(points * 2)))
                       .arg(qMax(1, twips(height)))
                       .arg(qMax(0, twips(top - bottom)));
            // Example: a line ending at 30 mm followed by one whose top is 35 mm gives \sb283 for
            // the 5 mm; \fs counts half-points (10 pt gives 20) and \sl with a minus sign sets an
            // exact line height.
            bottom = top + height;
            QString texts;
            int stop = -1;
            for (int i : line) {
                const PageText& t = page.texts.at(i);
                // Each tab stop lies at least one twip past the one before, so texts that overlap
                // on the page keep their order; a text at the left edge gets no tab. Example:
                // texts at 0 and 50 mm give one stop \tx2835 and one \tab.
                const int at = qMax(stop + 1, twips(t.mm.left()));
                if (at > 0) {
                    rtf += QStringLiteral("\\tx%1").arg(at);
                    texts += QStringLiteral("\\tab ");
                }
                stop = at;
                texts += rtfText(t.text.simplified());
            }
            // The tab stops were appended to the paragraph's settings above; the texts follow
            // after one space.
            rtf += u' ' + texts + QStringLiteral("\\par\n");
        }
    }
    rtf += QStringLiteral("}\n");
    return rtf;
}

void exportRtf(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    // pagesAsRtf() holds ASCII only.
    writeFile(path, pagesAsRtf(report, progress).toLatin1());
}

QStringList svgFileNames(const PreparedReport& report, const QString& path)
{
    const QFileInfo info(path);
    // The suffix keeps its dot, or stays empty for a name without one.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QStringList names;
    for (int i = 0; i < report.pageCount(); ++i) {
        // Example: out/rep.svg for three pages gives out/rep.svg, out/rep-2.svg and out/rep-3.svg.
        names.append(i == 0 ? path
                            : info.dir().filePath(info.completeBaseName() + QStringLiteral("-%1").arg(i + 1) + suffix));
    }
    return names;
}

QStringList exportSvg(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    constexpr int kResolution = 254; // 10 units a millimetre
    const QSizeF paper = report.paperMm();
    // A4 portrait gives a canvas of 2100 by 2970 units.
    const QSize size(qRound(paper.width() * 10), qRound(paper.height() * 10));
    const QStringList targets = svgFileNames(report, path);
    // Every page is drawn beside its target first; the set replaces the files of its names only when whole.
    std::vector<std::unique_ptr<QTemporaryFile>> drawn;
    for (int i = 0; i < report.pageCount(); ++i) {
        exportStep(progress, i, report.pageCount());
        const QFileInfo target(targets.at(i));
        // The temporary file sits in the target's directory, hidden by its leading dot, so the
        // later rename stays within one file system.
        auto file = std::make_unique<QTemporaryFile>(
            target.dir().filePath(QStringLiteral(".%1-XXXXXX").arg(target.fileName())));
        if (!file->open()) {
            throw ExportError(
                notWritten(targets.at(i), kv::fileWriteFailure(targets.at(i), *file)));
        }
        {
            QSvgGenerator svg;
            svg.setOutputDevice(file.get());
            svg.setResolution(kResolution);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(report.title());
            svg.setDescription(QStringLiteral("Pagina %1 van %2").arg(i + 1).arg(report.pageCount()));
            QPainter painter;
            if (!painter.begin(&svg)) {
                throw ExportError(notWritten(targets.at(i)));
            }
            report.play(i, painter, QRectF(QPointF(0, 0), QSizeF(size)));
            painter.end();
        }
        // Checked after the painter has ended, when the whole page has been written to the file.
        if (!file->flush() || file->error() != QFileDevice::NoError) {
            throw ExportError(
                notWritten(targets.at(i), kv::fileWriteFailure(targets.at(i), *file)));
        }
        file->close();
        drawn.push_back(std::move(file));
    }
    for (size_t i = 0; i < drawn.size(); ++i) {
        // rename() replaces a file of the name in one step.
        const QString& target = targets.at(int(i));
        if (std::rename(QFile::encodeName(drawn[i]->fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            throw ExportError(notWritten(target));
        }
        // After the rename the temporary name no longer exists, so the object must not try to
        // remove it.
        drawn[i]->setAutoRemove(false);
        // A temporary file is created readable by its owner only; the finished page gets owner
        // read-write and read for group and others.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    }
    return targets;
}

} // namespace kv::report
