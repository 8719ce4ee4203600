/*
 * Writes a prepared report to a binary file through QDataStream and reads it back into a
 * PreparedReport. The file holds a magic number and format version, the paper and title, then for
 * each page its fonts, drawing steps, texts, pictures, typed cells and vector drawings, in that
 * order. loadQrp reads the same order and still accepts older versions, whose pages carry one
 * recorded picture instead of steps, cells without a text index, or no drawings. Every count and
 * index read from the file is checked before use, and any failure ends in ExportError.
 */
#include "platform/report/qrpfile.h"

#include "platform/filefailure.h"
#include "platform/report/preparedreport.h"
#include "platform/report/reportexport.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QFile>

namespace kv::report {

namespace {

constexpr quint32 kMagic = 0x4B565250; // "KVRP"
// 2: a cell knows its text; 3: drawing steps in place of a picture; 4: vector drawings
constexpr quint16 kVersion = 4;

QString cannotRead(const QString& path)
{
    return QStringLiteral("%1 is geen rapportbestand van Kolvanta EAB of is beschadigd.").arg(path);
}

// The types a cell holds. A cell is stored as QVariant streams it, but read back only when it is one of
// these: a file cannot make the reader build lists, regions or other types of any size or depth.
bool cellType(int typeId)
{
    switch (typeId) {
    // UnknownType is accepted so an empty QVariant round-trips as an empty value.
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

template <typename T>
bool readAs(QDataStream& in, QVariant& value)
{
    // Starts from a value-initialised T so a short read still leaves a defined value; the stream
    // status, not the value, tells whether the read worked.
    T v{};
    in >> v;
    value = QVariant::fromValue(v);
    return in.status() == QDataStream::Ok;
}

// A cell value as QVariant::save() wrote it: type id, null flag, then the value itself.
bool readCellValue(QDataStream& in, QVariant& value)
{
    quint32 typeId = 0;
    qint8 isNull = 0;
    in >> typeId >> isNull;
    // The header is read by hand and checked first, so a type outside cellType() is refused before
    // any value is built from the file.
    if (in.status() != QDataStream::Ok || !cellType(int(typeId)))
        return false;
    bool ok = true;
    switch (int(typeId)) {
    case QMetaType::UnknownType:
        // An invalid QVariant has no payload after its header, so nothing more is read.
        value = QVariant();
        return true;
    case QMetaType::Bool: ok = readAs<bool>(in, value); break;
    case QMetaType::Int: ok = readAs<qint32>(in, value); break;
    case QMetaType::UInt: ok = readAs<quint32>(in, value); break;
    case QMetaType::LongLong: ok = readAs<qint64>(in, value); break;
    case QMetaType::ULongLong: ok = readAs<quint64>(in, value); break;
    case QMetaType::Double: ok = readAs<double>(in, value); break;
    case QMetaType::Float: ok = readAs<float>(in, value); break;
    case QMetaType::QString: ok = readAs<QString>(in, value); break;
    case QMetaType::QDate: ok = readAs<QDate>(in, value); break;
    case QMetaType::QTime: ok = readAs<QTime>(in, value); break;
    case QMetaType::QDateTime: ok = readAs<QDateTime>(in, value); break;
    default: return false;
    }
    // The payload was still read to keep the stream in step; the null flag then turns it into a
    // null QVariant of the same type.
    if (ok && isNull)
        value = QVariant(QMetaType(int(typeId)));
    return ok;
}

// Cells are written as one of the cell types; any other value as its text.
QVariant storableCellValue(const QVariant& value)
{
    // For example a QColor value is stored as its string, so loadQrp can read back every stored
    // cell.
    return cellType(value.typeId()) ? value : QVariant(value.toString());
}

} // namespace

void saveQrp(const PreparedReport& report, const QString& path, const ExportProgress& progress)
{
    kv::SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(path, kv::fileWriteFailure(path, file)));
    }
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    // Header in the order loadQrp reads it; the size in millimetres is written for every page size
    // but only used for custom ones.
    out << kMagic << kVersion << report.pageSize().id() << report.pageSize().size(QPageSize::Millimeter)
        << qint32(report.orientation()) << report.title() << qint32(report.pageCount());
    for (int i = 0; i < report.pageCount(); ++i) {
        // The callback is asked before each page; false cancels the writing and throws
        // ExportStopped.
        if (progress && !progress(i, report.pageCount())) {
            file.cancelWriting();
            throw ExportStopped();
        }
        // page() rather than the raw list, so texts still pending get their place in texts before
        // being written.
        const ReportPage& page = report.page(i);
        out << qint32(page.fonts.size());
        for (const QFont& f : page.fonts) {
            out << f;
        }
        out << qint32(page.ops.size());
        for (const PageOp& op : page.ops) {
            out << quint8(op.kind) << op.rect << op.text << qint32(op.flags) << qint32(op.font) << op.colour << op.width
                << qint32(op.image);
        }
        out << qint32(page.texts.size());
        for (const PageText& t : page.texts) {
            out << t.mm << t.text << t.pointSize;
        }
        out << qint32(page.images.size());
        for (const PageImage& img : page.images) {
            out << img.mm << img.image;
        }
        out << qint32(page.cells.size());
        for (const PageCell& c : page.cells) {
            // Values of other types are turned into text first, since loadQrp accepts only the
            // cell types.
            out << qint32(c.row) << qint32(c.column) << storableCellValue(c.value) << qint32(c.text);
        }
        out << qint32(page.drawings.size());
        for (const QByteArray& svg : page.drawings) {
            out << svg;
        }
    }
    // The commit is not attempted once the stream has failed; both cases give the same error.
    if (out.status() != QDataStream::Ok || !kv::commitSaveFile(file)) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(path, kv::fileWriteFailure(path, file)));
    }
}

PreparedReport loadQrp(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ExportError(QStringLiteral("Kan het bestand %1 niet lezen: %2").arg(path, kv::fileReadFailure(path, file)));
    }
    QDataStream in(&file);
    // The same stream version as saveQrp, so QFont, QImage and the other Qt values decode as they
    // were written.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    // Versions newer than this reader are refused rather than guessed at.
    if (magic != kMagic || version < 1 || version > kVersion) {
        throw ExportError(cannotRead(path));
    }
    int id = 0;
    QSizeF sizeMm;
    qint32 orientation = 0;
    QString title;
    qint32 pages = 0;
    in >> id >> sizeMm >> orientation >> title >> pages;
    // Counts are checked against what is left in the file before anything is allocated.
    const auto sane = [&](qint32 n) { return in.status() == QDataStream::Ok && n >= 0 && n <= file.size(); };
    // A size of zero or less is refused even for standard ids, since the size is written for every
    // page size.
    if (!sane(pages) || sizeMm.width() <= 0 || sizeMm.height() <= 0) {
        throw ExportError(cannotRead(path));
    }
    // A standard id rebuilds its size from Qt; only a custom size uses the stored millimetres.
    const QPageSize pageSize = id != QPageSize::Custom ? QPageSize(QPageSize::PageSizeId(id))
                                                       : QPageSize(sizeMm, QPageSize::Millimeter);
    // Any stored orientation other than landscape becomes portrait.
    PreparedReport report(pageSize, orientation == QPageLayout::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    report.setTitle(title);
    for (qint32 i = 0; i < pages; ++i) {
        ReportPage& page = report.addPage();
        qint32 count = 0;
        qint32 images = -1; // pictures the steps name, checked once they are read
        qint32 drawings = -1;
        // Version 3 and later store fonts and steps; older files store the whole page as one
        // QPicture.
        if (version >= 3) {
            in >> count;
            if (!sane(count)) {
                throw ExportError(cannotRead(path));
            }
            for (qint32 n = 0; n < count; ++n) {
                QFont f;
                in >> f;
                page.fonts.append(f);
            }
            in >> count;
            if (!sane(count)) {
                throw ExportError(cannotRead(path));
            }
            for (qint32 n = 0; n < count; ++n) {
                PageOp op;
                quint8 kind = 0;
                qint32 flags = 0;
                qint32 font = -1;
                qint32 image = -1;
                in >> kind >> op.rect >> op.text >> flags >> font >> op.colour >> op.width >> image;
                // A step's font must name a font already read for this page. Its picture index can
                // only be checked once the pictures are read, so the highest index per list is
                // kept in images or drawings. A drawing step is refused in a file older than
                // version 4, which has no drawings list.
                if (kind > PageOp::Drawing || (kind == PageOp::Drawing && version < 4) || font < -1
                    || font >= page.fonts.size() || image < -1) {
                    throw ExportError(cannotRead(path));
                }
                op.kind = PageOp::Kind(kind);
                op.flags = flags;
                op.font = font;
                op.image = image;
                if (op.kind == PageOp::Drawing) {
                    drawings = qMax(drawings, image);
                } else {
                    images = qMax(images, image);
                }
                page.ops.append(std::move(op));
            }
        } else {
            in >> page.picture;
        }
        in >> count;
        if (!sane(count)) {
            throw ExportError(cannotRead(path));
        }
        for (qint32 n = 0; n < count; ++n) {
            PageText t;
            in >> t.mm >> t.text >> t.pointSize;
            page.texts.append(t);
        }
        in >> count;
        if (!sane(count)) {
            throw ExportError(cannotRead(path));
        }
        for (qint32 n = 0; n < count; ++n) {
            PageImage img;
            in >> img.mm >> img.image;
            page.images.append(img);
        }
        // With images still -1 (no step names a picture) this passes even for an empty list; a
        // highest index of 2 needs at least three pictures.
        if (images >= page.images.size()) {
            throw ExportError(cannotRead(path));
        }
        in >> count;
        if (!sane(count)) {
            throw ExportError(cannotRead(path));
        }
        for (qint32 n = 0; n < count; ++n) {
            qint32 row = 0;
            qint32 column = 0;
            QVariant value;
            qint32 text = -1;
            in >> row >> column;
            if (!readCellValue(in, value)) {
                throw ExportError(cannotRead(path));
            }
            // Version 1 cells have no text index and keep -1.
            if (version >= 2) {
                in >> text;
            }
            // A cell's text must be one of this page's texts, which were read before the cells.
            if (text < -1 || text >= page.texts.size()) {
                throw ExportError(cannotRead(path));
            }
            page.cells.append({row, column, value, text});
        }
        // Older files have no drawings list; their drawing steps were already refused, so drawings
        // is still -1 and the check below passes.
        if (version >= 4) {
            in >> count;
            if (!sane(count)) {
                throw ExportError(cannotRead(path));
            }
            for (qint32 n = 0; n < count; ++n) {
                QByteArray svg;
                in >> svg;
                page.drawings.append(svg);
            }
        }
        if (drawings >= page.drawings.size()) {
            throw ExportError(cannotRead(path));
        }
    }
    // A last stream check catches a read that ran out in fields the count checks do not cover.
    if (in.status() != QDataStream::Ok) {
        throw ExportError(cannotRead(path));
    }
    return report;
}

} // namespace kv::report
