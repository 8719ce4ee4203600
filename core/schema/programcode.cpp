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
    QSet<QString> uniqueKeys;      // "TABLE (A, B)" of each primary key, unique constraint and unique index
    QHash<QString, QPair<QString, QString>> foreignKeys; // "TABLE (A) naar OTHER (B)" -> its ON DELETE, ON UPDATE
    QHash<QString, QSet<QString>> columns; // table -> its columns
    QHash<QString, QSet<QString>> notNull; // table -> its NOT NULL columns
};

// A name of the engine's own: its tables, and the objects it makes and names itself.
bool isEngineName(const QString& name)
{
    return name.startsWith(QLatin1String("RDB$")) || name.startsWith(QLatin1String("MON$"))
        || name.startsWith(QLatin1String("SEC$"));
}

// "A, B" of a column list, in upper case without quotes.
QString columnList(const QString& list)
{
    QStringList out;
    for (QString column : list.split(u',', Qt::SkipEmptyParts)) {
        column = column.trimmed();
        if (column.startsWith(u'"') && column.endsWith(u'"') && column.size() > 1)
            column = column.mid(1, column.size() - 2);
        else
            column = column.toUpper();
        out << column;
    }
    return out.join(QStringLiteral(", "));
}

// The engine keeps NO ACTION as RESTRICT; both refuse the change.
QString ruleText(QString rule)
{
    rule = rule.simplified().toUpper();
    return rule.isEmpty() || rule == QLatin1String("NO ACTION") ? QStringLiteral("RESTRICT") : rule;
}

struct ForeignKey
{
    QString key; // "TABLE (A) naar OTHER (B)"
    QString onDelete;
    QString onUpdate;

    QString text() const { return key + QStringLiteral(", ON DELETE ") + onDelete + QStringLiteral(", ON UPDATE ") + onUpdate; }
};

ForeignKey foreignKey(const QString& table, const QString& columns, const QString& referenced,
                      const QString& referencedColumns, const QString& onDelete, const QString& onUpdate)
{
    return {QStringLiteral("%1 (%2) naar %3 (%4)").arg(table, columns, referenced, referencedColumns), ruleText(onDelete),
            ruleText(onUpdate)};
}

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
        static const QRegularExpression unique(
            QStringLiteral("ALTER TABLE (\\w+) ADD CONSTRAINT \\w+ (?:PRIMARY KEY|UNIQUE) \\(([^)]*)\\);"));
        for (auto it = unique.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.uniqueKeys.insert(m.captured(1) + QStringLiteral(" (") + columnList(m.captured(2)) + u')');
        }
        static const QRegularExpression uniqueIndex(
            QStringLiteral("CREATE UNIQUE (?:ASC\\w* |DESC\\w* )?INDEX \\w+ ON (\\w+) \\(([^)]*)\\);"));
        for (auto it = uniqueIndex.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.uniqueKeys.insert(m.captured(1) + QStringLiteral(" (") + columnList(m.captured(2)) + u')');
        }
        static const QRegularExpression foreign(
            QStringLiteral("ALTER TABLE (\\w+) ADD CONSTRAINT \\w+ FOREIGN KEY \\(([^)]*)\\)\\s+REFERENCES (\\w+) "
                           "\\(([^)]*)\\)([^;]*);"));
        static const QRegularExpression onDelete(QStringLiteral("ON DELETE (CASCADE|SET NULL|SET DEFAULT|NO ACTION|RESTRICT)"));
        static const QRegularExpression onUpdate(QStringLiteral("ON UPDATE (CASCADE|SET NULL|SET DEFAULT|NO ACTION|RESTRICT)"));
        for (auto it = foreign.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString rules = m.captured(5).simplified();
            const ForeignKey key = foreignKey(m.captured(1), columnList(m.captured(2)), m.captured(3),
                                              columnList(m.captured(4)), onDelete.match(rules).captured(1),
                                              onUpdate.match(rules).captured(1));
            c.foreignKeys.insert(key.key, {key.onDelete, key.onUpdate});
        }
        static const QRegularExpression table(QStringLiteral("CREATE TABLE (\\w+) \\((.*?)\\);"),
                                              QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression column(QStringLiteral("^\\s*(\"?)(\\w+)\\1\\s"));
        static const QRegularExpression notNull(QStringLiteral("\\bNOT NULL\\b"));
        for (auto it = table.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QSet<QString>& columns = c.columns[m.captured(1)];
            QSet<QString>& required = c.notNull[m.captured(1)];
            for (const QString& line : m.captured(2).split(u'\n', Qt::SkipEmptyParts)) {
                const QRegularExpressionMatch col = column.match(line);
                if (!col.hasMatch())
                    continue;
                const QString name = col.captured(1).isEmpty() ? col.captured(2).toUpper() : col.captured(2);
                columns.insert(name);
                if (notNull.match(line).hasMatch())
                    required.insert(name);
            }
        }
        return c;
    }();
    return code;
}

// One of the tables the create script makes: what runs or is refused on another table touches none of the
// program's rows, as the program writes none of those.
bool isProgramTable(const QString& table)
{
    return programCode().columns.contains(table);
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
    db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE, RDB$ENGINE_NAME IS NOT NULL, "
                                       "COALESCE(RDB$SYSTEM_FLAG, 0) FROM RDB$PROCEDURES "
                                       "WHERE RDB$PACKAGE_NAME IS NULL ORDER BY RDB$PROCEDURE_NAME"));
    st.execute();
    while (st.next()) {
        const QString name = st.value(0).asString();
        // Run only when named: one of the engine's names is none the program calls.
        if (isEngineName(name))
            continue;
        const Procedure* p = own.value(name);
        if (!p) {
            found << QStringLiteral("procedure ") + name;
            continue;
        }
        const Parameters& has = parameters.value(name);
        const bool same = !st.value(2).asBool() && st.value(3).asInt() == 0 && has.in.join(QStringLiteral(", ")) == p->parameters
            && has.out.join(QStringLiteral(", ")) == p->returns
            && (name == QLatin1String(kRenewedByUpgrade) || normalized(st.value(1).asString()) == p->body);
        if (!same)
            found << QStringLiteral("procedure ") + name + QStringLiteral(" (gewijzigd)");
    }
}

// The keys of the database: which index enforces what. The engine checks a unique or foreign key through its
// index, whatever constraint names it; the actions of a foreign key (ON DELETE CASCADE ...) run as triggers.
struct Keys
{
    struct Index
    {
        QString table;
        QString columns;
        QString constraint; // the constraint the index serves, empty for none
        bool unique = false;
        QString references; // the index of the referenced key, for a foreign key
    };
    QHash<QString, Index> indexes;
    QHash<QString, ForeignKey> foreignKeys; // by constraint
};

Keys readKeys(db::Connection& c)
{
    Keys keys;
    QHash<QString, QStringList> segments;
    {
        db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS "
                                           "ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION"));
        st.execute();
        while (st.next())
            segments[st.value(0).asString()] << st.value(1).asString();
    }
    {
        db::Statement st(c, QStringLiteral(
            "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
            "TRIM(I.RDB$FOREIGN_KEY), (SELECT FIRST 1 TRIM(RC.RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
            "WHERE RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND RC.RDB$RELATION_NAME = I.RDB$RELATION_NAME) "
            "FROM RDB$INDICES I"));
        st.execute();
        while (st.next()) {
            Keys::Index index;
            index.table = st.value(1).asString();
            index.columns = segments.value(st.value(0).asString()).join(QStringLiteral(", "));
            index.unique = st.value(2).asInt() != 0;
            index.references = st.value(3).isNull() ? QString() : st.value(3).asString();
            index.constraint = st.value(4).isNull() ? QString() : st.value(4).asString();
            keys.indexes.insert(st.value(0).asString(), index);
        }
    }
    db::Statement st(c, QStringLiteral(
        "SELECT TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(RC.RDB$INDEX_NAME), RF.RDB$DELETE_RULE, RF.RDB$UPDATE_RULE "
        "FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$REF_CONSTRAINTS RF ON RF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
        "WHERE RC.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"));
    st.execute();
    while (st.next()) {
        const Keys::Index index = keys.indexes.value(st.value(1).asString());
        const Keys::Index referenced = keys.indexes.value(index.references);
        keys.foreignKeys.insert(st.value(0).asString(),
                                foreignKey(index.table, index.columns, referenced.table, referenced.columns,
                                           st.value(2).asString(), st.value(3).asString()));
    }
    return keys;
}

// One of the program's foreign keys, with its actions or without: an earlier version's key that only refuses
// a change (RESTRICT) changes nothing.
bool isProgramForeignKey(const ForeignKey& key)
{
    const auto own = programCode().foreignKeys.constFind(key.key);
    if (own == programCode().foreignKeys.constEnd())
        return false;
    const auto allowed = [](const QString& rule, const QString& program) {
        return rule == program || rule == QLatin1String("RESTRICT");
    };
    return allowed(key.onDelete, own->first) && allowed(key.onUpdate, own->second);
}

// Unique and foreign keys refuse rows and a foreign key's actions change other tables: only the program's
// own, with their rules, may stand.
void checkKeys(const Keys& keys, QStringList& found)
{
    QStringList names = keys.indexes.keys();
    names.sort();
    for (const QString& name : std::as_const(names)) {
        const Keys::Index& index = keys.indexes[name];
        if (isEngineName(index.table))
            continue;
        const QString shown = index.constraint.isEmpty() ? name : index.constraint;
        const bool ours = isProgramTable(index.table);
        if (ours && index.unique && !programCode().uniqueKeys.contains(index.table + QStringLiteral(" (") + index.columns + u')'))
            found << QStringLiteral("unieke sleutel %1 op %2 (%3)").arg(shown, index.table, index.columns);
        if (index.references.isEmpty())
            continue;
        // A key between tables of another refuses and changes only their rows.
        if (!ours && !isProgramTable(keys.indexes.value(index.references).table))
            continue;
        ForeignKey key = keys.foreignKeys.value(index.constraint);
        if (key.key.isEmpty()) {
            const Keys::Index referenced = keys.indexes.value(index.references);
            key = foreignKey(index.table, index.columns, referenced.table, referenced.columns, {}, {});
        }
        if (!isProgramForeignKey(key))
            found << QStringLiteral("vreemde sleutel %1 van %2").arg(shown, key.text());
    }
}

// Its actions as the engine runs them: the trigger type of each (AFTER UPDATE, AFTER DELETE) on the referenced
// table.
QSet<int> actionTriggerTypes(const ForeignKey& key)
{
    QSet<int> types;
    if (key.onUpdate != QLatin1String("RESTRICT"))
        types.insert(4);
    if (key.onDelete != QLatin1String("RESTRICT"))
        types.insert(6);
    return types;
}

void checkTriggers(db::Connection& c, const Keys& keys, QStringList& found)
{
    QHash<QString, const Trigger*> own;
    for (const Trigger& t : programCode().triggers)
        own.insert(t.name, &t);
    // A trigger is judged by what it is: the engine's own on its own tables, a check constraint's, a
    // foreign key's actions, the program's, or another's. The system flag is the file's word, not a proof.
    db::Statement st(c, QStringLiteral(
        "SELECT TRIM(T.RDB$TRIGGER_NAME), TRIM(T.RDB$RELATION_NAME), T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_INACTIVE, "
        "T.RDB$TRIGGER_SOURCE, T.RDB$ENGINE_NAME IS NOT NULL, COALESCE(T.RDB$SYSTEM_FLAG, 0), "
        "TRIM(RC.RDB$CONSTRAINT_TYPE), TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(RC.RDB$RELATION_NAME) "
        "FROM RDB$TRIGGERS T LEFT JOIN RDB$CHECK_CONSTRAINTS CC ON CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = CC.RDB$CONSTRAINT_NAME "
        "AND RC.RDB$CONSTRAINT_TYPE IN ('CHECK', 'FOREIGN KEY') ORDER BY T.RDB$TRIGGER_NAME"));
    st.execute();
    QSet<QString> checks;
    QSet<QString> actions;
    while (st.next()) {
        const QString name = st.value(0).asString();
        const QString table = st.value(1).isNull() ? QString() : st.value(1).asString();
        const int type = st.value(2).asInt();
        const bool active = st.value(3).asInt() == 0 && !st.value(5).asBool();
        const QString source = normalized(st.value(4).asString());
        const QString constraintType = st.value(7).isNull() ? QString() : st.value(7).asString();
        const QString shown = QStringLiteral("trigger ") + name + QStringLiteral(" op ") + table;
        if (table.isEmpty()) {
            found << QStringLiteral("databasetrigger ") + name;
            continue;
        }
        // The engine's own tables take no trigger of a script or a backup; those there are the engine's.
        if (isEngineName(table) && isEngineName(name))
            continue;
        if (constraintType == QLatin1String("CHECK") && st.value(9).asString() == table && (type == 1 || type == 3)) {
            const QString check = table + u' ' + source;
            if (!programCode().checks.contains(check) && !checks.contains(check)) {
                checks.insert(check);
                found << QStringLiteral("CHECK op ") + table + QStringLiteral(": ") + st.value(4).asString().simplified();
            }
            continue;
        }
        if (constraintType == QLatin1String("FOREIGN KEY")) {
            const ForeignKey key = keys.foreignKeys.value(st.value(8).asString());
            // The actions of a key between tables of another run on those tables only.
            if (!isProgramTable(table) && !isProgramTable(st.value(9).asString()) && active && st.value(4).isNull())
                continue;
            const bool fits = isProgramForeignKey(key) && active && st.value(4).isNull()
                && key.key.section(QStringLiteral(" naar "), 1).startsWith(table + u' ')
                && actionTriggerTypes(key).contains(type)
                && !actions.contains(st.value(8).asString() + u' ' + QString::number(type));
            actions.insert(st.value(8).asString() + u' ' + QString::number(type));
            if (!fits)
                found << shown + QStringLiteral(" (van sleutel ") + st.value(8).asString() + u')';
            continue;
        }
        const Trigger* t = own.value(name);
        const bool same = t && t->table == table && type == 1 && active && st.value(6).asInt() == 0 && source == t->source;
        if (!same)
            found << shown + (t ? QStringLiteral(" (gewijzigd)") : QString());
    }
}

// Columns that must hold a value refuse rows: of the program's tables, only those the create script makes
// NOT NULL, and a column of another only with a value of its own.
void checkNotNull(db::Connection& c, QStringList& found)
{
    db::Statement st(c, QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
        "RF.RDB$DEFAULT_VALUE IS NOT NULL OR F.RDB$DEFAULT_VALUE IS NOT NULL "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE (RF.RDB$NULL_FLAG = 1 OR F.RDB$NULL_FLAG = 1) AND F.RDB$COMPUTED_BLR IS NULL ORDER BY 1, 2"));
    st.execute();
    while (st.next()) {
        const QString table = st.value(0).asString();
        const auto columns = programCode().columns.constFind(table);
        if (columns == programCode().columns.constEnd())
            continue;
        const QString column = st.value(1).asString();
        if (programCode().notNull.value(table).contains(column) || (!columns->contains(column) && st.value(2).asBool()))
            continue;
        found << QStringLiteral("NOT NULL op ") + table + u'.' + column;
    }
}

// A computed index runs its expression at every write of its table: only the program's own, as its create
// script has it, may stand.
void checkComputedIndexes(db::Connection& c, QStringList& found)
{
    db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), RDB$EXPRESSION_SOURCE "
                                       "FROM RDB$INDICES WHERE RDB$EXPRESSION_BLR IS NOT NULL ORDER BY 1"));
    st.execute();
    while (st.next()) {
        const QString name = st.value(0).asString();
        const QString table = st.value(1).asString();
        if (isEngineName(table))
            continue;
        if (!programCode().computedIndexes.contains(name + u' ' + table + u' ' + normalized(st.value(2).asString().trimmed())))
            found << QStringLiteral("berekende index ") + name + QStringLiteral(" op ") + table;
    }
}

} // namespace

QStringList foreignCode(db::Connection& connection)
{
    // What an object is decides, never the system flag a file can set: only the engine's own names pass
    // unread, and of those only what runs when named or on the engine's own tables.
    QStringList found;
    const Keys keys = readKeys(connection);
    checkTriggers(connection, keys, found);
    checkProcedures(connection, found);
    addNamed(found, QStringLiteral("functie"),
             names(connection, "SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE RDB$PACKAGE_NAME IS NULL ORDER BY 1"));
    addNamed(found, QStringLiteral("package"),
             names(connection, "SELECT RDB$PACKAGE_NAME FROM RDB$PACKAGES WHERE RDB$PACKAGE_NAME NOT STARTING 'RDB$' "
                               "AND RDB$PACKAGE_NAME NOT STARTING 'MON$' AND RDB$PACKAGE_NAME NOT STARTING 'SEC$' ORDER BY 1"));
    addNamed(found, QStringLiteral("view"),
             names(connection, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL "
                               "AND RDB$RELATION_NAME NOT STARTING 'RDB$' AND RDB$RELATION_NAME NOT STARTING 'MON$' "
                               "AND RDB$RELATION_NAME NOT STARTING 'SEC$' ORDER BY 1"));
    addNamed(found, QStringLiteral("blobfilter"), names(connection, "SELECT RDB$FUNCTION_NAME FROM RDB$FILTERS ORDER BY 1"));
    addNamed(found, QStringLiteral("berekende kolom"),
             names(connection, "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                               "WHERE F.RDB$COMPUTED_BLR IS NOT NULL AND RF.RDB$RELATION_NAME NOT STARTING 'RDB$' "
                               "AND RF.RDB$RELATION_NAME NOT STARTING 'MON$' AND RF.RDB$RELATION_NAME NOT STARTING 'SEC$' "
                               "ORDER BY 1"));
    checkComputedIndexes(connection, found);
    // A domain's check runs at each write of a column or parameter of that domain; the engine names the
    // domains of the columns it makes itself, so a name tells nothing here.
    addNamed(found, QStringLiteral("CHECK op domein"),
             names(connection, "SELECT F.RDB$FIELD_NAME FROM RDB$FIELDS F WHERE F.RDB$VALIDATION_BLR IS NOT NULL "
                               "AND (F.RDB$FIELD_NAME NOT STARTING 'RDB$' "
                               "OR EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME "
                               "AND RF.RDB$RELATION_NAME NOT STARTING 'RDB$' AND RF.RDB$RELATION_NAME NOT STARTING 'MON$' "
                               "AND RF.RDB$RELATION_NAME NOT STARTING 'SEC$') "
                               "OR EXISTS (SELECT 1 FROM RDB$PROCEDURE_PARAMETERS P WHERE P.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) "
                               "OR EXISTS (SELECT 1 FROM RDB$FUNCTION_ARGUMENTS A WHERE A.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)) "
                               "ORDER BY 1"));
    checkKeys(keys, found);
    checkNotNull(connection, found);
    return found;
}

QStringList databaseTriggers(db::Connection& connection)
{
    QStringList found;
    addNamed(found, QStringLiteral("databasetrigger"),
             names(connection, "SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME IS NULL ORDER BY 1"));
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
