#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::core {
class AflevDMod;
}
namespace kv::mail {
struct ReceivedMail;
}

namespace kv::messaging {

class EDIPostbus;
struct MailText;

// The receiving side of the EAB mailbox: routes each received mail by its subject, keeps the texts
// of responses and settlements in the message folders, reads and books them, and decides what
// stays on the server. The same readers and bookings run on text files the user picks.
class EABReceiving
{
public:
    // dbaseFolder: the local database folder that holds EABresp/ and EDAs/.
    EABReceiving(EDIPostbus& box, kv::core::AflevDMod& mod, const QString& dbaseFolder);

    // The subfolder of an auction inside a message folder ("/FH", ...), empty for other codes.
    static QString MessageFolder(int auctionCode);
    // Creates EABresp/ and EDAs/ in dbaseFolder when missing and removes their text files older than
    // days (also in subfolders; read-only files stay).
    static void CleanMessageFolders(const QString& dbaseFolder, double days = 200,
                                    const QDateTime& now = QDateTime::currentDateTime());

    // Around the base receive loop: the counters start at zero; afterwards the summary goes to the
    // Info log when receiving is on and the run was not stopped.
    void BeginReceive();
    void EndReceive();

    // One message of the POP3 mailbox whose header is loaded.
    void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header);

    // "Vanuit &Bestand": reads and books each file in name order; an unreadable file gets its error
    // box and the next one is read.
    void ReadResponseFiles(const QStringList& files);
    void ReadEDAFiles(const QStringList& files);

    // A safe bare name for a stored text: letters, digits, '-' and '_' of the reference; blank gives
    // "Unknown" + the time.
    static QString StoredName(const QString& reference, const QDateTime& now = QDateTime::currentDateTime());
    // A text sent as one line, or in records of a fixed length, holds its segments one after another:
    // split them at the unreleased terminators so that it can be read. Blanks between segments are dropped.
    static void SplitOneLineText(QStringList& lines);

    QString EABrespFolder;
    QString EDAsFolder;
    int ResponseCount = 0;
    int EDACount = 0;
    QString LastResponseError;
    QString EDAFileName;
    // Set once a response or settlement went to its booking, which may have changed notes; whoever shows
    // the notes clears it.
    bool Booked = false;

    // The settlement side. readEDA: true when the settlement was read to its end; edaLots: the
    // number of its lots (taken as some when unset); edaFileName: the note number of its first lot;
    // edaVeilingNr: its auction; bookEDA: true when booked whole (textFile: where its text is kept);
    // edaBookedInPart: true when any of it was booked (taken as bookEDA's answer when unset); edaUnfinished: true when
    // its booking left lots it could book (stopped, or a note in use elsewhere): the mail then stays on the server
    // for the next run to book the rest.
    // Without readEDA and bookEDA a settlement is stored, not booked, and stays on the server.
    // Nothing of a settlement whose reading stopped is booked.
    std::function<bool(const QStringList& lines)> readEDA;
    std::function<int()> edaLots;
    std::function<QString()> edaFileName;
    std::function<int()> edaVeilingNr;
    std::function<bool(bool fromFile, const QString& textFile)> bookEDA;
    std::function<bool()> edaBookedInPart;
    std::function<bool()> edaUnfinished;

private:
    // Every booking goes through these two: a response read last, a settlement read last.
    bool bookResponse(bool* failed = nullptr);
    bool bookSettlement(bool fromFile, const QString& textFile);
    void processResponse(int msgNum);
    void processSettlement(int msgNum);
    void log(const QString& text);
    bool manualErrors() const;
    // A mail with EDIFACT texts after the first (which alone is read): they are saved in folder, the mail
    // stays on the server and the user is told. False when there are none.
    bool keepUnread(int msgNum, const QList<MailText>& unread, const QString& folder, const QString& folderLabel);
    bool storeQuestion(const QString& errorText, const QString& fileName, const QString& folderLabel);
    // Reads each file in name order into the mailbox's FileLines and hands it to handle (readOk: the file
    // could be read); handle returns false to leave the rest unread.
    void readFiles(const QStringList& files, const std::function<bool(const QString& file, bool readOk)>& handle);

    EDIPostbus& m_box;
    kv::core::AflevDMod& m_mod;
};

} // namespace kv::messaging
