#pragma once

#include <QString>
#include <QtGlobal>

// The 10-character status of a supply note (AVBRIEVEN.STATUS): positions 1 to 7 each hold a blank or one
// state character; a code names one state of one position and the flag of a code is bit (1 << code).
namespace kv::core {

enum AVBStatusCode : int {
    StPrinted = 0,           // position 1
    StInOutbox = 1,          // position 2: electronic note
    StSent = 2,
    StSendFailed = 3,
    StConfirmed = 4,
    StError = 5,
    StCancelConfirmed = 6,
    StTestMessage = 7,       // position 3
    StOrigineel = 8,         // position 4: message code
    StVervang = 9,
    StAnnuleer = 10,
    StAddition = 11,
    StEDAReceived = 12,      // position 5: settlement
    StEDACorrection = 13,
    StOverVeild = 14,
    StQtyDeviation = 15,
    StBeeld1 = 16,           // position 6: pictures
    StBeeld2 = 17,
    StBeeld3 = 18,
    StFotodienst = 19,
    StEKTQueued = 20,        // position 7: EKT message to the buyer
    StEKTSent = 21,
    StEKTFailed = 22,
    StLastCode = StEKTFailed
};

constexpr int AVBStatusLength = 10;

constexpr quint32 AVBStatusFlag(int code)
{
    return code >= 0 && code <= StLastCode ? quint32(1) << code : 0;
}

// Position (1-based) and character of a code; position 0 for a code outside 0..22.
int AVBStatusPosition(int code);
QChar AVBStatusChar(int code);

// The status with the code's position set to its character (value true) or cleared to a blank (false).
// The text is first padded with blanks to 10 characters; a code outside 0..22 only pads.
QString SetStatusCode(const QString& status, int code, bool value);

// The flag word of a status. A character without a row of the table (including a letter written into
// the column from outside) gives no flag for its position.
quint32 AVBStatusFlags(const QString& status);

// Notes of the EAB outbox: position 2 or 7 holds '1' (waiting) or '3' (failed).
bool IsInEABOutbox(const QString& status);
// The main window's outbox count looks at position 2 only.
bool IsInEABOutboxCount(const QString& status);
// The same two rules on the flag word of a status (AVBStatusFlags).
bool IsInEABOutbox(quint32 statusFlags);
bool IsInEABOutboxCount(quint32 statusFlags);

// The two rules above as SQL conditions on the STATUS column of AVBRIEVEN, for a WHERE clause or a CASE.
// alias is the table's alias in the query (u"A" gives A.STATUS), empty for the bare column.
QString EABOutboxSql(QStringView alias = {});
QString EABOutboxCountSql(QStringView alias = {});

// Text of a message code 8..11 ("Origineel", ...), empty for other codes.
QString MessageCodeText(int code);

// How a document of a note left the program.
enum class DocumentExit {
    Printed,       // on paper, or printed into a file
    PrintStopped,  // a print run that stopped after some of its sheets went to the printer
    Exported,      // written as a file (PDF, RTF, HTML, XLSX, text, ...)
    Mailed,        // handed to the user's mail program
    Copied,        // put on the clipboard
    InOutbox,      // placed in the EAB outbox
    EKTInOutbox,   // its EKT message placed in the EAB outbox
    SentByMailbox  // sent by the EAB mailbox
};

// Whether a document of the note left the program, by its marks: printed (also sheets counted), put in the EAB
// outbox or any step after it, its EKT message queued or any step after it.
bool DocumentHasLeft(const QString& status, int avbsPrinted);

// The status code that marks a note whose document left that way; -1 for a stopped print run, whose sheets
// count themselves. A file or a copy counts as printed; a mail as sent.
int DocumentExitCode(DocumentExit how);
// The status of a note that was one of several in a document that left (an invoice over several notes):
// printed for paper and files, sent for a mail unless the note waits in the outbox or failed there; the
// outbox steps are its own note's only.
QString StatusAsPartOfDocument(const QString& status, DocumentExit how);

// The status to store for a writer that read the status read, holds mine, and finds stored in the database now
// (a run may have sent, booked or settled the note meanwhile): each position the writer changed since it read is
// its own, every other position is the stored one. Stored as it is when the writer changed nothing.
QString MergeStatus(const QString& read, const QString& mine, const QString& stored);

} // namespace kv::core
