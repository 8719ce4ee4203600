#pragma once

#include "pictures/imagebankmessages.h"
#include "platform/settings/settingkey.h"
#include "platform/soap/soapclient.h"

#include <QString>

#include <functional>

namespace kv::db {
class Connection;
}
namespace kv::settings {
class AppSettings;
}

// What the upload and the fetch share about a picture bank: its columns, settings and service, and the
// two calls of the message set.
namespace kv::pictures {

struct ImageBankInfo
{
    int bank = 0;                 // 0 FloraHolland, 1 Plantion
    QString name;                 // "FloraHolland", "Plantion"
    QString stateColumn;          // STATUSNLD, STATUSPLANTION
    QString uploadCountColumn;    // UPLOADCOUNTFH, UPLOADCOUNTPLANTION
    QString agentGln;             // the bank's auction
    QString servicePath;          // the built-in path of the service on its host
    kv::settings::StringKey userKey;     // the login settings
    kv::settings::SecretKey passwordKey; // stored enciphered
};

// Bank 0 or 1 (any other number: bank 0).
const ImageBankInfo& imageBankInfo(int bank);

// A bank's connection as the settings give it at the start of a call.
struct ImageBankConnection
{
    QString endpoint; // https:// + host + service path; empty while no host is set
    QString userName; // trimmed
    QString password; // trimmed
    QString caFile;   // empty: the system's certificate store
};
ImageBankConnection readImageBankConnection(const kv::settings::AppSettings& settings, int bank);

using SoapTransport = std::function<QByteArray(const kv::soap::SoapCall&)>;

// The transport of the program: the call on a worker thread, the window responsive meanwhile.
SoapTransport responsiveTransport();

// The two operations. progress may be empty. Throw kv::soap::SoapError (a fault: kv::soap::SoapFault).
bank::PutImagesResponse PutImage(const ImageBankConnection& connection, const bank::PutImagesRequest& request,
                                 const SoapTransport& transport,
                                 const std::function<bool(const kv::soap::TransferProgress&)>& progress = {});
bank::ImagesResponse GetImage(const ImageBankConnection& connection, const bank::ImagesRequest& request,
                              const SoapTransport& transport,
                              const std::function<bool(const kv::soap::TransferProgress&)>& progress = {});

// The company GLN of the main company (field BEDREAN).
QString mainCompanyGln(kv::db::Connection& connection);

// Every "Error" element of a fault detail (at any depth), each field the text of the first element of
// that name inside it (depth-first), empty when absent.
struct BankError
{
    QString severity;
    QString errorCode;
    QString errorLocation;
    QString descriptionText;
};
QList<BankError> bankErrors(const QByteArray& detail);

// True when a picture ID from a bank may name an archive row and a file: 1 to 13 of [A-Za-z0-9_-].
bool isSafeBankImageId(const QString& id);

} // namespace kv::pictures
