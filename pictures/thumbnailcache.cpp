/*
 * Keeps one thumbnail per listed picture file, and remakes it only when the file's size or
 * modification time changes. request queues a pool job for each stale file. The job reads and
 * decodes the file, scales it to fit side × side, and posts the result to deliver on the owner's
 * thread. Each entry holds the ticket of the job that last asked for it, so a result whose ticket
 * no longer matches, or that arrives after put, is dropped. m_pending counts entries asked for and
 * not yet made, and m_roundTotal counts entries asked for since m_pending last reached zero;
 * together they drive progress.
 */
#include "pictures/thumbnailcache.h"

#include "pictures/imageio.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace kv::pictures {

ThumbnailCache::ThumbnailCache(int side, QObject* parent)
    : QObject(parent)
    , m_side(side)
{
    // Leaves a core to the window's own thread.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

// Setting the shared flag first makes running jobs skip their remaining steps. clear drops the
// jobs not yet started, and waitForDone blocks until the running ones return.
ThumbnailCache::~ThumbnailCache()
{
    m_stop->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

QImage ThumbnailCache::scaled(const QImage& picture) const
{
    if (picture.isNull() || (picture.width() <= m_side && picture.height() <= m_side))
        return picture;
    return picture.scaled(m_side, m_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ThumbnailCache::request(const QStringList& files)
{
    // Files no longer listed are forgotten (a late result for them is dropped by its ticket).
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!files.contains(it.key())) {
            // An unmade entry is still counted in m_pending, so forgetting it also takes it off
            // that count.
            if (!it->made)
                --m_pending;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // A new round starts only when nothing is outstanding; otherwise new files add to the running
    // total. For example, 2 of 3 still pending plus 1 new file gives progress(1, 4).
    if (m_pending == 0)
        m_roundTotal = 0;
    const int before = m_roundTotal;
    for (const QString& file : files) {
        const QFileInfo info(file);
        auto it = m_entries.find(file);
        if (it != m_entries.end() && it->modified == info.lastModified() && it->size == info.size())
            continue;
        if (it == m_entries.end())
            it = m_entries.insert(file, Entry{});
        else if (!it->made)
            --m_pending;
        it->modified = info.lastModified();
        it->size = info.size();
        it->made = false;
        it->round = ++m_tickets;
        ++m_pending;
        ++m_roundTotal;
        const quint64 ticket = it->round;
        const int side = m_side;
        const std::shared_ptr<std::atomic_bool> stop = m_stop;
        QThread* owner = thread();
        m_pool.start([this, file, ticket, side, stop, owner] {
            if (stop->load())
                return;
            const bool away = QThread::currentThread() != owner;
            // A picture cut short (still being written) is not shown half.
            QString failure;
            const std::optional<imageio::WholePicture> whole = imageio::readWhole(file, &failure);
            QImage picture = whole ? imageio::load(*whole, file, &failure, QSize(side, side)) : QImage();
            if (!picture.isNull() && (picture.width() > side || picture.height() > side))
                picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (stop->load())
                return;
            // Delivered on the owner's thread; dropped with the owner (which waits for this job first).
            QMetaObject::invokeMethod(
                this,
                [this, file, ticket, picture, failure, away] {
                    deliver(file, ticket, picture, picture.isNull() ? failure : QString(), away);
                },
                Qt::QueuedConnection);
        });
    }
    if (m_roundTotal != before)
        emit progress(m_roundTotal - m_pending, m_roundTotal);
}

void ThumbnailCache::deliver(const QString& file, quint64 ticket, const QImage& image, const QString& failure,
                             bool awayFromOwner)
{
    // Every result is recorded here, stale ones included, before the ticket check decides whether
    // it is kept.
    m_decodes.append({file, awayFromOwner});
    auto it = m_entries.find(file);
    if (it == m_entries.end() || it->round != ticket || it->made)
        return;
    it->image = image;
    it->failure = failure;
    it->made = true;
    --m_pending;
    emit thumbnailReady(file);
    emit progress(m_roundTotal - m_pending, m_roundTotal);
    if (m_pending == 0)
        m_roundTotal = 0;
}

QImage ThumbnailCache::thumbnail(const QString& file) const
{
    const auto it = m_entries.constFind(file);
    return it == m_entries.constEnd() || !it->made ? QImage() : it->image;
}

QString ThumbnailCache::failure(const QString& file) const
{
    const auto it = m_entries.constFind(file);
    return it == m_entries.constEnd() || !it->made ? QString() : it->failure;
}

void ThumbnailCache::put(const QString& file, const QImage& picture)
{
    const QFileInfo info(file);
    Entry& e = m_entries[file];
    // operator[] inserts a default entry with round 0 for an unknown file; only an entry asked for
    // by request and not yet made is counted in m_pending.
    if (!e.made && e.round != 0)
        --m_pending;
    e.modified = info.lastModified();
    e.size = info.size();
    e.image = scaled(picture);
    e.failure.clear();
    e.made = true;
    // A new ticket plus made = true makes deliver drop the result of a job still running for this
    // file.
    e.round = ++m_tickets;
    emit thumbnailReady(file);
    if (m_pending == 0 && m_roundTotal > 0) {
        emit progress(m_roundTotal, m_roundTotal);
        m_roundTotal = 0;
    }
}

} // namespace kv::pictures
