#include "messaging/edipostbus.h"

#include "core/settings/deliverysettings.h"
#include "core/util/jqutil.h"
#include "messaging/edifactsegments.h"
#include "platform/dialogs.h"
#include "platform/filefailure.h"
#include "platform/mail/mailtransport.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace kv::messaging {

namespace {

constexpr int kLedgerDays = 200;
// New sessions one run may start after connections dropped: a server that cuts every session
// does not keep a run going.
constexpr int kMaxNewSessions = 3;

QString fmt(const char* pattern, const QVariantList& args)
{
    return kv::texts::format(QString::fromUtf8(pattern), args);
}

// What went wrong, in Dutch for a box; with log, as the log takes it (a library's own text added).
QString lossText(const std::exception& e, bool log = false)
{
    if (auto* m = dynamic_cast<const kv::mail::MailError*>(&e))
        return log ? m->explained() : m->summary();
    if (auto* s = dynamic_cast<const ESMTPError*>(&e))
        return s->message();
    if (auto* r = dynamic_cast<const ERASError*>(&e))
        return r->message();
    if (auto* d = dynamic_cast<const EEDIError*>(&e))
        return d->message();
    return QString::fromLocal8Bit(e.what());
}

QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The interchanges of a text (UNA or UNB up to its UNZ), each as its segments without the blanks and
// line breaks between them; text around them (a greeting) is left out. A text without an interchange
// header is one of all its segments.
QList<QStringList> interchangesOf(const QString& text)
{
    static const QRegularExpression header(QStringLiteral("UNA:|UNB\\+"));
    QList<QStringList> units;
    QStringList all;
    bool inside = false;
    for (QString segment : SplitSegments(text)) {
        segment = segment.trimmed();
        if (segment.isEmpty())
            continue;
        all << segment;
        const QRegularExpressionMatch m = header.match(segment);
        if (m.hasMatch()) {
            // A greeting before the header ran into its segment when the line breaks went.
            segment = segment.mid(m.capturedStart());
            const bool afterAdvice = inside && units.last().size() == 1 && units.last().first().startsWith(u"UNA");
            if (!afterAdvice)
                units << QStringList();
            inside = true;
        }
        if (!inside)
            continue;
        units.last() << segment;
        if (segment.startsWith(u"UNZ+") || segment == u"UNZ'")
            inside = false;
    }
    if (units.isEmpty() && !all.isEmpty())
        units << all;
    return units;
}

// The name a part of a mail is saved under: its own made safe, else one for its kind.
QString fileNameOf(const MailText& text)
{
    const QString name = kv::mail::safeFileName(text.name);
    if (!name.isEmpty())
        return name;
    return text.body ? QStringLiteral("e-mail.txt") : QStringLiteral("Unknown_temp.xml");
}

// The file directly in folder that holds exactly bytes, or empty. Found, it counts as kept now: a clean-up
// by age starts again from here.
QString fileHolding(const QString& folder, const QByteArray& bytes)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : files) {
        if (info.size() != bytes.size())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadWrite) || file.readAll() != bytes)
            continue;
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        return info.filePath();
    }
    return {};
}

// A part of a mail kept in folder under name, or under a free name beside it; a file there with the same
// bytes is kept instead of a second one. The path, or empty when it could not be saved.
QString keepPart(const QString& folder, const QString& name, const QByteArray& bytes, bool* created)
{
    if (created)
        *created = false;
    if (const QString same = fileHolding(folder, bytes); !same.isEmpty())
        return same;
    const QString path = kv::mail::saveUniqueFile(folder, name, bytes);
    if (created)
        *created = !path.isEmpty();
    return path;
}

} // namespace

ESMTPError::ESMTPError(const QString& message, bool refused, const QString& detail)
    : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail), m_refused(refused)
{
}

ERASError::ERASError() : std::runtime_error("Zenden/Ontvangen afgebroken")
{
}

QString ERASError::message() const
{
    return QStringLiteral("Zenden/Ontvangen afgebroken");
}

MailboxSettings MailboxSettings::from(const kv::core::DeliverySettings& d)
{
    MailboxSettings s;
    s.smtpHost = d.value(keys::EDIhost).trimmed();
    s.smtpPort = d.value(keys::SMTPportnr);
    s.smtpTls = d.value(keys::SMTPTLS);
    s.smtpAuth = d.value(keys::SMTPauth);
    s.smtpUser = d.value(keys::SMTPuserID).trimmed();
    s.smtpPassword = d.value(keys::SMTPpassword).trimmed();
    s.popHost = d.value(keys::EDIpop).trimmed();
    s.popPort = d.value(keys::POPportnr);
    s.popTls = d.value(keys::POPTLS);
    s.popUser = d.value(keys::EDIUserID).trimmed();
    s.popPassword = d.value(keys::EDIPassword).trimmed();
    s.readMessages = d.value(keys::ReadMessages);
    s.receiveBeforeSend = d.value(keys::ReceiveBeforeSend);
    s.sendReceiveOnShow = d.value(keys::SendReceiveOnShow);
    s.ediTest = d.value(keys::EDItest);
    s.manualEdiErrorProcessing = d.value(keys::ManualEDIErrorProcessing);
    s.popNoDelete = d.value(keys::EDIPOPnodelete);
    s.deleteAllNonEab = d.value(keys::DeleteAllNonEAB);
    s.deleteDagsta = d.value(keys::DeleteDAGSTA);
    return s;
}

// ---- ReceivedLedger

ReceivedLedger::ReceivedLedger(QString path) : m_path(std::move(path))
{
    load();
}

QString ReceivedLedger::fileIn(const QString& dbaseFolder)
{
    return QDir(dbaseFolder).filePath(QStringLiteral("ontvangen-berichten.uidl"));
}

QString ReceivedLedger::bookedSettlementsFileIn(const QString& dbaseFolder)
{
    return QDir(dbaseFolder).filePath(QStringLiteral("verwerkte-dagafschriften.ref"));
}

bool ReceivedLedger::contains(const QString& key) const
{
    return !key.isEmpty() && m_entries.contains(key);
}

bool ReceivedLedger::isKept(const QString& key) const
{
    return !key.isEmpty() && m_kept.contains(key);
}

bool ReceivedLedger::add(const QString& key)
{
    if (key.isEmpty() || (m_entries.contains(key) && !m_kept.contains(key)))
        return true;
    m_kept.remove(key);
    m_entries.insert(key, QDate::currentDate());
    return save();
}

bool ReceivedLedger::keep(const QString& key)
{
    if (key.isEmpty() || m_kept.contains(key))
        return true;
    m_kept.insert(key);
    m_entries.insert(key, QDate::currentDate());
    return save();
}

bool ReceivedLedger::remove(const QString& key)
{
    m_kept.remove(key);
    return !m_entries.remove(key) || save();
}

void ReceivedLedger::load()
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QDate oldest = QDate::currentDate().addDays(-kLedgerDays);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        const QDate date = QDate::fromString(line.left(tab), Qt::ISODate);
        if (!date.isValid() || date < oldest)
            continue;
        QString key = line.mid(tab + 1);
        if (key.endsWith(QLatin1String("\tkept"))) {
            key.chop(5);
            m_kept.insert(key);
        }
        m_entries.insert(key, date);
    }
}

bool ReceivedLedger::save()
{
    m_failure.clear();
    if (m_path.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    kv::SaveFile file(m_path);
    bool saved = file.open(QIODevice::WriteOnly);
    for (auto it = m_entries.cbegin(); saved && it != m_entries.cend(); ++it) {
        const QByteArray line = (it.value().toString(Qt::ISODate) + QLatin1Char('\t') + it.key()
                                 + (m_kept.contains(it.key()) ? QStringLiteral("\tkept") : QString()) + QLatin1Char('\n'))
                                    .toUtf8();
        saved = file.write(line) == line.size();
    }
    if (saved && kv::commitSaveFile(file))
        return true;
    m_failure = QStringLiteral("Het register %1 kan niet worden opgeslagen: %2")
                    .arg(QDir::toNativeSeparators(m_path), kv::fileWriteFailure(m_path, file));
    return false;
}

MailboxView::~MailboxView() = default;

// ---- EDIPostbus

// The boxes of a run: the program's own, or none in a scheduled run, whose errors and warnings go
// to the Info log.
class EDIPostbus::MailboxDialogs : public kv::ui::Dialogs
{
public:
    explicit MailboxDialogs(EDIPostbus& box) : m_box(box) {}
    kv::ui::Button show(const kv::ui::Message& message) override
    {
        if (m_box.m_unattended && m_box.view()
            && (message.icon == kv::ui::Icon::Error || message.icon == kv::ui::Icon::Warning))
            m_box.view()->appendMemoInfo(message.text + QStringLiteral("\r\n"));
        return target().show(message);
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        return target().inputBox(caption, prompt, defaultText);
    }
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        return target().createProgress(caption);
    }

private:
    kv::ui::Dialogs& target()
    {
        return m_box.m_unattended ? static_cast<kv::ui::Dialogs&>(m_box.m_unattendedDialogs) : kv::ui::Dialogs::current();
    }
    EDIPostbus& m_box;
};

EDIPostbus::EDIPostbus(std::function<MailboxSettings()> settings, QString ledgerPath)
    : m_settingsSource(std::move(settings)), m_ledger(std::move(ledgerPath)),
      m_dialogs(std::make_unique<MailboxDialogs>(*this))
{
}

EDIPostbus::~EDIPostbus() = default;

void EDIPostbus::AddInfo(const QString& line)
{
    if (m_view)
        m_view->addInfo(line);
}

kv::ui::Dialogs& EDIPostbus::dialogs()
{
    return *m_dialogs;
}

void EDIPostbus::showError(const QString& text)
{
    dialogs().error(text);
}

// One run at a time: holds the send/receive flag and the window's run state for its lifetime.
class EDIPostbus::RunScope
{
public:
    RunScope(EDIPostbus& box, const QString& caption, bool closeProgress) : m_box(box), m_closeProgress(closeProgress)
    {
        if (kv::core::SendReceiveBusy::isBusy() && !box.m_callerHoldsBusy)
            throw EEDIError(QStringLiteral("Zenden/Ontvangen is al bezig in een ander venster.\r\nProbeer het straks opnieuw."));
        box.m_running = true;
        box.m_busy.emplace();
        box.StopRequested = false;
        if (box.m_view)
            box.m_view->runStarted(caption);
    }
    ~RunScope()
    {
        m_box.m_busy.reset();
        m_box.m_running = false;
        m_box.m_pop.reset();
        m_box.m_smtp.reset();
        if (m_box.m_view)
            m_box.m_view->runEnded(m_closeProgress);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    EDIPostbus& m_box;
    bool m_closeProgress;
};

bool EDIPostbus::RunLocal(const QString& caption, const std::function<void()>& work)
{
    if (m_running)
        return false;
    const RunScope run(*this, caption, true);
    m_settings = m_settingsSource ? m_settingsSource() : MailboxSettings{};
    work();
    return true;
}

void EDIPostbus::SendReceive(const QString& caption, bool closeProgressWhenDone)
{
    // One run at a time: a second start from a nested event loop (a timer, the restart button) is ignored,
    // one from another mailbox is refused.
    if (m_running)
        return;
    // A scheduled run shows no box, also not one of a helper that asks the program's service.
    std::optional<kv::ui::ScopedDialogs> unattended;
    if (m_unattended)
        unattended.emplace(m_dialogs.get());
    const RunScope run(*this, caption, closeProgressWhenDone);
    m_receiveFailed = false;

    m_settings = m_settingsSource ? m_settingsSource() : MailboxSettings{};
    const MailboxSettings& s = m_settings;
    auto fail = [this](const QString& text) {
        AddInfo(text);
        throw EEDIError(text);
    };

    kv::mail::ServerSettings smtp;
    smtp.host = s.smtpHost;
    smtp.port = s.smtpPort;
    smtp.tls = s.smtpTls;
    smtp.login = s.smtpAuth;
    if (s.smtpAuth) {
        smtp.user = s.smtpUser;
        smtp.password = s.smtpPassword;
    }
    smtp.caFile = s.caFile;
    if (smtp.host.isEmpty())
        fail(kv::texts::text("SMTP", 1));
    if (s.smtpAuth && smtp.user.isEmpty())
        fail(kv::texts::text("SMTP", 3));

    kv::mail::ServerSettings pop;
    pop.host = s.popHost;
    pop.port = s.popPort;
    pop.tls = s.popTls;
    pop.user = s.popUser;
    pop.password = s.popPassword;
    pop.caFile = s.caFile;
    if (s.messageSeconds > 0)
        pop.messageSeconds = s.messageSeconds;
    if (s.readMessages) {
        if (pop.host.isEmpty())
            fail(kv::texts::text("POP", 1));
        if (pop.user.isEmpty())
            fail(kv::texts::text("POP", 2));
        if (pop.password.isEmpty())
            fail(kv::texts::text("POP", 3));
    }

    auto log = [this](const QString& line) { AddInfo(line); };
    m_smtp = std::make_unique<kv::mail::SmtpClient>(smtp);
    m_smtp->setLog(log);
    m_smtp->setStopFlag(&StopRequested);
    m_pop = std::make_unique<kv::mail::Pop3Client>(pop);
    m_pop->setLog(log);
    m_pop->setStopFlag(&StopRequested);

    AddInfo(QStringLiteral("Zenden/Ontvangen met via Internet"));
    if (!StopRequested) {
        if (s.receiveBeforeSend && !ReceiveMessages())
            m_receiveFailed = true;
        if (GetOutboxCount() != 0)
            SendOutbox();
        if (!s.receiveBeforeSend && !ReceiveMessages())
            m_receiveFailed = true;
    }
}

bool EDIPostbus::SendOutbox()
{
    SentCount = 0;
    if (StopRequested)
        return true;
    try {
        m_smtp->probe();
    } catch (const kv::mail::MailError& e) {
        // The box gets the Dutch text; the library's own goes to the log.
        LastSMTPError = kv::texts::text("SMTP", 10, {m_settings.smtpHost, e.summary()});
        AddInfo(kv::texts::text("SMTP", 10, {m_settings.smtpHost, e.explained()}));
        SendConnectFailed();
        throw ESMTPError(LastSMTPError);
    }
    AddInfo(QStringLiteral("Verzenden EDI berichten..."));
    struct Disconnect
    {
        kv::mail::SmtpClient* smtp;
        ~Disconnect() { smtp->close(); }
    } disconnect{m_smtp.get()};
    SendEDImsgs();
    return true;
}

void EDIPostbus::SendMail(const kv::mail::OutgoingMail& mail)
{
    SendMessage(mail.from, mail.to, kv::mail::buildMail(mail));
}

void EDIPostbus::SendMessage(const QString& from, const QStringList& to, const QByteArray& message)
{
    try {
        m_smtp->send(from, to, message);
    } catch (const kv::mail::MailError& e) {
        if (e.kind() == kv::mail::MailError::Kind::Aborted)
            throw ERASError();
        throw ESMTPError(e.summary(), e.kind() == kv::mail::MailError::Kind::Refused, e.explained());
    }
}

QString EDIPostbus::ledgerKey(int msgNum) const
{
    const QString uid = m_uids.value(msgNum);
    if (uid.isEmpty())
        return {};
    // The port is left out: the same mailbox may be reached over TLS or not.
    return m_settings.popUser + QLatin1Char('@') + m_settings.popHost.toLower() + QLatin1Char('/') + uid;
}

bool EDIPostbus::ReceiveMessages()
{
    if (!m_settings.readMessages || StopRequested)
        return true;
    bool result = false;
    try {
        m_pop->connect();
    } catch (const kv::mail::MailError& e) {
        // The cause goes with the text: the server's own reply to a refused login, or what failed. The
        // box says it in Dutch; the log also has the library's own text.
        const auto text = [&e](bool log) {
            const QString cause = log ? e.explained() : e.summary();
            return e.kind() == kv::mail::MailError::Kind::Login
                       ? kv::texts::text("POP", 4, {e.reply().startsWith(QLatin1String("-ERR")) ? e.reply() : cause})
                       : kv::texts::text("POP", 5) + QStringLiteral("\r\nMelding = ") + cause;
        };
        m_pop->quit();
        AddInfo(text(true));
        // A scheduled run logs the box's text itself.
        if (m_view && !m_unattended)
            m_view->appendMemoInfo(text(true) + QStringLiteral("\r\n"));
        showError(text(false));
        return false;
    }
    AddInfo(QStringLiteral("Start ophalen EDI berichten..."));
    const auto fail = [this](const std::exception& e) {
        // The session ends before a box waits for an answer.
        m_pop->quit();
        AddInfo(kv::texts::text("EDI", 7, {lossText(e, true)}));
        showError(kv::texts::text("EDI", 7, {lossText(e)}));
        ReceiveFailed();
    };
    QSet<QString> tried;
    for (int newSessions = 0;; ++newSessions) {
        try {
            receiveSession(tried);
            result = true;
        } catch (const kv::mail::MailError& e) {
            if (e.kind() != kv::mail::MailError::Kind::Lost || StopRequested || newSessions == kMaxNewSessions) {
                fail(e);
                break;
            }
            // What was booked stays booked; the ledger has it removed in the new session. A session the program
            // ended itself (it gave up a message) did not drop.
            const QString text =
                e.endedByProgram()
                    ? QStringLiteral("Het programma heeft de sessie met de POP server beëindigd na een bericht dat het "
                                     "opgaf; een nieuwe sessie gaat verder met het volgende bericht")
                    : QStringLiteral("De verbinding met de POP server is verbroken; een nieuwe sessie gaat verder met het "
                                     "volgende bericht");
            AddInfo(e.explained());
            AddInfo(text);
            if (m_view)
                m_view->appendMemoInfo(text + QStringLiteral("\r\n"));
            m_pop->quit();
            continue;
        } catch (const std::exception& e) {
            fail(e);
        }
        break;
    }
    m_pop->quit();
    return result;
}

void EDIPostbus::receiveSession(QSet<QString>& tried)
{
    const int count = m_pop->messageCount();
    m_uids = m_pop->uniqueIds();
    for (int msgNum = 1; msgNum <= count; ++msgNum) {
        if (StopRequested)
            throw ERASError();
        const QString key = ledgerKey(msgNum);
        // Without the server's ids a message is known by its number.
        const QString id = key.isEmpty() ? QStringLiteral("#%1").arg(msgNum) : key;
        const bool seen = tried.contains(id);
        if (m_ledger.isKept(key)) {
            if (!seen)
                AddInfo(QStringLiteral("Bericht %1 kon eerder niet worden gelezen en blijft op de server").arg(msgNum));
            tried.insert(id);
            continue;
        }
        if (m_ledger.contains(key)) {
            // Booked in an earlier run or session that did not end properly.
            if (!seen)
                AddInfo(QStringLiteral("Bericht %1 is al eerder verwerkt").arg(msgNum));
            if (!m_settings.popNoDelete)
                m_pop->markDeleted(msgNum);
            continue;
        }
        // Read, or cut short, in an earlier session of this run: it waits for the next run.
        if (seen)
            continue;
        requireSavedLedgers();
        try {
            const kv::mail::ReceivedMail header = kv::mail::parseMail(m_pop->header(msgNum));
            tried.insert(id);
            MessageParsed = false;
            MessageBooked = false;
            MessageBookedInPart = false;
            m_textSaveFailed = false;
            ProcessMessage(msgNum, header);
        } catch (const kv::mail::MailError& e) {
            if (e.kind() == kv::mail::MailError::Kind::TooLarge || e.kind() == kv::mail::MailError::Kind::TooSlow) {
                // A message that big, or that slow to come, is no message of ours: it is not fetched again.
                tried.insert(id);
                KeepMessage(msgNum, e.explained() + QStringLiteral(" Het blijft op de server en wordt niet opnieuw opgehaald."));
            } else if (e.kind() == kv::mail::MailError::Kind::Incomplete) {
                // Nothing of it was read: it stays on the server for the next run, and this run goes
                // on with the next message.
                AddInfo(e.explained());
                if (m_view)
                    m_view->appendMemoInfo(e.explained() + QStringLiteral("\r\n"));
            } else {
                throw;
            }
        }
        if (StopRequested)
            throw ERASError();
    }
}

kv::mail::ReceivedMail EDIPostbus::RetrieveMessage(int msgNum)
{
    const QByteArray raw = m_pop->retrieve(msgNum);
    return kv::mail::parseMail(raw);
}

void EDIPostbus::DeleteMessage(int msgNum)
{
    m_pop->markDeleted(msgNum);
}

QList<MailText> EDIPostbus::EdifactTexts(const kv::mail::ReceivedMail& msg)
{
    QList<MailText> texts;
    QSet<QString> seen;
    auto add = [&](MailText text) {
        // The same interchange twice (as body and as attachment, after a greeting or not) is read once.
        const QList<QStringList> units = interchangesOf(text.text());
        QStringList unread;
        int repeated = 0;
        for (const QStringList& unit : units) {
            // The same interchange with and without its service string advice (UNA) is one.
            const bool advice = !unit.isEmpty() && unit.first().startsWith(u"UNA");
            const QString key = (advice ? unit.mid(1) : unit).join(u'\n');
            if (seen.contains(key)) {
                ++repeated;
                continue;
            }
            seen.insert(key);
            unread << unit;
        }
        if (!units.isEmpty() && repeated == units.size())
            return;
        if (repeated > 0)
            text.unreadBefore = unread.join(QStringLiteral("\r\n"));
        texts << text;
    };
    for (const kv::mail::MailAttachment& a : msg.parts)
        if (a.attachment && kv::mail::isEdifact(a))
            add(MailText{false, a.name, a.data, {}, {}});
    // A mail's text shown as HTML too holds it once more, marked up: only its plain text is read.
    for (const kv::mail::MailAttachment& a : msg.parts)
        if (!a.attachment && a.type != "text/html" && kv::mail::isEdifact(a))
            add(MailText{true, {}, {}, a.isText ? a.text : DecodeEdifact(a.data), {}});
    // With nothing else to read, the body is read whatever it holds.
    if (texts.isEmpty())
        texts << MailText{true, QString(), QByteArray(), msg.body, {}};
    return texts;
}

void EDIPostbus::LoadMessageText(const kv::mail::ReceivedMail& msg, const QString& folder, QString& attachmentFile)
{
    LoadText(EdifactTexts(msg).first(), folder, attachmentFile);
}

void EDIPostbus::LoadText(const MailText& text, const QString& folder, QString& attachmentFile, bool* created)
{
    attachmentFile.clear();
    MessageLines.clear();
    if (created)
        *created = false;
    if (!text.body) {
        attachmentFile = SaveMailText(text, folder, created);
        if (attachmentFile.isEmpty()) {
            m_textSaveFailed = true;
            showError(kv::texts::text("EDI", 13, {QDir(folder).filePath(KeptTextName(fileNameOf(text)))}));
            return;
        }
    }
    MessageLines = splitLines(text.text());
}

const QStringList& EDIPostbus::KeptTextPatterns()
{
    static const QStringList patterns{QStringLiteral("*.TXT"), QStringLiteral("*.txt")};
    return patterns;
}

QString EDIPostbus::KeptTextName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    return suffix == u"txt" || suffix == u"TXT" ? name : name + QStringLiteral(".txt");
}

QString EDIPostbus::SaveMailText(const MailText& text, const QString& folder, bool* created)
{
    return keepPart(folder, KeptTextName(fileNameOf(text)), text.bytes(), created);
}

void EDIPostbus::SetAsideOtherAttachments(int msgNum, const kv::mail::ReceivedMail& msg, const QString& folder,
                                          const QString& folderLabel)
{
    QStringList names;
    for (const kv::mail::MailAttachment& a : msg.parts) {
        if (!a.attachment || kv::mail::isEdifact(a))
            continue;
        const MailText text{false, a.name, a.data, {}, {}};
        // Not a text to read: kept under its own name.
        const QString path = keepPart(folder, fileNameOf(text), text.bytes(), nullptr);
        names << (path.isEmpty() ? fileNameOf(text) + QStringLiteral(" (niet opgeslagen)") : QFileInfo(path).fileName());
    }
    if (names.isEmpty())
        return;
    const QString text =
        names.size() == 1
            ? QStringLiteral("E-mail %1 heeft een bijlage zonder EDIFACT bericht (%2); die is niet gelezen en opgeslagen in "
                             "de map %3.")
                  .arg(msgNum)
                  .arg(names.first(), folderLabel)
            : QStringLiteral("E-mail %1 heeft %2 bijlagen zonder EDIFACT bericht (%3); die zijn niet gelezen en opgeslagen "
                             "in de map %4.")
                  .arg(msgNum)
                  .arg(names.size())
                  .arg(names.join(QStringLiteral(", ")), folderLabel);
    AddInfo(text);
    if (m_view)
        m_view->appendMemoInfo(text + QStringLiteral("\r\n"));
}

bool EDIPostbus::SaveMessageText(const QStringList& lines, const QString& fileName)
{
    kv::SaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.write(EncodeEdifact(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        ok = kv::commitSaveFile(file);
    }
    if (!ok) {
        m_textSaveFailed = true;
        showError(kv::texts::text("EDI", 13, {fileName}));
    }
    return ok;
}

QString EDIPostbus::MessageTextName(const QStringList& lines, const QString& folder, const QString& name)
{
    const QByteArray bytes = EncodeEdifact(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (const QString same = fileHolding(folder, bytes); !same.isEmpty())
        return QFileInfo(same).fileName();
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = name;
    for (int i = 1; QFileInfo::exists(QDir(folder).filePath(candidate)); ++i)
        candidate = info.completeBaseName() + QLatin1Char('_') + QString::number(i) + suffix;
    return candidate;
}

QString EDIPostbus::StoreMessageText(const QStringList& lines, const QString& folder, const QString& name)
{
    // A folder that cannot be made fails the save below, which reports it.
    QDir().mkpath(folder);
    const QString stored = MessageTextName(lines, folder, name);
    // A name that is taken is that of the file holding the text already: not saved a second time.
    if (QFileInfo::exists(QDir(folder).filePath(stored)))
        return stored;
    if (!SaveMessageText(lines, QDir(folder).filePath(stored)))
        return {};
    return stored;
}

void EDIPostbus::FinishServerMessage(bool booked, bool parsed, int msgNum, const QString& savedName,
                                     const QString& folderLabel, const QString& kindText, const QString& code)
{
    bool allowDelete = true;
    const QString key = ledgerKey(msgNum);
    // A message booked in part is not booked again either: what failed of it was logged this time.
    const bool anyBooked = booked || MessageBookedInPart;
    if (anyBooked)
        m_ledger.add(key);
    // Booked but not recorded: offered again, it would be booked a second time, so it leaves the server all the
    // same (unless messages stay there), and the run stops.
    if (anyBooked && !ledgerFailure().isEmpty()) {
        if (!m_settings.popNoDelete)
            m_pop->markDeleted(msgNum);
        stopForLedger();
    }
    if (!booked && m_settings.manualEdiErrorProcessing) {
        QString text = parsed ? kv::texts::text("EDI", 12, {code + QLatin1Char('1'), kindText, QStringLiteral("verwerken")})
                              : kv::texts::text("EDI", 12, {code + QLatin1Char('2'), kindText, QStringLiteral("lezen")});
        kv::ui::Buttons buttons = kv::ui::Button::Ok;
        if (m_settings.popNoDelete) {
            text += QStringLiteral("\r\nBericht blijft op e-mail pop-server staan\r\nvoor evt. nieuwe poging");
        } else {
            text += QStringLiteral("\r\nBericht van e-mail pop-server verwijderen (aanbevolen)? (Ok)\r\n"
                                   "of laten staan voor nieuwe poging? (Cancel/Annuleer)");
            buttons |= kv::ui::Button::Cancel;
        }
        if (!savedName.isEmpty())
            text += QStringLiteral("\r\n")
                    + fmt("\r\n\r\nEr is een copie in de %s sub-folder\r\nmet filenaam %s gesaved.",
                          {folderLabel, savedName});
        allowDelete = dialogs().ask(kv::ui::Icon::Error, buttons, text) == kv::ui::Button::Ok;
        if ((!allowDelete || m_settings.popNoDelete) && !anyBooked)
            m_ledger.remove(key); // kept for a retry: the next run may book it
    }
    if (allowDelete && !m_settings.popNoDelete) {
        if (m_textSaveFailed) {
            // Its text is not on disk: it stays on the server.
            AddInfo(QStringLiteral("Bericht %1 blijft op de server: de tekst kon niet worden opgeslagen").arg(msgNum));
            return;
        }
        // Also a message booked in part: should the session end before QUIT, the next run removes
        // it without booking what was booked again. One the ledger does not record stays for the next run.
        if (!m_ledger.add(key))
            stopForLedger();
        m_pop->markDeleted(msgNum);
    }
}

void EDIPostbus::KeepMessage(int msgNum, const QString& text)
{
    AddInfo(text);
    if (m_view)
        m_view->appendMemoInfo(text + QStringLiteral("\r\n"));
    if (!m_ledger.keep(ledgerKey(msgNum)))
        stopForLedger();
}

void EDIPostbus::watchLedger(ReceivedLedger* ledger)
{
    if (ledger && !m_watchedLedgers.contains(ledger))
        m_watchedLedgers << ledger;
}

void EDIPostbus::requireSavedLedgers()
{
    if (!m_ledger.save())
        stopForLedger();
    for (ReceivedLedger* ledger : std::as_const(m_watchedLedgers))
        if (!ledger->save())
            stopForLedger();
}

QString EDIPostbus::ledgerFailure() const
{
    if (!m_ledger.failure().isEmpty())
        return m_ledger.failure();
    for (const ReceivedLedger* ledger : m_watchedLedgers)
        if (!ledger->failure().isEmpty())
            return ledger->failure();
    return {};
}

void EDIPostbus::stopForLedger() const
{
    throw EEDIError(ledgerFailure()
                    + QStringLiteral("\r\nHet ophalen is gestopt: wat niet is verwerkt, blijft op de server voor een volgende keer."));
}

QList<int> EDIPostbus::KeptMessages() const
{
    QList<int> kept;
    for (auto it = m_uids.cbegin(); it != m_uids.cend(); ++it)
        if (m_ledger.isKept(ledgerKey(it.key())))
            kept << it.key();
    return kept;
}

void EDIPostbus::CheckMailAddress(const QString& address, const QString& label, int kind, const QString& hintText,
                                  const QString& invalidFormat, const QString& emptyFormat)
{
    QString text;
    if (address.trimmed().isEmpty())
        text = kv::texts::format(emptyFormat, {label});
    else if (!kv::util::IsValidEmailList(address))
        text = kv::texts::format(invalidFormat, {label, address});
    if (text.isEmpty())
        return;
    if (kind == 0)
        text += QStringLiteral("\r\n") + hintText;
    throw ESMTPError(text);
}

} // namespace kv::messaging
