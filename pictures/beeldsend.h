#pragma once

#include "pictures/imagebank.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace kv::db {
class Connection;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

// The upload of archive pictures to a picture bank: the pictures waiting for the bank (state 1, auction
// use, with product code, category and subject), or the ones of a list of IDs, in one PutImage request;
// the bank's answer line by line; the accepted pictures booked (state 2, upload count + 1).
namespace kv::pictures {

struct BeeldSendEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::settings::AppSettings* settings = nullptr;
    kv::ui::Dialogs* dialogs = nullptr; // null: Dialogs::current()
    std::function<QString()> picturesFolder;
    std::function<QDateTime()> now;     // empty: the clock
    SoapTransport transport;            // empty: responsiveTransport()
    std::function<void()> beep;         // a validation error
    std::function<void()> afterSend;    // the archive's lists refreshed
};

// Appends a sort characteristic (code, value, maximum) to list: nothing when code is empty or value is no
// whole number; with a maximum a range of two codes, else one value code, each zero-padded to 3.
void AddImageCharacteristic(std::vector<bank::CharacteristicType>& list, const QString& code, const QString& value,
                            const QString& max);

class BeeldSender
{
public:
    BeeldSender(BeeldSendEnvironment env, int bank);

    const ImageBankInfo& bank() const { return m_bank; }

    // With IDs only these are sent; without, all pictures waiting for the bank.
    void setImageIds(const QStringList& ids) { m_ids = ids; m_useIds = true; }
    void clearImageIds() { m_ids.clear(); m_useIds = false; }
    QStringList imageIds() const { return m_ids; }
    void setNoteNumber(const QString& number) { m_noteNumber = number; }

    // Lines for the memo and the bytes of a transfer.
    std::function<void(const QString&)> addLine;
    std::function<void(const kv::soap::TransferProgress&)> progress;

    // The warning about waiting pictures without product code, category or subject (empty when none).
    QStringList incompleteWarning() const;

    struct Counts
    {
        int newPictures = 0;
        int updates = 0;
    };
    Counts UpdateCounts() const;

    // The send. True when the bank accepted the request and the pictures were booked. An invalid company
    // GLN throws kv::pictures::ImageBankError after the closing lines. A call while one runs returns false.
    bool SendImages();
    bool busy() const { return m_busy; }

    // Set after the first (empty) request of the run, to either bank.
    static bool bankConnectionReady();
    static void resetBankConnection();

    static QString loginMessage();

private:
    struct Row;
    QList<Row> picturesToSend(const QString& imageId = {}) const;
    void line(const QString& text) const;
    void validationError(const QString& a, const QString& b) const;
    kv::ui::Dialogs& dialogs() const;
    QDateTime now() const;
    void book(const QStringList& imageIds, const QStringList& refused);
    void setUploadCount(const QString& imageId, int count);

    BeeldSendEnvironment m_env;
    const ImageBankInfo& m_bank;
    QStringList m_ids;
    bool m_useIds = false;
    QString m_noteNumber;
    bool m_busy = false;
};

class ImageBankError : public std::runtime_error
{
public:
    explicit ImageBankError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace kv::pictures
