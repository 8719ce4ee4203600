// Databases of the program's schema made otherwise, checked as every database that comes in is: refused, naming what
// the database lacks or holds otherwise, and left as it was; or taken with the program's own code written again from
// the create script, after which the upgrade and new rows run the program's code and every row stays.

#include "core/schema/programcode.h"
#include "core/schema/upgrade.h"
#include "platform/db/connection.h"
#include "tests/core/craftedschema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
namespace schema = kv::core::schema;
using kv::craft::Outcome;

namespace {

const craft::Case* const kCases[] = {
    &craft::kAddColumnDeletes, &craft::kNoteTriggerDeletes, &craft::kIndexFails,   &craft::kCheckFails,
    &craft::kDefaultHidden,    &craft::kPrimaryKeyDropped,  &craft::kForeignKeyDropped, &craft::kUniqueKeyDropped,
    &craft::kPriceInteger,     &craft::kPriceWithoutCents,  &craft::kDefault777,    &craft::kStatusDefault,
    &craft::kWithoutSortValues, &craft::kLackingAndLooping, &craft::kGeneratorDropped, &craft::kEarlierVersion,
};

int count(db::Connection& c, const char* sql)
{
    return c.scalar(QString::fromLatin1(sql)).toInt();
}

} // namespace

TEST(CraftedSchema, EachIsRefusedUnchangedOrRunsTheProgramsCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const craft::Case* c : kCases) {
        SCOPED_TRACE(c->name);
        const QString file = dir.filePath(QStringLiteral("binnen.fdb"));
        ASSERT_TRUE(craft::store().copy(*c, file));
        const QByteArray before = craft::pagesBeyondHeaderAndTip(file);
        ASSERT_FALSE(before.isEmpty());
        db::ConnectParams params;
        params.database = file;
        params.noDatabaseTriggers = true;
        db::Connection conn;
        conn.open(params);
        if (c->outcome == Outcome::Refused) {
            try {
                schema::admitDatabase(conn);
                ADD_FAILURE() << "taken";
            } catch (const schema::ForeignDatabaseError& e) {
                const QString text = schema::foreignDatabaseText(file, e, QStringLiteral("Kolvanta EAB"));
                EXPECT_TRUE(text.contains(QString::fromLatin1(c->named))) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("niet geopend en niet gewijzigd"))) << text.toStdString();
            }
            conn.close();
            EXPECT_TRUE(craft::pagesBeyondHeaderAndTip(file) == before) << "the refused database changed";
            continue;
        }
        EXPECT_FALSE(schema::admitDatabase(conn).isEmpty()) << "nothing written again";
        EXPECT_EQ(schema::inspectDatabase(conn).renewable, QStringList());
        // The upgrade of an earlier version runs the program's column procedures; the rows stay, new ones go in.
        QTemporaryDir ini;
        schema::UpgradeOptions upgrade;
        upgrade.dbaseFolder = ini.path();
        ASSERT_NO_THROW(schema::upgradeSchema(conn, upgrade));
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT DBASEVERSION FROM SETTINGS")).toString().trimmed(),
                  QStringLiteral(KV_PROGRAM_VERSION));
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'AVPARTIJEN' "
                              "AND RDB$FIELD_NAME = 'IDCDATA'"),
                  1);
        EXPECT_NO_THROW(conn.execute(QStringLiteral(
            "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, STATUS) VALUES (1, 1, '10', 1, ' 1')")));
        EXPECT_NO_THROW(conn.execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (ID, FLABELNAME, COLCOUNT) VALUES (2, 'Doos', 2)")));
        conn.commit();
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM AVPARTIJEN WHERE ID = 900"), 1);
        EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM AVBRIEVEN"), 2);
        conn.close();
    }
}
