#include "core/schema/programcode.h"

#include "core/schema/schema.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace kv::core::schema {

namespace {

// The one procedure whose body earlier versions had otherwise: the upgrade writes it again before it runs it.
const char* const kRenewedByUpgrade = "ALTER_COLUMN";

struct Procedure
{
    QString name;
    QString parameters; // "NAME TYPE, ..." in the upper case of the catalogue's text, one blank apart
    QString returns;
    QString body;
    QString statement; // as the create script has it
};

struct Trigger
{
    QString name;
    QString table;
    QString source; // "AS ..." as the catalogue keeps it
    QString statement;
};

struct ProgramCode
{
    std::vector<Procedure> procedures;
    std::vector<Trigger> triggers;
    QSet<QString> checks; // "TABLE CHECK (...)", normalized
    QSet<QString> computedIndexes; // "NAME TABLE (...)", the expression normalized
};

// SQL text compared without regard to the layout: runs of blanks and line ends as one blank, words in upper
// case; the texts in quotes as they stand.
QString normalized(const QString& text)
{
    QString out;
    out.reserve(text.size());
    QChar quote;
    bool blank = false;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += u' ';
        blank = false;
        if (c == u'\'' || c == u'"')
            quote = c;
        out += c.toUpper();
    }
    return out;
}

// "NAME TYPE, NAME TYPE" of a parameter list as the create script writes it.
QString parameterText(const QString& list)
{
    QStringList out;
    int depth = 0;
    QString current;
    for (const QChar c : list + u',') {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            if (!current.trimmed().isEmpty())
                out << normalized(current).remove(QStringLiteral(" ("));
            current.clear();
            continue;
        }
        current += c;
    }
    return out.join(QStringLiteral(", "));
}

const ProgramCode& programCode()
{
    static const ProgramCode code = [] {
        ProgramCode c;
        const QString script = createScript();
        static const QRegularExpression procedure(
            QStringLiteral("CREATE PROCEDURE (\\w+)\\s*\\((.*?)\\)\\s*(?:RETURNS\\s*\\((.*?)\\)\\s*)?AS\\s+(.*?)\\^"),
            QRegularExpression::DotMatchesEverythingOption);
        for (auto it = procedure.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.procedures.push_back({m.captured(1), parameterText(m.captured(2)), parameterText(m.captured(3)),
                                    normalized(m.captured(4)), m.captured(0).chopped(1)});
        }
        static const QRegularExpression trigger(
            QStringLiteral("CREATE TRIGGER (\\w+) FOR (\\w+)\\s+ACTIVE BEFORE INSERT POSITION 0\\s+(AS\\s.*?)\\^"),
            QRegularExpression::DotMatchesEverythingOption);
        for (auto it = trigger.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.triggers.push_back({m.captured(1), m.captured(2), normalized(m.captured(3)), m.captured(0).chopped(1)});
        }
        static const QRegularExpression check(QStringLiteral("ALTER TABLE (\\w+) ADD (CHECK \\(.*\\));"));
        for (auto it = check.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.checks.insert(m.captured(1) + u' ' + normalized(m.captured(2)));
        }
        static const QRegularExpression index(QStringLiteral("CREATE INDEX (\\w+) ON (\\w+) COMPUTED BY (\\(.*\\));"));
        for (auto it = index.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.computedIndexes.insert(m.captured(1) + u' ' + m.captured(2) + u' ' + normalized(m.captured(3)));
        }
        return c;
    }();
    return code;
}

// The catalogue's type of a parameter as the create script writes it; a domain by its name.
QString typeText(const QString& fieldSource, int type, int subType, int scale, int length)
{
    if (!fieldSource.startsWith(QLatin1String("RDB$")))
        return fieldSource;
    const bool whole = subType == 0 && scale == 0;
    switch (type) {
    case 7: return whole ? QStringLiteral("SMALLINT") : QString();
    case 8: return whole ? QStringLiteral("INTEGER") : QString();
    case 16: return whole ? QStringLiteral("BIGINT") : QString();
    case 14: return QStringLiteral("CHAR(%1)").arg(length);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(length);
    default: return QStringLiteral("?%1").arg(type);
    }
}

QStringList names(db::Connection& c, const char* sql)
{
    QStringList out;
    db::Statement st(c, QString::fromLatin1(sql));
    st.execute();
    while (st.next())
        out << st.value(0).asString().trimmed();
    return out;
}

void addNamed(QStringList& found, const QString& kind, const QStringList& list)
{
    for (const QString& name : list)
        found << kind + u' ' + name;
}

void checkProcedures(db::Connection& c, QStringList& found)
{
    struct Parameters
    {
        QStringList in;
        QStringList out;
    };
    QHash<QString, Parameters> parameters;
    {
        db::Statement st(c, QStringLiteral(
            "SELECT TRIM(P.RDB$PROCEDURE_NAME), TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, TRIM(P.RDB$FIELD_SOURCE), "
            "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, "
            "P.RDB$NULL_FLAG, P.RDB$DEFAULT_VALUE IS NOT NULL, P.RDB$PARAMETER_MECHANISM "
            "FROM RDB$PROCEDURE_PARAMETERS P LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
            "WHERE P.RDB$PACKAGE_NAME IS NULL ORDER BY P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"));
        st.execute();
        while (st.next()) {
            QString text = st.value(1).asString() + u' '
                + typeText(st.value(3).asString(), st.value(4).asInt(), st.value(5).asInt(), st.value(6).asInt(),
                           st.value(7).asInt());
            if (st.value(8).asInt() != 0)
                text += QStringLiteral(" NOT NULL");
            if (st.value(9).asBool())
                text += QStringLiteral(" DEFAULT");
            if (st.value(10).asInt() != 0)
                text += QStringLiteral(" TYPE OF");
            Parameters& p = parameters[st.value(0).asString()];
            (st.value(2).asInt() == 0 ? p.in : p.out) << text;
        }
    }
    QHash<QString, const Procedure*> own;
    for (const Procedure& p : programCode().procedures)
        own.insert(p.name, &p);
    db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE, RDB$ENGINE_NAME IS NOT NULL "
                                       "FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                       "AND RDB$PACKAGE_NAME IS NULL ORDER BY RDB$PROCEDURE_NAME"));
    st.execute();
    while (st.next()) {
        const QString name = st.value(0).asString();
        const Procedure* p = own.value(name);
        if (!p) {
            found << QStringLiteral("procedure ") + name;
            continue;
        }
        const Parameters& has = parameters.value(name);
        const bool same = !st.value(2).asBool() && has.in.join(QStringLiteral(", ")) == p->parameters
            && has.out.join(QStringLiteral(", ")) == p->returns
            && (name == QLatin1String(kRenewedByUpgrade) || normalized(st.value(1).asString()) == p->body);
        if (!same)
            found << QStringLiteral("procedure ") + name + QStringLiteral(" (gewijzigd)");
    }
}

void checkTriggers(db::Connection& c, QStringList& found)
{
    QHash<QString, const Trigger*> own;
    for (const Trigger& t : programCode().triggers)
        own.insert(t.name, &t);
    // Flag 0: triggers of their own; flag 3: those of check constraints. The engine's own and those of
    // foreign keys carry other flags.
    db::Statement st(c, QStringLiteral(
        "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_INACTIVE, "
        "RDB$TRIGGER_SOURCE, RDB$ENGINE_NAME IS NOT NULL, COALESCE(RDB$SYSTEM_FLAG, 0) "
        "FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) IN (0, 3) ORDER BY RDB$TRIGGER_NAME"));
    st.execute();
    QSet<QString> checks;
    while (st.next()) {
        const QString name = st.value(0).asString();
        const QString table = st.value(1).asString();
        const QString source = normalized(st.value(4).asString());
        if (st.value(6).asInt() == 3) {
            const QString check = table + u' ' + source;
            if (!programCode().checks.contains(check) && !checks.contains(check)) {
                checks.insert(check);
                found << QStringLiteral("CHECK op ") + table + QStringLiteral(": ") + st.value(4).asString().simplified();
            }
            continue;
        }
        if (table.isEmpty()) {
            found << QStringLiteral("databasetrigger ") + name;
            continue;
        }
        const Trigger* t = own.value(name);
        const bool same = t && t->table == table && st.value(2).asInt() == 1 && st.value(3).asInt() == 0
            && !st.value(5).asBool() && source == t->source;
        if (!same)
            found << QStringLiteral("trigger ") + name + QStringLiteral(" op ") + table + (t ? QStringLiteral(" (gewijzigd)") : QString());
    }
}

// A computed index runs its expression at every write of its table: only the program's own, as its create
// script has it, may stand.
void checkComputedIndexes(db::Connection& c, QStringList& found)
{
    db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), RDB$EXPRESSION_SOURCE "
                                       "FROM RDB$INDICES WHERE RDB$EXPRESSION_BLR IS NOT NULL "
                                       "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    st.execute();
    while (st.next()) {
        const QString name = st.value(0).asString();
        const QString table = st.value(1).asString();
        if (!programCode().computedIndexes.contains(name + u' ' + table + u' ' + normalized(st.value(2).asString().trimmed())))
            found << QStringLiteral("berekende index ") + name + QStringLiteral(" op ") + table;
    }
}

} // namespace

QStringList foreignCode(db::Connection& connection)
{
    QStringList found;
    checkTriggers(connection, found);
    checkProcedures(connection, found);
    addNamed(found, QStringLiteral("functie"),
             names(connection, "SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                               "AND RDB$PACKAGE_NAME IS NULL ORDER BY 1"));
    addNamed(found, QStringLiteral("package"),
             names(connection, "SELECT RDB$PACKAGE_NAME FROM RDB$PACKAGES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    addNamed(found, QStringLiteral("view"),
             names(connection, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL "
                               "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    addNamed(found, QStringLiteral("blobfilter"),
             names(connection, "SELECT RDB$FUNCTION_NAME FROM RDB$FILTERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    addNamed(found, QStringLiteral("berekende kolom"),
             names(connection, "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                               "WHERE F.RDB$COMPUTED_BLR IS NOT NULL AND COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    checkComputedIndexes(connection, found);
    addNamed(found, QStringLiteral("CHECK op domein"),
             names(connection, "SELECT RDB$FIELD_NAME FROM RDB$FIELDS WHERE RDB$VALIDATION_BLR IS NOT NULL "
                               "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    return found;
}

void renewProgramCode(db::Connection& connection)
{
    const ProgramCode& code = programCode();
    for (const Procedure& p : code.procedures)
        connection.execute(QString(p.statement).replace(QLatin1String("CREATE PROCEDURE"), QLatin1String("CREATE OR ALTER PROCEDURE")));
    for (const Trigger& t : code.triggers)
        connection.execute(QString(t.statement).replace(QLatin1String("CREATE TRIGGER"), QLatin1String("CREATE OR ALTER TRIGGER")));
    connection.commit();
}

} // namespace kv::core::schema
