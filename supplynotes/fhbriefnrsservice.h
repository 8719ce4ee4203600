#pragma once

#include "platform/soap/soapclient.h"
#include "supplynotes/fhbriefnrs.h"

#include <functional>

// The fetch of note-number series from the auction's service (operation FHOpvragenBriefnrs).
namespace kv::supplynotes {

struct FHServiceConfig
{
    QString host;     // e.g. "https://host"; empty: nothing is sent
    QString caFile;   // empty: the system's certificate store
    int timeoutSeconds = 60;
};

// The call for a supplier number as typed (must be a whole number).
soap::SoapCall FHOpvragenBriefnrsCall(const FHServiceConfig& config, const QString& aanvoerdernr);
// Every "Briefnummers" element at any depth, by local name. A series code that is not 1-4 letters or
// digits, or an end date that is no YYYYMMDD date, rejects the whole reply (SoapError).
QList<FHSeries> parseFHBriefnrsReply(const QByteArray& reply);

using SoapTransport = std::function<QByteArray(const soap::SoapCall&)>;

// One fetch: the 1518 cap, the supplier-number checks, the call, the rows and the messages.
// log receives the connection window's lines. True when numbers were added (or enough are held).
bool GetNewAVbriefnrRange(FHBriefnrsStore& store, const FHServiceConfig& config, const QString& aanvoerdernr,
                          const SoapTransport& transport, const std::function<void(const QString&)>& log);

} // namespace kv::supplynotes
