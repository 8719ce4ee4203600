// Databases of the program's own schema at the sizes of years of use, made once in TMPDIR and reused:
// one list of `notes` notes (20,000 with two partijen each; 70,000 with five: 350,000 partijen), and the same
// with the auction's code lists besides (302,670 companies, 160,154 products). Making the big ones takes
// minutes the first time. TMPDIR=/dev/shm leaves the disk out.
#pragma once

#include "core/schema/firstrun.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kv::bench {

constexpr int kCompanies = 302670;
constexpr int kProducts = 160154;

// Partijen a note: 2, and 5 for the big database.
inline int partijenPerNote(int notes)
{
    return notes > 20000 ? 5 : 2;
}

inline QString notesDatabasePath(int notes)
{
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("kv-startup-bench-%1x%2.fdb").arg(notes).arg(partijenPerNote(notes)));
}

// Buyers mostly, one in ten a carrier, one in eight inactive.
inline void addCompanies(kv::db::Connection& conn, int count = kCompanies)
{
    conn.executeScript(QStringLiteral(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
        "WHILE (I < %1) DO BEGIN "
        "  INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, PLANTIONNR, ROLE_CODE, \"ACTIVE\", CITY_NAME, EMAIL) "
        "  VALUES (8700000000000 + :I, 'Bloemenhandel ' || :I, MOD(:I, 999999), MOD(:I, 99999), "
        "  IIF(MOD(:I, 10) = 0, 'C', 'B'), IIF(MOD(:I, 8) = 0, 0, 1), 'Aalsmeer', 'inkoop' || :I || '@example.nl'); "
        "  I = I + 1; "
        "END END^\n"
        "SET TERM ; ^\n"
        "COMMIT;")
                           .arg(count));
}

// Product codes from 1000 on, one in five inactive.
inline void addProducts(kv::db::Connection& conn, int count = kProducts)
{
    conn.executeScript(QStringLiteral(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
        "WHILE (I < %1) DO BEGIN "
        "  INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, KLEUR, \"ACTIVE\") "
        "  VALUES (1000 + :I, 'Rosa Avalanche+ ' || :I, 'Wit', IIF(MOD(:I, 5) = 0, 0, 1)); "
        "  I = I + 1; "
        "END END^\n"
        "SET TERM ; ^\n"
        "COMMIT;")
                           .arg(count));
}

// A database of the program's own schema with one list of the given number of notes.
inline QString notesDatabase(int notes)
{
    const QString target = notesDatabasePath(notes);
    if (QFile::exists(target))
        return target;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dbase"));
    kv::core::ensureDatabase(folder);
    const QString made = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
    {
        kv::db::ConnectParams params;
        params.database = made;
        kv::db::Connection conn;
        conn.open(params);
        const qint64 list =
            conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Seizoen') RETURNING ID"))
                .toLongLong();
        kv::db::Statement note(
            conn, QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, VEILVESTNR, "
                                 "ABTYPE, STATUS, SELLDATE, DELIVERYDATETIME, PRODUCTTYPE, EANBUYER, CARRIER, "
                                 "NWAGENS, FUSTENPERKAR, LEGBORDENPERKAR, OPM, EMAILSUBJECT, AVBSPRINTED) VALUES "
                                 "(:L, :A, :N, :V, 1, 0, :S, :D, :DT, 1, '8713783000017', '8713783000024', :W, 24, "
                                 "6, :O, :E, 1) RETURNING ID"));
        kv::db::Statement partij(
            conn, QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                 "AANTALPERFUST, PARTIJPRIJS, OPM) VALUES (:A, :P, :C, :F, 581, 50, :PR, :O)"));
        const QDate start(2026, 1, 5);
        for (int i = 0; i < notes; ++i) {
            note.bind(QStringLiteral("L"), list);
            note.bind(QStringLiteral("A"), 1000 + i % 7);
            note.bind(QStringLiteral("N"), QString::number(100000 + i));
            note.bind(QStringLiteral("V"), 1 + i % 4);
            note.bind(QStringLiteral("S"), i % 3 == 0 ? QStringLiteral("01") : QStringLiteral("0100"));
            note.bind(QStringLiteral("D"), start.addDays(i / 60));
            note.bind(QStringLiteral("DT"), QDateTime(start.addDays(i / 60), QTime(6, 30)));
            note.bind(QStringLiteral("W"), 1 + i % 3);
            note.bind(QStringLiteral("O"), QStringLiteral("Levering %1 via de klok").arg(i));
            note.bind(QStringLiteral("E"), QStringLiteral("Aanvoerbrief %1").arg(100000 + i));
            note.execute();
            const qint64 id = note.value(0).asInt64();
            note.close();
            for (int p = 1; p <= partijenPerNote(notes); ++p) {
                partij.bind(QStringLiteral("A"), id);
                partij.bind(QStringLiteral("P"), p);
                partij.bind(QStringLiteral("C"), 100 + (i + p) % 50);
                partij.bind(QStringLiteral("F"), 4 + i % 20);
                partij.bind(QStringLiteral("PR"), 0.25 * (i % 100));
                partij.bind(QStringLiteral("O"), QStringLiteral("Partij %1").arg(p));
                partij.execute();
            }
        }
        conn.commit();
        conn.close();
    }
    QFile::copy(made, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// The notes database with the code lists besides.
inline QString fullDatabase(int notes)
{
    const QString target = QDir(QDir::tempPath())
                               .filePath(QStringLiteral("kv-bench-full-%1x%2.fdb").arg(notes).arg(partijenPerNote(notes)));
    if (QFile::exists(target))
        return target;
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("JQEAB.FDB"));
    QFile::copy(notesDatabase(notes), made);
    QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner);
    {
        kv::db::ConnectParams params;
        params.database = made;
        kv::db::Connection conn;
        conn.open(params);
        addCompanies(conn);
        addProducts(conn);
        conn.commit();
        conn.close();
    }
    QFile::copy(made, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// A copy of database in dir (as dir/dbase/JQEAB.FDB), opened on conn; the path of the copy.
inline QString openCopy(const QString& database, const QTemporaryDir& dir, kv::db::Connection& conn)
{
    QDir(dir.path()).mkpath(QStringLiteral("dbase"));
    const QString path = dir.filePath(QStringLiteral("dbase/JQEAB.FDB"));
    QFile::remove(path);
    QFile::copy(database, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    kv::db::ConnectParams params;
    params.database = path;
    conn.open(params);
    return path;
}

} // namespace kv::bench
