/*
 * Serves a Qt table model over a BeeldSyncer that it only reads: each row is one entry of the
 * syncer's line index, the left columns show the bank line that entry points at, and the right
 * columns show the archive row found through that line's archive ID. value() builds the display
 * text for both sides, differs() compares an archive column with its bank counterpart, and data()
 * adds colours, markers and pictures on top of that text. Thumbnails and the file-against-bank
 * comparison are computed on first request and kept in mutable hashes, so each picture is decoded
 * once; reset() empties the archive caches whenever the index or archive changes.
 */
#include "pictures/imagelinesmodel.h"

#include "core/services/pictureservices.h"
#include "pictures/beeldsync.h"
#include "platform/imageread.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// Height in pixels that a thumbnail is reduced to; its width may reach four times this.
constexpr int kThumbHeight = 128;

// Formats d as day-month-year with time, or gives an empty string when d is invalid or its date is
// not later than after.
QString shownDate(const QDateTime& d, const QDate& after)
{
    return d.isValid() && d.date() > after ? d.toString(QStringLiteral("dd-MM-yyyy hh:mm")) : QString();
}

// Dates up to and including 31 December 1990 show as empty, so 1 January 1991 is the first date
// shown.
QString takenOrStart(const QDateTime& d)
{
    return shownDate(d, QDate(1990, 12, 31));
}

// End dates show from 27 September 1902 on; earlier ones are empty.
QString endDate(const QDateTime& d)
{
    return shownDate(d, QDate(1902, 9, 26));
}

} // namespace

TImageLinesDataSource::TImageLinesDataSource(const BeeldSyncer& syncer, QObject* parent)
    : QAbstractTableModel(parent)
    , m_syncer(syncer)
{
}

// Clears the archive thumbnails and file comparisons between beginResetModel and endResetModel so
// views ask every cell again; the bank thumbnails cache is left as it is.
void TImageLinesDataSource::reset()
{
    beginResetModel();
    m_archivePictures.clear();
    m_fileDiffers.clear();
    endResetModel();
}

int TImageLinesDataSource::rowCount(const QModelIndex& parent) const
{
    // One row per line index entry; a valid parent asks for a child level, which this flat table
    // does not have.
    return parent.isValid() ? 0 : int(m_syncer.lineIndex().size());
}

int TImageLinesDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool TImageLinesDataSource::expired(const QDateTime& end, const QDateTime& now)
{
    // Example: with now at 11:00 today, an end at 12:00 yesterday is not expired yet, while an end
    // at 10:00 yesterday is.
    return end.isValid() && end > QDateTime(QDate(1990, 1, 1), QTime(0, 0)) && end < now.addDays(-1);
}

QVariant TImageLinesDataSource::value(int record, int column) const
{
    // record is the view row; the line index maps it to nr, the position in the syncer's lines, so
    // row order can differ from line order.
    const int nr = m_syncer.lineIndex().at(record);
    const bank::ImageLineItemType& line = m_syncer.lines()[size_t(nr)];
    const QString gln = m_syncer.companyGln();
    // Columns up to Opm are read from the bank line; all later ones from the archive row.
    if (column <= Opm) {
        const int code = lineProductCode(line);
        switch (column) {
        // Shows the row number; the line number nr is given through NumberRole.
        case Nr: return record;
        case ImageID: {
            QString id = line.ID.text;
            // The company GLN is removed once, at its first occurrence in the ID; with no GLN the
            // ID stays whole.
            const qsizetype at = gln.isEmpty() ? -1 : id.indexOf(gln);
            if (at >= 0)
                id.remove(at, gln.size());
            return id;
        }
        case ProductID: return code;
        case ProductName: return m_syncer.productName(code);
        // The picture cell has no text; data() gives its image through PictureRole.
        case Beeld: return QString();
        case Category: return cp::ImageCategoryName(line.CategoryCode.value);
        case Subject: return cp::ImageSubjectName(line.SubjectCode.value);
        case DateTaken: return takenOrStart(line.TakenDateTime);
        case StartDate: return takenOrStart(validityStart(line));
        case EndDate: return endDate(validityEnd(line));
        case Opm: return m_syncer.remarks(line).join(u'\n');
        default: break;
        }
        // Characteristic columns come in groups of four per characteristic: column 15 gives n = 1,
        // the second characteristic, and offset 1, its description.
        const int n = (column - SK1) / 4;
        const auto* chars = line.Product ? &line.Product->ApplicableGoodsCharacteristics : nullptr;
        // A line without a product, or with fewer than n + 1 characteristics, leaves the cell
        // empty.
        if (!chars || n >= int(chars->size()))
            return QString();
        const bank::CharacteristicType& c = (*chars)[size_t(n)];
        // Only the first type code is used.
        const QString type = c.TypeCode.empty() ? QString() : c.TypeCode.front().text.trimmed();
        switch ((column - SK1) % 4) {
        case 0: return type;
        case 1: return m_syncer.sortCodeDescription(type);
        case 2: {
            const QString v = c.ValueCode ? c.ValueCode->text.trimmed() : QString();
            // The value falls back to the minimum value when ValueCode is absent or blank.
            return v.isEmpty() && c.MinimumValueCode ? c.MinimumValueCode->text.trimmed() : v;
        }
        default: return c.MaximumValueCode ? c.MaximumValueCode->text.trimmed() : QString();
        }
    }
    const ArchiveRow* row = m_syncer.archiveRow(BeeldSyncer::archiveIdOf(line));
    // A line with no archive row shows every archive column empty.
    if (!row)
        return QString();
    switch (column) {
    case ImageIDar: return row->imageId;
    // A null product code shows as empty text rather than 0.
    case ProductIDar: return row->productCode.isNull() ? QVariant(QString()) : QVariant(row->productCode.toInt());
    case ProductNamear: return m_syncer.productName(row->productCode);
    case Beeldar: return row->imagePath;
    case Categoryar: return row->category.isNull() ? QString() : cp::ImageCategoryName(row->category.toInt());
    case Subjectar: return row->subject.isNull() ? QString() : cp::ImageSubjectName(row->subject.toInt());
    case DateTakenar: return takenOrStart(row->dateTaken);
    case StartDatear: return takenOrStart(row->startDate);
    case EndDatear: return endDate(row->endDate);
    case Opmar: return row->comment;
    default: break;
    }
    // Same groups of four as the bank side, read from the row's sk, skValue and skMax arrays:
    // column 40 gives n = 1 and offset 0, the second sort code.
    const int n = (column - SK1ar) / 4;
    switch ((column - SK1ar) % 4) {
    case 0: return row->sk[n];
    case 1: return m_syncer.sortCodeDescription(row->sk[n]);
    case 2: return row->skValue[n];
    default: return row->skMax[n];
    }
}

bool TImageLinesDataSource::differs(int record, int column) const
{
    // Only the product code, the product name and Categoryar through SK4's maximum have a bank
    // counterpart; these map back by the fixed distance Categoryar - Category = 26, so EndDatear
    // 35 pairs with EndDate 9. ID, picture and comment columns never count as different.
    int bankColumn = -1;
    if (column == ProductIDar)
        bankColumn = ProductID;
    else if (column == ProductNamear)
        bankColumn = ProductName;
    else if (column >= Categoryar && column <= Opmar - 1)
        bankColumn = column - (Categoryar - Category);
    if (bankColumn < 0)
        return false;
    const int nr = m_syncer.lineIndex().at(record);
    // Without an archive row nothing is compared, so absent archive data never turns red.
    if (!m_syncer.archiveRow(BeeldSyncer::archiveIdOf(m_syncer.lines()[size_t(nr)])))
        return false;
    // The shown texts are compared, so dates match at minute precision and two empty cells count
    // as equal.
    return value(record, column).toString() != value(record, bankColumn).toString();
}

TImageLinesDataSource::Thumbnail TImageLinesDataSource::thumbnail(QIODevice* device)
{
    QImageReader reader(device);
    // Reads the size from the header without decoding; it is invalid when the format cannot tell
    // it beforehand.
    const QSize size = reader.size();
    // Taller pictures are decoded straight at a size fitting 512x128 with the aspect kept:
    // 4000x3000 gives 170x128, 6000x1000 gives 512x85.
    if (size.isValid() && size.height() > kThumbHeight)
        reader.setScaledSize(size.scaled(QSize(kThumbHeight * 4, kThumbHeight), Qt::KeepAspectRatio));
    Thumbnail t;
    // The device size is passed only for random-access devices; a sequential device gives 0.
    t.image = kv::images::read(reader, device && !device->isSequential() ? device->size() : 0, QStringLiteral("Het beeld"));
    if (!t.image.isNull()) {
        // Reports the whole picture's size, falling back to the decoded image's size when the
        // reader could not tell it in advance.
        const QSize whole = size.isValid() ? size : t.image.size();
        // Dots per meter times 0.0254 gives dots per inch: 3780 becomes 96.
        t.sizeInfo = QStringLiteral("%1x%2 %3/%4 dpi")
                         .arg(whole.width())
                         .arg(whole.height())
                         .arg(qRound(t.image.dotsPerMeterX() * 0.0254))
                         .arg(qRound(t.image.dotsPerMeterY() * 0.0254));
    }
    return t;
}

const TImageLinesDataSource::Thumbnail& TImageLinesDataSource::bankPicture(int line) const
{
    // Cached per line number; an empty or undecodable picture is cached as an empty Thumbnail, so
    // it is not tried again on every paint.
    auto it = m_bankPictures.constFind(line);
    if (it != m_bankPictures.constEnd())
        return it.value();
    const bank::ImageLineItemType& l = m_syncer.lines()[size_t(line)];
    // The bank keeps the picture as base64 text; an absent object gives no bytes and so an empty
    // Thumbnail.
    QByteArray bytes = l.DigitalImageBinaryObject ? QByteArray::fromBase64(l.DigitalImageBinaryObject->text) : QByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return m_bankPictures.insert(line, bytes.isEmpty() ? Thumbnail() : thumbnail(&buffer)).value();
}

const TImageLinesDataSource::Thumbnail& TImageLinesDataSource::archivePicture(const QString& imagePath) const
{
    auto it = m_archivePictures.constFind(imagePath);
    if (it != m_archivePictures.constEnd())
        return it.value();
    // The path is resolved against the pictures folder; an empty result or a file that will not
    // open caches an empty Thumbnail under that path.
    const QString file = cp::ResolvePicturePath(m_syncer.picturesFolder(), imagePath);
    QFile f(file);
    const bool readable = !file.isEmpty() && f.open(QIODevice::ReadOnly);
    return m_archivePictures.insert(imagePath, readable ? thumbnail(&f) : Thumbnail()).value();
}

bool TImageLinesDataSource::archiveFileDiffers(int line, const QString& imagePath) const
{
    // Cached per line number, not per path.
    auto it = m_fileDiffers.constFind(line);
    if (it != m_fileDiffers.constEnd())
        return it.value();
    const QString file = cp::ResolvePicturePath(m_syncer.picturesFolder(), imagePath);
    bool result = false;
    QFile f(file);
    // An archive file that cannot be resolved or opened counts as equal and so is not marked.
    if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) {
        const bank::ImageLineItemType& l = m_syncer.lines()[size_t(line)];
        // Compares the whole file byte for byte with the decoded bank picture.
        result = f.readAll()
                 != (l.DigitalImageBinaryObject ? QByteArray::fromBase64(l.DigitalImageBinaryObject->text) : QByteArray());
    }
    m_fileDiffers.insert(line, result);
    return result;
}

QVariant TImageLinesDataSource::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and rows past the line index get no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int record = index.row();
    const int column = index.column();
    const int nr = m_syncer.lineIndex().at(record);
    switch (role) {
    case Qt::DisplayRole:
        return value(record, column);
    case NumberRole:
        // The position in the syncer's lines, not the view row.
        return nr;
    case PictureRole:
    case SizeInfoRole: {
        const bool size = role == SizeInfoRole;
        // Picture and size roles answer only for the two picture columns.
        if (column == Beeld) {
            const Thumbnail& t = bankPicture(nr);
            return size ? QVariant(t.sizeInfo) : QVariant(t.image);
        }
        if (column == Beeldar) {
            const QString path = value(record, Beeldar).toString();
            // An archive row without a picture path has no picture.
            if (path.isEmpty())
                return {};
            const Thumbnail& t = archivePicture(path);
            return size ? QVariant(t.sizeInfo) : QVariant(t.image);
        }
        return {};
    }
    case MarkerRole:
        // The bank picture is marked with its line's category code as is.
        if (column == Beeld)
            return m_syncer.lines()[size_t(nr)].CategoryCode.value;
        if (column == Beeldar) {
            const ArchiveRow* row = m_syncer.archiveRow(BeeldSyncer::archiveIdOf(m_syncer.lines()[size_t(nr)]));
            // -1 when there is no archive row or its file differs from the bank picture; otherwise
            // the row's category, or -1 when that is null.
            if (!row || archiveFileDiffers(nr, row->imagePath))
                return -1;
            return row->category.isNull() ? -1 : row->category.toInt();
        }
        return {};
    case Qt::ForegroundRole: {
        // An expired end date is red first; any other column is red when its archive value differs
        // from the bank's.
        const QDateTime now = QDateTime::currentDateTime();
        const bank::ImageLineItemType& l = m_syncer.lines()[size_t(nr)];
        if (column == EndDate && expired(validityEnd(l), now))
            return QColor(Qt::red);
        if (column == EndDatear) {
            const ArchiveRow* row = m_syncer.archiveRow(BeeldSyncer::archiveIdOf(l));
            if (row && expired(row->endDate, now))
                return QColor(Qt::red);
        }
        return differs(record, column) ? QVariant(QColor(Qt::red)) : QVariant();
    }
    case Qt::BackgroundRole:
        if (column == Beeldar) {
            const ArchiveRow* row = m_syncer.archiveRow(BeeldSyncer::archiveIdOf(m_syncer.lines()[size_t(nr)]));
            // A differing archive file gets a red background on its picture cell.
            if (row && archiveFileDiffers(nr, row->imagePath))
                return QColor(Qt::red);
            return {};
        }
        // Every bank column gets the same pink background that headerData gives their captions.
        return column <= Opm ? QVariant(QColor(255, 223, 255)) : QVariant();
    default:
        return {};
    }
}

QString TImageLinesDataSource::caption(int section)
{
    // Captions of Nr through EndDate, indexed by column; the archive side reuses entries 1 to 9.
    static const char* const fixed[] = {"Nr", "No", "Prod.code", "Naam", "Beeld", "Categorie", "Onderwerp", "Genomen",
                                        "Geldig van", "Geldig tot"};
    if (section < SK1)
        return QString::fromLatin1(fixed[section]);
    auto sk = [](int offset, int n) {
        switch (offset) {
        case 0: return QStringLiteral("SK%1").arg(n);
        case 1: return QStringLiteral("Omschrijving");
        case 2: return QStringLiteral("Waarde");
        default: return QStringLiteral("Maximum");
        }
    };
    if (section < Opm)
        return sk((section - SK1) % 4, (section - SK1) / 4 + 1);
    if (section == Opm)
        return QStringLiteral("Meldingen");
    // The archive ID column has no caption of its own.
    if (section == ImageIDar)
        return QString();
    if (section < SK1ar)
        return QString::fromLatin1(fixed[section - ImageIDar + 1 < 10 ? section - ImageIDar + 1 : 0]);
    if (section < Opmar)
        return sk((section - SK1ar) % 4, (section - SK1ar) / 4 + 1);
    // Opmar and any later section.
    return QStringLiteral("Opmerkingen");
}

QVariant TImageLinesDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal sections 0 to Opmar have a header.
    if (orientation != Qt::Horizontal || section < 0 || section > Opmar)
        return {};
    if (role == Qt::BackgroundRole)
        return section <= Opm ? QVariant(QColor(255, 223, 255)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    // Bands over the captions, one line each: the side, then the group within it.
    if (section == Nr)
        return QStringLiteral("Nr\nNr");
    const bool bank = section <= Opm;
    // Maps an archive section to the bank column of the same meaning (section - 26), so both sides
    // get the same group bands.
    const int own = bank ? section : section - ImageIDar + ImageID;
    const QString group = own <= Beeld      ? QStringLiteral("Beeld")
                          : own <= EndDate ? QStringLiteral("Gegevens")
                                           : QStringLiteral("Kenmerken");
    // Section 40 gives own 14 and so "Uw archief", "Kenmerken", "SK2" on three lines.
    return (bank ? QStringLiteral("Beeldbank") : QStringLiteral("Uw archief")) + u'\n' + group + u'\n' + caption(section);
}

} // namespace kv::pictures
