#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace kv::db {
class Connection;
}

namespace kv::core::schema {

struct SchemaFindings;

// What the upgrade needs from the program around it. Every hook may be left empty.
struct UpgradeHooks
{
    // The shared progress box: shown with a caption, positioned, hidden (also when a step fails).
    std::function<void(const QString& caption)> showProgress;
    std::function<void(int percent)> setProgress;
    std::function<void()> hideProgress;

    // Conversion of an earlier version's desktop database.
    std::function<bool()> oldDatabaseExists;
    std::function<QString()> oldDatabaseFolder;            // folder of the old database, empty when unknown
    std::function<bool(const QString& question)> confirm;  // OK / Cancel
    std::function<void()> convertOldDatabase;              // may close and reopen the connection

    // The settings store.
    std::function<QString(const QString& name)> storeString;
    std::function<void(const QString& name)> deleteStoreValue;
};

struct UpgradeOptions
{
    QString dbaseFolder;                                   // folder of JQDBase.ini
    bool writeIniVersion = true;                           // off: the caller writes the version to JQDBase.ini
    QString programVersion = QStringLiteral(KV_PROGRAM_VERSION);
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    // A database the program has just made from its create script: nothing of another to look for, no box.
    bool madeByProgram = false;
    UpgradeHooks hooks;
};

// The open database does not hold this program's schema, holds it otherwise, or holds code that is not the
// program's; nothing in it has been changed by the program.
class ForeignDatabaseError : public std::runtime_error
{
public:
    explicit ForeignDatabaseError(const QStringList& missing, const QStringList& code = {}, const QStringList& differing = {});
    explicit ForeignDatabaseError(const SchemaFindings& findings);
    // Our tables, columns, keys and generators that the database lacks.
    const QStringList& missing() const { return m_missing; }
    // Its code that is not ours.
    const QStringList& code() const { return m_code; }
    // Our tables and columns that it holds otherwise.
    const QStringList& differing() const { return m_differing; }
    // Found after a normal attach, when only the owner or SYSDBA could have attached without the database's own
    // triggers: those (if any) have run.
    bool checkedAfterOpen() const { return m_afterOpen; }
    void setCheckedAfterOpen(bool afterOpen) { m_afterOpen = afterOpen; }
    // The program's own code in another compiled form, which the user the program attaches as may not write again.
    const QStringList& unrenewed() const { return m_unrenewed; }
    void setUnrenewed(const QStringList& names) { m_unrenewed = names; }

private:
    QStringList m_missing;
    QStringList m_code;
    QStringList m_differing;
    QStringList m_unrenewed;
    bool m_afterOpen = false;
};

// What the upgrade brings about, for comparing a database of an earlier version with the program's schema: a table
// or a column it adds, and a column it widens (the supplier's bank account, to 34 characters; a number a document
// took, to 20).
bool upgradeAddsTable(const QString& table);
bool upgradeAddsGenerator(const QString& generator);
bool upgradeAddsColumn(const QString& table, const QString& column);
bool upgradeWidensColumn(const QString& table, const QString& column, int fieldType, int length);

// "(ontbrekend: ...): zij bevat programmacode die niet van own is (...) en wijkt af van het schema van own (...)", the
// parts that apply, each list cut after its first few names: what follows "is niet herkend als een ... database".
QString findingsText(const QStringList& missing, const QStringList& code, const QStringList& differing, const QString& own);

// The message for a database that is not ours: which database, what it lacks, what code of another it holds or
// what it holds otherwise, whether it was left unchanged (or what of it ran), what to do.
QString foreignDatabaseText(const QString& database, const QStringList& missing, const QString& applicationTitle,
                            const QStringList& code = {});
QString foreignDatabaseText(const QString& database, const ForeignDatabaseError& error, const QString& applicationTitle);

// Throws ForeignDatabaseError when the open database lacks the program's schema, holds it otherwise or holds code
// that is not the program's (inspectDatabase); reads the catalogue only.
void refuseForeignDatabase(db::Connection& connection);

// As refuseForeignDatabase, and then writes the program's own code again where its compiled form is not the
// program's (renewProgramCode): afterwards the engine runs only the program's code. Returns what was written.
QStringList admitDatabase(db::Connection& connection);

// Whether the open database keeps the numbers documents took when they left the program (its upgrade makes the
// table); a database without it is due for the upgrade.
bool holdsIssuedNumbers(db::Connection& connection);
// Whether the open database keeps the sending time of the answer booked last on each note (its upgrade adds the
// column); a database without it is due for the upgrade.
bool holdsResponseDates(db::Connection& connection);

// The parts of the settlement messages booked (BERICHT: sender and reference, DEEL: the part, VERWERKT: the day),
// written with each part's booking: a settlement whose booking stopped is booked on from where it stopped, and
// none of its parts twice. Its upgrade makes the table; a database without it is due for the upgrade.
inline const QString BookedSettlementPartsTable = QStringLiteral("VERWERKTEEDADELEN");
bool holdsBookedSettlementParts(db::Connection& connection);

// The control references of the interchanges sent (yyyyMMddhhmmss as a number), the last one taken: every workstation
// of the database takes its references from it, so that no two interchanges carry one. Its upgrade makes it; a
// database without it is due for the upgrade.
inline const QString ControlReferencesGenerator = QStringLiteral("EDICONTROLREF_GEN");
bool holdsControlReferences(db::Connection& connection);

// Whether the binary text columns of the open database hold Windows-1252 only: its upgrade wrote again what an
// earlier version wrote as UTF-8 (SETTINGS.TEXTENCODING). A list archive of an earlier version does not.
bool holdsWindows1252Texts(db::Connection& connection);

// The binary columns of table that hold text, by their fixed names; empty for a table without.
QStringList binaryTextColumns(const QString& table);

// Brings the open main database to the program's version: missing columns, the settings row,
// the version in SETTINGS.DBASEVERSION and in JQDBase.ini, and removes the store's "UpdateDBase".
// A database that is not ours is refused with ForeignDatabaseError before anything is written, and the program's own
// code is written again where its compiled form is not the program's (admitDatabase), unless options.madeByProgram. Every step looks at the catalogue first, so a second run changes nothing but the version.
// The caller closes its own view of SETTINGS before and reopens it after. A failing statement
// rolls the main transaction back and passes on; the version and "UpdateDBase" then stay as they were.
void upgradeSchema(db::Connection& connection, const UpgradeOptions& options);

} // namespace kv::core::schema
