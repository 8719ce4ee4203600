// Which invoices go to the buyer: one that went out stays with its number whatever ends the edit, and a
// buyer without an address is told before any mail goes.

#include "tests/supplynotes/directmail_fixture.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace kv;
using kv::test::DirectLevMailTest;
using kv::test::totals;

namespace {

class SendingTest : public DirectLevMailTest
{
protected:
    QString partijPrijs(const QString& number)
    {
        return sql(QStringLiteral("SELECT P.PARTIJPRIJS FROM AVPARTIJEN P JOIN AVBRIEVEN A ON A.ID = P.IDAVB WHERE A.ABVOLGNR = :N"),
                   {{QStringLiteral("N"), number}})
            .toString();
    }
    QString storedStatus(const QString& number)
    {
        return sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ABVOLGNR = :N"), {{QStringLiteral("N"), number}}).toString();
    }
    // The purchase rows booked for the note's partijen, and their total price.
    std::pair<int, QString> purchases(const QString& number)
    {
        const QString from = QStringLiteral(" FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ JOIN AVBRIEVEN A ON A.ID = P.IDAVB "
                                            "WHERE A.ABVOLGNR = :N");
        const db::Params n{{QStringLiteral("N"), number}};
        return {sql(QStringLiteral("SELECT COUNT(*)") + from, n).toInt(), sql(QStringLiteral("SELECT SUM(K.TOTPRIJS)") + from, n).toString()};
    }
};

TEST_F(SendingTest, AnInvoiceThatWentOutStaysAsSentWithItsNumberWhateverEndsTheEdit)
{
    // A stored note of the list: a new note is proposed the next number.
    conn.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
                                "VALUES (:L, 12, '300013', 0, '2020-01-01', 0)"),
                 {{QStringLiteral("L"), listId}});
    conn.commitRetaining();
    const struct
    {
        const char* way;
        std::function<void()> discard;
    } ways[] = {
        {"Annuleer", [this] { click("CancelBtn"); }},
        {"Escape", [this] { QTest::keyClick(form.get(), Qt::Key_Escape); }},
        {"closing the window", [this] { form->close(); }},
    };
    QStringList sent;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        openDirectWindow();
        const QString number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        EXPECT_FALSE(sent.contains(number)) << number.toStdString();
        priceNewNote();
        click("CalcBtn");
        sendDirect(0);
        ASSERT_EQ(statusPosition(2), QStringLiteral("2")) << dialogs.allTexts().join(u'|').toStdString();
        ASSERT_TRUE(recordedAttachment().contains(QStringLiteral("Factuur"))) << recordedAttachment().toStdString();
        const QString price = mod->tbEditAVpartijen().value(QStringLiteral("PARTIJPRIJS")).toString();
        sent << number;
        // Changed after it went, then the edit is dropped.
        setPartij("BBPRIJS", 0.5);
        way.discard();
        ASSERT_FALSE(form->isVisible());
        endEdit();
        EXPECT_EQ(storedStatus(number).mid(1, 1), QStringLiteral("2")) << number.toStdString();
        EXPECT_EQ(partijPrijs(number), price);
        // Booked as OK books a note: one purchase, its containers taken from the stock once.
        EXPECT_EQ(purchases(number), std::pair(1, price));
        EXPECT_EQ(stock(), 100 - 4 * sent.size());
    }
    const std::optional<QString> next = mod->NextAVBvolgnr();
    ASSERT_TRUE(next);
    EXPECT_FALSE(sent.contains(*next)) << next->toStdString();

    // Changed after it went and then OK: stored as changed, booked once.
    openDirectWindow();
    const QString kept = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    priceNewNote();
    sendDirect(0);
    ASSERT_EQ(statusPosition(2), QStringLiteral("2")) << dialogs.allTexts().join(u'|').toStdString();
    setPartij("BBPRIJS", 0.5);
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    EXPECT_EQ(partijPrijs(kept), QStringLiteral("100"));
    EXPECT_EQ(purchases(kept), std::pair(1, QStringLiteral("100")));
    EXPECT_EQ(stock(), 100 - 4 * (sent.size() + 1));

    // A stored note: the new price went to the buyer, and stays when the edit is dropped.
    const qint64 id = sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE ABVOLGNR = :N"), {{QStringLiteral("N"), sent.first()}}).toLongLong();
    openDirectWindow(id);
    setPartij("BBPRIJS", 0.3);
    mod->tbEditAVpartijen().post();
    click("CalcBtn");
    // Its invoice went with another total: asked first.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("heeft het programma al verlaten"));
    sendDirect(0);
    dialogs.verifyDone();
    const QList<qint64> mailed = totals(recordedAttachment());
    ASSERT_EQ(mailed.size(), 1);
    const QString price = mod->tbEditAVpartijen().value(QStringLiteral("PARTIJPRIJS")).toString();
    click("CancelBtn");
    endEdit();
    EXPECT_EQ(partijPrijs(sent.first()), price);
    EXPECT_EQ(sql(QStringLiteral("SELECT P.BBPRIJS FROM AVPARTIJEN P WHERE P.IDAVB = :ID"), {{QStringLiteral("ID"), id}}).toDouble(), 0.3);
    EXPECT_EQ(storedStatus(sent.first()).mid(1, 1), QStringLiteral("2"));
}

// A new note given the number another note of the list has: "Print" and "Verzenden" say in Dutch that the number is
// taken, and nothing is printed or sent.
TEST_F(SendingTest, ANumberAnotherNoteHasIsNamedAsTakenByPrintAndSend)
{
    openTwoNotes();
    setNote("ABVOLGNR", QStringLiteral("000099"));
    const QString taken = QStringLiteral("Error AVB 8\r\n\r\nAanvoerbriefnummer 000099\r\nAanvoerdernummer 12\r\n"
                                         "combinatie bestaat reeds.\r\nKies een uniek Aanvoerbriefnummer.");
    click("PrintBtn");
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{taken});
    dialogs.clear();
    recordingMailer(0);
    chooseEmailMethod(1);
    click("EABoutboxBtn");
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{taken});
    EXPECT_TRUE(recordedMailto().isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE ABVOLGNR = '000099'")).toInt(), 1);
}

TEST_F(SendingTest, ABuyerWithoutAnAddressIsToldBeforeAnyMailGoes)
{
    openTwoNotes();
    const QString told = QStringLiteral("Koper Bloemenhandel heeft geen e-mail adres; de nota/factuur is niet verzonden.\r\n"
                                        "Vul het e-mail adres van de koper in (tabblad Koper, Koperslijst).");
    for (const char* address : {"", " ; "}) {
        SCOPED_TRACE(address);
        conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL = :E WHERE EAN = 8712345678906"),
                     {{QStringLiteral("E"), QString::fromLatin1(address)}});
        mod->tbEANkopersLU().refresh();
        dialogs.clear();
        // Direct: the mail program is not started.
        recordingMailer(0);
        chooseEmailMethod(1);
        click("EABoutboxBtn");
        EXPECT_TRUE(recordedMailto().isEmpty()) << recordedMailto().toStdString();
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{told});
        // The mailbox: the note does not go into it.
        chooseEmailMethod(0);
        setNote("EMAILMEMO", QStringLiteral("Beste klant, de factuur volgt."));
        click("EABoutboxBtn");
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), (QStringList{told, told}));
        EXPECT_EQ(statusPosition(2), QStringLiteral(" "));
    }
}

TEST_F(SendingTest, TheWindowStaysOnTheTabTheUserWasOnAfterASendOrAQuestion)
{
    openTwoNotes();
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@y.nl' WHERE EAN = 8712345678906"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    const struct
    {
        const char* what;
        std::function<void()> act;
    } acts[] = {
        {"sent through the mail program", [this] { sendDirect(0); }},
        {"a question answered Nee", [this] {
             setNote("EMAILMEMO", core::MarkNoteMailText({QStringLiteral("Beste klant"), core::MailTextOrigin::Typed,
                                                          core::MailTextFormat::Text, QStringLiteral("0123456789abcdef")}));
             dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("Toch verzenden?"));
             sendDirect(0);
         }},
        {"a question answered Ja, then Naar Postbus", [this] {
             setNote("EMAILMEMO", core::MarkNoteMailText({QStringLiteral("<p>Beste klant</p>"), core::MailTextOrigin::Typed,
                                                          core::MailTextFormat::Html, QStringLiteral("0123456789abcdef")}));
             chooseEmailMethod(0);
             dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Toch verzenden?"));
             click("EABoutboxBtn");
         }},
        {"EKT naar postbus", [this] { click("EKTsendBitBtn"); }},
        {"an error", [this] {
             setNote("EMAILMEMO", QString());
             chooseEmailMethod(0);
             click("EABoutboxBtn");
         }},
    };
    for (const int tab : {tabs->count() - 1, tabs->count() - 2, 0}) {
        for (const auto& a : acts) {
            SCOPED_TRACE(a.what);
            // Out of the outbox again, the buttons as the note shows them.
            setNote("STATUS", QString());
            mod->tbEditAVbrieven().post();
            chooseEmailMethod(1);
            tabs->setCurrentIndex(tab);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
            a.act();
            dialogs.verifyDone();
            // Also after what was queued meanwhile has run.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(tabs->currentIndex(), tab) << tabs->tabText(tabs->currentIndex()).toStdString();
        }
    }
}

} // namespace
