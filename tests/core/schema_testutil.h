#pragma once

// Helpers shared by the schema tests: a temporary folder, the engine's lock folder inside it,
// and isql-fb run on a database file from outside the program.

#include "platform/db/connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kv::schematest {

// isql-fb opens a path with non-ASCII letters only under a UTF-8 locale, whatever locale the test runs in.
inline QProcessEnvironment isqlEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Runs sql through isql-fb on a database file; returns the non-empty output lines, trimmed.
// Queries are best written to yield one text column, with SET HEADING OFF in effect.
inline QStringList isql(const QString& database, const QString& sql, bool* ok = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(isqlEnvironment());
    p.setProgram(QStringLiteral("isql-fb"));
    p.setArguments({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    p.start();
    p.write((QStringLiteral("SET HEADING OFF;\n") + sql + QStringLiteral("\nQUIT;\n")).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (ok)
        *ok = p.exitCode() == 0 && err.isEmpty();
    else
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

// The metadata extract of a database (isql-fb -x), for comparing two states of one schema.
inline QString extract(const QString& database)
{
    QProcess p;
    p.setProcessEnvironment(isqlEnvironment());
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-x"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    p.waitForFinished(60000);
    QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
    // The first lines name the file; they are not part of the schema.
    text.remove(QRegularExpression(QStringLiteral("^/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(QStringLiteral("CREATE DATABASE [^\\n]*\\n")));
    return text;
}

// Column count per user table, "TABLE=n".
inline QMap<QString, int> columnCounts(const QString& database)
{
    QMap<QString, int> counts;
    const QStringList rows = isql(database, QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME) || '=' || COUNT(*) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE R.RDB$SYSTEM_FLAG = 0 AND R.RDB$VIEW_BLR IS NULL GROUP BY RF.RDB$RELATION_NAME;"));
    for (const QString& row : rows) {
        const QStringList parts = row.split(QLatin1Char('='));
        if (parts.size() == 2)
            counts.insert(parts[0], parts[1].toInt());
    }
    return counts;
}

inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A temporary folder per test.
class SchemaTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static db::ConnectParams embedded(const QString& file)
    {
        db::ConnectParams p;
        p.database = file;
        return p;
    }

    QTemporaryDir m_dir;
};

} // namespace kv::schematest
