#pragma once

#include "pictures/archiverules.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <vector>

namespace kv::db {
class Connection;
}

// The picture archive's own reads and deletes on table IMAGES (the window's lists work on the delivery
// module's tbImages).
namespace kv::pictures {

class ArchiveStore
{
public:
    ArchiveStore(kv::db::Connection& connection, std::function<QString()> picturesFolder);

    // Auction pictures waiting to be sent to at least one bank.
    int outboxCount() const;
    // Auction pictures whose end date lies more than marginDays before now.
    int expiredCount(const QDateTime& now, int marginDays) const;
    QStringList expiredImageIds(const QDateTime& now, int marginDays) const;

    // What the picker checks of each chosen picture, in the given order.
    std::vector<PickedImage> pickedImages(const QStringList& imageIds) const;

    struct DeleteResult
    {
        QStringList deleted;
        QStringList refused; // rows that could not be deleted (locked elsewhere); their files are kept
        QString error;       // the first refusal's reason
    };
    // Deletes each row in a transaction of its own; once that delete is committed, the row's picture file and
    // original go too, but only files inside the picture folder that no other row names.
    DeleteResult deleteImages(const QStringList& imageIds) const;

private:
    kv::db::Connection& m_connection;
    std::function<QString()> m_picturesFolder;
};

} // namespace kv::pictures
