// Note lookups within one run: the matching notes are read again for every lookup, numbers match
// without regard to case, and the note keeps its partijen.
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

const QDate kMessageDate(2026, 3, 10);

class EDALookupTest : public AflevDModTest
{
protected:
    qint64 note(int supplier, const QString& nr, int day, int partijen = 1, qint64 list = 0)
    {
        const qint64 id =
            conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, "
                                       "ABTYPE) VALUES (:L, :S, :N, 1, :D, 0) RETURNING ID"),
                        {{QStringLiteral("L"), list ? list : listId}, {QStringLiteral("S"), supplier}, {QStringLiteral("N"), nr},
                         {QStringLiteral("D"), QDate(2026, 3, day)}})
                .toLongLong();
        for (int n = 1; n <= partijen; ++n)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, "
                                        "AANTALPERFUST) VALUES (:A, :P, 100, 2, 50)"),
                         {{QStringLiteral("A"), id}, {QStringLiteral("P"), n}});
        conn.commitRetaining();
        return id;
    }

    // The ID of the note found, 0 when none.
    qint64 locate(const QString& supplier, const QString& nr)
    {
        QString nr6, main;
        int kar = 0, partijnr = 0, veiling = 0;
        if (!mod->LocateEDAcheckAVB(supplier, nr, QStringLiteral("A"), 1, kMessageDate, nr6, kar, partijnr, veiling,
                                    main))
            return 0;
        return mod->tbEDAcheckAVbrieven().value(QStringLiteral("ID")).toLongLong();
    }
};

} // namespace

TEST_F(EDALookupTest, numbersMatchWithoutCaseAndPerSupplier)
{
    const qint64 lower = note(500, QStringLiteral("ab123"), 11);
    const qint64 upper = note(500, QStringLiteral("CD456"), 11);
    const qint64 digits = note(500, QStringLiteral("12345"), 11);
    const qint64 other = note(501, QStringLiteral("12345"), 11);
    const struct
    {
        const char* supplier;
        const char* nr;
        qint64 id;
    } cases[] = {
        {"500", "AB123", lower}, {"500", "cd456", upper},
        {"500", "12345", digits}, {"501", "12345", other}, {"502", "12345", 0},
        {"500", "12346", 0},     {"500", "ab124", 0},
    };
    // One run: no CloseEDAcheck between the lookups.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nr) + " from " + c.supplier);
        EXPECT_EQ(locate(QLatin1String(c.supplier), QLatin1String(c.nr)), c.id);
    }
    mod->CloseEDAcheck();
}

TEST_F(EDALookupTest, aRunSeesWhatChangedBetweenLookups)
{
    const qint64 first = note(500, QStringLiteral("10001"), 11, 2);
    ASSERT_EQ(locate(QStringLiteral("500"), QStringLiteral("10001")), first);
    EXPECT_EQ(mod->tbEDAcheckAVpartijen().recordCount(), 2);

    // A note made (in another list) and a status written during the run are found at the next lookup.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = '04' WHERE ID = :ID"), {{QStringLiteral("ID"), first}});
    const qint64 week2 =
        conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 2') RETURNING ID")).toLongLong();
    const qint64 second = note(500, QStringLiteral("10002"), 12, 3, week2);
    ASSERT_EQ(locate(QStringLiteral("500"), QStringLiteral("10002")), second);
    EXPECT_EQ(mod->tbEDAcheckAVpartijen().recordCount(), 3);
    ASSERT_EQ(locate(QStringLiteral("500"), QStringLiteral("10001")), first);
    EXPECT_EQ(mod->tbEDAcheckAVbrieven().value(QStringLiteral("STATUS")).toString().trimmed(), QStringLiteral("04"));
    EXPECT_EQ(mod->tbEDAcheckAVpartijen().recordCount(), 2);

    // An edit left pending is dropped, as closing the notes did.
    mod->SetEDAcheckAVBStatusCode(5, true);
    ASSERT_EQ(locate(QStringLiteral("500"), QStringLiteral("10002")), second);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TRIM(STATUS) FROM AVBRIEVEN WHERE ID = %1").arg(first)).toString(),
              QStringLiteral("04"));

    // The whole period opens between lookups, and lookups go on after it.
    mod->OpenEDAcheck(1, 28, kMessageDate);
    EXPECT_EQ(mod->tbEDAcheckAVbrieven().recordCount(), 2);
    EXPECT_EQ(locate(QStringLiteral("500"), QStringLiteral("10001")), first);
    EXPECT_EQ(mod->tbEDAcheckAVbrieven().recordCount(), 1);
    mod->CloseEDAcheck();
}
