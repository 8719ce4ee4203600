/*
 * Looks up one company column of an AANVOERDERNRS row by auction and supplier number. When the
 * supplier's value is blank, it falls back to the main company's row (0, 0). The requested name is
 * trimmed and upper-cased, then matched against a fixed column list, so only listed names ever
 * enter the SQL text. The special name BEDRPCPLAATS reads two columns and joins them.
 */
#include "core/dmod/companydata.h"

#include "platform/db/statement.h"

namespace kv::core {

namespace {

// The columns a caller may ask for; the name reaches the SQL only from this list.
const char* const kCompanyColumns[] = {"AANVOERDERNR", "DESCRIPTION", "BEDRNAAM",    "BEDRADRES", "BEDRPC",
                                       "BEDRPLAATS",   "BEDRLANDCODE", "BEDRTEL",    "BEDRFAX",   "BEDRKVK",
                                       "BEDRBTW",      "BEDRBANKREK", "BEDREMAIL",   "BEDRWWW",   "BEDREAN",
                                       "BEDRGGN"};

// Compares exactly against the upper-cased name; a name not in the list gives null, which lookup
// turns into an empty text without querying.
const char* knownColumn(const QString& name)
{
    for (const char* column : kCompanyColumns)
        if (name == QLatin1String(column))
            return column;
    return nullptr;
}

QString lookup(kv::db::Connection& connection, int veilingNr, int aanvoerdernr, const QString& upperName)
{
    // For BEDRPCPLAATS both columns are read and joined with one space; an empty postcode gives
    // the place alone, with no leading space.
    const bool pcPlaats = upperName == QLatin1String("BEDRPCPLAATS");
    const char* column = pcPlaats ? "BEDRPC, BEDRPLAATS" : knownColumn(upperName);
    if (!column)
        return {};
    kv::db::Statement st(connection, QStringLiteral("SELECT %1 FROM AANVOERDERNRS WHERE JQVEILINGNR = :V AND "
                                                    "AANVOERDERNR = :A")
                                         .arg(QLatin1String(column)));
    st.bind(QStringLiteral("V"), veilingNr);
    st.bind(QStringLiteral("A"), aanvoerdernr);
    st.execute();
    if (!st.next())
        return {};
    if (pcPlaats) {
        const QString pc = st.value(0).asString();
        const QString plaats = st.value(1).asString();
        return pc.isEmpty() ? plaats : pc + QLatin1Char(' ') + plaats;
    }
    return st.value(0).isNull() ? QString() : st.value(0).asString();
}

} // namespace

QString GetBedrijfsgegeven(kv::db::Connection& connection, int veilingNr, int aanvoerdernr, const QString& fieldName)
{
    const QString name = fieldName.trimmed().toUpper();
    // Supplier number 0 always means the main company's row, whatever auction number was passed.
    if (aanvoerdernr == 0)
        veilingNr = 0;
    QString value = lookup(connection, veilingNr, aanvoerdernr, name);
    // The fallback runs only for a non-zero supplier, since for 0 the first lookup already read
    // the main company's row.
    if (value.trimmed().isEmpty() && aanvoerdernr != 0)
        value = lookup(connection, 0, 0, name);
    return value;
}

} // namespace kv::core
