#pragma once

// Databases of the program's schema made otherwise, as a file from outside can be, by the means anyone has: isql-fb,
// gbak, and an equal-length swap of a source text in a gbak backup, which leaves the compiled form the engine runs as
// it was and shows the program's own text beside it. Each is made once per test program; tests copy them.

#include "core/schema/firstrun.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace kv::craft {

// Runs a tool with input on its standard input; output and errors together, empty when it said nothing.
inline QString tool(const QString& program, const QStringList& arguments, const QString& input = {}, int* exitCode = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.write(input.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(180000))
        p.kill();
    p.waitForFinished();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll()).trimmed();
}

// isql-fb on a database file as SYSDBA, without the database's own triggers; what it said.
inline QString isql(const QString& database, const QString& statements)
{
    return tool(QStringLiteral("isql-fb"),
                {QStringLiteral("-q"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database},
                statements + QStringLiteral("\nCOMMIT;\n"));
}

inline bool gbak(const QStringList& arguments)
{
    int code = -1;
    const QString said = tool(QStringLiteral("gbak"), QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA")} + arguments,
                              {}, &code);
    EXPECT_EQ(code, 0) << said.toStdString();
    return code == 0;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every page of a database file but those each attachment rewrites (the header and the transaction inventory), in
// file order: what a refusal must leave as it was.
inline QByteArray pagesBeyondHeaderAndTip(const QString& path)
{
    const QByteArray all = fileBytes(path);
    const int pageSize = all.size() >= 18 ? qFromLittleEndian<quint16>(all.constData() + 16) : 0;
    if (pageSize < 1024 || all.size() % pageSize != 0)
        return {};
    QByteArray kept;
    for (qsizetype offset = 0; offset < all.size(); offset += pageSize) {
        const char type = all.at(offset);
        if (type == 1 || type == 3)
            continue;
        kept += all.mid(offset, pageSize);
    }
    return kept;
}

// What comes of a crafted database that comes in.
enum class Outcome {
    Refused,  // refused naming `named`, the file left as it was
    Replaced, // taken, the program's own code written again: what it does is checked by the test
    Taken,    // taken as it is
};

struct Case
{
    const char* name;
    // isql-fb statements on a copy of the program's database, which holds list 1, note 90 and its partij 900, and
    // label layout 1.
    const char* statements;
    Outcome outcome;
    const char* named = ""; // a text the refusal holds
    // For a swap: the source text the statements store for the object, with "/*#*/" where it is padded to the length
    // of the program's own, and the program's own text (a query on the program's database that gives it).
    const char* crafted = nullptr;
    const char* ownSource = nullptr;
};

// The crafted text padded to length: "/*#*/" becomes a comment of blanks.
inline QString padded(const QString& crafted, qsizetype length)
{
    const qsizetype blanks = length - (crafted.size() - 5) - 4;
    EXPECT_GE(blanks, 0) << crafted.toStdString() << " is longer than the program's text";
    return QString(crafted).replace(QStringLiteral("/*#*/"), QStringLiteral("/*") + QString(std::max<qsizetype>(blanks, 0), u' ')
                                                                 + QStringLiteral("*/"));
}

class Store
{
public:
    // The program's database with the rows every case starts from.
    QString base()
    {
        if (m_base.isEmpty()) {
            const QString folder = m_dir.filePath(QStringLiteral("dbase"));
            core::ensureDatabase(folder);
            m_base = m_dir.filePath(QStringLiteral("basis.fdb"));
            QFile::copy(QDir(folder).filePath(QStringLiteral("JQEAB.FDB")), m_base);
            QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner);
            const QString said = isql(m_base, QStringLiteral(
                "INSERT INTO AVBLISTMASTER (ID, LISTDESCR) VALUES (1, 'Week 1');\n"
                "INSERT INTO AVBRIEVEN (ID, IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR) VALUES (90, 1, 1, '9', 1);\n"
                "INSERT INTO AVPARTIJEN (ID, IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                "VALUES (900, 90, 1, 100, 3, 50);\n"
                "INSERT INTO LEVFUSTLABELS (ID, FLABELNAME) VALUES (1, 'Emmer');\n"
                "UPDATE SETTINGS SET DBASEVERSION = '9.0.4.0';\n"));
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
        return m_base;
    }

    // The crafted database of c, made once.
    QString database(const Case& c)
    {
        const QString key = QString::fromLatin1(c.name);
        if (const auto it = m_databases.constFind(key); it != m_databases.constEnd())
            return *it;
        const QString file = m_dir.filePath(QStringLiteral("db%1.fdb").arg(m_databases.size()));
        QFile::copy(base(), file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QString statements = QString::fromLatin1(c.statements);
        QString crafted;
        QString own;
        if (c.crafted) {
            own = ownSource(QString::fromLatin1(c.ownSource));
            crafted = padded(QString::fromLatin1(c.crafted), own.size());
            statements = statements.arg(crafted);
        }
        const QString said = isql(file, statements);
        EXPECT_TRUE(said.isEmpty()) << c.name << ": " << said.toStdString();
        if (c.crafted) {
            // Through a gbak backup whose source text is swapped for the program's: the compiled form stays.
            const QString fbk = file + QStringLiteral(".fbk");
            gbak({QStringLiteral("-b"), file, fbk});
            QByteArray bytes = fileBytes(fbk);
            EXPECT_GT(bytes.count(crafted.toLatin1()), 0) << c.name;
            bytes.replace(crafted.toLatin1(), own.toLatin1());
            QFile f(fbk);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            QFile::remove(file);
            gbak({QStringLiteral("-c"), fbk, file});
            QFile::remove(fbk);
            db::ConnectParams params;
            params.database = file;
            params.noDatabaseTriggers = true;
            db::Connection restored;
            restored.open(params);
            db::Statement st(restored, QString::fromLatin1(c.ownSource));
            st.execute();
            EXPECT_TRUE(st.next() && st.value(0).asString() == own) << c.name << ": the program's text is not shown";
        }
        // The engine's own clean-up of what the changes left behind comes first.
        int code = -1;
        const QString swept = tool(QStringLiteral("gfix"), {QStringLiteral("-sweep"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file},
                                   {}, &code);
        EXPECT_EQ(code, 0) << swept.toStdString();
        m_databases.insert(key, file);
        return file;
    }

    // A gbak backup of the crafted database of c, made once.
    QString backup(const Case& c)
    {
        const QString key = QString::fromLatin1(c.name);
        if (const auto it = m_backups.constFind(key); it != m_backups.constEnd())
            return *it;
        const QString fbk = database(c) + QStringLiteral(".backup.fbk");
        gbak({QStringLiteral("-b"), database(c), fbk});
        m_backups.insert(key, fbk);
        return fbk;
    }

    // The first value the query gives on the program's database, as text.
    QString ownSource(const QString& query)
    {
        db::ConnectParams params;
        params.database = base();
        params.noDatabaseTriggers = true;
        db::Connection c;
        c.open(params);
        db::Statement st(c, query);
        st.execute();
        const QString text = st.next() ? st.value(0).asString() : QString();
        st.close();
        c.close();
        return text;
    }

    // A copy of the crafted database of c at path, for one use.
    bool copy(const Case& c, const QString& path)
    {
        QFile::remove(path);
        if (!QFile::copy(database(c), path))
            return false;
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    QTemporaryDir m_dir;
    QString m_base;
    QHash<QString, QString> m_databases;
    QHash<QString, QString> m_backups;
};

// One store per test program.
inline Store& store()
{
    static Store s;
    return s;
}

// The crafted cases. The program's own procedures, triggers, checks and indexes, whose text shows the program's while
// the engine runs other code; and the program's schema made otherwise or lacking a part.
inline const Case kOwn{"the program's own database", "", Outcome::Taken};
inline const Case kAddColumnDeletes{
    "ADD_COLUMN deletes every partij under the program's text",
    "SET TERM ^ ;\nALTER PROCEDURE ADD_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(31), DATA_TYPE VARCHAR(100)) AS\n"
    "%1^\nSET TERM ; ^\n",
    Outcome::Replaced, "", "BEGIN DELETE FROM AVPARTIJEN; /*#*/END",
    "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'ADD_COLUMN';"};
inline const Case kNoteTriggerDeletes{
    "the note-ID trigger deletes every partij under the program's text",
    "SET TERM ^ ;\nALTER TRIGGER BI_AVBRIEVEN_ID %1^\nSET TERM ; ^\n", Outcome::Replaced, "",
    "AS BEGIN DELETE FROM AVPARTIJEN; NEW.ID = GEN_ID(AVBRIEVEN_ID_GEN, 1); /*#*/END",
    "SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'BI_AVBRIEVEN_ID';"};
inline const Case kIndexFails{
    "the waiting notes' index fails on every new note under the program's text",
    "DROP INDEX AVBRIEVEN_EABWAITING;\nCOMMIT;\nCREATE INDEX AVBRIEVEN_EABWAITING ON AVBRIEVEN COMPUTED BY %1;\n",
    Outcome::Replaced, "", "(IIF(ID=90,0,1/0)/*#*/)",
    "SELECT RDB$EXPRESSION_SOURCE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'AVBRIEVEN_EABWAITING';"};
inline const Case kCheckFails{
    "a label layout check fails on every layout under the program's text",
    "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N CHAR(31); BEGIN SELECT RC.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS RC "
    "JOIN RDB$CHECK_CONSTRAINTS CC ON CC.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME JOIN RDB$TRIGGERS T ON "
    "T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME WHERE T.RDB$TRIGGER_TYPE = 1 AND T.RDB$TRIGGER_SOURCE LIKE '%COLCOUNT%' "
    "INTO N; EXECUTE STATEMENT 'ALTER TABLE LEVFUSTLABELS DROP CONSTRAINT ' || TRIM(N); END^\nSET TERM ; ^\nCOMMIT;\n"
    "ALTER TABLE LEVFUSTLABELS ADD %1;\n",
    Outcome::Replaced, "", "CHECK (1/0=1/*#*/)", "SELECT 'CHECK (COLCOUNT >= 1)' FROM RDB$DATABASE;"};
inline const Case kDefaultHidden{
    "AANTALGEBOEKT's default compiled as 7 under the program's text",
    "ALTER TABLE AVPARTIJEN ALTER AANTALGEBOEKT SET %1;\n", Outcome::Refused, "AVPARTIJEN.AANTALGEBOEKT", "DEFAULT 7",
    "SELECT RDB$DEFAULT_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'AVPARTIJEN' "
    "AND RDB$FIELD_NAME = 'AANTALGEBOEKT';"};
inline const Case kPrimaryKeyDropped{"the primary key of AVPARTIJEN dropped, two partijen 900",
                                     "ALTER TABLE AANKOPEN DROP CONSTRAINT FK_AANKOPEN;\nCOMMIT;\n"
                                     "ALTER TABLE AVPARTIJEN DROP CONSTRAINT PK_AVPARTIJEN;\nCOMMIT;\n"
                                     "INSERT INTO AVPARTIJEN (ID, IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                     "VALUES (900, 90, 2, 100, 3, 50);\n",
                                     Outcome::Refused, "sleutel AVPARTIJEN (ID)"};
inline const Case kForeignKeyDropped{"the foreign key of AVPARTIJEN dropped",
                                     "ALTER TABLE AVPARTIJEN DROP CONSTRAINT FK_AVPARTIJEN;\n", Outcome::Refused,
                                     "vreemde sleutel AVPARTIJEN (IDAVB) naar AVBRIEVEN (ID)"};
inline const Case kUniqueKeyDropped{"the unique key of AVBRIEVEN dropped",
                                    "ALTER TABLE AVBRIEVEN DROP CONSTRAINT UQ_AVBRIEVEN;\n", Outcome::Refused,
                                    "sleutel AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR)"};
inline const Case kPriceInteger{"PARTIJPRIJS an INTEGER",
                                "ALTER TABLE AVPARTIJEN DROP PARTIJPRIJS;\nALTER TABLE AVPARTIJEN ADD PARTIJPRIJS INTEGER;\n",
                                Outcome::Refused, "kolom AVPARTIJEN.PARTIJPRIJS is INTEGER in plaats van NUMERIC(15,4)"};
inline const Case kPriceWithoutCents{"BBPRIJS without decimals",
                                     "ALTER TABLE AVPARTIJEN DROP BBPRIJS;\nALTER TABLE AVPARTIJEN ADD BBPRIJS NUMERIC(15,0);\n",
                                     Outcome::Refused, "kolom AVPARTIJEN.BBPRIJS is NUMERIC(15,0)"};
inline const Case kDefault777{"AANTALGEBOEKT DEFAULT 777", "ALTER TABLE AVPARTIJEN ALTER AANTALGEBOEKT SET DEFAULT 777;\n",
                              Outcome::Refused, "AVPARTIJEN.AANTALGEBOEKT heeft een andere standaardwaarde"};
inline const Case kStatusDefault{"STATUS DEFAULT 'XXXXXXXXXX'",
                                 "ALTER TABLE AVBRIEVEN ALTER STATUS SET DEFAULT 'XXXXXXXXXX';\n", Outcome::Refused,
                                 "AVBRIEVEN.STATUS heeft een andere standaardwaarde"};
inline const Case kWithoutSortValues{"without SKVALUES", "DROP TABLE SKVALUES;\n", Outcome::Refused, "ontbrekend: SKVALUES"};
// Lacking one of the program's objects, the file is still checked whole: the computed column that never ends is named.
inline const Case kLackingAndLooping{
    "without DROP_COLUMN and AFLEVFUST, a SETTINGS column that never ends",
    "DROP PROCEDURE DROP_COLUMN;\nDROP TABLE AFLEVFUST;\nCOMMIT;\nSET TERM ^ ;\nCREATE FUNCTION LUS RETURNS INTEGER AS "
    "DECLARE I INTEGER = 0; BEGIN WHILE (1 = 1) DO I = I + 1; RETURN I; END^\nSET TERM ; ^\nCOMMIT;\n"
    "ALTER TABLE SETTINGS ADD LUS COMPUTED BY (LUS());\n",
    Outcome::Refused, "berekende kolom SETTINGS.LUS"};
inline const Case kGeneratorDropped{"the notes' generator dropped",
                                    "DROP TRIGGER BI_AVBRIEVEN_ID;\nCOMMIT;\nDROP GENERATOR AVBRIEVEN_ID_GEN;\n",
                                    Outcome::Refused, "generator AVBRIEVEN_ID_GEN"};
// An earlier version's database: its column procedures and the number one written otherwise (the condition on two
// lines, "||" without blanks, a count where the program asks whether one exists), a label check and two defaults
// written otherwise (0 for 0.0, 100.0 for 100), no ALTER_COLUMN yet.
inline const Case kEarlierVersion{
    "an earlier version's procedures laid out otherwise",
    "SET TERM ^ ;\n"
    "ALTER PROCEDURE ADD_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(31), DATA_TYPE VARCHAR(100))\nAS\nBEGIN\n"
    "  IF ((SELECT COUNT(*) FROM RDB$RELATION_FIELDS\n        WHERE RDB$RELATION_NAME = :TABLE_NAME\n"
    "        AND RDB$FIELD_NAME = :COL_NAME) = 0) THEN\n"
    "    EXECUTE STATEMENT 'ALTER TABLE \"'||:TABLE_NAME||'\" ADD \"'||:COL_NAME||'\" '||:DATA_TYPE;\nEND^\n"
    "ALTER PROCEDURE DROP_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(31))\nAS\nBEGIN\n"
    "  IF ((SELECT COUNT(*) FROM RDB$RELATION_FIELDS\n        WHERE RDB$RELATION_NAME = :TABLE_NAME\n"
    "        AND RDB$FIELD_NAME = :COL_NAME) > 0) THEN\n"
    "    EXECUTE STATEMENT 'ALTER TABLE \"'||:TABLE_NAME||'\" DROP \"'||:COL_NAME||'\"';\nEND^\n"
    "ALTER PROCEDURE INT_FROM_CHAR10 (ACHAR10 CHAR(10)) RETURNS (INTOUT INTEGER)\nAS\nBEGIN\n  INTOUT = 0;\n"
    "  BEGIN INTOUT = CAST(ACHAR10 AS INTEGER); WHEN ANY DO INTOUT = 0; END\n  SUSPEND;\nEND^\n"
    "SET TERM ; ^\nDROP PROCEDURE ALTER_COLUMN;\nALTER TABLE AVPARTIJEN DROP IDCDATA;\n"
    "ALTER TABLE AVBRIEVEN ALTER FUSTPRIJS SET DEFAULT 0;\nALTER TABLE LEVFUSTLABELS ALTER HORPITCH SET DEFAULT 100.0;\nCOMMIT;\n"
    "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N CHAR(31); BEGIN SELECT RC.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS RC "
    "JOIN RDB$CHECK_CONSTRAINTS CC ON CC.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME JOIN RDB$TRIGGERS T ON "
    "T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME WHERE T.RDB$TRIGGER_TYPE = 1 AND T.RDB$TRIGGER_SOURCE LIKE '%ROWCOUNT%' "
    "INTO N; EXECUTE STATEMENT 'ALTER TABLE LEVFUSTLABELS DROP CONSTRAINT ' || TRIM(N); END^\nSET TERM ; ^\nCOMMIT;\n"
    "ALTER TABLE LEVFUSTLABELS ADD CHECK(ROWCOUNT>=1);\n",
    Outcome::Replaced};

} // namespace kv::craft
