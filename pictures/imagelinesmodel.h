#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QString>

class QIODevice;

namespace kv::pictures {

class BeeldSyncer;

// The fetched lines beside the archive, one record per entry of the line index: columns 0-26 the bank's
// line, 27-52 the archive row of its picture ID. Pictures are decoded once, on first paint.
class TImageLinesDataSource : public QAbstractTableModel
{
public:
    enum Column {
        Nr = 0, ImageID, ProductID, ProductName, Beeld, Category, Subject, DateTaken, StartDate, EndDate,
        SK1 = 10, // SKn, SKndescr, SKnvalue, SKnmax for n = 1..4
        Opm = 26,
        ImageIDar, ProductIDar, ProductNamear, Beeldar, Categoryar, Subjectar, DateTakenar, StartDatear, EndDatear,
        SK1ar = 36,
        Opmar = 52,
        ColumnCount
    };
    enum Role {
        PictureRole = Qt::UserRole + 1, // QImage of the picture columns
        MarkerRole,                     // the category number that marks a picture, -1 none
        NumberRole,                     // the record's line number in the answer
        SizeInfoRole,                   // of the picture columns: "WxH h/v dpi" of the whole picture
    };

    TImageLinesDataSource(const BeeldSyncer& syncer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's own caption, without its bands.
    static QString caption(int section);

    // Whether an end date shows in red: later than 1 January 1990 and earlier than now minus a day.
    static bool expired(const QDateTime& end, const QDateTime& now);

    // The reload after a change of the line index or the archive.
    void reset();

private:
    QVariant value(int record, int column) const;
    bool differs(int record, int column) const;
    // A picture as the cell shows it, with the size and resolution of the whole one.
    struct Thumbnail
    {
        QImage image;
        QString sizeInfo;
    };
    static Thumbnail thumbnail(QIODevice* device);
    const Thumbnail& bankPicture(int line) const;
    const Thumbnail& archivePicture(const QString& imagePath) const;
    bool archiveFileDiffers(int line, const QString& imagePath) const;

    const BeeldSyncer& m_syncer;
    mutable QHash<int, Thumbnail> m_bankPictures;
    mutable QHash<QString, Thumbnail> m_archivePictures;
    mutable QHash<int, bool> m_fileDiffers;
};

} // namespace kv::pictures
