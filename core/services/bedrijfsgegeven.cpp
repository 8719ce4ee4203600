/*
 * Reads one company field from AANVOERDERNRS for a supplier, falling back to the main company row
 * (0, 0). lookupCompanyField checks the requested name against a fixed column list, or the
 * combined BEDRPCPLAATS, before putting it into the SELECT text. The auction and supplier numbers
 * go in as bound parameters. GetBedrijfsgegeven asks for the supplier's row first and repeats the
 * lookup for (0, 0) when that gives blank text.
 */
#include "core/services/bedrijfsgegeven.h"

#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QStringList>

namespace kv::core {

namespace {

// The columns a caller may ask for; names reach the SQL only from this list.
const QStringList& companyColumns()
{
    static const QStringList columns{
        QStringLiteral("DESCRIPTION"), QStringLiteral("BEDRNAAM"),    QStringLiteral("BEDRADRES"),
        QStringLiteral("BEDRPC"),      QStringLiteral("BEDRPLAATS"),  QStringLiteral("BEDRLANDCODE"),
        QStringLiteral("BEDRTEL"),     QStringLiteral("BEDRFAX"),     QStringLiteral("BEDRKVK"),
        QStringLiteral("BEDRBTW"),     QStringLiteral("BEDRBANKREK"), QStringLiteral("BEDREMAIL"),
        QStringLiteral("BEDRWWW"),     QStringLiteral("BEDREAN"),     QStringLiteral("BEDRGGN"),
        QStringLiteral("AANVOERDERNR"), QStringLiteral("JQVEILINGNR"),
    };
    return columns;
}

QString lookupCompanyField(kv::db::Connection& connection, int veilingNr, int aanvoerdernr, const QString& field)
{
    // Case and surrounding blanks are ignored: " bedrnaam " is looked up as BEDRNAAM.
    const QString upper = field.trimmed().toUpper();
    const bool pcPlaats = upper == QLatin1String("BEDRPCPLAATS");
    if (!pcPlaats && !companyColumns().contains(upper))
        return {};
    const QString columns = pcPlaats ? QStringLiteral("BEDRPC, BEDRPLAATS") : upper;
    kv::db::Statement q(connection, QStringLiteral("SELECT %1 FROM AANVOERDERNRS WHERE JQVEILINGNR = :V AND "
                                                   "AANVOERDERNR = :NR")
                                        .arg(columns));
    q.bind(QStringLiteral("V"), veilingNr);
    q.bind(QStringLiteral("NR"), aanvoerdernr);
    q.execute();
    // No matching row gives empty text, which lets the caller fall back.
    if (!q.next())
        return {};
    if (pcPlaats) {
        const QString pc = q.value(0).asString();
        const QString plaats = q.value(1).asString();
        // An empty postcode gives just the place, with no leading blank; postcode "X" and place
        // "Y" give "X Y".
        return pc.isEmpty() ? plaats : pc + QLatin1Char(' ') + plaats;
    }
    // A NULL column gives empty text, so the main row is tried instead.
    if (q.value(0).isNull())
        return {};
    return q.value(0).asString();
}

} // namespace

QString GetBedrijfsgegeven(kv::db::Connection& connection, int veilingNr, int aanvoerdernr, const QString& fieldName)
{
    // Supplier 0 always means the main row, whatever veilingNr was passed.
    if (aanvoerdernr == 0)
        veilingNr = 0;
    QString value = lookupCompanyField(connection, veilingNr, aanvoerdernr, fieldName);
    // Whitespace-only text counts as blank. An unknown field name is empty in both lookups.
    if (value.trimmed().isEmpty() && aanvoerdernr != 0)
        value = lookupCompanyField(connection, 0, 0, fieldName);
    return value;
}

} // namespace kv::core
