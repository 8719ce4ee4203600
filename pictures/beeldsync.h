#pragma once

#include "pictures/imagebank.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kv {
class Progress;
}
namespace kv::db {
class Connection;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

// The fetch of a bank's pictures of the company (GetImage), compared with the archive line by line, and the
// archive update from chosen lines.
namespace kv::pictures {

struct BeeldSyncEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::settings::AppSettings* settings = nullptr;
    kv::ui::Dialogs* dialogs = nullptr; // null: Dialogs::current()
    std::function<QString()> picturesFolder;
    std::function<QDateTime()> now; // empty: the clock
    std::function<void(int)> wait;  // milliseconds; empty: the events run meanwhile
    SoapTransport transport;        // empty: responsiveTransport()
    std::function<void()> afterUpdate;
};

// An archive row as the comparison and the grid read it.
struct ArchiveRow
{
    QString imageId;
    QVariant productCode, category, subject;
    QDateTime dateTaken, startDate, endDate;
    QString sk[4], skValue[4], skMax[4];
    QString imagePath;
    QString comment;
};

class BeeldSyncer
{
public:
    BeeldSyncer(BeeldSyncEnvironment env, int bank);
    ~BeeldSyncer();

    const ImageBankInfo& bank() const { return m_bank; }
    std::function<void(const QString&)> addLine;
    // The memo's last line replaced (the receiving progress rewrites it).
    std::function<void(const QString&)> replaceLastLine;
    std::function<QString()> lastLine;
    // The status bar after a change.
    std::function<void()> statusChanged;

    // Count (SkipCount false: a first answer without pictures and the question over 50), then the pictures;
    // then the index of all lines (onlyValid as given). False when the user said no or nothing came.
    bool ReloadFromBank(bool skipCount, bool onlyValid);
    // The number of lines received, -1 without an answer. Missing login and a short company GLN throw
    // ImageBankError to the caller.
    int FetchImages(bool withPictures);
    // The memo after a chunk of read bytes (the dotted line, the megabyte lines); false cancels.
    bool receiving(qint64 read);

    const bank::ImagesResponse* response() const { return m_response.get(); }
    const std::vector<bank::ImageLineItemType>& lines() const;
    qint64 receivedBytes() const { return m_received; }

    // The lines shown, in answer order.
    void BuildLineIndex(bool all, bool onlyValid);
    const QList<int>& lineIndex() const { return m_index; }

    QString companyGln() const { return m_gln; }
    // The picture ID a line names in the archive: characters 14 to 39 of its ID.
    static QString archiveIdOf(const bank::ImageLineItemType& line);
    const ArchiveRow* archiveRow(const QString& imageId) const;
    bool LineDiffersFromArchive(const QString& pictureId, const bank::ImageLineItemType& line) const;
    QStringList remarks(const bank::ImageLineItemType& line) const;
    QString productName(const QVariant& productCode) const;
    QString sortCodeDescription(const QString& code) const;
    QString picturesFolder() const;

    // Takes the lines of the records (positions in lineIndex()) into the archive, asking where a picture
    // ID is taken. Throws what a write or post throws.
    void UpdateArchive(const QList<int>& records);

    void reloadArchive();

private:
    kv::ui::Dialogs& dialogs() const;
    QDateTime now() const;
    void wait(int milliseconds) const;
    void line(const QString& text) const;

    BeeldSyncEnvironment m_env;
    const ImageBankInfo& m_bank;
    std::unique_ptr<bank::ImagesResponse> m_response;
    QList<int> m_index;
    qint64 m_received = 0;
    kv::Progress* m_progress = nullptr;
    QString m_gln;
    QHash<QString, ArchiveRow> m_archive; // by picture ID
    mutable QHash<int, QString> m_productNames;
    mutable QHash<QString, QString> m_sortCodes;
};

// The validity end of a line, invalid when absent.
QDateTime validityEnd(const bank::ImageLineItemType& line);
QDateTime validityStart(const bank::ImageLineItemType& line);
// The product code of a line as a number (0 when not a number).
int lineProductCode(const bank::ImageLineItemType& line);

} // namespace kv::pictures
