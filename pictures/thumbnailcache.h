#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Thumbnails of picture files, each made once for a file as it stands (its size and modification time),
// on worker threads; the results arrive on the owner's thread.
namespace kv::pictures {

class ThumbnailCache : public QObject
{
    Q_OBJECT
public:
    // side: the thumbnails fit a square of that many pixels.
    explicit ThumbnailCache(int side, QObject* parent = nullptr);
    // Stops what has not started and waits for the rest.
    ~ThumbnailCache() override;

    // Makes the thumbnails of files that are missing or whose file changed; forgets files no longer listed.
    void request(const QStringList& files);
    // The thumbnail made for file, null while it is being made or when the file is no readable picture.
    QImage thumbnail(const QString& file) const;
    // Why no thumbnail was made for file, in Dutch and naming it; empty while it is being made or when it was.
    QString failure(const QString& file) const;
    // Takes picture as the thumbnail of file as it now stands (after it was saved from memory).
    void put(const QString& file, const QImage& picture);
    // Thumbnails asked for and not yet made.
    int pending() const { return m_pending; }
    // Each picture decoded so far, in the order the results came, and whether it was decoded away from the owner's
    // thread.
    struct Decode
    {
        QString file;
        bool awayFromOwner = false;
    };
    const QList<Decode>& decodes() const { return m_decodes; }

signals:
    void thumbnailReady(const QString& file);
    // done of total of the current round; done == total when all are made.
    void progress(int done, int total);

private:
    struct Entry
    {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
        QString failure;
        bool made = false;
        quint64 round = 0; // the request that asked for it
    };
    void deliver(const QString& file, quint64 ticket, const QImage& image, const QString& failure, bool awayFromOwner);
    QImage scaled(const QImage& picture) const;

    int m_side;
    QHash<QString, Entry> m_entries;
    quint64 m_tickets = 0;
    int m_pending = 0;
    int m_roundTotal = 0;
    QList<Decode> m_decodes;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    QThreadPool m_pool;
};

} // namespace kv::pictures
