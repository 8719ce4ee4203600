#include "core/schema/upgrade.h"

#include "core/notes/issuednumbers.h"
#include "core/schema/dbaseini.h"
#include "core/schema/programcode.h"
#include "core/schema/schema.h"
#include "core/settings/generalkeys.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/filefailure.h"
#include "platform/text/cp1252.h"

#include <QDir>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QLoggingCategory>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace kv::core::schema {

namespace {

Q_LOGGING_CATEGORY(lcSchema, "kv.schema")

struct ColumnStep
{
    enum Kind { Add, Drop };
    Kind kind;
    const char* table;
    const char* column;
    const char* type;
};

// In order. The yes/no domain is named quoted: unquoted BOOLEAN is the engine's own type.
const ColumnStep kStepsBeforeBankAccount[] = {
    {ColumnStep::Add, "AVBRIEVEN", "BLOEMISTENKLOK", "\"BOOLEAN\""},
    {ColumnStep::Add, "AVBRIEVEN", "EIGENKARVOLGNR", "INTEGER"},
    {ColumnStep::Add, "AVPARTIJEN", "PNWAGENS", "INTEGER"},
    {ColumnStep::Add, "AVPARTIJEN", "PFSTNPERWGN", "INTEGER"},
    {ColumnStep::Add, "AVPARTIJEN", "PFUSTPRIJS", "CURRENCY"},
    {ColumnStep::Add, "AVBSNELCODES", "PFUSTPRIJS", "CURRENCY"},
    {ColumnStep::Add, "AFLEVFUST", "PRIJS", "CURRENCY"},
    {ColumnStep::Drop, "AVPARTIJEN", "NWAGENSPARTIJ", nullptr},
    {ColumnStep::Add, "EANCOMNRS", "NADFLA", "INTEGER"},
    {ColumnStep::Drop, "SETTINGS", "EDAlevdatemargin", nullptr},
    {ColumnStep::Add, "SETTINGS", "EDALEVDATEMARGIN", "INTEGER DEFAULT 28"},
    {ColumnStep::Add, "SETTINGS", "LASTUPDATE_PRODUCTCODES", "DATE"},
    {ColumnStep::Add, "SETTINGS", "LASTUPDATE_EANCOMCODES", "DATE"},
    {ColumnStep::Add, "SETTINGS", "LASTUPDATE_EANLOCCODES", "DATE"},
    {ColumnStep::Add, "SETTINGS", "LASTUPDATE_FUSTCODES", "DATE"},
    {ColumnStep::Add, "SETTINGS", "LASTUPDATE_SKCODES", "DATE"},
    {ColumnStep::Add, "SETTINGS", "LASTUPDATE_SKVALUECODES", "DATE"},
};

const ColumnStep kStepsAfterBankAccount[] = {
    {ColumnStep::Add, "SETTINGS", "BTWPERC", "FLOAT DEFAULT 6"},
    {ColumnStep::Add, "SETTINGS", "FUSTBTWPERC", "FLOAT"},
    {ColumnStep::Add, "SETTINGS", "ARBEIDBTWPERC", "FLOAT"},
    {ColumnStep::Add, "SETTINGS", "OVERIGBTWPERC", "FLOAT"},
    {ColumnStep::Add, "AVPARTIJEN", "IDCDATA", "INTEGER"},
    {ColumnStep::Add, "AVBSNELCODES", "IDCDATA", "INTEGER"},
    {ColumnStep::Add, "SETTINGS", "TEXTENCODING", "VARCHAR(10)"},
    // The sending time of the auction's answer booked last on a note: an older one is not booked over it.
    {ColumnStep::Add, "AVBRIEVEN", "EABRESPONSEDATE", "TIMESTAMP"},
};

// The indexes of the create script that the program's lookups need, made where a database lacks them: a
// settlement finds its buyers by the auction's numbers and its notes by supplier and sale date, the status bar
// counts the notes waiting for the outbox, a new note finds the newest note of its list and auction and whether
// its number is taken, a new picture's file takes a name no row holds in any letter case, an order read again finds
// its rows.
struct IndexStep
{
    const char* name;
    const char* table;
    const char* column;     // the column an index of an expression reads
    const char* definition; // after "CREATE [DESCENDING] INDEX <name> ON <table> "
    bool descending = false;
};
const IndexStep kIndexSteps[] = {
    {"AVBRIEVEN_EABWAITING", "AVBRIEVEN", "STATUS", "COMPUTED BY (SUBSTRING(STATUS FROM 2 FOR 1))"},
    {"AVBRIEVEN_SUPPLIERDATE", "AVBRIEVEN", "SELLDATE", "(AANVOERDERNR, SELLDATE)"},
    {"AVBRIEVEN_LASTNOTE", "AVBRIEVEN", "SELLDATE", "(IDSCHED, JQVEILINGNR, SELLDATE, ID)", true},
    {"AVBRIEVEN_LISTNUMBER", "AVBRIEVEN", "ABVOLGNR", "(IDSCHED, JQVEILINGNR, ABVOLGNR)"},
    {"EANCOMNRS_FHNR", "EANCOMNRS", "FHNR", "(FHNR)"},
    {"EANCOMNRS_PLANTIONNR", "EANCOMNRS", "PLANTIONNR", "(PLANTIONNR)"},
    {"IMAGES_PATHNAME", "IMAGES", "IMAGEPATH", "COMPUTED BY (LOWER(TRIM(IMAGEPATH)))"},
    {"IMAGES_ORIGNAME", "IMAGES", "IMAGEPATHORIG", "COMPUTED BY (LOWER(TRIM(IMAGEPATHORIG)))"},
    {"ORDERLINES_ORDER", "ORDERLINES", "BY_ON", "(BY_ON, DOCID, DOCVERSION)"},
};

// Only where the orders table is: an order line's own line number.
const ColumnStep kOrderLineNumber{ColumnStep::Add, "ORDERLINES", "LINENR", "INTEGER"};

constexpr int kBankAccountLength = 34;

// SETTINGS.TEXTENCODING once every binary text column holds Windows-1252 only.
const char* const kTextEncoding = "WIN1252";

// The binary columns that hold text, with the key of their rows and the column that names a row in the log.
struct BinaryTextColumn
{
    const char* table;
    const char* key;
    const char* name;
    const char* column;
};
const BinaryTextColumn kBinaryTextColumns[] = {
    {"AVBRIEVEN", "ID", "ABVOLGNR", "EMAILMEMO"},
    {"AVBRIEVEN", "ID", "ABVOLGNR", "RFIDWAGENNRS"},
};

// Shows the progress box and the hourglass for the time of the upgrade, also when a step fails.
class ProgressGuard
{
public:
    explicit ProgressGuard(const UpgradeHooks& hooks) : m_hooks(hooks)
    {
        if (m_hooks.showProgress)
            m_hooks.showProgress(QStringLiteral("Updaten database tables...."));
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_cursor = true;
        }
    }
    ~ProgressGuard()
    {
        if (m_hooks.hideProgress)
            m_hooks.hideProgress();
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
    }
    void set(int percent) const
    {
        if (m_hooks.setProgress)
            m_hooks.setProgress(percent);
    }

private:
    const UpgradeHooks& m_hooks;
    bool m_cursor = false;
};

void runStep(db::Connection& c, const ColumnStep& step)
{
    db::Params p;
    p.insert(QStringLiteral("T"), QString::fromLatin1(step.table));
    p.insert(QStringLiteral("C"), QString::fromLatin1(step.column));
    if (step.kind == ColumnStep::Add) {
        p.insert(QStringLiteral("D"), QString::fromLatin1(step.type));
        c.execute(QStringLiteral("EXECUTE PROCEDURE ADD_COLUMN(:T, :C, :D)"), p);
    } else {
        c.execute(QStringLiteral("EXECUTE PROCEDURE DROP_COLUMN(:T, :C)"), p);
    }
}

// Widens AANVOERDERNRS.BEDRBANKREK to VARCHAR(34) unless it is that already, so that repeated
// upgrades do not add table formats.
void widenBankAccount(db::Connection& c)
{
    const QVariant length = c.scalar(QStringLiteral(
        "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = 'AANVOERDERNRS' AND RF.RDB$FIELD_NAME = 'BEDRBANKREK' "
        "AND F.RDB$FIELD_TYPE = 37"));
    if (!length.isNull() && length.toInt() == kBankAccountLength)
        return;
    db::Params p;
    p.insert(QStringLiteral("T"), QStringLiteral("AANVOERDERNRS"));
    p.insert(QStringLiteral("C"), QStringLiteral("BEDRBANKREK"));
    p.insert(QStringLiteral("D"), QStringLiteral("TYPE VARCHAR(%1)").arg(kBankAccountLength));
    c.execute(QStringLiteral("EXECUTE PROCEDURE ALTER_COLUMN(:T, :C, :D)"), p);
}

// The order lines' own line number. Lines stored before it was kept get none: their place in their order
// is no line number (it was wrong where a line group had been refused), and a re-sent order finds such a
// row by its product.
void addOrderLineNumber(db::Connection& c)
{
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ORDERLINES'")).toInt() == 0)
        return;
    runStep(c, kOrderLineNumber);
    c.commitRetaining();
}

bool hasTable(db::Connection& c, const QString& table)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"),
                    {{QStringLiteral("T"), table}})
               .toInt()
        > 0;
}

bool hasColumn(db::Connection& c, const char* table, const char* column);

bool hasIssuedNumbersNote(db::Connection& c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                   "AND RDB$FIELD_NAME = 'IDAVB'"),
                    {{QStringLiteral("T"), IssuedNumbersTable}})
               .toInt()
        > 0;
}

// The numbers documents took when they left the program, each with the note that keeps it and the total its
// document showed. Made once (a table of an earlier version gets the note, the total and room for a typed
// document number); the notes of an earlier version that show a document left give their numbers then.
void addIssuedNumbers(db::Connection& c)
{
    if (!hasTable(c, IssuedNumbersTable)) {
        c.execute(QStringLiteral("CREATE TABLE %1 (JQVEILINGNR INTEGER NOT NULL, ABVOLGNR VARCHAR(%2) NOT NULL, "
                                 "IDAVB BIGINT, BEDRAG CURRENCY, DOCUMENT VARCHAR(20), CONSTRAINT PK_%1 PRIMARY KEY (JQVEILINGNR, ABVOLGNR))")
                      .arg(IssuedNumbersTable)
                      .arg(kIssuedNumberLength));
        c.commitRetaining();
        c.execute(QStringLiteral("GRANT SELECT, INSERT, DELETE, REFERENCES, UPDATE ON %1 TO SYSDBA WITH GRANT OPTION")
                      .arg(IssuedNumbersTable));
        c.commitRetaining();
    } else if (!hasIssuedNumbersNote(c)) {
        // The key's column is widened without its key, which is made again after.
        const QString key = c.scalar(QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                                    "WHERE RDB$RELATION_NAME = :T AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                                     {{QStringLiteral("T"), IssuedNumbersTable}})
                                .toString();
        if (!key.isEmpty()) {
            // The name comes from the catalogue, quoted as an identifier.
            c.execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT \"%2\"").arg(IssuedNumbersTable, key));
            c.commitRetaining();
        }
        c.execute(QStringLiteral("ALTER TABLE %1 ADD IDAVB BIGINT, ADD BEDRAG CURRENCY, ADD DOCUMENT VARCHAR(20), "
                                 "ALTER ABVOLGNR TYPE VARCHAR(%2)")
                      .arg(IssuedNumbersTable)
                      .arg(kIssuedNumberLength));
        c.commitRetaining();
        c.execute(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (JQVEILINGNR, ABVOLGNR)").arg(IssuedNumbersTable));
        c.commitRetaining();
    } else {
        // Which document of its note took a number: unknown for the numbers kept before.
        if (!hasColumn(c, "UITGEGEVENAVBNRS", "DOCUMENT")) {
            c.execute(QStringLiteral("ALTER TABLE %1 ADD DOCUMENT VARCHAR(20)").arg(IssuedNumbersTable));
            c.commitRetaining();
        }
        return;
    }
    RememberAllIssuedNumbers(c);
    c.commitRetaining();
}

void addBookedSettlementParts(db::Connection& c)
{
    if (hasTable(c, BookedSettlementPartsTable))
        return;
    c.execute(QStringLiteral("CREATE TABLE %1 (BERICHT VARCHAR(80) NOT NULL, DEEL VARCHAR(40) NOT NULL, VERWERKT DATE, "
                             "CONSTRAINT PK_%1 PRIMARY KEY (BERICHT, DEEL))")
                  .arg(BookedSettlementPartsTable));
    c.commitRetaining();
    c.execute(QStringLiteral("GRANT SELECT, INSERT, DELETE, REFERENCES, UPDATE ON %1 TO SYSDBA WITH GRANT OPTION")
                  .arg(BookedSettlementPartsTable));
    c.commitRetaining();
}

bool hasGenerator(db::Connection& c, const QString& generator)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N"),
                    {{QStringLiteral("N"), generator}})
               .toInt()
           > 0;
}

void addControlReferences(db::Connection& c)
{
    if (hasGenerator(c, ControlReferencesGenerator))
        return;
    c.execute(QStringLiteral("CREATE GENERATOR %1").arg(ControlReferencesGenerator));
    c.commitRetaining();
}

void fixSettingsRow(db::Connection& c)
{
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0) {
        c.execute(QStringLiteral("INSERT INTO SETTINGS (BTWPERC) VALUES (6.0)"));
        c.commitRetaining();
    }
    c.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 28 WHERE COALESCE(EDALEVDATEMARGIN, 0) < 2"));
    c.execute(QStringLiteral("UPDATE SETTINGS SET BTWPERC = 6.0 WHERE BTWPERC IS NULL"));
    c.commitRetaining();
}

bool hasColumn(db::Connection& c, const char* table, const char* column)
{
    db::Params p;
    p.insert(QStringLiteral("T"), QString::fromLatin1(table));
    p.insert(QStringLiteral("C"), QString::fromLatin1(column));
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                   "AND RDB$FIELD_NAME = :C"),
                    p)
               .toInt()
        > 0;
}

// An index is made where its columns are: a database of another program's version may lack one.
void ensureIndexes(db::Connection& c)
{
    for (const IndexStep& step : kIndexSteps) {
        // The columns of a plain index, else the one its expression reads.
        const QString definition = QLatin1String(step.definition);
        const QStringList columns = definition.startsWith(u'(')
            ? definition.mid(1, definition.size() - 2).split(u',', Qt::SkipEmptyParts)
            : QStringList{QLatin1String(step.column)};
        if (!std::all_of(columns.begin(), columns.end(), [&](const QString& column) {
                return hasColumn(c, step.table, column.trimmed().toLatin1().constData());
            }))
            continue;
        const QVariant count = c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N"),
                                        {{QStringLiteral("N"), QString::fromLatin1(step.name)}});
        if (count.toInt() == 0)
            c.execute(QStringLiteral("CREATE %1INDEX %2 ON %3 %4")
                          .arg(step.descending ? QStringLiteral("DESCENDING ") : QString(), QLatin1String(step.name),
                               QLatin1String(step.table), QLatin1String(step.definition)));
    }
    c.commitRetaining();
}

// Earlier versions wrote some rows of the binary text columns as UTF-8. Those rows (valid UTF-8 beyond ASCII)
// are written again in Windows-1252, once: the mark in SETTINGS keeps a later upgrade from taking a text of
// this version for UTF-8. A row whose UTF-8 reading holds a character the code page lacks was written in
// Windows-1252 (its bytes only happen to be valid UTF-8): it keeps its bytes, and the log names it.
void convertEarlierUtf8Texts(db::Connection& c)
{
    if (holdsWindows1252Texts(c))
        return;
    for (const BinaryTextColumn& t : kBinaryTextColumns) {
        if (!hasColumn(c, t.table, t.column))
            continue;
        const QString table = QString::fromLatin1(t.table);
        const QString column = QString::fromLatin1(t.column);
        struct Converted
        {
            QVariant key;
            QString text;
        };
        std::vector<Converted> rows;
        db::Statement read(c, QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %3 IS NOT NULL")
                                  .arg(QLatin1String(t.key), QLatin1String(t.name), column, table));
        read.execute();
        while (read.next()) {
            QStringList lacking;
            if (const std::optional<QString> text = kv::utf8TextOf(read.value(2).asBytes(), &lacking))
                rows.push_back({read.value(0).variant(), *text});
            else if (!lacking.isEmpty())
                qCInfo(lcSchema).noquote() << QStringLiteral("%1.%2 of %3 %4 left as written: read as UTF-8 it would hold %5")
                                                  .arg(table, column, QLatin1String(t.name),
                                                       read.value(1).asString().trimmed(), kv::listedCharacters(lacking));
        }
        read.close();
        db::Statement write(
            c, QStringLiteral("UPDATE %1 SET %2 = :T WHERE %3 = :K").arg(table, column, QLatin1String(t.key)));
        for (const Converted& row : rows) {
            write.bind(QStringLiteral("T"), row.text);
            write.bind(QStringLiteral("K"), row.key);
            write.execute();
            write.close();
        }
        if (!rows.empty())
            qCInfo(lcSchema).noquote() << QStringLiteral("%1.%2: %3 rows written as UTF-8 converted to Windows-1252")
                                              .arg(table, column)
                                              .arg(rows.size());
    }
    db::Params p;
    p.insert(QStringLiteral("E"), QString::fromLatin1(kTextEncoding));
    c.execute(QStringLiteral("UPDATE SETTINGS SET TEXTENCODING = :E"), p);
    c.commitRetaining();
}

QString onlyLettersAndDigits(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out.append(ch);
    }
    return out;
}

void convertEarlierDatabase(db::Connection& c, const UpgradeOptions& o)
{
    const UpgradeHooks& h = o.hooks;
    if (!h.oldDatabaseExists || !h.convertOldDatabase || !h.confirm)
        return;
    if (!c.scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed().isEmpty())
        return;
    if (!h.oldDatabaseExists())
        return;
    const QString question =
        QStringLiteral("Deze %1 versie heeft een nieuw database systeem en de database op deze PC is nog van de oude versie."
                       "\r\n\r\nKlik op Ok (aanbevolen) om uw database te converteren waardoor u uw gegevens behoudt.")
            .arg(o.applicationTitle);
    if (!h.confirm(question))
        return;

    const QString iniPath = QDir(o.dbaseFolder).filePath(QString::fromLatin1(kDbaseIniName));
    const QString oldFolder = h.oldDatabaseFolder ? h.oldDatabaseFolder() : QString();
    if (!oldFolder.isEmpty()) {
        const QString oldIni = QDir(oldFolder).filePath(QString::fromLatin1(kDbaseIniName));
        // The settings file stays as it was unless the old one's copy is whole.
        if (QFile::exists(oldIni) && QDir(oldFolder).canonicalPath() != QDir(o.dbaseFolder).canonicalPath())
            kv::saveCopy(oldIni, iniPath);
    }

    h.convertOldDatabase();
    if (!c.isOpen())
        return;

    auto store = [&h](const settings::StringKey& key) { return h.storeString ? h.storeString(key.name()) : QString(); };
    auto fillBlank = [&c](const char* column, const QString& value) {
        db::Params p;
        p.insert(QStringLiteral("V"), value);
        c.execute(QStringLiteral("UPDATE SETTINGS SET %1 = :V WHERE TRIM(COALESCE(%1, '')) = ''").arg(QLatin1String(column)), p);
    };

    bool numberOk = false;
    int nextImage = readIniValue(iniPath, QStringLiteral("DBase"), QStringLiteral("NextImageIDnr"), QStringLiteral("1"))
                        .toInt(&numberOk);
    if (!numberOk)
        nextImage = 1;
    db::Params p;
    p.insert(QStringLiteral("N"), nextImage);
    c.execute(QStringLiteral("UPDATE SETTINGS SET NEXTIMAGEIDNR = :N WHERE COALESCE(NEXTIMAGEIDNR, 0) = 0"), p);
    fillBlank("IMAGENRPREFIX",
              onlyLettersAndDigits(readIniValue(iniPath, QStringLiteral("DBase"), QStringLiteral("ImageNrPrefix"))).left(4));
    fillBlank("LASTGLOBALAVBNRFH", store(keys::FHlastavb));
    fillBlank("LASTGLOBALAVBNRFHA", store(keys::VBAlastavb));
    fillBlank("LASTGLOBALAVBNRPLANTION", store(keys::VONlastavb));
    for (const auto& [column, key] : {std::pair{"LEVVOORW", &keys::Levvoorwaarden}, std::pair{"BETVOORW", &keys::Betvoorwaarden}}) {
        const QString value = store(*key);
        if (value.isEmpty())
            continue;
        db::Params v;
        v.insert(QStringLiteral("V"), value.left(240));
        c.execute(QStringLiteral("UPDATE SETTINGS SET %1 = :V WHERE %1 IS NULL").arg(QLatin1String(column)), v);
    }
    c.commitRetaining();
}

} // namespace

ForeignDatabaseError::ForeignDatabaseError(const QStringList& missing, const QStringList& code, const QStringList& differing)
    : std::runtime_error("not a database of this program: " + (missing + code + differing).join(QStringLiteral(", ")).toStdString())
    , m_missing(missing)
    , m_code(code)
    , m_differing(differing)
{
}

ForeignDatabaseError::ForeignDatabaseError(const SchemaFindings& findings)
    : ForeignDatabaseError(findings.missing, findings.code, findings.differing)
{
}

bool holdsIssuedNumbers(db::Connection& connection)
{
    return hasTable(connection, IssuedNumbersTable) && hasIssuedNumbersNote(connection)
        && hasColumn(connection, "UITGEGEVENAVBNRS", "DOCUMENT");
}

bool holdsBookedSettlementParts(db::Connection& connection)
{
    return hasTable(connection, BookedSettlementPartsTable);
}

bool holdsControlReferences(db::Connection& connection)
{
    return hasGenerator(connection, ControlReferencesGenerator);
}

bool holdsResponseDates(db::Connection& connection)
{
    return hasColumn(connection, "AVBRIEVEN", "EABRESPONSEDATE");
}

bool holdsWindows1252Texts(db::Connection& connection)
{
    return hasColumn(connection, "SETTINGS", "TEXTENCODING")
        && connection.scalar(QStringLiteral("SELECT FIRST 1 TEXTENCODING FROM SETTINGS")).toString().trimmed()
               == QLatin1String(kTextEncoding);
}

QStringList binaryTextColumns(const QString& table)
{
    QStringList columns;
    for (const BinaryTextColumn& t : kBinaryTextColumns)
        if (table == QLatin1String(t.table))
            columns << QString::fromLatin1(t.column);
    return columns;
}

namespace {

bool added(const ColumnStep& step, const QString& table, const QString& column)
{
    return step.kind == ColumnStep::Add && table == QLatin1String(step.table) && column == QLatin1String(step.column);
}

} // namespace

bool upgradeAddsTable(const QString& table)
{
    return table == IssuedNumbersTable || table == BookedSettlementPartsTable;
}

bool upgradeAddsGenerator(const QString& generator)
{
    return generator == ControlReferencesGenerator;
}

bool upgradeAddsColumn(const QString& table, const QString& column)
{
    // The tables the upgrade makes it also completes, column by column.
    if (upgradeAddsTable(table))
        return true;
    const auto adds = [&](const ColumnStep& step) { return added(step, table, column); };
    return std::any_of(std::begin(kStepsBeforeBankAccount), std::end(kStepsBeforeBankAccount), adds)
        || std::any_of(std::begin(kStepsAfterBankAccount), std::end(kStepsAfterBankAccount), adds) || adds(kOrderLineNumber);
}

bool upgradeWidensColumn(const QString& table, const QString& column, int fieldType, int length)
{
    if (table == IssuedNumbersTable && column == QLatin1String("ABVOLGNR"))
        return fieldType == 37 && length <= kIssuedNumberLength;
    return table == QLatin1String("AANVOERDERNRS") && column == QLatin1String("BEDRBANKREK") && fieldType == 37
        && length <= kBankAccountLength;
}

QString findingsText(const QStringList& missing, const QStringList& code, const QStringList& differing, const QString& own)
{
    constexpr qsizetype kShown = 4;
    const auto named = [](const QStringList& listed) {
        QString names = listed.mid(0, kShown).join(QStringLiteral(", "));
        if (listed.size() > kShown)
            names += QStringLiteral(" en %1 andere").arg(listed.size() - kShown);
        return names;
    };
    QString text;
    if (!missing.isEmpty())
        text += QStringLiteral(" (ontbrekend: %1)").arg(named(missing));
    QStringList parts;
    if (!code.isEmpty())
        parts << QStringLiteral("bevat programmacode die niet van %1 is (%2)").arg(own, named(code));
    if (!differing.isEmpty())
        parts << QStringLiteral("wijkt af van het schema van %1 (%2)").arg(own, named(differing));
    if (!parts.isEmpty())
        text += QStringLiteral(": zij ") + parts.join(QStringLiteral(" en "));
    return text;
}

QString foreignDatabaseText(const QString& database, const QStringList& missing, const QString& applicationTitle,
                            const QStringList& code)
{
    return foreignDatabaseText(database, ForeignDatabaseError(missing, code), applicationTitle);
}

QString foreignDatabaseText(const QString& database, const ForeignDatabaseError& error, const QString& applicationTitle)
{
    QString text = error.unrenewed().isEmpty() || !error.missing().isEmpty() || !error.code().isEmpty()
            || !error.differing().isEmpty()
        ? QStringLiteral("De database %1 is niet herkend als een %2 database").arg(database, applicationTitle)
            + findingsText(error.missing(), error.code(), error.differing(), applicationTitle) + QStringLiteral(".\r\n")
        : QStringLiteral("De database %1 bevat programmacode van %2 in een andere vorm dan %2 haar maakt (%3), en de "
                         "gebruiker waarmee %2 verbindt mag die niet vervangen: alleen de eigenaar van de database of "
                         "SYSDBA mag dat. Open de database eenmaal als eigenaar of SYSDBA.\r\n")
              .arg(database, applicationTitle, error.unrenewed().join(QStringLiteral(", ")));
    QStringList ran;
    for (const QString& name : error.code())
        if (name.startsWith(QLatin1String("databasetrigger ")))
            ran << name;
    if (error.checkedAfterOpen() && !ran.isEmpty())
        text += QStringLiteral("De database is daarom niet gebruikt. Haar eigen programmacode (%1) heeft bij het openen al "
                               "gedraaid en kan de database gewijzigd hebben: alleen de eigenaar van de database of SYSDBA "
                               "kan haar openen zonder die code te laten draaien.")
                    .arg(ran.join(QStringLiteral(", ")));
    else
        text += QStringLiteral("De database is daarom niet geopend en niet gewijzigd.");
    return text + QStringLiteral("\r\n\r\nKies de juiste %1 database, of zet uw laatste %1 database backup terug.").arg(applicationTitle);
}

void refuseForeignDatabase(db::Connection& connection)
{
    if (const SchemaFindings findings = inspectDatabase(connection); findings.refused())
        throw ForeignDatabaseError(findings);
}

QStringList admitDatabase(db::Connection& connection)
{
    const SchemaFindings findings = inspectDatabase(connection);
    if (findings.refused())
        throw ForeignDatabaseError(findings);
    renewProgramCode(connection, findings);
    return findings.renewable;
}

void upgradeSchema(db::Connection& connection, const UpgradeOptions& options)
{
    // Another program's database, or one with code of another, is left exactly as it is; the steps below call the
    // program's own procedures, whatever a file stored under their names.
    if (!options.madeByProgram)
        admitDatabase(connection);

    std::optional<ProgressGuard> progress;
    if (!options.madeByProgram)
        progress.emplace(options.hooks);
    const auto set = [&progress](int percent) {
        if (progress)
            progress->set(percent);
    };
    set(0);
    set(10);

    try {
        for (const ColumnStep& step : kStepsBeforeBankAccount)
            runStep(connection, step);
        widenBankAccount(connection);
        for (const ColumnStep& step : kStepsAfterBankAccount)
            runStep(connection, step);
        connection.commitRetaining();
        addOrderLineNumber(connection);
        ensureIndexes(connection);
        addIssuedNumbers(connection);
        addBookedSettlementParts(connection);
        addControlReferences(connection);

        fixSettingsRow(connection);
    } catch (...) {
        if (connection.isOpen())
            connection.rollback();
        throw;
    }

    convertEarlierDatabase(connection, options);
    try {
        if (connection.isOpen())
            convertEarlierUtf8Texts(connection);
    } catch (...) {
        if (connection.isOpen())
            connection.rollback();
        throw;
    }

    set(90);
    db::Params p;
    p.insert(QStringLiteral("V"), options.programVersion);
    connection.execute(QStringLiteral("UPDATE SETTINGS SET DBASEVERSION = :V"), p);
    connection.commitRetaining();
    if (options.writeIniVersion)
        writeIniValue(QDir(options.dbaseFolder).filePath(QString::fromLatin1(kDbaseIniName)), QStringLiteral("DBase"),
                      QStringLiteral("Version"), options.programVersion);

    if (options.hooks.deleteStoreValue)
        options.hooks.deleteStoreValue(keys::UpdateDBase.name());
}

} // namespace kv::core::schema
