// However an edited note is stored, a number a document took stays with the note whose document showed it: its own
// number once its document left, and a number (or follow-cart number) a document of another note took is refused.

#include "tests/core/aflevdmod_fixture.h"

#include "core/notes/issuednumbers.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class NoteNumbersTest : public AflevDModTest
{
protected:
    // The stored note opened for editing, as the note window opens it.
    void edit(qint64 id, int veiling)
    {
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->setCurrentVeilingNr(veiling);
        mod->BeginEditSession(true);
    }

    // The edited note with these values stored; the refusal, empty when it was stored.
    QString store(const QString& number, const QString& follow)
    {
        db::Dataset& n = mod->tbEditAVbrieven();
        n.edit();
        n.fieldByName(QStringLiteral("ABVOLGNR")).setValue(number);
        n.fieldByName(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).setValue(follow);
        try {
            n.post();
        } catch (const db::DbError& e) {
            n.cancel();
            return e.message();
        }
        return {};
    }
};

} // namespace

TEST_F(NoteNumbersTest, ANumberADocumentTookStaysWithItsNote)
{
    // 300010 (carts 300011, 300012) printed, then deleted; 300020 printed and kept; 300030 never left.
    const qint64 gone = addNote(3, QStringLiteral("300010"), 1);
    const qint64 left = addNote(3, QStringLiteral("300020"), 1);
    const qint64 open = addNote(3, QStringLiteral("300030"), 1);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = '1', NWAGENS = 3, ABVOLGNRS_VOLGWAGENS = '300011' || ASCII_CHAR(13) "
                                "|| ASCII_CHAR(10) || '300012' WHERE ID = :ID"),
                 {{QStringLiteral("ID"), gone}});
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = '1', ABVOLGNRS_VOLGWAGENS = '300021' WHERE ID = :ID"),
                 {{QStringLiteral("ID"), left}});
    conn.commitRetaining();
    core::RememberIssuedNumbers(conn, {gone, left});
    conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), gone}});
    conn.commitRetaining();
    mod->OpenWorkDatasets();

    const struct
    {
        const char* name;
        qint64 note;
        const char* number;
        const char* follow;
        const char* refusal; // a part of it; empty: stored
    } cases[] = {
        {"a note that never left takes a free number", open, "300031", "300032", ""},
        {"nor a deleted note's number", open, "300010", "", "Error AVB 8\r\n\r\nAanvoerbriefnummer 300010\r\nstaat al op een "
                                                            "document van een verwijderde aanvoerbrief"},
        {"nor the number of another note's document", open, "300020", "", "document van aanvoerbrief 300020"},
        {"nor a follow-cart number one took", open, "300031", "300012", "Volgwagen aanvoerbriefnummer 300012"},
        {"a note whose document left keeps its number", left, "300040", "300021", "Het Aanvoerbriefnummer 300020 staat op dat "
                                                                              "document en blijft bij deze aanvoerbrief"},
        {"and is stored with it and its follow carts", left, "300020", "300021\r\n300022", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit(c.note, 3);
        if (HasFatalFailure())
            return;
        const QString refusal = store(QLatin1String(c.number), QLatin1String(c.follow));
        if (*c.refusal)
            EXPECT_TRUE(refusal.contains(QLatin1String(c.refusal))) << refusal.toStdString();
        else
            EXPECT_EQ(refusal, QString());
        mod->EndEditSession(refusal.isEmpty());
    }
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), open}}).toString(),
              QStringLiteral("300031"));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), left}}).toString(),
              QStringLiteral("300020"));
}
