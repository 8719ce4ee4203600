#include "messaging/eabsendloop.h"

#include "core/codes/codevalues.h"
#include "core/notes/noteinuse.h"
#include "core/notes/notemailtext.h"
#include "core/notes/notestatus.h"
#include "messaging/edifactwriter.h"
#include "messaging/edipostbus.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/mail/htmlmail.h"
#include "platform/mail/mailaddress.h"
#include "platform/mail/mailtransport.h"

#include <QScopeGuard>


namespace kv::messaging {

namespace {

QString zeroPad(const QString& number)
{
    return number.rightJustified(6, QLatin1Char('0'));
}

QString withStatus(const QString& status, int code)
{
    return kv::core::SetStatusCode(status, code, true);
}

QString errorTextOf(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const kv::db::DbError*>(&e))
        return d->message();
    return QString::fromLocal8Bit(e.what());
}

QChar positionOf(const QString& status, int position)
{
    return position <= status.size() ? status.at(position - 1) : QLatin1Char(' ');
}

QString sentText(const OutboxNote& note)
{
    return QStringLiteral("EAB nummer ") + zeroPad(note.avbnr) + QStringLiteral(" is succesvol verzonden naar ")
           + note.locationName;
}

QString failedText(const OutboxNote& note)
{
    return QStringLiteral("Error SMTP 8\r\nVerzenden %1 nummer %2 naar %3 is mislukt.")
        .arg(QStringLiteral("EAB"), note.avbnr, note.auctionName);
}

} // namespace

QString BuyerAddressHint()
{
    return QStringLiteral("Vul het correcte e-mail adres in bij de gegevens van de Afnemer\r\n(in Lev.Nota: "
                          "tabblad Afnemer / Afnemer lijst / Telecom)");
}

OutboxStore::~OutboxStore() = default;

OutboxClaim OutboxStore::claim(qint64, QString&, QString&)
{
    return OutboxClaim::Claimed;
}

void OutboxStore::release(qint64) {}

QString OutboxStore::controlReference(const QDateTime& now, QString& last)
{
    return NextControlReference(now, last);
}

kv::ui::Dialogs& EABSendLoop::dialogs() const
{
    return m_dialogs ? *m_dialogs : kv::ui::Dialogs::current();
}

QString StatusAfterConnectFailed(const QString& status, bool ektNote, const QString& ektAddress)
{
    QString result = kv::core::SetStatusCode(status, kv::core::StSendFailed, true);
    if (ektNote && !ektAddress.trimmed().isEmpty())
        result = kv::core::SetStatusCode(result, kv::core::StEKTFailed, true);
    return result;
}

QString SendErrorText(bool directDelivery, bool serverRejected, const QString& message)
{
    if (serverRejected)
        return QStringLiteral("Error SMTP 5\r\nSMTP server response error (afzender e-mail ongeldig?):\r\n%1").arg(message);
    if (directDelivery)
        return QStringLiteral("Error SMTP 7\r\nFout bij verzenden Factuur/Nota\r\n\r\nMelding: %1").arg(message);
    return QStringLiteral("Error SMTP 6\r\nFout bij verzenden EDI bericht\r\n\r\nMelding: %1").arg(message);
}

EABSendLoop::EABSendLoop(OutboxStore& store, SendFunction send, LogFunction log)
    : m_store(store), m_send(std::move(send)), m_log(std::move(log)), m_now(QDateTime::currentDateTime())
{
}

InterchangeKey EABSendLoop::keyOf(const OutboxNote& note) const
{
    InterchangeKey key;
    key.veilingnr = note.veilingnr;
    // What the UNB carries: the supplier number as sender and the recipient code.
    key.sender = note.flowav.aanvoerdernr;
    key.testIndicator = note.testIndicator;
    key.recipients = note.recipients.join(QLatin1Char(','));
    key.recipientCode = FlowavRecipientCode(note.flowav);
    return key;
}

bool EABSendLoop::mayJoin(const OutboxNote& next, const InterchangeKey& key) const
{
    return next.veilingnr != 0 && FlowavDue(next.status) && keyOf(next) == key;
}

void EABSendLoop::markHeld(bool sent, const QString& ref)
{
    for (int index : m_open->held) {
        OutboxNote& held = m_notes[index];
        held.status = withStatus(held.status, sent ? kv::core::StSent : kv::core::StSendFailed);
        try {
            m_store.writeStatus(held.id, held.status, sent && !ref.isEmpty() ? std::optional<QString>(ref) : std::nullopt);
            m_log((sent ? sentText(held) : failedText(held)) + QStringLiteral("\r\n"));
            if (sent)
                ++m_sent;
        } catch (const std::exception& e) {
            // The other notes of the mail are still written; this one is not counted as sent.
            m_log(QStringLiteral("Status van aanvoerbrief %1 kon niet worden opgeslagen: %2")
                      .arg(zeroPad(held.avbnr), errorTextOf(e))
                  + QStringLiteral("\r\n"));
        }
        releaseClaim(held.id);
    }
}

void EABSendLoop::send(const kv::mail::OutgoingMail& mail)
{
    // The invoice of a direct delivery is HTML or plain text in UTF-8, quoted-printable; EDI messages stay
    // 7-bit text.
    if (mail.contentType.startsWith(QLatin1String("text/")))
        m_send(mail.from, mail.to,
               kv::mail::buildTextMail(mail.from, mail.to, mail.subject, QString::fromUtf8(mail.body),
                                       mail.contentType.startsWith(QLatin1String("text/html"))));
    else
        m_send(mail.from, mail.to, kv::mail::buildMail(mail));
}

bool EABSendLoop::flush(bool& aborted)
{
    if (!m_open)
        return true;
    m_open->lines << MakeUNZ(m_open->interchange);
    m_open->mail.body = m_open->lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    bool ok = true;
    try {
        send(m_open->mail);
    } catch (const ERASError& e) {
        // Stop broke the mail off: a send failure of the notes it carries.
        m_log(SendErrorText(false, false, e.message()) + QStringLiteral("\r\n"));
        m_stopped = true;
        aborted = true;
        ok = false;
    } catch (const ESMTPError& e) {
        const QString text = SendErrorText(false, e.refused(), e.message());
        m_log(SendErrorText(false, e.refused(), e.detail()) + QStringLiteral("\r\n"));
        if (dialogs().ask(kv::ui::Icon::Error, kv::ui::Button::Ok | kv::ui::Button::Abort, text)
            == kv::ui::Button::Abort)
            aborted = true;
        ok = false;
    }
    // Without a note of its own that carries it, the interchange's reference goes to the held notes.
    markHeld(ok, m_open->interchange.controlRef);
    m_open.reset();
    return ok;
}

void EABSendLoop::sendEkt(OutboxNote& note, QString& text, int& ektState)
{
    const QString address = note.ektAddress.trimmed();
    if (address.isEmpty())
        return;
    // A held note whose FLOWAV mail failed after its EKT message went: the retry sends the FLOWAV only.
    if (positionOf(note.status, 2) == QLatin1Char('3') && positionOf(note.status, 7) == QLatin1Char('2'))
        return;
    ektState = 2;
    try {
        // The EKT message goes to the buyer, whom a refusal names.
        const QString buyer = note.buyerName.trimmed();
        EDIPostbus::CheckMailAddress(address, buyer.isEmpty() ? QStringLiteral("De koper") : QStringLiteral("Koper ") + buyer,
                                     note.veilingnr, BuyerAddressHint(),
                                     QStringLiteral("Error SMTP 4\r\n%s E-mail adres \"%s\" is ongeldig"),
                                     QStringLiteral("Error SMTP 4\r\nE-mail adres niet ingevuld voor %s"));
        QStringList lines;
        EktContext context;
        context.now = m_now;
        context.applicationReference = m_appRef;
        QString ektRef = m_lastControlRef;
        context.lastControlRef = &ektRef;
        context.references = [this](const QDateTime& now, QString& last) { return m_store.controlReference(now, last); };
        AddEKTmessage(note.ekt, note.ektLots, context, lines);
        m_lastControlRef = ektRef;
        kv::mail::OutgoingMail mail;
        mail.from = note.from.trimmed();
        mail.to = kv::mail::addressParts(address);
        mail.subject = QStringLiteral("CLOCKT;OVK");
        mail.contentType = QStringLiteral("application/EDIFACT");
        mail.body = lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
        send(mail);
        text += QStringLiteral("\r\nEKT van ") + zeroPad(note.avbnr) + QStringLiteral(" is succesvol verzonden naar ")
                + address;
        ektState = 1;
    } catch (const std::exception& e) {
        // Stop broke the EKT message off: it failed, and the run ends after this note.
        if (dynamic_cast<const ERASError*>(&e))
            m_stopped = true;
        QString errorText;
        if (const auto* eab = dynamic_cast<const EEABError*>(&e))
            errorText = eab->message();
        else if (const auto* smtp = dynamic_cast<const ESMTPError*>(&e))
            errorText = smtp->message();
        else
            errorText = kv::ui::exceptionMessage(e);
        text += QStringLiteral("\r\nVerzenden EKT van ") + zeroPad(note.avbnr) + QStringLiteral(" naar ") + address
                + QStringLiteral(" is MISLUKT.");
        if (m_beep)
            m_beep();
        text += QStringLiteral("\r\n") + errorText;
    }
}

bool EABSendLoop::claim(OutboxNote& note)
{
    QString status = note.status;
    QString holder;
    OutboxClaim claim = OutboxClaim::Gone;
    try {
        claim = m_store.claim(note.id, status, holder);
    } catch (const std::exception& e) {
        m_log(QStringLiteral("Aanvoerbrief %1 kon niet worden gelezen en is niet verzonden: %2")
                  .arg(zeroPad(note.avbnr), errorTextOf(e))
              + QStringLiteral("\r\n"));
        return false;
    }
    if (claim == OutboxClaim::InUse) {
        const QStringList holders = holder.isEmpty() ? QStringList() : QStringList{holder};
        m_log(kv::core::NoteInUseText(zeroPad(note.avbnr), holders)
              + QStringLiteral(" Hij is nu niet verzonden en blijft in de postbus.\r\n"));
        return false;
    }
    if (claim == OutboxClaim::Gone || !kv::core::IsInEABOutbox(status)) {
        releaseClaim(note.id);
        m_log(QStringLiteral("Aanvoerbrief %1 is inmiddels verzonden of uit de postbus gehaald en wordt niet verzonden.")
                  .arg(zeroPad(note.avbnr))
              + QStringLiteral("\r\n"));
        return false;
    }
    // What another run wrote meanwhile (a failed send) is the status this run goes on from.
    if (status != note.status) {
        note.status = status;
        note.flowav.status = status;
        note.ekt.status = status;
    }
    return true;
}

void EABSendLoop::releaseClaim(qint64 id)
{
    try {
        m_store.release(id);
    } catch (const std::exception&) {
        // The claim ends with the connection.
    }
}

int EABSendLoop::run(QList<OutboxNote> notes)
{
    m_notes = std::move(notes);
    m_open.reset();
    m_sent = 0;
    m_stopped = false;
    m_lastControlRef.clear();
    bool aborted = false;
    auto& dialogs = this->dialogs();

    for (int i = 0; i < m_notes.size() && !aborted && !m_stopped; ++i) {
        OutboxNote& note = m_notes[i];
        if (stopRequested()) {
            // Stopped between two notes: the notes not begun stay in the outbox as they are.
            m_stopped = true;
            m_log(QStringLiteral("Zenden/Ontvangen afgebroken; de aanvoerbrieven die nog niet verzonden zijn, blijven in de "
                                 "postbus.\r\n"));
            break;
        }
        const bool direct = note.veilingnr == 0;
        int sendState = 0;
        int ektState = 0;
        bool heldNow = false;
        // The note is this run's from its claim until its status is written; a held note's until its mail goes.
        bool claimed = false;
        const auto endClaim = qScopeGuard([&] {
            if (claimed && !heldNow)
                releaseClaim(note.id);
        });
        QString sentRef;
        QString text;
        QString mailTextToStore; // a direct note's text as its mail goes
        try {
            // An open interchange travels on only with a note that joins it.
            if (m_open && !mayJoin(note, m_open->key)) {
                if (!flush(aborted) && aborted)
                    break;
            }
            if (!direct && m_now.addSecs(-12 * 3600) > QDateTime(note.sellDate, QTime(0, 0))) {
                const QString date = note.sellDate.toString(QStringLiteral("dd-MM-yyyy"));
                const bool yes = dialogs.yesNo(
                    QStringLiteral("Veildatum %1 van brief %2 is reeds gepasseerd.\r\nDit is i.h.a. in strijd met de EAB "
                                   "regels van de veiling.\r\nWeet u zeker dat u de aanvoerbrief toch wilt verzenden?\r\n"
                                   "(Nee=aanbevolen: u kunt dan later met '-' knopje\r\nde aanvoerbrief uit de postbus "
                                   "verwijderen)")
                        .arg(date, note.avbnr),
                    kv::ui::Button::No);
                if (!yes) {
                    if (!flush(aborted) && aborted)
                        break;
                    m_log(QStringLiteral("Veildatum %1 van brief %2 is reeds gepasseerd, brief niet verzonden.")
                              .arg(date, note.avbnr)
                          + QStringLiteral("\r\n"));
                    continue;
                }
            }

            if (m_prepare)
                m_prepare(note);

            // Before anything of it is mailed: a note another run holds or has sent is left to it.
            if (!claim(note))
                continue;
            claimed = true;
            // Its numbers name the documents of this note only: a copy of a note (its list imported from an
            // archive while the list stays) does not go under the number the original's document took.
            if (const QString refused = m_store.numberRefusal(note.id); !refused.isEmpty()) {
                dialogs.error(refused);
                m_log(QStringLiteral("Aanvoerbrief %1 is niet verzonden en blijft in de EAB postbus:\r\n%2\r\n")
                          .arg(note.avbnr, refused));
                continue;
            }

            kv::mail::OutgoingMail mail;
            mail.from = note.from.trimmed();
            for (const QString& r : note.recipients)
                if (!r.trimmed().isEmpty())
                    mail.to << r.trimmed();

            if (FlowavDue(note.status)) {
                if (direct) {
                    // The stored text without its mark: a made text made again as the note is now, a typed one
                    // asked for first when written for other amounts.
                    kv::core::MailTextMaker makeAgain;
                    if (m_makeMailText)
                        makeAgain = [&](const kv::core::NoteMailText& made) { return m_makeMailText(note.id, made); };
                    const kv::core::InvoiceMailBody body = kv::core::InvoiceMailBodyOf(note.emailBody, note.noteState, makeAgain);
                    if (body.unmade) {
                        m_log(QStringLiteral("De nota/factuur tekst van nota %1 is gemaakt vóór de laatste wijziging van de "
                                             "nota en kon niet opnieuw worden gemaakt; de nota/factuur is niet verzonden. "
                                             "Maak de tekst opnieuw in de nota.")
                                  .arg(note.avbnr)
                              + QStringLiteral("\r\n"));
                        continue;
                    }
                    if (body.stale && !dialogs.yesNo(kv::core::StaleMailTextQuestion(note.avbnr), kv::ui::Button::No)) {
                        m_log(QStringLiteral("De e-mail tekst van nota %1 is geschreven vóór de laatste wijziging van de "
                                             "nota; de nota/factuur is niet verzonden.")
                                  .arg(note.avbnr)
                              + QStringLiteral("\r\n"));
                        continue;
                    }
                    if (m_mailTextMayLeave) {
                        // Its number names the document that left with it, with the total it left with.
                        const QString refused = m_mailTextMayLeave(note.id, body.store.isEmpty() ? note.emailBody : body.store,
                                                                   dialogs);
                        if (!refused.isEmpty()) {
                            m_log(refused + QStringLiteral("\r\n"));
                            continue;
                        }
                    }
                    mail.contentType = body.format == kv::core::MailTextFormat::Html
                                           ? QStringLiteral("text/html; charset=utf-8")
                                           : QStringLiteral("text/plain; charset=utf-8");
                    mail.subject = note.emailSubject;
                    mail.body = body.text.toUtf8();
                    mailTextToStore = body.store;
                } else {
                    mail.contentType = QStringLiteral("application/EDIFACT");
                    mail.subject = QStringLiteral("FLOWAV;OVK");
                    const bool joining = m_open.has_value();
                    if (!joining) {
                        Open open;
                        // A refused auction or version leaves the note in the outbox.
                        open.lines << MakeUNB(note.flowav, note.flowavVersion, m_now, m_appRef, m_lastControlRef,
                                              open.interchange, [this](const QDateTime& now, QString& last) {
                                                  return m_store.controlReference(now, last);
                                              });
                        open.key = keyOf(note);
                        open.mail = mail;
                        m_open = std::move(open);
                    }
                    try {
                        AddEDImessage(note.flowav, note.lots, m_open->interchange, m_open->lines);
                    } catch (const EEABError& e) {
                        // The note's handling ends here: no EKT message is tried, position 7 stays.
                        m_log(e.message() + QStringLiteral("\r\n"));
                        note.status = withStatus(note.status, kv::core::StSendFailed);
                        m_store.writeStatus(note.id, note.status, std::nullopt);
                        if (!joining)
                            m_open.reset();
                        continue;
                    }
                    const bool next = i + 1 < m_notes.size();
                    if (!joining && HoldsInterchange(note.veilingnr, note.flowav.abtype, note.flowav.monsterbrief)
                        && next && mayJoin(m_notes[i + 1], m_open->key)) {
                        m_open->held << i;
                        heldNow = true;
                    } else {
                        m_open->lines << MakeUNZ(m_open->interchange);
                        mail = m_open->mail;
                        mail.body = m_open->lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
                    }
                }
                if (!heldNow && !mail.body.isEmpty()) {
                    sendState = 2;
                    QString logText;
                    try {
                        send(mail);
                        sendState = 1;
                    } catch (const ERASError& e) {
                        // Stop broke the mail off: a send failure of this note (and the notes it carries), told
                        // in the log only, after which the run ends.
                        m_stopped = true;
                        m_log(SendErrorText(direct, false, e.message()) + QStringLiteral("\r\n"));
                    } catch (const ESMTPError& e) {
                        // The box in Dutch; the log also with the library's own text.
                        text = SendErrorText(direct, e.refused(), e.message());
                        logText = SendErrorText(direct, e.refused(), e.detail());
                    }
                    if (!text.isEmpty()) {
                        m_log(logText + QStringLiteral("\r\n"));
                        if (dialogs.ask(kv::ui::Icon::Error, kv::ui::Button::Ok | kv::ui::Button::Abort, text)
                            == kv::ui::Button::Abort) {
                            aborted = true;
                            // The notes whose messages rode along did not go.
                            if (m_open) {
                                markHeld(false, QString());
                                m_open.reset();
                            }
                            break;
                        }
                    }
                    if (m_open) {
                        markHeld(sendState == 1, QString());
                        const QString ref = m_open->interchange.controlRef;
                        m_open.reset();
                        if (sendState == 1)
                            sentRef = ref;
                    }
                }
            }

            if (heldNow) {
                // Its position 2 follows the mail that carries it, and so does its status with the outcome of its
                // EKT message, which goes at once: the note stays claimed until then.
                sendEkt(note, text, ektState);
                if (ektState != 0)
                    note.status = StatusAfterEkt(note.status, ektState == 1);
                if (!text.isEmpty())
                    m_log(text + QStringLiteral("\r\n"));
                continue;
            }

            if (sendState == 1) {
                text = direct ? QStringLiteral("Nota/Factuur nummer ") + zeroPad(note.avbnr)
                                    + QStringLiteral(" is succesvol verzonden naar \r\n") + note.buyerName
                                    + QStringLiteral(" (") + note.buyerEmail + QStringLiteral(").")
                              : sentText(note);
            }
            if (sendState != 2)
                sendEkt(note, text, ektState);

            std::optional<QString> ref;
            // An EKT message sent takes a note that waits to be sent out of the outbox too.
            if (sendState == 1 || (ektState == 1 && FlowavDue(note.status))) {
                if (sendState == 1 && !direct)
                    ref = sentRef;
                note.status = withStatus(note.status, kv::core::DocumentExitCode(kv::core::DocumentExit::SentByMailbox));
            } else if (sendState == 2) {
                const QString failText =
                    direct ? QStringLiteral("Error SMTP 9\r\nVerzenden Nota/Factuur nummer %1 naar \r\n%2 (%3) is mislukt.")
                                 .arg(note.avbnr, note.buyerName, note.buyerEmail)
                           : failedText(note);
                text = failText;
                note.status = withStatus(note.status, kv::core::StSendFailed);
                // After Stop the log says it; no box waits.
                if (!m_stopped)
                    dialogs.error(failText);
            }
            if (ektState == 1)
                note.status = StatusAfterEkt(note.status, true);
            else if (ektState == 2)
                note.status = StatusAfterEkt(note.status, false);
            if (sendState == 1 && !mailTextToStore.isEmpty()) {
                // The note keeps the text its buyer got, stored with its status.
                try {
                    m_store.writeMailText(note.id, mailTextToStore);
                } catch (const std::exception& e) {
                    text += QStringLiteral("\r\nDe e-mail tekst van nota %1 kon niet worden opgeslagen: %2")
                                .arg(zeroPad(note.avbnr), errorTextOf(e));
                }
            }
            if (sendState != 0 || ektState != 0) {
                try {
                    m_store.writeStatus(note.id, note.status, ref);
                } catch (const std::exception& e) {
                    // Mailed, but still in the outbox: not counted as sent.
                    text += QStringLiteral("\r\nStatus van aanvoerbrief %1 kon niet worden opgeslagen: %2")
                                .arg(zeroPad(note.avbnr), errorTextOf(e));
                    sendState = 0;
                }
            }
            if (sendState == 1 && direct && m_mailTextSent) {
                // The number of the document that went, with the total it showed.
                try {
                    m_mailTextSent(note.id, mailTextToStore.isEmpty() ? note.emailBody : mailTextToStore);
                } catch (const std::exception& e) {
                    text += QStringLiteral("\r\nHet nummer van de nota/factuur van nota %1 kon niet worden vastgelegd: %2")
                                .arg(zeroPad(note.avbnr), errorTextOf(e));
                }
            }
            if (sendState == 1)
                ++m_sent;
        } catch (const std::exception&) {
            // The note's handling ends here; the loop goes on with the next.
        }
        m_log(text + QStringLiteral("\r\n"));
    }
    if (!aborted && !m_stopped)
        flush(aborted);
    else if (m_open) {
        markHeld(false, QString());
        m_open.reset();
    }
    return m_sent;
}

} // namespace kv::messaging
