#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kv::db {
class Connection;
}

namespace kv::core::schema {

// What an open database holds against the program's schema: the create script's, brought up to date by the
// upgrade, at this or an earlier version (what the upgrade adds may be missing, what it repairs may differ).
// Code is compared in the compiled form the engine runs, with that of a database made from the create script by
// this engine; never by the source text a file keeps beside it.
struct SchemaFindings
{
    // Tables, columns, keys and generators of the program the database lacks ("AVBRIEVEN", "SETTINGS.DBASEVERSION",
    // "sleutel AVPARTIJEN (ID)").
    QStringList missing;
    // Code and rules that are not the program's, each named in Dutch ("trigger X op SETTINGS", "berekende kolom
    // SETTINGS.X", "databasetrigger X", "unieke sleutel UQ op AVBRIEVEN (ID)"): triggers (the database's own events
    // included), procedures, functions, packages, views, blob filters, computed columns and indexes, check
    // constraints and domain checks, unique and foreign keys with their actions, NOT NULL columns. An object is
    // judged by what it is, whatever system flag the file gives it.
    QStringList code;
    // The program's tables and columns made otherwise: another type, length, scale or default, or no plain table
    // ("kolom AVPARTIJEN.BBPRIJS is NUMERIC(15,0) in plaats van NUMERIC(15,4)").
    QStringList differing;
    // The program's own procedures, triggers, checks and computed indexes (by name, or by the script's text for a
    // check) whose compiled form is not the program's, or that are missing: renewProgramCode writes them again from
    // the create script. Named as code is.
    QStringList renewable;

    // What renewProgramCode does: per object, the statements that drop what stands and make the script's.
    struct Renewal
    {
        QStringList statements;
    };
    std::vector<Renewal> renewals;

    bool refused() const { return !missing.isEmpty() || !code.isEmpty() || !differing.isEmpty(); }
    // The database's own triggers (on connect, on a transaction, on DDL) among the code: what an attach runs.
    QStringList databaseTriggers() const;
};

// Reads the open database's catalogue; nothing of the database runs. Makes the program's reference database once
// per process (a second or so) unless rememberProgramReference gave one.
SchemaFindings inspectDatabase(db::Connection& connection);

// Writes the renewable code of findings again from the create script, so that what the engine runs is the
// program's own whatever the file stored, and commits; then reads the catalogue again and throws a DbError when
// it does not hold the program's code. Nothing is written for findings without renewals. For a database whose
// findings are not refused. A statement the engine refuses rolls the transaction back and passes on.
void renewProgramCode(db::Connection& connection, const SchemaFindings& findings);

// A database the program has just made from its create script and upgraded, taken as the reference for the
// compiled forms when the process has none yet. Reads the catalogue only.
void rememberProgramReference(db::Connection& fresh);

} // namespace kv::core::schema
