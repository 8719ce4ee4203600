/*
 * Enforces the rules of the supplier-number table AANVOERDERNRS, mostly through plain SQL on a
 * Connection, and fills own-company rows through a Dataset. EnsureMainCompanyRow creates the main
 * company row from the old store values. NextOwnCompanyNumber picks the numbers for new own rows.
 * The check functions either answer a question or throw CompanyRowError with one of the header's
 * messages.
 */
#include "core/settings/companyrows.h"

#include "core/settings/deliverykeys.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/settings/yqregistry.h"

namespace kv::core {

CompanyRowError::CompanyRowError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

namespace companyrows {

namespace {

// Binds a store key to the AANVOERDERNRS column its value goes into; key is a reference, so the
// table may only name keys with static lifetime.
struct LegacyKey
{
    const kv::settings::StringKey& key;
    const char* column;
};
// Company data kept in the store by earlier versions; BedrPCPlaats goes whole into the place.
const LegacyKey kLegacyKeys[] = {
    {keys::BedrNaam, "BEDRNAAM"},       {keys::BedrAdres, "BEDRADRES"}, {keys::BedrPCPlaats, "BEDRPLAATS"},
    {keys::Bedrtel, "BEDRTEL"},         {keys::Bedrfax, "BEDRFAX"},     {keys::BedrKvK, "BEDRKVK"},
    {keys::Bedrbtw, "BEDRBTW"},         {keys::Bedrbankrek, "BEDRBANKREK"}, {keys::Bedremail, "BEDREMAIL"},
    {keys::Bedrwww, "BEDRWWW"},         {keys::BedrEAN, "BEDREAN"},
};

} // namespace

bool EnsureMainCompanyRow(kv::db::Connection& connection, const kv::settings::TYqRegistry& reg)
{
    const int auctions = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM VEILINGNRS")).toInt();
    // This is tested before the existence check, so a table with three auctions throws even when
    // the main row already exists.
    if (auctions < 4)
        throw CompanyRowError(kIncompleteAuctions);
    if (connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0 AND AANVOERDERNR = 0"))
            .toInt() > 0)
        return false;

    // The column and placeholder lists grow in step, so column N pairs with value N, e.g. BEDRNAAM
    // with :BEDRNAAM; the two key columns take literal zeros.
    QStringList columns{QStringLiteral("JQVEILINGNR"), QStringLiteral("AANVOERDERNR")};
    QStringList values{QStringLiteral("0"), QStringLiteral("0")};
    kv::db::Params params;
    for (const LegacyKey& k : kLegacyKeys) {
        const QString text = reg.read(k.key);
        // An empty store value leaves its column out of this INSERT altogether.
        if (text.isEmpty())
            continue;
        const QString column = QString::fromLatin1(k.column);
        if (column == QLatin1String("BEDREAN")) {
            bool ok = false;
            // The text is trimmed before parsing, so " 12345 " is taken, while text with any
            // non-digit, like "12-345", is skipped.
            const qint64 ean = text.trimmed().toLongLong(&ok);
            if (!ok)
                continue; // an EAN that is no number cannot go into the number column
            params.insert(column, ean);
        } else {
            params.insert(column, text);
        }
        columns << column;
        values << QLatin1Char(':') + column;
    }
    // In a transaction of its own: a note being edited meanwhile is neither stored with it nor undoes it.
    const std::unique_ptr<kv::db::Transaction> own = connection.newTransaction();
    // Only column names from kLegacyKeys enter the SQL text; every value goes in through the bound
    // params.
    connection.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (%1) VALUES (%2)")
                           .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                       params, own.get());
    own->commit();
    return true;
}

void InitNewOwnCompany(kv::db::Dataset& ownRows, kv::db::Connection& connection)
{
    ownRows.fieldByName(QStringLiteral("JQVEILINGNR")).setValue(0);
    ownRows.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(NextOwnCompanyNumber(connection));
}

void SetOwnCompanyLogo(kv::db::Dataset& ownRows, const QByteArray& picture)
{
    if (!ownRows.isEditing())
        ownRows.edit();
    ownRows.fieldByName(QStringLiteral("LOGO")).setValue(picture);
}

int NextOwnCompanyNumber(kv::db::Connection& connection)
{
    // With no own row at all, the first one gets number 0, which makes it the main company.
    if (connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0")).toInt() == 0)
        return 0;
    // The search runs over every auction's rows. With numbers {0, 1, 2, 5}, the lowest number
    // whose successor is missing is 2, giving 3. When the lowest number is above 1, the answer is
    // 1.
    return connection
        .scalar(QStringLiteral(
            "SELECT CASE WHEN (MIN(AANVOERDERNR) IS NULL) OR (MIN(AANVOERDERNR)>1)\r\n"
            "THEN 1\r\n"
            "ELSE (SELECT MIN(t.AANVOERDERNR)+1\r\n"
            "FROM AANVOERDERNRS t\r\n"
            "WHERE NOT EXISTS (SELECT NULL FROM AANVOERDERNRS n WHERE n.AANVOERDERNR=t.AANVOERDERNR+1))\r\n"
            "END AS NextID FROM AANVOERDERNRS"))
        .toInt();
}

bool SupplierNumberExists(kv::db::Connection& connection, int veilingNr, int aanvoerdernr)
{
    return connection
               .scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = :V AND AANVOERDERNR = :NR"),
                       {{QStringLiteral("V"), veilingNr}, {QStringLiteral("NR"), aanvoerdernr}})
               .toInt() > 0;
}

void CheckOwnCompanyDelete(kv::db::Connection& connection, int aanvoerdernr)
{
    // The count includes the row about to be deleted, so own <= 1 means it is the last own-company
    // row; row 0 is refused whatever the count.
    const int own = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0")).toInt();
    if (aanvoerdernr == 0 || own <= 1)
        throw CompanyRowError(kMainCompanyDelete);
}

} // namespace companyrows
} // namespace kv::core
