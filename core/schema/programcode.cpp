#include "core/schema/programcode.h"

#include "core/schema/schema.h"
#include "core/schema/upgrade.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <mutex>
#include <optional>

namespace kv::core::schema {

namespace {

Q_LOGGING_CATEGORY(lcCode, "kv.schema")

// The create script's statements for the program's code, by what they make.
struct ScriptCode
{
    QHash<QString, QString> procedures;      // name -> CREATE PROCEDURE ...
    QHash<QString, QString> triggers;        // name -> CREATE TRIGGER ...
    QHash<QString, QStringList> checks;      // table -> the CHECK (...) texts of its checks
    QHash<QString, QString> computedIndexes; // name -> CREATE INDEX ... COMPUTED BY (...)
};

const ScriptCode& scriptCode()
{
    static const ScriptCode code = [] {
        ScriptCode c;
        const QString script = createScript();
        static const QRegularExpression procedure(QStringLiteral("CREATE PROCEDURE (\\w+)\\s*\\(.*?\\^"),
                                                  QRegularExpression::DotMatchesEverythingOption);
        for (auto it = procedure.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.procedures.insert(m.captured(1), m.captured(0).chopped(1));
        }
        static const QRegularExpression trigger(QStringLiteral("CREATE TRIGGER (\\w+) FOR \\w+\\s.*?\\^"),
                                                QRegularExpression::DotMatchesEverythingOption);
        for (auto it = trigger.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.triggers.insert(m.captured(1), m.captured(0).chopped(1));
        }
        static const QRegularExpression check(QStringLiteral("ALTER TABLE (\\w+) ADD (CHECK \\(.*\\));"));
        for (auto it = check.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.checks[m.captured(1)] << m.captured(2);
        }
        static const QRegularExpression index(QStringLiteral("CREATE INDEX (\\w+) ON \\w+ COMPUTED BY \\(.*\\);"));
        for (auto it = index.globalMatch(script); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            c.computedIndexes.insert(m.captured(1), m.captured(0).chopped(1));
        }
        return c;
    }();
    return code;
}

// A name of the engine's own: its tables, and the objects it makes and names itself.
bool isEngineName(const QString& name)
{
    return name.startsWith(QLatin1String("RDB$")) || name.startsWith(QLatin1String("MON$"))
        || name.startsWith(QLatin1String("SEC$"));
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
// case; the texts in quotes as they stand. Only to tell which of the program's checks a check claims to be.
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

// The catalogue's type of a parameter; a domain by its name.
QString parameterType(const QString& fieldSource, int type, int subType, int scale, int length)
{
    if (!fieldSource.startsWith(QLatin1String("RDB$")))
        return fieldSource;
    return QStringLiteral("%1/%2/%3/%4").arg(type).arg(subType).arg(scale).arg(length);
}

// A column's type as the user reads it, and what is compared of it: the precision of a NUMERIC changes nothing
// of what it stores.
struct ColumnType
{
    QString shown;
    QString compared;
};

ColumnType columnType(int type, int subType, int scale, int length, int precision)
{
    const auto numeric = [&](int storedDigits) {
        const int digits = precision > 0 ? precision : storedDigits;
        return ColumnType{QStringLiteral("NUMERIC(%1,%2)").arg(digits).arg(-scale),
                          QStringLiteral("N%1/%2").arg(type).arg(scale)};
    };
    const auto plain = [&](const QString& name) { return ColumnType{name, name}; };
    // NUMERIC and DECIMAL are sub types 1 and 2 of the whole numbers, also without decimals.
    const bool exact = scale < 0 || subType == 1 || subType == 2;
    switch (type) {
    case 7: return exact ? numeric(4) : plain(QStringLiteral("SMALLINT"));
    case 8: return exact ? numeric(9) : plain(QStringLiteral("INTEGER"));
    case 16: return exact ? numeric(18) : plain(QStringLiteral("BIGINT"));
    case 10: return plain(QStringLiteral("FLOAT"));
    case 27: return scale < 0 ? numeric(15) : plain(QStringLiteral("DOUBLE PRECISION"));
    case 12: return plain(QStringLiteral("DATE"));
    case 13: return plain(QStringLiteral("TIME"));
    case 35: return plain(QStringLiteral("TIMESTAMP"));
    case 23: return plain(QStringLiteral("BOOLEAN"));
    case 14: return plain(QStringLiteral("CHAR(%1)").arg(length));
    case 37: return plain(QStringLiteral("VARCHAR(%1)").arg(length));
    case 261: return plain(QStringLiteral("BLOB SUB_TYPE %1").arg(subType));
    default: return plain(QStringLiteral("type %1").arg(type));
    }
}

// A default's compiled form as the value it gives: a literal (the only kind the program's defaults are) as its
// kind and value, whichever way the engine encoded it ("0" and "0.0" give the same nought); else its bytes.
QString defaultValue(const QByteArray& blr)
{
    const auto byte = [&blr](qsizetype i) { return i < blr.size() ? uchar(blr.at(i)) : 0; };
    const auto whole = [&blr](qsizetype at, int bytes) {
        qint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | uchar(blr.at(at + i));
        const int shift = 64 - 8 * bytes;
        return (v << shift) >> shift; // sign-extended
    };
    const auto bytesLeft = [&blr](qsizetype at) { return blr.size() - at; };
    const QString raw = QStringLiteral("blr ") + QString::fromLatin1(blr.toHex());
    // blr_version4 or 5, blr_literal, the value, blr_eoc.
    if ((byte(0) != 4 && byte(0) != 5) || byte(1) != 21 || byte(blr.size() - 1) != 76)
        return raw;
    const int type = byte(2);
    qsizetype at = 3;
    switch (type) {
    case 7:   // blr_short
    case 8:   // blr_long
    case 16: { // blr_int64
        const int bytes = type == 7 ? 2 : type == 8 ? 4 : 8;
        if (bytesLeft(at) != 1 + bytes + 1)
            return raw;
        const int scale = qint8(byte(at));
        QString digits = QString::number(qAbs(whole(at + 1, bytes)));
        const bool negative = whole(at + 1, bytes) < 0;
        if (scale < 0) {
            digits = digits.rightJustified(-scale + 1, u'0');
            digits.insert(digits.size() + scale, u'.');
            while (digits.endsWith(u'0'))
                digits.chop(1);
            if (digits.endsWith(u'.'))
                digits.chop(1);
        } else if (scale > 0 && digits != QLatin1String("0")) {
            digits += QString(scale, u'0');
        }
        return QStringLiteral("number ") + (negative && digits != QLatin1String("0") ? QStringLiteral("-") : QString()) + digits;
    }
    case 14: // blr_text: length, bytes
        if (bytesLeft(at) < 3 || bytesLeft(at) != 2 + whole(at, 2) + 1)
            return raw;
        return QStringLiteral("text ") + QString::fromLatin1(blr.mid(at + 2, whole(at, 2)).toHex());
    case 15: // blr_text2: character set, length, bytes
        if (bytesLeft(at) < 5 || bytesLeft(at) != 4 + whole(at + 2, 2) + 1)
            return raw;
        return QStringLiteral("text ") + QString::fromLatin1(blr.mid(at + 4, whole(at + 2, 2)).toHex());
    default:
        return raw;
    }
}

struct ColumnForm
{
    ColumnType type;
    int fieldType = 0;
    int length = 0;
    QByteArray defaultBlr; // the default the engine takes, the column's own or its domain's
    bool notNull = false;
    bool hasDefault = false;
};

struct TableForm
{
    bool plain = true; // a stored table of its own: no view, no external file, no temporary table
    QHash<QString, ColumnForm> columns;
};

struct TriggerForm
{
    QString table;
    int type = 0;
    int sequence = 0;
    bool active = true;
    QByteArray blr;

    bool operator==(const TriggerForm&) const = default;
};

struct ProcedureForm
{
    QString signature;
    QByteArray blr;

    bool operator==(const ProcedureForm&) const = default;
};

struct IndexForm
{
    QString table;
    QByteArray blr;
    bool unique = false;
    int direction = 0;

    bool operator==(const IndexForm&) const = default;
};

// One trigger as the catalogue keeps it, with the constraint it serves.
struct TriggerRow
{
    QString name;
    QString table; // empty for the database's own
    int type = 0;
    int sequence = 0;
    bool active = true;
    bool sourceNull = true;
    int systemFlag = 0;
    QString source;
    QByteArray blr;
    QString constraintType;
    QString constraintName;
    QString constraintTable;

    bool isCheckOf(const QString& of) const
    {
        return constraintType == QLatin1String("CHECK") && constraintTable == of && table == of && (type == 1 || type == 3);
    }
    // Compared with the program's checks: what the engine runs for it, on which event.
    QString checkForm() const { return QString::number(type) + u'\x1f' + QString::fromLatin1(blr.toHex()); }
};

// The keys of a database: which index enforces what. The engine checks a unique or foreign key through its
// index, whatever constraint names it; the actions of a foreign key (ON DELETE CASCADE ...) run as triggers.
struct Keys
{
    struct Index
    {
        QString table;
        QString columns;
        QString constraint; // the constraint the index serves, empty for none
        bool unique = false;
        bool active = true;
        QString references; // the index of the referenced key, for a foreign key
    };
    QHash<QString, Index> indexes;
    QHash<QString, ForeignKey> foreignKeys; // by constraint
};

// What of a database's schema is compared with the program's.
struct Catalogue
{
    QHash<QString, TableForm> tables;
    QHash<QString, ProcedureForm> procedures;
    QList<TriggerRow> triggers;
    QHash<QString, IndexForm> computedIndexes;
    Keys keys;
    QSet<QString> generators;
};

void readTables(db::Connection& c, Catalogue& out)
{
    {
        db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_BLR IS NULL, COALESCE(RDB$RELATION_TYPE, 0), "
                                           "TRIM(COALESCE(RDB$EXTERNAL_FILE, '')) FROM RDB$RELATIONS"));
        st.execute();
        while (st.next()) {
            const QString name = st.value(0).asString();
            if (isEngineName(name))
                continue;
            out.tables[name].plain = st.value(1).asBool() && st.value(2).asInt() == 0 && st.value(3).asString().isEmpty();
        }
    }
    db::Statement st(c, QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
        "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
        "COALESCE(F.RDB$FIELD_PRECISION, 0), RF.RDB$DEFAULT_VALUE, F.RDB$DEFAULT_VALUE, "
        "COALESCE(RF.RDB$NULL_FLAG, 0) = 1 OR COALESCE(F.RDB$NULL_FLAG, 0) = 1 "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"));
    st.execute();
    while (st.next()) {
        const QString table = st.value(0).asString();
        if (isEngineName(table))
            continue;
        ColumnForm column;
        column.fieldType = st.value(2).asInt();
        column.length = st.value(5).asInt();
        column.type = columnType(column.fieldType, st.value(3).asInt(), st.value(4).asInt(), column.length, st.value(6).asInt());
        column.hasDefault = !st.value(7).isNull() || !st.value(8).isNull();
        column.defaultBlr = !st.value(7).isNull() ? st.value(7).asBytes() : st.value(8).asBytes();
        column.notNull = st.value(9).asBool();
        out.tables[table].columns.insert(st.value(1).asString(), column);
    }
}

void readProcedures(db::Connection& c, Catalogue& out)
{
    QHash<QString, QStringList> parameters;
    {
        db::Statement st(c, QStringLiteral(
            "SELECT TRIM(P.RDB$PROCEDURE_NAME), TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, TRIM(P.RDB$FIELD_SOURCE), "
            "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, "
            "P.RDB$NULL_FLAG, P.RDB$DEFAULT_VALUE IS NOT NULL, P.RDB$PARAMETER_MECHANISM "
            "FROM RDB$PROCEDURE_PARAMETERS P LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
            "WHERE P.RDB$PACKAGE_NAME IS NULL ORDER BY P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"));
        st.execute();
        while (st.next())
            parameters[st.value(0).asString()]
                << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(st.value(2).asInt())
                       .arg(st.value(1).asString(),
                            parameterType(st.value(3).asString(), st.value(4).asInt(), st.value(5).asInt(),
                                          st.value(6).asInt(), st.value(7).asInt()))
                       .arg(st.value(8).asInt())
                       .arg(st.value(9).asBool())
                       .arg(st.value(10).asInt());
    }
    db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_BLR, RDB$ENGINE_NAME IS NOT NULL, "
                                       "COALESCE(RDB$SYSTEM_FLAG, 0), COALESCE(RDB$PROCEDURE_TYPE, 0) FROM RDB$PROCEDURES "
                                       "WHERE RDB$PACKAGE_NAME IS NULL"));
    st.execute();
    while (st.next()) {
        const QString name = st.value(0).asString();
        ProcedureForm form;
        // Another engine, or a system flag, is no procedure of the program's whatever it runs.
        form.signature = QStringLiteral("%1 %2 %3|").arg(st.value(2).asBool()).arg(st.value(3).asInt()).arg(st.value(4).asInt())
            + parameters.value(name).join(u',');
        form.blr = st.value(1).asBytes();
        out.procedures.insert(name, form);
    }
}

void readTriggers(db::Connection& c, Catalogue& out)
{
    db::Statement st(c, QStringLiteral(
        "SELECT TRIM(T.RDB$TRIGGER_NAME), TRIM(T.RDB$RELATION_NAME), T.RDB$TRIGGER_TYPE, COALESCE(T.RDB$TRIGGER_SEQUENCE, 0), "
        "COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0 AND T.RDB$ENGINE_NAME IS NULL, T.RDB$TRIGGER_SOURCE IS NULL, "
        "COALESCE(T.RDB$SYSTEM_FLAG, 0), T.RDB$TRIGGER_SOURCE, T.RDB$TRIGGER_BLR, "
        "TRIM(RC.RDB$CONSTRAINT_TYPE), TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(RC.RDB$RELATION_NAME) "
        "FROM RDB$TRIGGERS T LEFT JOIN RDB$CHECK_CONSTRAINTS CC ON CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = CC.RDB$CONSTRAINT_NAME "
        "AND RC.RDB$CONSTRAINT_TYPE IN ('CHECK', 'FOREIGN KEY') ORDER BY T.RDB$TRIGGER_NAME"));
    st.execute();
    while (st.next()) {
        TriggerRow t;
        t.name = st.value(0).asString();
        t.table = st.value(1).isNull() ? QString() : st.value(1).asString();
        t.type = st.value(2).asInt();
        t.sequence = st.value(3).asInt();
        t.active = st.value(4).asBool();
        t.sourceNull = st.value(5).asBool();
        t.systemFlag = st.value(6).asInt();
        t.source = st.value(7).asString();
        t.blr = st.value(8).asBytes();
        t.constraintType = st.value(9).isNull() ? QString() : st.value(9).asString();
        t.constraintName = st.value(10).isNull() ? QString() : st.value(10).asString();
        t.constraintTable = st.value(11).isNull() ? QString() : st.value(11).asString();
        out.triggers << t;
    }
}

void readKeys(db::Connection& c, Catalogue& out)
{
    Keys& keys = out.keys;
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
            "WHERE RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND RC.RDB$RELATION_NAME = I.RDB$RELATION_NAME), "
            "COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0, I.RDB$EXPRESSION_BLR, COALESCE(I.RDB$INDEX_TYPE, 0) "
            "FROM RDB$INDICES I"));
        st.execute();
        while (st.next()) {
            const QString name = st.value(0).asString();
            Keys::Index index;
            index.table = st.value(1).asString();
            index.columns = segments.value(name).join(QStringLiteral(", "));
            index.unique = st.value(2).asInt() != 0;
            index.references = st.value(3).isNull() ? QString() : st.value(3).asString();
            index.constraint = st.value(4).isNull() ? QString() : st.value(4).asString();
            index.active = st.value(5).asBool();
            if (!st.value(6).isNull()) {
                // An expression index runs its expression at every write of its table.
                out.computedIndexes.insert(name, {index.table, st.value(6).asBytes(), index.unique, st.value(7).asInt()});
                index.columns = QStringLiteral("COMPUTED");
            }
            keys.indexes.insert(name, index);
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
}

Catalogue readCatalogue(db::Connection& c)
{
    Catalogue out;
    readTables(c, out);
    readProcedures(c, out);
    readTriggers(c, out);
    readKeys(c, out);
    db::Statement st(c, QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS"));
    st.execute();
    while (st.next())
        if (!isEngineName(st.value(0).asString()))
            out.generators.insert(st.value(0).asString());
    return out;
}

// The program's schema and code as this engine compiles them: a database made from the create script and upgraded.
struct Reference
{
    QHash<QString, TableForm> tables;
    QHash<QString, ProcedureForm> procedures;
    QHash<QString, TriggerForm> triggers;
    QHash<QString, QStringList> checks;    // table -> the sorted forms of its check triggers
    QHash<QString, QSet<QString>> checkSources; // table -> the normalized texts of its checks
    QHash<QString, IndexForm> computedIndexes;
    QSet<QString> uniqueKeys;              // "TABLE (A, B)"
    QHash<QString, ForeignKey> foreignKeys; // by key text
    QSet<QString> generators;
};

Reference referenceOf(db::Connection& c)
{
    const Catalogue catalogue = readCatalogue(c);
    Reference r;
    r.tables = catalogue.tables;
    r.procedures = catalogue.procedures;
    r.computedIndexes = catalogue.computedIndexes;
    r.generators = catalogue.generators;
    for (const TriggerRow& t : catalogue.triggers) {
        if (isEngineName(t.table) || t.table.isEmpty())
            continue;
        if (t.isCheckOf(t.table)) {
            r.checks[t.table] << t.checkForm();
            r.checkSources[t.table].insert(normalized(t.source));
        } else if (t.constraintType.isEmpty()) {
            r.triggers.insert(t.name, {t.table, t.type, t.sequence, t.active, t.blr});
        }
    }
    for (QStringList& forms : r.checks)
        forms.sort();
    for (const Keys::Index& index : catalogue.keys.indexes)
        if (index.unique && index.active && r.tables.contains(index.table))
            r.uniqueKeys.insert(index.table + QStringLiteral(" (") + index.columns + u')');
    for (const ForeignKey& key : catalogue.keys.foreignKeys)
        r.foreignKeys.insert(key.key, key);
    return r;
}

std::mutex& referenceMutex()
{
    static std::mutex m;
    return m;
}

std::optional<Reference>& storedReference()
{
    static std::optional<Reference> r;
    return r;
}

Reference makeReference()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw db::DbError(QStringLiteral("Geen tijdelijke map voor de controle van de database: %1").arg(dir.errorString()));
    db::ConnectParams params;
    params.database = dir.filePath(QStringLiteral("referentie.fdb"));
    // Thrown away after reading: nothing in it needs to survive a crash.
    createDatabase(params, false);
    db::Connection c;
    c.open(params);
    UpgradeOptions upgrade;
    upgrade.dbaseFolder = dir.path();
    upgrade.writeIniVersion = false;
    upgrade.madeByProgram = true;
    upgradeSchema(c, upgrade);
    c.commit();
    Reference r = referenceOf(c);
    c.close();
    return r;
}

const Reference& reference()
{
    std::lock_guard lock(referenceMutex());
    std::optional<Reference>& r = storedReference();
    if (!r)
        r = makeReference();
    return *r;
}

bool isProgramTable(const QString& table)
{
    return reference().tables.contains(table);
}

void addNamed(QStringList& found, const QString& kind, db::Connection& c, const char* sql)
{
    db::Statement st(c, QString::fromLatin1(sql));
    st.execute();
    while (st.next())
        found << kind + u' ' + st.value(0).asString().trimmed();
}

// One of the program's foreign keys, with its actions or without: an earlier version's key that only refuses a
// change (RESTRICT) changes nothing.
bool isProgramForeignKey(const ForeignKey& key)
{
    const auto own = reference().foreignKeys.constFind(key.key);
    if (own == reference().foreignKeys.constEnd())
        return false;
    const auto allowed = [](const QString& rule, const QString& program) {
        return rule == program || rule == QLatin1String("RESTRICT");
    };
    return allowed(key.onDelete, own->onDelete) && allowed(key.onUpdate, own->onUpdate);
}

// Its actions as the engine runs them: the trigger type of each (AFTER UPDATE, AFTER DELETE) on the referenced table.
QSet<int> actionTriggerTypes(const ForeignKey& key)
{
    QSet<int> types;
    if (key.onUpdate != QLatin1String("RESTRICT"))
        types.insert(4);
    if (key.onDelete != QLatin1String("RESTRICT"))
        types.insert(6);
    return types;
}

void renew(SchemaFindings& found, const QString& shown, QStringList statements)
{
    found.renewable << shown;
    found.renewals.push_back({std::move(statements)});
}

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void checkProcedures(const Catalogue& file, SchemaFindings& found)
{
    const Reference& ref = reference();
    QStringList names = file.procedures.keys();
    names.sort();
    for (const QString& name : std::as_const(names)) {
        // Run only when named: one of the engine's names is none the program calls.
        if (isEngineName(name))
            continue;
        const auto own = ref.procedures.constFind(name);
        if (own == ref.procedures.constEnd())
            found.code << QStringLiteral("procedure ") + name;
        else if (!(file.procedures.value(name) == *own))
            renew(found, QStringLiteral("procedure ") + name,
                  {QString(scriptCode().procedures.value(name)).replace(QLatin1String("CREATE PROCEDURE"),
                                                                         QLatin1String("CREATE OR ALTER PROCEDURE"))});
    }
    QStringList own = ref.procedures.keys();
    own.sort();
    for (const QString& name : std::as_const(own))
        if (!file.procedures.contains(name))
            renew(found, QStringLiteral("procedure ") + name,
                  {scriptCode().procedures.value(name),
                   QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO SYSDBA").arg(name)});
}

void checkTriggers(const Catalogue& file, SchemaFindings& found)
{
    const Reference& ref = reference();
    // A trigger is judged by what it is: the engine's own on its own tables, a check constraint's, a foreign key's
    // actions, the program's, or another's. The system flag is the file's word, not a proof.
    QSet<QString> foreignChecks;
    QSet<QString> actions;
    QHash<QString, QStringList> programChecks;       // table -> forms of the checks that claim to be the program's
    QHash<QString, QSet<QString>> programConstraints; // table -> their constraint names
    QSet<QString> seen;
    for (const TriggerRow& t : file.triggers) {
        const QString shown = QStringLiteral("trigger ") + t.name + QStringLiteral(" op ") + t.table;
        if (t.table.isEmpty()) {
            found.code << QStringLiteral("databasetrigger ") + t.name;
            continue;
        }
        // The engine's own tables take no trigger of a script or a backup; those there are the engine's.
        if (isEngineName(t.table) && isEngineName(t.name))
            continue;
        if (t.isCheckOf(t.table)) {
            // The program's by what it runs, or (to be written again) by the text it shows.
            if (ref.checks.value(t.table).contains(t.checkForm()) || ref.checkSources.value(t.table).contains(normalized(t.source))) {
                programChecks[t.table] << t.checkForm();
                programConstraints[t.table].insert(t.constraintName);
            } else if (const QString check = t.table + u' ' + normalized(t.source); !foreignChecks.contains(check)) {
                foreignChecks.insert(check);
                found.code << QStringLiteral("CHECK op ") + t.table + QStringLiteral(": ") + t.source.simplified();
            }
            continue;
        }
        if (t.constraintType == QLatin1String("FOREIGN KEY")) {
            const ForeignKey key = file.keys.foreignKeys.value(t.constraintName);
            // The actions of a key between tables of another run on those tables only.
            if (!isProgramTable(t.table) && !isProgramTable(t.constraintTable) && t.active && t.sourceNull)
                continue;
            const QString action = t.constraintName + u' ' + QString::number(t.type);
            const bool fits = isProgramForeignKey(key) && t.active && t.sourceNull
                && key.key.section(QStringLiteral(" naar "), 1).startsWith(t.table + u' ')
                && actionTriggerTypes(key).contains(t.type) && !actions.contains(action);
            actions.insert(action);
            if (!fits)
                found.code << shown + QStringLiteral(" (van sleutel ") + t.constraintName + u')';
            continue;
        }
        const auto own = ref.triggers.constFind(t.name);
        if (own == ref.triggers.constEnd()) {
            found.code << shown;
            continue;
        }
        seen.insert(t.name);
        // What a system flag hides cannot be written again as the program's.
        if (t.systemFlag != 0) {
            found.code << shown + QStringLiteral(" (gewijzigd)");
            continue;
        }
        if (!(TriggerForm{t.table, t.type, t.sequence, t.active, t.blr} == *own))
            renew(found, QStringLiteral("trigger ") + t.name,
                  {QString(scriptCode().triggers.value(t.name)).replace(QLatin1String("CREATE TRIGGER"),
                                                                         QLatin1String("RECREATE TRIGGER"))});
    }
    QStringList own = ref.triggers.keys();
    own.sort();
    for (const QString& name : std::as_const(own))
        if (!seen.contains(name))
            renew(found, QStringLiteral("trigger ") + name, {scriptCode().triggers.value(name)});
    // The program's checks of a table as the engine runs them, else all of them dropped and made again.
    QStringList tables = ref.checks.keys();
    tables.sort();
    for (const QString& table : std::as_const(tables)) {
        QStringList forms = programChecks.value(table);
        forms.sort();
        if (forms == ref.checks.value(table) || !file.tables.contains(table))
            continue;
        QStringList statements;
        QStringList constraints = programConstraints.value(table).values();
        constraints.sort();
        for (const QString& constraint : std::as_const(constraints))
            statements << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, quoted(constraint));
        for (const QString& check : scriptCode().checks.value(table))
            statements << QStringLiteral("ALTER TABLE %1 ADD %2").arg(table, check);
        renew(found, QStringLiteral("CHECK op ") + table, statements);
    }
}

// A computed index runs its expression at every write of its table: only the program's own (by name), compiled
// as the program compiles it, may stand; the program's is written again otherwise. One the upgrade makes may be
// missing.
void checkComputedIndexes(const Catalogue& file, SchemaFindings& found)
{
    const Reference& ref = reference();
    QStringList names = file.computedIndexes.keys();
    names.sort();
    for (const QString& name : std::as_const(names)) {
        const IndexForm& index = file.computedIndexes[name];
        if (isEngineName(index.table))
            continue;
        const auto own = ref.computedIndexes.constFind(name);
        if (own == ref.computedIndexes.constEnd())
            found.code << QStringLiteral("berekende index ") + name + QStringLiteral(" op ") + index.table;
        else if (!(index == *own))
            renew(found, QStringLiteral("berekende index ") + name,
                  {QStringLiteral("DROP INDEX ") + quoted(name), scriptCode().computedIndexes.value(name)});
    }
}

// Unique and foreign keys refuse rows and a foreign key's actions change other tables: only the program's own,
// with their rules, may stand, and each of the program's must.
void checkKeys(const Catalogue& file, SchemaFindings& found)
{
    const Reference& ref = reference();
    const Keys& keys = file.keys;
    QStringList names = keys.indexes.keys();
    names.sort();
    QSet<QString> uniqueKeys;
    QSet<QString> foreignKeys;
    for (const QString& name : std::as_const(names)) {
        const Keys::Index& index = keys.indexes[name];
        if (isEngineName(index.table))
            continue;
        const QString shown = index.constraint.isEmpty() ? name : index.constraint;
        const bool ours = isProgramTable(index.table);
        const QString unique = index.table + QStringLiteral(" (") + index.columns + u')';
        if (ours && index.unique && !ref.uniqueKeys.contains(unique))
            found.code << QStringLiteral("unieke sleutel %1 op %2 (%3)").arg(shown, index.table, index.columns);
        if (index.unique && index.active)
            uniqueKeys.insert(unique);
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
        if (isProgramForeignKey(key) && index.active)
            foreignKeys.insert(key.key);
        else
            found.code << QStringLiteral("vreemde sleutel %1 van %2").arg(shown, key.text());
    }
    QStringList own = ref.uniqueKeys.values();
    own.sort();
    for (const QString& key : std::as_const(own))
        if (!uniqueKeys.contains(key) && file.tables.contains(key.section(u' ', 0, 0)))
            found.missing << QStringLiteral("sleutel ") + key;
    own = ref.foreignKeys.keys();
    own.sort();
    for (const QString& key : std::as_const(own))
        if (!foreignKeys.contains(key) && file.tables.contains(key.section(u' ', 0, 0)))
            found.missing << QStringLiteral("vreemde sleutel ") + ref.foreignKeys.value(key).text();
}

// The program's tables and columns, as the create script and the upgrade make them: every one there (but what
// the upgrade adds), a stored table of its own, each column of the program's type and default.
void checkTables(const Catalogue& file, SchemaFindings& found)
{
    const Reference& ref = reference();
    QStringList tables = ref.tables.keys();
    tables.sort();
    for (const QString& table : std::as_const(tables)) {
        const auto has = file.tables.constFind(table);
        if (has == file.tables.constEnd()) {
            if (!upgradeAddsTable(table))
                found.missing << table;
            continue;
        }
        if (!has->plain)
            found.differing << QStringLiteral("tabel %1 is geen gewone tabel").arg(table);
        const TableForm& own = ref.tables[table];
        QStringList columns = own.columns.keys();
        columns.sort();
        for (const QString& column : std::as_const(columns)) {
            const QString name = table + u'.' + column;
            const auto present = has->columns.constFind(column);
            if (present == has->columns.constEnd()) {
                if (!upgradeAddsColumn(table, column))
                    found.missing << name;
                continue;
            }
            const ColumnForm& want = own.columns[column];
            if (present->type.compared != want.type.compared
                && !upgradeWidensColumn(table, column, present->fieldType, present->length))
                found.differing << QStringLiteral("kolom %1 is %2 in plaats van %3").arg(name, present->type.shown, want.type.shown);
            // A default puts a value in every row written without one: another than the program's is refused, and
            // none where the program has one leaves the column empty, as an earlier version's may.
            if (present->hasDefault && (!want.hasDefault || defaultValue(present->defaultBlr) != defaultValue(want.defaultBlr)))
                found.differing << QStringLiteral("kolom %1 heeft een andere standaardwaarde").arg(name);
        }
    }
    QStringList generators = ref.generators.values();
    generators.sort();
    for (const QString& generator : std::as_const(generators))
        if (!file.generators.contains(generator) && !upgradeAddsGenerator(generator))
            found.missing << QStringLiteral("generator ") + generator;
}

// Columns that must hold a value refuse rows: of the program's tables, only those the program makes NOT NULL, and
// a column of another only with a value of its own.
void checkNotNull(const Catalogue& file, SchemaFindings& found)
{
    const Reference& ref = reference();
    QStringList tables = file.tables.keys();
    tables.sort();
    for (const QString& table : std::as_const(tables)) {
        const auto own = ref.tables.constFind(table);
        if (own == ref.tables.constEnd())
            continue;
        QStringList columns = file.tables[table].columns.keys();
        columns.sort();
        for (const QString& column : std::as_const(columns)) {
            const ColumnForm& has = file.tables[table].columns[column];
            if (!has.notNull)
                continue;
            const auto want = own->columns.constFind(column);
            if (want != own->columns.constEnd() ? want->notNull : has.hasDefault)
                continue;
            found.code << QStringLiteral("NOT NULL op ") + table + u'.' + column;
        }
    }
}

} // namespace

QStringList SchemaFindings::databaseTriggers() const
{
    QStringList out;
    for (const QString& name : code)
        if (name.startsWith(QLatin1String("databasetrigger ")))
            out << name;
    return out;
}

SchemaFindings inspectDatabase(db::Connection& connection)
{
    reference();
    const Catalogue file = readCatalogue(connection);
    SchemaFindings found;
    checkTables(file, found);
    // What an object is decides, never the system flag a file can set: only the engine's own names pass unread,
    // and of those only what runs when named or on the engine's own tables.
    checkTriggers(file, found);
    checkProcedures(file, found);
    addNamed(found.code, QStringLiteral("functie"), connection,
             "SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE RDB$PACKAGE_NAME IS NULL ORDER BY 1");
    addNamed(found.code, QStringLiteral("package"), connection,
             "SELECT RDB$PACKAGE_NAME FROM RDB$PACKAGES WHERE RDB$PACKAGE_NAME NOT STARTING 'RDB$' "
             "AND RDB$PACKAGE_NAME NOT STARTING 'MON$' AND RDB$PACKAGE_NAME NOT STARTING 'SEC$' ORDER BY 1");
    addNamed(found.code, QStringLiteral("view"), connection,
             "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL "
             "AND RDB$RELATION_NAME NOT STARTING 'RDB$' AND RDB$RELATION_NAME NOT STARTING 'MON$' "
             "AND RDB$RELATION_NAME NOT STARTING 'SEC$' ORDER BY 1");
    addNamed(found.code, QStringLiteral("blobfilter"), connection, "SELECT RDB$FUNCTION_NAME FROM RDB$FILTERS ORDER BY 1");
    addNamed(found.code, QStringLiteral("berekende kolom"), connection,
             "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
             "WHERE F.RDB$COMPUTED_BLR IS NOT NULL AND RF.RDB$RELATION_NAME NOT STARTING 'RDB$' "
             "AND RF.RDB$RELATION_NAME NOT STARTING 'MON$' AND RF.RDB$RELATION_NAME NOT STARTING 'SEC$' ORDER BY 1");
    checkComputedIndexes(file, found);
    // A domain's check runs at each write of a column or parameter of that domain; the engine names the domains of
    // the columns it makes itself, so a name tells nothing here.
    addNamed(found.code, QStringLiteral("CHECK op domein"), connection,
             "SELECT F.RDB$FIELD_NAME FROM RDB$FIELDS F WHERE F.RDB$VALIDATION_BLR IS NOT NULL "
             "AND (F.RDB$FIELD_NAME NOT STARTING 'RDB$' "
             "OR EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME "
             "AND RF.RDB$RELATION_NAME NOT STARTING 'RDB$' AND RF.RDB$RELATION_NAME NOT STARTING 'MON$' "
             "AND RF.RDB$RELATION_NAME NOT STARTING 'SEC$') "
             "OR EXISTS (SELECT 1 FROM RDB$PROCEDURE_PARAMETERS P WHERE P.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) "
             "OR EXISTS (SELECT 1 FROM RDB$FUNCTION_ARGUMENTS A WHERE A.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)) "
             "ORDER BY 1");
    checkKeys(file, found);
    checkNotNull(file, found);
    return found;
}

void renewProgramCode(db::Connection& connection, const SchemaFindings& findings)
{
    if (findings.renewals.empty())
        return;
    try {
        for (const SchemaFindings::Renewal& renewal : findings.renewals)
            for (const QString& statement : renewal.statements)
                connection.execute(statement);
        connection.commit();
    } catch (...) {
        if (connection.isOpen())
            connection.rollback();
        throw;
    }
    qCInfo(lcCode).noquote() << "written again from the create script:" << findings.renewable.join(QStringLiteral(", "));
    const SchemaFindings after = inspectDatabase(connection);
    if (after.refused() || !after.renewable.isEmpty())
        throw db::DbError(QStringLiteral("De programmacode van de database kon niet worden vervangen door die van het "
                                         "programma (%1).")
                              .arg((after.code + after.differing + after.missing + after.renewable).join(QStringLiteral(", "))));
}

void rememberProgramReference(db::Connection& fresh)
{
    std::lock_guard lock(referenceMutex());
    if (!storedReference())
        storedReference() = referenceOf(fresh);
}

} // namespace kv::core::schema
