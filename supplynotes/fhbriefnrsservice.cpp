/*
 * Fetches new note-number series from the FloraHolland SOAP service and stores them in FHBRIEFNRS.
 * FHOpvragenBriefnrsCall builds the request from the configured host and the typed supplier
 * number, and the caller's transport sends it. parseFHBriefnrsReply turns the reply into series.
 * GetNewAVbriefnrRange checks the number and the cap on available numbers before the call, and
 * filters the received series before storing each with addSeries.
 */
#include "supplynotes/fhbriefnrsservice.h"

#include "core/util/jqutil.h"
#include "platform/dialogs.h"
#include "supplynotes/fhvnr.h"

#include <QRegularExpression>

#include <pugixml.hpp>

namespace kv::supplynotes {

namespace {

// The operation's name, used both in the SOAP action and as the envelope's operation.
const QString kOperation = QStringLiteral("FHOpvragenBriefnrs");

QString missingNumberText(const QString& reason, const QString& number)
{
    return QStringLiteral("Geen/te weinig aanvoerbrief nummers beschikbaar en/of kan gevraagde aantal briefnummers niet "
                          "aanmaken.\r\n\r\n%1 %2 in FloraHolland aanvoerbriefnummer ophaalinstellingen (voor A4 printen)."
                          "\r\nGa naar Aflevering / EAB instellingen, FloraHolland tabblad en klik dan op de \"Briefnrs\" "
                          "knop en vul uw aanvoernummer in.")
        .arg(reason, number);
}

QString childText(const pugi::xml_node& node, const char* name)
{
    // Matches on local name, so a namespace prefix does not matter; the first match wins. No match
    // gives an empty string, which fails the callers' code and date checks.
    for (const auto& c : node.children())
        if (c.type() == pugi::node_element && soap::localName(c) == QLatin1String(name))
            return QString::fromUtf8(c.child_value()).trimmed();
    return {};
}

} // namespace

soap::SoapCall FHOpvragenBriefnrsCall(const FHServiceConfig& config, const QString& aanvoerdernr)
{
    // Trailing slashes are cut so the paths joined below get exactly one slash; a host given with
    // a scheme keeps it.
    QString host = config.host.trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    // A bare host name is reached over HTTPS.
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    const QString ns = host + QStringLiteral("/brieven11");
    soap::SoapCall call;
    call.url = host + QStringLiteral("/ws/brieven11/fhbriefnrs.asmx");
    call.action = ns + u'/' + kOperation;
    call.caFile = config.caFile;
    call.timeoutSeconds = config.timeoutSeconds;
    // Aanvoerdernr is sent as a number, so " 007 " goes as "7" and text that is not a number goes
    // as "0". Toegangscode gets the number exactly as typed.
    call.envelope = soap::buildEnvelope(ns, kOperation,
                                        {{QStringLiteral("Aanvoerdernr"), QString::number(aanvoerdernr.trimmed().toLongLong())},
                                         {QStringLiteral("Softwarecode"), QStringLiteral("OVK")},
                                         {QStringLiteral("Toegangscode"), aanvoerdernr}});
    return call;
}

QList<FHSeries> parseFHBriefnrsReply(const QByteArray& reply)
{
    pugi::xml_document doc;
    soap::parseReply(reply, doc);
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    QList<FHSeries> series;
    // Every Briefnummers element anywhere in the reply counts, whatever its namespace; a reply
    // with none gives an empty list.
    const auto nodes = doc.select_nodes("//*[local-name()='Briefnummers']");
    for (const auto& x : nodes) {
        const pugi::xml_node n = x.node();
        const QString reeks = childText(n, "Reeks");
        const QString einde = childText(n, "Einddatum");
        // One bad entry rejects the whole reply, so none of it is stored. Values in the message
        // are cut to 40 characters.
        if (!code.match(reeks).hasMatch())
            throw soap::SoapError(QStringLiteral("Ongeldige reekscode \"%1\" ontvangen.").arg(reeks.left(40)));
        const QDate date = QDate::fromString(einde, QStringLiteral("yyyyMMdd"));
        if (einde.size() != 8 || !date.isValid())
            throw soap::SoapError(QStringLiteral("Ongeldige einddatum \"%1\" ontvangen.").arg(einde.left(40)));
        series.append({reeks, date});
    }
    return series;
}

bool GetNewAVbriefnrRange(FHBriefnrsStore& store, const FHServiceConfig& config, const QString& aanvoerdernr,
                          const SoapTransport& transport, const std::function<void(const QString&)>& log)
{
    auto& dialogs = ui::Dialogs::current();
    int available = 0;
    try {
        // Counted without error dialogs, so a series with numbers of two formats is reported once
        // here and stops the fetch.
        available = store.AvailableFHBriefnrsCount(false);
    } catch (const FHvnrFormatError& e) {
        dialogs.error(QString::fromUtf8(e.what()));
        return false;
    }
    // If even one more series would pass kFHMaxAvailable, nothing is requested and the result is
    // true.
    if (available + kFHSeriesSize > kFHMaxAvailable) {
        dialogs.warning(QStringLiteral("Het aantal beschibare aanvoerbrief nummers mag niet groter zijn dan 1518.\r\n"
                                       "Haal nieuwe nummers op als aantal beschikbare aanvoerbriefnummers kleiner is dan 759."));
        return true;
    }
    const QString typed = aanvoerdernr.trimmed();
    if (typed.isEmpty()) {
        dialogs.error(missingNumberText(QStringLiteral("Geen aanvoernummer ingevuld"), QString()));
        return false;
    }
    // The typed number must parse as an integer, the same conversion the request applies to
    // Aanvoerdernr.
    bool ok = false;
    typed.toLongLong(&ok);
    if (!ok) {
        dialogs.error(missingNumberText(QStringLiteral("Ongeldig aanvoernummer"), typed));
        return false;
    }
    const auto logLine = [&log](const QString& line) {
        if (log)
            log(line);
    };
    try {
        // A missing host is thrown as a SoapError, so it ends in the same message as a failed
        // request.
        if (config.host.trimmed().isEmpty())
            throw soap::SoapError(QStringLiteral("Geen adres van de briefnummerservice ingesteld."));
        const QList<FHSeries> series = parseFHBriefnrsReply(transport(FHOpvragenBriefnrsCall(config, aanvoerdernr)));
        // A series is stored once, and never more than the cap of available numbers.
        QSet<QString> held = store.heldSeries();
        QSet<QString> inReply;
        QStringList refused;
        bool received = false;
        // Codes are compared trimmed and upper-cased. A code goes into inReply even when refused,
        // so a later copy in the same reply is refused as a duplicate. available grows with each
        // added series, so the cap refuses the remaining series once it is reached.
        for (const FHSeries& s : series) {
            const QString code = s.reeks.trimmed().toUpper();
            QString reason;
            if (inReply.contains(code))
                reason = QStringLiteral("dubbel in het antwoord");
            else if (held.contains(code))
                reason = QStringLiteral("al aanwezig");
            else if (available + kFHSeriesSize > kFHMaxAvailable)
                reason = QStringLiteral("meer dan 1518 beschikbare nummers");
            inReply.insert(code);
            if (!reason.isEmpty()) {
                refused << QStringLiteral("%1: %2").arg(s.reeks, reason);
                continue;
            }
            store.addSeries(s, aanvoerdernr);
            held.insert(code);
            available += kFHSeriesSize;
            logLine(QStringLiteral("Nrs. %1%2 t/m %1%3 toegevoegd")
                        .arg(s.reeks, util::ZeroPad(QStringLiteral("0A"), 3), util::ZeroPad(QStringLiteral("ZZ"), 3)));
            // received is set only when a series is added, so an empty reply, or one whose series
            // were all refused, ends with the error and false.
            received = CompareVnr(QStringLiteral("ZZ"), QStringLiteral("0@")) == 1;
        }
        if (!refused.isEmpty()) {
            // At most ten refusals are logged and shown. With 13, ten lines follow and then "...
            // en nog 3 reeksen".
            constexpr int kShown = 10;
            QStringList lines = refused.mid(0, kShown);
            if (refused.size() > kShown)
                lines << QStringLiteral("... en nog %1 reeksen").arg(refused.size() - kShown);
            for (const QString& line : lines)
                logLine(QStringLiteral("Niet toegevoegd: ") + line);
            dialogs.warning(QStringLiteral("De volgende ontvangen reeksen zijn niet toegevoegd:\r\n")
                            + lines.join(QStringLiteral("\r\n")));
        }
        if (!received)
            dialogs.error(QStringLiteral("Onverwachte foutmelding: Geen extra briefnummers ontvangen."));
        return received;
    } catch (const std::exception& e) {
        dialogs.error(QStringLiteral("Kan geen briefnummers ophalen of geen internet verbinding maken.\r\nMelding :")
                      + QString::fromUtf8(e.what())
                      + QStringLiteral("\r\n\r\nControleer of uw aanvoernummer in de FloraHolland\r\n"
                                       "aanvoerbriefnummer ophaalinstellingen (Aflevering/EAB instellingen,\r\n"
                                       "FloraHolland tabblad, \"Briefnrs.\" knop) correct is ingevuld.\r\n\r\n"
                                       "Controleer of u een werkende internetverbinding heeft.\r\n"
                                       "Controleer of er geen Firewall de verbinding onmogelijk maakt."));
        return false;
    }
}

} // namespace kv::supplynotes
