#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <span>

namespace kv {
class Progress;
}
namespace kv::db {
class Connection;
}
namespace kv::settings {
class TYqRegistry;
struct DateTimeKey;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class ProgressLog;

// The column of a code-list table fed by a field of the line; a negative field is that field with its
// leading zeros removed.
struct CodeListColumn
{
    const char* column;
    int field;
};

// A positive field skips lines whose field equals text; a negative field skips lines whose field at the
// absolute index differs from text (with an empty text: keeps only lines where it is empty).
struct CodeListFilter
{
    int field;
    const char* text;
};

// One of the semicolon-separated code lists and the table it feeds. Table and column names come only
// from these fixed layouts.
struct CodeListLayout
{
    const char* mask;         // the files of the list in the code-list folder
    const char* name;         // the list's name in messages
    int listNumber;           // field 0 of every line; 0: not checked
    const char* table;
    const char* matchColumns;
    bool emptyFirst;          // the table is emptied and filled anew
    const char* dateColumn;   // SETTINGS column with the date of the last file imported
    std::span<const CodeListColumn> columns; // the first one is the key returned by the upsert
    std::span<const CodeListFilter> filters;
};

namespace codelists {
extern const CodeListLayout Containers;   // CK*.txt -> AFLEVFUST
extern const CodeListLayout Companies;    // CC*.txt -> EANCOMNRS
extern const CodeListLayout Locations;    // CL*.txt -> EANLOCNRS
extern const CodeListLayout SortCodes;    // CE*.txt -> SORTCODES
extern const CodeListLayout SortValues;   // CV*.txt -> SKVALUES
} // namespace codelists

// The fields of a line: the texts between every two ";" (no quoting).
QStringList SplitSemicolonFields(QStringView line);
// The value a column gets from the field map entry: trimmed, without leading zeros for a negative
// entry, null when empty or when the line has no such field.
QVariant CodeListFieldValue(const QStringList& fields, int mapEntry);
// Whether a filter of the layout passes the line over.
bool CodeListLineFiltered(const CodeListLayout& layout, const QStringList& fields);
// The statement that imports one line of the layout.
QString CodeListUpsertSql(const CodeListLayout& layout);

// The newest file of folder matching mask (any case, hidden files too) by modification time; among equal
// times the first by name. An invalid time and an empty name when there is none.
QDateTime NewestCodeListFile(const QString& folder, const QString& mask, QString* fileName);

// A file time packed as the DOS file system does (date in the high word, time in the low one).
qint32 PackedFileDate(const QDateTime& time);

struct CodeListEnvironment
{
    db::Connection* connection = nullptr;   // required
    ui::Dialogs* dialogs = nullptr;         // null: Dialogs::current()
    kv::Progress* progress = nullptr;       // the progress box; null: none shown
    settings::TYqRegistry* registry = nullptr; // the country-code file's date
    QString codeListFolder;
    // A table was changed by an import (its upper-case name): open datasets on it read it again.
    std::function<void(const QString& table)> tableChanged;
    std::function<QDateTime()> now; // default: the clock
};

// The imports of the code lists, the auction groups and the country codes. Each import works in its own
// transaction on the cancellable path, so that the progress box's Cancel (or a termination signal) stops it.
class CodeListImporter
{
public:
    explicit CodeListImporter(CodeListEnvironment environment);

    // One code-list file into the layout's table; name is the list's name in the messages. False when it
    // stopped: cancelled, or a line with another list number, or not one of its lines could be read
    // (nothingRead). A list emptied first is changed only when the whole file went in; other lists keep
    // the lines imported before a stop. Lines that cannot be read are skipped and told in one box at the
    // end. message receives the summary with the lines not read; showMessage also shows the summary.
    bool ImportCodeListFile(const QString& fileName, const CodeListLayout& layout, const QString& name,
                            bool showMessage, QString* message = nullptr, bool* nothingRead = nullptr);
    // A file the user picked in a master-data window, imported whatever its date under the window's name
    // for the list; on success its modification time is stored under dateKey. The summary is shown.
    bool ImportPickedCodeListFile(const QString& fileName, const CodeListLayout& layout, const QString& name,
                                  const settings::DateTimeKey& dateKey);
    // The product codes of a CP or FP file (Windows-1252). With lines the summary goes there, otherwise it
    // is shown. False when the file is no product list or the import was cancelled; the codes imported
    // before a cancel are kept.
    bool ImportProductCodes(const QString& fileName, QStringList* lines = nullptr);
    // The auction groups of an auction's CSV file (Windows-1252); kind 1 flowers, 2 plants. False after
    // the error box.
    bool ImportAuctionGroups(const QString& fileName, int auction, int location, int productType, int kind);
    // The country codes of a fixed-width file (Windows-1252) in place of the table's rows, all or none.
    bool ImportCountryCodes(const QString& fileName);

    // The newest file of the layout when newer than the list's date: imported, the date advanced and the
    // log lines written. False when its import stopped.
    bool ImportNewestCodeList(const CodeListLayout& layout, QStringList& lines, int& count);
    // The newest file of every list, products first; the number of lists imported.
    int ImportCodeListSet(QStringList& lines);
    // The import set into the log "Codelijst-tabellen geupdate" (busy while it runs): its lines one by one,
    // then an empty line and "%d codelijsten geupdate.", and the log finished. False when the log is not to
    // be shown: not showAlways and no list imported (the log is then left busy and unfinished).
    bool ImportCodeListFiles(bool showAlways, ProgressLog& log);

    // A file's time as a list's date: a time after now counts as now.
    QDateTime listTime(const QDateTime& modified) const;

private:
    ui::Dialogs& dialogs() const;
    // The one box and the log lines for the lines of a file that could not be read.
    QString reportUnread(const QString& name, const QStringList& unread, bool toLog);
    QDate listDate(const char* column) const;
    void setListDate(const char* column, const QDate& date);
    void changed(const QString& table) const;

    CodeListEnvironment m_env;
};

} // namespace kv::core
