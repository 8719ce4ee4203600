/*
 * Makes the main database on first run, or checks the header of an existing one before it is
 * opened. ensureDatabase builds the schema in a work file, seeds the auction rows, upgrades,
 * commits and stores the program reference, then closes and renames the file into place. Only
 * after that does it write the ini version. Any failure before the rename removes the work file
 * and rethrows, and the error texts wrap their cause in the "Error DB 1" text.
 */
#include "core/schema/firstrun.h"
#include "platform/filefailure.h"

#include "core/schema/dbaseini.h"
#include "core/schema/programcode.h"
#include "core/schema/schema.h"
#include "core/schema/upgrade.h"
#include "core/startup/folders.h"
#include "platform/db/connection.h"
#include "platform/messagetexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace kv::core {

namespace {

using schema::DatabaseFileError;

// The engine opens on-disk structure 12 only (Firebird 3).
constexpr quint16 kOdsMajor = 12;
constexpr quint16 kOdsFirebirdFlag = 0x8000;

// One row seeded into VEILINGNRS; code fills both JQVEILINGNR and VEILINGNR.
struct Auction
{
    int code;
    const char* name;
};

const Auction kAuctions[] = {
    {0, "Directe levering"}, {1, "FH Aalsmeer"}, {2, "BV Holland"},
    {3, "FloraHolland"},     {4, "Plantion"},    {33, "FH Concern"},
};

// Reads the header page: page type 1, then at offset 16 the page size and the ODS version.
void checkDatabaseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseFileError(databaseOpenErrorText(
            QStringLiteral("Het bestand %1 kan niet gelezen worden: %2").arg(path, kv::fileReadFailure(path, file))));
    const QByteArray head = file.read(20);
    const auto u16 = [&head](int offset) { return qFromLittleEndian<quint16>(head.constData() + offset); };
    // A file shorter than 20 bytes makes header false, and the test below stops at !header, so u16
    // never reads past the bytes read.
    const bool header = head.size() == 20 && head.at(0) == 1;
    const quint16 pageSize = header ? u16(16) : 0;
    // Only a power of two from 1024 to 32768 passes: 8192 & 8191 is 0, but 6000 & 5999 is not.
    const bool sizeOk = pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    if (!header || !sizeOk || !(u16(18) & kOdsFirebirdFlag))
        throw DatabaseFileError(databaseOpenErrorText(
            QStringLiteral("Het bestand %1 is geen Firebird database.").arg(path)));
    // Clearing the flag bit leaves the major version: 0x800C gives 12.
    const quint16 ods = u16(18) & ~kOdsFirebirdFlag;
    if (ods != kOdsMajor)
        throw DatabaseFileError(databaseOpenErrorText(
            QStringLiteral("De database %1 heeft indeling (ODS) %2; deze Firebird versie opent alleen indeling %3.\r\n"
                           "Zet de database eerst om: een backup met gbak van de oude Firebird versie, "
                           "teruggezet met gbak van deze versie.")
                .arg(path)
                .arg(ods)
                .arg(kOdsMajor)));
}

void seedAuctions(db::Connection& c)
{
    // UPDATE OR INSERT ... MATCHING updates a row with the same JQVEILINGNR instead of adding a
    // second one.
    for (const Auction& a : kAuctions) {
        db::Params p;
        p.insert(QStringLiteral("CODE"), a.code);
        p.insert(QStringLiteral("NR"), a.code);
        p.insert(QStringLiteral("NAME"), QString::fromLatin1(a.name));
        c.execute(QStringLiteral("UPDATE OR INSERT INTO VEILINGNRS (JQVEILINGNR, VEILINGNR, VEILINGNAME) "
                                 "VALUES (:CODE, :NR, :NAME) MATCHING (JQVEILINGNR)"),
                  p);
    }
    // Commits the seeded rows while keeping the connection's transaction for the upgrade that
    // follows.
    c.commitRetaining();
}

} // namespace

// The arguments go to text DB 1 in the order title, application name, message.
QString databaseOpenErrorText(const QString& message, const QString& title, const QString& applicName)
{
    return texts::text("DB", 1, {title, applicName, message});
}

QString databaseInUseText(const QString& database)
{
    return QStringLiteral("De database is in gebruik door een ander programma en kan nu niet geopend worden.\r\n"
                          "Dat is bijvoorbeeld Kolvanta EAB dat al draait voor een andere gebruiker, of een programma "
                          "dat de database kopieert.\r\n\r\n"
                          "De database is niet beschadigd: sluit het andere programma en start Kolvanta EAB opnieuw.\r\n\r\n"
                          "Database: %1")
        .arg(QDir::toNativeSeparators(database));
}

// Returns true only when the database was made here, and false when it already existed and passed
// the header check.
bool ensureDatabase(const QString& dbaseFolder)
{
    QDir folder(dbaseFolder);
    if (!folder.mkpath(QStringLiteral(".")))
        throw DatabaseFileError(QStringLiteral("Map \"%1\" kan niet gemaakt worden.").arg(dbaseFolder));

    const QString path = folder.absoluteFilePath(QString::fromLatin1(kMainDatabaseName));
    // A dangling symlink makes exists false but isSymLink true, so it is checked (and fails to
    // open) instead of being replaced by the rename.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        checkDatabaseFile(path);
        return false;
    }

    // Made under a name of its own and renamed when complete, so that a failure leaves no
    // half-made main database behind.
    const QString work = folder.absoluteFilePath(QStringLiteral(".JQEAB-nieuw.FDB"));
    // Clears a work file left by an attempt that failed before, so that createDatabase starts
    // fresh.
    QFile::remove(work);
    db::ConnectParams params;
    params.database = work;
    try {
        schema::createDatabase(params);
        db::Connection connection;
        connection.open(params);
        try {
            seedAuctions(connection);
            schema::UpgradeOptions options;
            options.dbaseFolder = folder.absolutePath();
            // The ini file tells that the database is in place: written after the rename.
            options.writeIniVersion = false;
            options.madeByProgram = true;
            schema::upgradeSchema(connection, options);
            connection.commit();
            // Made from the script just now: what the engine compiled is the program's own.
            schema::rememberProgramReference(connection);
        } catch (...) {
            // Closed before rethrowing so that the outer handler can remove the work file.
            connection.close();
            throw;
        }
        connection.close();
        // The target was found missing above; rename fails if a file has appeared there since.
        if (!QFile::rename(work, path))
            throw DatabaseFileError(QStringLiteral("De database %1 kan niet aangemaakt worden.").arg(path));
    } catch (...) {
        QFile::remove(work);
        throw;
    }
    // If this write throws, the renamed database stays, and the next run finds it and only checks
    // its header.
    schema::writeIniValue(folder.absoluteFilePath(QString::fromLatin1(schema::kDbaseIniName)), QStringLiteral("DBase"),
                          QStringLiteral("Version"), ProgramVersion());
    return true;
}

} // namespace kv::core
