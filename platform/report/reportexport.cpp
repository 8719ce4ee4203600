#include "platform/report/reportexport.h"

#include "platform/report/preparedreport.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>

namespace kv::report {

namespace {

constexpr double kColumnMm = 2.0;
constexpr double kLineMm = 4.5;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(path, file.errorString()));
    }
}

// Indices of a page's texts by line (tops within a millimetre), each line from left to right.
QList<QList<int>> textLines(const ReportPage& page)
{
    QList<int> order(page.texts.size());
    for (int i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return page.texts.at(a).mm.top() < page.texts.at(b).mm.top(); });
    QList<QList<int>> lines;
    double top = 0;
    for (int i : order) {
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

QString mm(double value) { return QString::number(value, 'f', 2) + QStringLiteral("mm"); }

} // namespace

ExportError::ExportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

void exportPdf(const PreparedReport& report, const QString& path, int resolution)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(path, file.errorString()));
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(resolution);
        writer.setPageLayout(report.pageLayout());
        writer.setTitle(report.title());
        writer.setCreator(QStringLiteral("Kolvanta EAB"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven.").arg(path));
        }
        const QSizeF paper = report.paperMm();
        const QRectF target(0, 0, paper.width() / 25.4 * resolution, paper.height() / 25.4 * resolution);
        for (int i = 0; i < report.pageCount(); ++i) {
            if (i > 0) {
                writer.newPage();
            }
            report.play(i, painter, target);
        }
        painter.end();
    }
    if (!file.commit()) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(path, file.errorString()));
    }
}

QString pagesAsText(const PreparedReport& report)
{
    QStringList pages;
    for (int i = 0; i < report.pageCount(); ++i) {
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
                if (!text.isEmpty() && column <= text.size()) {
                    column = int(text.size()) + 1;
                }
                text.append(QString(column - text.size(), QLatin1Char(' ')));
                text.append(t.text.simplified());
            }
            out.append(text);
        }
        pages.append(out.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    return pages.join(QLatin1Char('\f'));
}

void exportText(const PreparedReport& report, const QString& path) { writeFile(path, pagesAsText(report).toUtf8()); }

QString pagesAsHtml(const PreparedReport& report)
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
        const ReportPage& page = report.page(i);
        html += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width: %2; height: %3;\">\n")
                    .arg(i + 1)
                    .arg(mm(paper.width()), mm(paper.height()));
        for (const PageImage& img : page.images) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            img.image.save(&buffer, "PNG");
            html += QStringLiteral("<img alt=\"\" src=\"data:image/png;base64,%1\" style=\"left: %2; top: %3; width: %4; "
                                   "height: %5;\">\n")
                        .arg(QString::fromLatin1(png.toBase64()), mm(img.mm.left()), mm(img.mm.top()),
                             mm(img.mm.width()), mm(img.mm.height()));
        }
        for (const PageText& t : page.texts) {
            html += QStringLiteral("<div style=\"left: %1; top: %2; font-size: %3pt;\">%4</div>\n")
                        .arg(mm(t.mm.left()), mm(t.mm.top()), QString::number(t.pointSize, 'f', 1),
                             t.text.toHtmlEscaped());
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

void exportHtml(const PreparedReport& report, const QString& path) { writeFile(path, pagesAsHtml(report).toUtf8()); }

void exportXlsx(const PreparedReport& report, const QString& path)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("rapport.xlsx")));
    lxw_workbook* book = dir.isValid() ? workbook_new(file.constData()) : nullptr;
    if (!book) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven.").arg(path));
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Rapport");
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd-mm-yyyy");
    lxw_format* timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "dd-mm-yyyy hh:mm:ss");
    lxw_error failed = LXW_NO_ERROR;
    const auto check = [&](lxw_error e) {
        if (failed == LXW_NO_ERROR) {
            failed = e;
        }
    };
    lxw_row_t row = 0;
    for (int p = 0; p < report.pageCount() && row < LXW_ROW_MAX; ++p) {
        const ReportPage& page = report.page(p);
        QHash<int, QVariant> typed;
        for (const PageCell& c : page.cells) {
            if (c.text >= 0) {
                typed.insert(c.text, c.value);
            }
        }
        for (const QList<int>& line : textLines(page)) {
            if (row >= LXW_ROW_MAX) {
                break;
            }
            lxw_col_t col = 0;
            for (int i : line) {
                if (col >= LXW_COL_MAX) {
                    break;
                }
                const QVariant value = typed.value(i);
                const QMetaType::Type type = QMetaType::Type(value.typeId());
                if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                    || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float) {
                    check(worksheet_write_number(sheet, row, col, value.toDouble(), nullptr));
                } else if ((type == QMetaType::QDate && value.toDate().isValid())
                           || (type == QMetaType::QDateTime && value.toDateTime().isValid())) {
                    const QDateTime at = type == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
                    lxw_datetime dt{at.date().year(), at.date().month(), at.date().day(),
                                    at.time().hour(),  at.time().minute(), at.time().second() + at.time().msec() / 1000.0};
                    check(worksheet_write_datetime(sheet, row, col, &dt,
                                                   type == QMetaType::QDate ? dateFormat : timeFormat));
                } else {
                    const QByteArray text = page.texts.at(i).text.simplified().toUtf8();
                    check(worksheet_write_string(sheet, row, col, text.constData(), nullptr));
                }
                ++col;
            }
            ++row;
        }
    }
    const lxw_error closed = workbook_close(book);
    if (failed != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven: %2")
                              .arg(path, QString::fromUtf8(lxw_strerror(failed != LXW_NO_ERROR ? failed : closed))));
    }
    QFile written(QFile::decodeName(file));
    if (!written.open(QIODevice::ReadOnly)) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven.").arg(path));
    }
    writeFile(path, written.readAll());
}

} // namespace kv::report
