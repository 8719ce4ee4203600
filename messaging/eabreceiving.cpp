/*
 * Receives EAB response mails (subjects with APERAK or EABRSP) and settlement mails (PTYVWD,
 * PVWEDI or PRICAT) from the mailbox held by EDIPostbus, and reads the same message kinds from
 * files the user picks. ProcessMessage routes each mail by its subject. processResponse and
 * processSettlement retrieve the mail, load its first EDIFACT text into the box's MessageLines and
 * split it into segment lines. They then read it, store it in a per-auction subfolder, book it,
 * and either finish the server message or keep it. BeginReceive must run before the receive loop
 * and EndReceive after it. Settlements are read and booked through the std::function members set
 * by the owner; responses go through ReadEABResponse and BookEABResponse, which share their
 * results through globals such as ResponseAVBnr.
 */
#include "messaging/eabreceiving.h"

#include "core/util/jqglobal.h"
#include "messaging/eabresponse.h"
#include "messaging/edifactsegments.h"
#include "messaging/edipostbus.h"
#include "platform/dialogs.h"
#include "platform/mail/mimemessage.h"
#include "platform/messagetexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace kv::messaging {

namespace {

// A text with this many lines or more never counts as parsed. With manual error handling the user
// is then asked before it is stored, and FinishServerMessage gets MessageParsed false.
constexpr int kMaxLines = 4000;
// Caps the part of a stored name taken from the reference, before ".txt" is added.
constexpr int kMaxNameLength = 60;

// Plain substring test for each word; callers pass the upper-cased subject, so "RE: APERAK 123"
// matches "APERAK".
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return text.contains(QLatin1String(w)); });
}

// A text made only of blank or whitespace lines counts as empty.
bool hasText(const QStringList& lines)
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) { return !l.trimmed().isEmpty(); });
}

// Returns the decoded EDIFACT lines of a file; when the file cannot be opened, *ok is false and
// the list is empty. One trailing empty line left by a final newline is dropped, so "A'\r\nB'\r\n"
// gives the two lines "A'" and "B'".
QStringList readTextFile(const QString& path, bool* ok)
{
    QStringList lines;
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return lines;
    QString text = DecodeEdifact(file.readAll());
    // CRLF is replaced first, so that the lone-CR replacement does not turn it into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Both message folders lie inside the database folder. They are not created here but in
// CleanMessageFolders and before each store.
EABReceiving::EABReceiving(EDIPostbus& box, kv::core::AflevDMod& mod, const QString& dbaseFolder)
    : EABrespFolder(QDir(dbaseFolder).filePath(QStringLiteral("EABresp"))),
      EDAsFolder(QDir(dbaseFolder).filePath(QStringLiteral("EDAs"))), m_box(box), m_mod(mod)
{
}

// The string starts with "/" so that it can be appended straight to a folder path. Any other code,
// such as the -1 used for an unknown auction, gives an empty string, and the text then goes into
// the message folder itself.
QString EABReceiving::MessageFolder(int auctionCode)
{
    switch (auctionCode) {
    case 0: return QStringLiteral("/DirLev");
    case 1: return QStringLiteral("/FHA");
    case 3: return QStringLiteral("/FH");
    case 4: return QStringLiteral("/PLANTION");
    default: return {};
    }
}

void EABReceiving::CleanMessageFolders(const QString& dbaseFolder, double days, const QDateTime& now)
{
    // mkdir creates only the last level, so dbaseFolder must already exist; a folder that is
    // already there is left as it is.
    for (const char* name : {"EABresp", "EDAs"}) {
        const QString folder = QDir(dbaseFolder).filePath(QLatin1String(name));
        QDir().mkdir(folder);
        kv::util::DeleteOldEDIFiles(folder, days, kv::ui::Dialogs::current(), now);
    }
}

// Only ASCII letters, digits, '-' and '_' of the trimmed reference are kept, up to 60 characters.
// For example " AB 12/34 " gives "AB1234.txt".
QString EABReceiving::StoredName(const QString& reference, const QDateTime& now)
{
    QString bare;
    for (const QChar c : reference.trimmed()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'_')
            bare += c;
    }
    bare.truncate(kMaxNameLength);
    if (bare.isEmpty())
        bare = QStringLiteral("Unknown") + now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    return bare + QStringLiteral(".txt");
}

// Counts the non-blank lines. With exactly one, the whole text is split into segments, and it is
// left unchanged when that yields fewer than two. With zero or several, fixed-length records are
// joined and split again; otherwise only the blanks between segments are trimmed. For example, the
// single line "UNH+1'BGM+2'" becomes "UNH+1'" and "BGM+2'".
void EABReceiving::SplitOneLineText(QStringList& lines)
{
    int filled = 0;
    for (const QString& l : std::as_const(lines))
        if (!l.trimmed().isEmpty())
            ++filled;
    if (filled != 1) {
        // Joining with no separator glues each record to the next, so a segment cut at a record
        // boundary is whole again before the split.
        if (IsInFixedLengthRecords(lines))
            lines = SplitSegments(lines.join(QString()));
        else
            TrimBetweenSegments(lines);
        return;
    }
    QStringList segments = SplitSegments(lines.join(QString()));
    if (segments.size() > 1)
        lines = segments;
}

// Must run before the receive loop. EndReceive reports these counts, which rise once per routed
// mail whether or not its reading succeeds.
void EABReceiving::BeginReceive()
{
    ResponseCount = 0;
    EDACount = 0;
    LastResponseError.clear();
}

void EABReceiving::EndReceive()
{
    // No summary is shown when reading messages is off in the run settings or the user stopped the
    // run.
    if (!m_box.runSettings().readMessages || m_box.StopRequested)
        return;
    QString text = kv::texts::format(QStringLiteral("Er zijn %d nieuwe %s ontvangen."),
                                     {ResponseCount, QStringLiteral("EAB response berichten")});
    text += QStringLiteral("\r\n");
    // Only the last error of the run is shown; each error was already logged when it occurred.
    if (!LastResponseError.isEmpty())
        text += QStringLiteral("Er zijn fouten opgetreden bij lezen EAB response berichten\r\nLaatste melding: ")
                + LastResponseError + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n")
            + kv::texts::format(QStringLiteral("Er zijn %d nieuwe %s ontvangen."),
                                {EDACount, QStringLiteral("EDA elektronische dagafschrift berichten")})
            + QStringLiteral("\r\n");
    // Without a view the summary is dropped.
    if (m_box.view())
        m_box.view()->appendMemoInfo(text);
}

void EABReceiving::log(const QString& text)
{
    if (m_box.view())
        m_box.view()->appendMemoInfo(text);
}

// During a run the run's settings decide; otherwise the current settings do.
bool EABReceiving::manualErrors() const
{
    return m_box.isRunning() ? m_box.runSettings().manualEdiErrorProcessing
                             : m_box.currentSettings().manualEdiErrorProcessing;
}

// True means the user chose to store the faulty text. An error text, when given, is shown above
// the question.
bool EABReceiving::storeQuestion(const QString& errorText, const QString& fileName, const QString& folderLabel)
{
    QString text = kv::texts::format(
        QStringLiteral("Wilt u het foute bericht (voor nader onderzoek)\r\nopslaan met de naam %s\r\nin de %s folder, "
                       "klik dan \"Ja\", anders \"Nee\"."),
        {fileName, folderLabel});
    if (!errorText.isEmpty())
        text = errorText + QStringLiteral("\r\n\r\n") + text;
    return m_box.dialogs().yesNo(text);
}

// Booked is set before booking, so it holds even when the booking throws.
bool EABReceiving::bookResponse(bool* failed)
{
    Booked = true;
    return BookEABResponse(m_mod, manualErrors(), [this](const QString& t) { log(t); }, &m_box.dialogs(), failed);
}

bool EABReceiving::bookSettlement(bool fromFile, const QString& textFile)
{
    Booked = true;
    return bookEDA(fromFile, textFile);
}

// The tests run in this order on the upper-cased subject, so a subject naming both APERAK and
// ORDERS takes the response path. Any other mail is deleted only when a delete setting asks for
// it; otherwise it stays untouched.
void EABReceiving::ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header)
{
    const QString subject = header.subject.toUpper();
    if (containsAny(subject, {"APERAK", "EABRSP"})) {
        processResponse(msgNum);
    } else if (containsAny(subject, {"PTYVWD", "PVWEDI", "PRICAT"})) {
        processSettlement(msgNum);
    } else if (containsAny(subject, {"ORDERS", "ORDRSP"})) {
        // Left for the orders mailbox.
    } else if (m_box.runSettings().deleteAllNonEab) {
        // deleteAllNonEab takes precedence; deleteDagsta removes only subjects containing DAGSTA.
        m_box.DeleteMessage(msgNum);
    } else if (m_box.runSettings().deleteDagsta && subject.contains(QLatin1String("DAGSTA"))) {
        m_box.DeleteMessage(msgNum);
    }
}

// The server decision runs once the text is on disk and its booking has ended. A message that
// fails before its text is stored is left on the server.
void EABReceiving::processResponse(int msgNum)
{
    // Cleared so that the check below sees only what this mail's reading found; ReadEABResponse is
    // not called for an empty text.
    ResponseAVBnr.clear();
    ++ResponseCount;
    m_box.AddInfo(QStringLiteral("Ophalen EAB response berichten..."));
    QString savedName;
    bool decide = false;
    QList<MailText> unread;
    // Either keeps the mail on the server because more EDIFACT texts followed the first, or lets
    // FinishServerMessage decide from MessageBooked and MessageParsed. It captures savedName and
    // unread by reference, so their values at the time of the call count.
    auto finish = [&] {
        if (keepUnread(msgNum, unread, EABrespFolder, QStringLiteral("EABresp")))
            return;
        m_box.FinishServerMessage(m_box.MessageBooked, m_box.MessageParsed, msgNum, savedName,
                                  QStringLiteral("\"EABresponses\""), QStringLiteral("EAB response"),
                                  QStringLiteral("eab"));
    };
    try {
        const kv::mail::ReceivedMail mail = m_box.RetrieveMessage(msgNum);
        QDir().mkpath(EABrespFolder);
        m_box.SetAsideOtherAttachments(msgNum, mail, EABrespFolder, QStringLiteral("EABresp"));
        // The first text that holds EDIFACT is read; any other is kept for reading from file.
        unread = EDIPostbus::EdifactTexts(mail);
        QString attachment;
        bool attachmentNew = false;
        // takeFirst removes the text being read, so unread holds only the later texts, which
        // keepUnread stores.
        m_box.LoadText(unread.takeFirst(), EABrespFolder, attachment, &attachmentNew);
        QStringList& lines = m_box.MessageLines;
        SplitOneLineText(lines);
        if (!hasText(lines)) {
            // An empty text: nothing to read or keep.
            m_box.MessageBooked = !m_box.textSaveFailed();
            m_box.MessageParsed = true;
            decide = true;
            finish();
            return;
        }
        QString errorText;
        ReadEABResponse(lines, errorText, &m_box.dialogs());
        // MessageParsed first reflects only reader errors. A missing note number is added to
        // errorText below, so it also makes the text unparsed.
        m_box.MessageParsed = errorText.isEmpty();
        if (ResponseAVBnr.trimmed().isEmpty())
            errorText += QStringLiteral("\r\nGeen aanvoerbriefnr gevonden.");
        if (!errorText.isEmpty())
            log(errorText + QStringLiteral("\r\n"));
        LastResponseError = errorText;
        // A text of 4000 lines read without errors still counts as not parsed.
        m_box.MessageParsed = m_box.MessageParsed && errorText.isEmpty() && lines.size() < kMaxLines;

        // ResponseVeilingNr was set by ReadEABResponse; when the sender was not recognised it is
        // -1, which gives no subfolder.
        const QString folder = EABrespFolder + MessageFolder(ResponseVeilingNr);
        // The question names the file the text is kept under (one that holds it already, or a free name).
        const QString fileName = EDIPostbus::MessageTextName(lines, folder, StoredName(ResponseAVBnr));
        // Only an unparsed text under manual error handling asks the user. A "No" keeps the loaded
        // attachment's name as savedName and books nothing.
        if (!m_box.MessageParsed && manualErrors() && !storeQuestion(errorText, fileName, QStringLiteral("EABresp"))) {
            savedName = attachment;
            decide = true;
            finish();
            return;
        }
        // An empty result means the text was not stored; the booking is then skipped.
        savedName = m_box.StoreMessageText(lines, folder, fileName);
        // A text that is not on disk (or whose attachment could not be kept) is not booked and
        // stays on the server.
        if (!savedName.isEmpty() && !m_box.textSaveFailed()) {
            bool failed = false;
            m_box.MessageBooked = bookResponse(&failed);
            m_box.MessageBookedInPart = m_box.MessageBooked;
            // Kept under the stored name; a file the folder held before stays.
            if (!attachment.isEmpty() && attachmentNew
                && QFileInfo(attachment).absoluteFilePath() != QFileInfo(QDir(folder).filePath(savedName)).absoluteFilePath())
                QFile::remove(attachment);
            // Returning here skips finish, so no server decision is made and the mail stays for
            // the next run.
            if (failed) {
                // Not booked to its end (a note in use elsewhere): the mail stays on the server for the next run,
                // which books it again; booking a response twice changes nothing more.
                decide = true;
                const QString text = QStringLiteral("Bericht %1 blijft op de server: het EAB response bericht kon niet "
                                                    "worden verwerkt; de volgende keer wordt het opnieuw verwerkt.")
                                         .arg(msgNum);
                m_box.AddInfo(text);
                log(text + QStringLiteral("\r\n"));
                return;
            }
        }
        decide = true;
        finish();
    } catch (...) {
        if (!decide && !savedName.isEmpty())
            finish();
        throw;
    }
}

// Follows the same steps as processResponse, but reading and booking go through the std::function
// members. When readEDA or bookEDA is unset, the text is only stored and the mail stays on the
// server.
void EABReceiving::processSettlement(int msgNum)
{
    EDAFileName.clear();
    ++EDACount;
    m_box.AddInfo(QStringLiteral("Ophalen EDA dagafschriften..."));
    QString savedName;
    bool decide = false;
    QList<MailText> unread;
    auto finish = [&] {
        if (keepUnread(msgNum, unread, EDAsFolder, QStringLiteral("EDAs")))
            return;
        m_box.FinishServerMessage(m_box.MessageBooked, m_box.MessageParsed, msgNum, savedName,
                                  QStringLiteral("\"EDAs\""), QStringLiteral("EDA bericht"), QStringLiteral("eda"));
    };
    try {
        const kv::mail::ReceivedMail mail = m_box.RetrieveMessage(msgNum);
        QDir().mkpath(EDAsFolder);
        m_box.SetAsideOtherAttachments(msgNum, mail, EDAsFolder, QStringLiteral("EDAs"));
        // The first text that holds EDIFACT is read; any other is kept for reading from file.
        unread = EDIPostbus::EdifactTexts(mail);
        QString attachment;
        bool attachmentNew = false;
        m_box.LoadText(unread.takeFirst(), EDAsFolder, attachment, &attachmentNew);
        QStringList& lines = m_box.MessageLines;
        SplitOneLineText(lines);
        // When either function is unset, nothing is read, MessageParsed becomes false and the user
        // is not asked about storing.
        const bool canBook = readEDA && bookEDA;
        const bool read = canBook && readEDA(lines);
        // Checked right after reading and before anything is stored, so a stopped read leaves
        // neither a file nor a booking.
        if (canBook && m_box.StopRequested) {
            // Stop may have cut the reading short: nothing of it is booked and the mail stays.
            m_box.AddInfo(QStringLiteral("Bericht %1 blijft op de server: lezen afgebroken").arg(msgNum));
            return;
        }
        // An unset edaLots counts as having lots. A set one that returns 0 makes a fully read
        // settlement unparsed.
        m_box.MessageParsed = read && (!edaLots || edaLots() > 0) && lines.size() < kMaxLines;
        // Also a settlement read in part keeps the note number of its first lot and its auction.
        if (canBook && edaFileName)
            EDAFileName = edaFileName();
        // -1 for an unknown auction, which MessageFolder maps to no subfolder.
        const int veiling = canBook && edaVeilingNr ? edaVeilingNr() : -1;
        const QString folder = EDAsFolder + MessageFolder(veiling);
        const QString fileName = EDIPostbus::MessageTextName(lines, folder, StoredName(EDAFileName));
        if (canBook && !m_box.MessageParsed && manualErrors() && !storeQuestion({}, fileName, QStringLiteral("EDAs"))) {
            savedName = attachment;
            decide = true;
            finish();
            return;
        }
        savedName = m_box.StoreMessageText(lines, folder, fileName);
        if (!canBook) {
            // No settlement booking in this program: the text is kept and the mail stays on the server.
            m_box.AddInfo(QStringLiteral("Bericht %1 blijft op de server: dagafschriften worden niet verwerkt").arg(msgNum));
            return;
        }
        // With canBook true, read is false only when readEDA reported failure.
        if (!read) {
            // A settlement whose reading stopped is not booked, not even in part. With manual error
            // handling the user decides about the mail; otherwise it stays on the server.
            decide = true;
            if (manualErrors()) {
                finish();
            } else {
                const QString which = savedName.isEmpty() ? QStringLiteral("Het EDA bericht")
                                                          : QStringLiteral("Het EDA bericht (opgeslagen als %1)").arg(savedName);
                m_box.KeepMessage(msgNum, which + QStringLiteral(" kon niet worden gelezen; er is niets van verwerkt en "
                                                                 "het blijft op de e-mail pop-server staan."));
            }
            return;
        }
        if (!savedName.isEmpty() && !m_box.textSaveFailed()) {
            // bookSettlement receives the full path of the stored text, not only its name.
            m_box.MessageBooked = bookSettlement(false, QDir(folder).filePath(savedName));
            // When edaBookedInPart is unset, "booked in part" equals "booked whole".
            m_box.MessageBookedInPart = edaBookedInPart ? edaBookedInPart() : m_box.MessageBooked;
            // Kept under the stored name; a file the folder held before stays.
            if (!attachment.isEmpty() && attachmentNew
                && QFileInfo(attachment).absoluteFilePath() != QFileInfo(QDir(folder).filePath(savedName)).absoluteFilePath())
                QFile::remove(attachment);
            // Returning skips finish, so the mail stays and the next run books what is left.
            if (edaUnfinished && edaUnfinished()) {
                // Not processed: the mail stays on the server, and the next run books what is left of it.
                decide = true;
                const QString text = QStringLiteral("Bericht %1 blijft op de server: het EDA bericht is niet helemaal "
                                                    "verwerkt; de volgende keer wordt de rest verwerkt.")
                                         .arg(msgNum);
                m_box.AddInfo(text);
                log(text + QStringLiteral("\r\n"));
                return;
            }
        }
        decide = true;
        finish();
    } catch (...) {
        // Unlike the response path, this also requires the settlement functions; without them the
        // mail always stays.
        if (!decide && !savedName.isEmpty() && readEDA && bookEDA)
            finish();
        throw;
    }
}

// Saves every text in unread into folder and keeps the mail on the server, telling the user the
// saved file names (a placeholder when saving failed). The wording speaks of texts when any of
// them is the mail body, otherwise of attachments, and gives the count when there are several. An
// empty list does nothing and returns false, so finish goes on to FinishServerMessage.
bool EABReceiving::keepUnread(int msgNum, const QList<MailText>& unread, const QString& folder, const QString& folderLabel)
{
    if (unread.isEmpty())
        return false;
    // Only the first text is read: the others are kept on disk and the mail on the server.
    QStringList names;
    bool body = false;
    for (const MailText& t : unread) {
        body = body || t.body;
        const QString path = EDIPostbus::SaveMailText(t, folder);
        names << (path.isEmpty() ? QStringLiteral("(niet opgeslagen)") : QFileInfo(path).fileName());
    }
    const QString which = unread.size() == 1
                              ? (body ? QStringLiteral("een tekst die niet is gelezen") : QStringLiteral("een bijlage die niet is gelezen"))
                              : (body ? QStringLiteral("%1 teksten die niet zijn gelezen")
                                      : QStringLiteral("%1 bijlagen die niet zijn gelezen"))
                                    .arg(unread.size());
    m_box.KeepMessage(msgNum, QStringLiteral("E-mail %1 heeft %2: %3, opgeslagen in de map %4; lees deze via \"Vanuit "
                                             "Bestand\". Het bericht blijft op de e-mail pop-server staan.")
                                  .arg(msgNum)
                                  .arg(which, names.join(QStringLiteral(", ")), folderLabel));
    return true;
}

void EABReceiving::readFiles(const QStringList& files,
                             const std::function<bool(const QString& file, bool readOk)>& handle)
{
    // Sorted on the full path string with QStringList's default case-sensitive order.
    QStringList sorted = files;
    sorted.sort();
    for (const QString& file : std::as_const(sorted)) {
        bool ok = false;
        m_box.FileLines = readTextFile(file, &ok);
        SplitOneLineText(m_box.FileLines);
        // Both flags are reset before each file, so a handler starts from false whatever the
        // previous file left.
        m_box.MessageParsed = false;
        m_box.MessageBooked = false;
        if (!handle(file, ok))
            break;
    }
    // FileLines is cleared also when a handler stopped the loop early.
    m_box.FileLines.clear();
}

void EABReceiving::ReadResponseFiles(const QStringList& files)
{
    readFiles(files, [this](const QString& file, bool ok) {
        // Cleared so that an unreadable file does not reuse the previous file's note number.
        ResponseAVBnr.clear();
        QString errorText;
        if (ok)
            ReadEABResponse(m_box.FileLines, errorText, &m_box.dialogs());
        // Only a file read without error that yielded a note number is booked. Every other file
        // gets an error box, and the next file is still read because the handler returns true.
        if (ok && errorText.isEmpty() && !ResponseAVBnr.isEmpty())
            m_box.MessageBooked = bookResponse();
        else
            m_box.dialogs().error(
                kv::texts::format(QStringLiteral("Kan geen geldig EAB response lezen uit bestand\r\n%s"), {file}));
        return true;
    });
}

void EABReceiving::ReadEDAFiles(const QStringList& files)
{
    readFiles(files, [this](const QString& file, bool ok) {
        // edaLots is asked only after a successful read. When readEDA or bookEDA is unset, every
        // file fails with an error box.
        const bool read = ok && readEDA && bookEDA && readEDA(m_box.FileLines) && (!edaLots || edaLots() > 0);
        // A stop ends the loop at this file, so later files are not read.
        if (m_box.StopRequested) {
            // Stop may have cut the reading short: this file is not booked and the rest not read.
            log(kv::texts::format(QStringLiteral("Lezen afgebroken; bestand %s is niet verwerkt."), {file})
                + QStringLiteral("\r\n"));
            return false;
        }
        if (read)
            m_box.MessageBooked = bookSettlement(true, file);
        else
            m_box.dialogs().error(
                kv::texts::format(QStringLiteral("Kan geen geldig EDA bericht lezen uit bestand\r\n%s"), {file}));
        return true;
    });
}

} // namespace kv::messaging
