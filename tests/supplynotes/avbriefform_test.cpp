/*
 * Checks the note editor of each auction against a real database: opening, the checks on OK,
 * cancelling, the outbox button, locked numbers, carts, GP totals, order lines, printing and
 * labels. Each test opens a note through the fixture's openNew or openExisting, changes fields
 * straight in the module's edit datasets with setNote and setPartij, then clicks buttons or calls
 * the form's handlers, and reads back rows, stock and scripted dialog texts. A test that opens
 * several editors clears the module's note window before resetting the form, then ends each edit
 * with endEdit, in the same order as TearDown. Registry and delivery settings persist between
 * cases within one test, so case order matters.
 */
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/notes/notestatus.h"
#include "core/services/auctionmessaging.h"
#include "core/settings/labelkeys.h"
#include "core/ui/labelprintdlg.h"
#include "platform/report/reportexport.h"
#include "platform/ui/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Button;

namespace {

// The suffix an existing note's window title gets when its numbers are locked; see the test on
// locked numbers.
const QString kLocked = QStringLiteral("  -  (nummers, aantal partijen en karren vastgezet)");

QString statusAt(const QString& status, int position)
{
    // One-based character of STATUS, or a space past its end: statusAt(" 2 1", 4) gives "1",
    // statusAt(" 2", 4) gives " ", so a short status reads as blank.
    return status.size() >= position ? status.mid(position - 1, 1) : QStringLiteral(" ");
}

} // namespace

TEST_F(AVBriefFormTest, aNewNoteOfEveryAuctionOpensAndIsPostedOnOk)
{
    const struct
    {
        int veiling;
        const char* caption;
        const char* lastNrColumn; // nullptr: none kept
    } cases[] = {
        {0, "Leveringsnota directe levering", nullptr},
        {1, "Aanvoerbrief FH Aalsmeer", "LASTGLOBALAVBNRFHA"},
        {3, "Aanvoerbrief Veiling FloraHolland", "LASTGLOBALAVBNRFH"},
        {4, "Aanvoerbrief Plantion", "LASTGLOBALAVBNRPLANTION"},
    };
    // The cases share one database: the fixture's 100 containers drop by 10 per posted note, down
    // to 60 after the fourth.
    int expectedStock = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.veiling);
        // openNew picks the window kind by auction number, so each case here gets a different
        // editor.
        const qint64 id = openNew(c.veiling);
        ASSERT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.caption));
        for (const char* name : {"AanvNrcxDBLookupComboBox", "AVBnrcxDBMaskEdit", "SellDate", "DeliveryDateTime",
                                 "VestigingcxDBImageComboBox", "ProductType", "ABtype", "AVBpapertype", "NWAGENS",
                                 "GPcode", "FUSTENPERKAR", "FUSTENRESTKAR", "ABvolgnrs_volgwagens", "BLOEMISTENKLOK",
                                 "EENKOOP", "SINGLE_AVB", "MONSTERBRIEF", "ZELFKEUREN", "Veilgroepnr", "Qcode",
                                 "EABberichtID", "TestEAB", "OKBtn", "OKNieuwBtn", "CancelBtn", "HelpBtn", "PrintBtn",
                                 "InstBtn", "EABoutboxBtn", "SpeedButton1"})
            EXPECT_TRUE(form->findChild<QWidget*>(QLatin1String(name))) << name;
        auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl"));
        ASSERT_TRUE(tabs);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        // FloraHolland and FH Aalsmeer call their BB tab after their own kind of BB.
        const char* bb = (c.veiling == 3 || c.veiling == 1) ? "FHC" : "BB";
        // A direct delivery describes its partijen, names its buyer and adds its costs and mail (the rest hidden).
        if (c.veiling == 0)
            EXPECT_EQ(captions, QStringList({"Omschrijving", "Fust", "Koper", "EAB", "Beelden", "Resp", "Sort.Kenm.", "Overig",
                                             "Kosten", "E-mail"}));
        else
            EXPECT_EQ(captions, QStringList({"Partijen", "Fust", bb, "EAB", "Beelden", "Resp", "Sort.Kenm.", "Overig"}));
        // A new note starts with one empty partij on the "Partijen" tab.
        EXPECT_EQ(tabs->currentIndex(), 0);
        // The one empty partij is still being inserted, not yet posted.
        EXPECT_EQ(mod->tbEditAVpartijen().state(), db::DatasetState::Insert);
        EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("OKNieuwBtn"))->isEnabled());
        // No help file on this platform: no Help button to press.
        EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("HelpBtn"))->isHidden());

        fillValid(c.veiling);
        click("OKBtn");
        ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->nextNoteWanted());
        // Read before endEdit, which ends the edit session.
        const QString nr = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        endEdit();

        const db::Params byId{{QStringLiteral("ID"), id}};
        EXPECT_EQ(sql(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN WHERE ID = :ID"), byId).toInt(), 12);
        EXPECT_EQ(sql(QStringLiteral("SELECT SUM(FUSTCOUNT) FROM AVPARTIJEN WHERE IDAVB = :ID"), byId).toInt(), 10);
        const QString status = sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), byId).toString();
        // "AutoEAB" puts an auction note in the outbox; a direct delivery has none.
        EXPECT_EQ(statusAt(status, 2), c.veiling == 0 ? QStringLiteral(" ") : QStringLiteral("1"));
        expectedStock -= 10;
        EXPECT_EQ(stock(), expectedStock);
        // A numbered auction remembers the note number just posted in its own SETTINGS column.
        if (c.lastNrColumn) {
            EXPECT_EQ(sql(QStringLiteral("SELECT %1 FROM SETTINGS").arg(QLatin1String(c.lastNrColumn))).toString(), nr);
        }
        // The module's pointer is cleared before the form it points to is destroyed.
        mod->setNoteWindow(nullptr);
        form.reset();
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.texts(ui::Icon::Error).join(u'|').toStdString();
}

// Each case starts from a note that would pass, breaks one thing, and expects exactly that one
// error text and an open window.
TEST_F(AVBriefFormTest, everyFailedCheckKeepsTheWindowOpenWithItsText)
{
    using Prep = std::function<void(AVBriefFormTest&)>;
    const struct
    {
        const char* name;
        Prep prep;
        QString text;
    } cases[] = {
        {"no supplier", [](AVBriefFormTest& t) { t.setNote("AANVOERDERNR", 0); },
         QStringLiteral("Error AVB 5\r\nAlle verplichte (witte) velden nog niet (correct) ingevuld!\r\n\r\nVeld = Aanvoernummer")},
        {"no auction group", [](AVBriefFormTest& t) { t.setNote("VEILGROEPNR", QVariant()); },
         QStringLiteral("Error AVB 5\r\nAlle verplichte (witte) velden nog niet (correct) ingevuld!\r\n\r\nVeld = Veilgroepnr.")},
        {"no location", [](AVBriefFormTest& t) { t.setNote("VEILVESTNR", QVariant()); },
         QStringLiteral("Vestiging moet ingevuld zijn")},
        {"bad sort code", [](AVBriefFormTest& t) {
             t.setPartij("SK1", QStringLiteral("S2A"));
             t.setPartij("SK1VALUE", QStringLiteral("012"));
         },
         QStringLiteral("Sorteerkenmerk code nr. 1 (=S2A) ongeldig\r\n\r\nin partij nr. 1.")},
        {"sort value not a number", [](AVBriefFormTest& t) {
             t.setPartij("SK5", QStringLiteral("s20"));
             t.setPartij("SK5VALUE", QStringLiteral("A1"));
         },
         QStringLiteral("Waarde A1 voor sorteerkenmerk nr. 5 () is ongeldig\r\n\r\nin partij nr. 1.")},
        {"sort value without code", [](AVBriefFormTest& t) { t.setPartij("SK6VALUE", QStringLiteral("012")); },
         QStringLiteral("Sorteerkenmerk code no. 6 moet ingevuld zijn\r\nindien de waarde hiervoor is ingevuld\r\n\r\nin partij nr. 1.")},
        {"GP without carts", [](AVBriefFormTest& t) { t.setNote("GPCODE", QStringLiteral("GP")); },
         QStringLiteral("Bij GP partijen moet aantal stuwwagens ingevuld en minimaal 1 zijn,\r\nfusten per kar moet ingevuld en "
                        "minimaal 1 zijn\r\nen mag er slechts een partijregel ingevuld zijn.")},
        {"GP auction group on a plain note", [](AVBriefFormTest& t) { t.setNote("VEILGROEPNR", QStringLiteral("12")); },
         QStringLiteral("Voor veilgroep 12 (ROZEN GP)\r\nmoet GP aanduiding geselecteerd zijn.")},
        {"BB without buyer", [](AVBriefFormTest& t) {
             // ABTYPE 1 is what the "BB" button sets (see the BB tab test); with a BB price and no
             // buyer the note is refused.
             t.setNote("ABTYPE", 1);
             t.setPartij("BBPRIJS", 1.5);
         },
         QStringLiteral("Error AVB 11\r\nBij BB,IB,MVA moet Koper/veilingklantnummer ingevuld zijn.\r\n\r\n(Koper(veilingklant)nummer "
                        "ongeldig, kies\r\n koper met geldig kopernummer voor deze\r\n veiling of vul kopernummer in\r\n voor "
                        "deze koper in bedrijfscodelijst)")},
        {"duplicate follow-cart numbers", [](AVBriefFormTest& t) {
             // Two lines that differ only in letter case count as the same number.
             t.setNote("ABVOLGNRS_VOLGWAGENS", QStringLiteral("ab1230a\r\nAB1230A"));
         },
         QStringLiteral("Er zijn dubbele aanvoerbriefnummers ingevuld in de lijst met volgwagenbriefnummers.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openNew(3);
        fillValid(3);
        c.prep(*this);
        // Cleared after filling, so only texts raised by this OK are compared.
        dialogs.clear();
        click("OKBtn");
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{c.text});
        // endEdit then passes false, as the dialog's result is not Accepted.
        form->CancelBtnClick();
        EXPECT_FALSE(form->isVisible());
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
    // Nothing of the refused notes reached the database.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 0);
    EXPECT_EQ(stock(), 100);
}

TEST_F(AVBriefFormTest, aNoteWithoutPartijenGetsOneAndIsRefused)
{
    // The note has no partijen; the second test file's peers pass partij counts and sizes the same
    // way (2 partijen of 4 add up to 8 below).
    const qint64 id = addNote(3, QStringLiteral("000301"), 0);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 2, VEILGROEPNR = '7' WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    conn.commitRetaining();
    openExisting(id, 3);
    db::Dataset& p = mod->tbEditAVpartijen();
    // Dropping any pending insert makes the note truly empty before OK.
    if (p.isEditing())
        p.cancel();
    ASSERT_EQ(mod->PartijenCount(), 0);
    click("OKBtn");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("Geen Partijen ingevuld")});
    // The refused OK left a new partij being inserted for the user to fill.
    EXPECT_EQ(p.state(), db::DatasetState::Insert);
}

TEST_F(AVBriefFormTest, aDuplicateNoteNumberGivesErrorAVB8AndOkNieuwStillAsksForTheNext)
{
    openNew(3);
    fillValid(3);
    const QString nr = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    // Another workstation saved the same number for the same supplier.
    auto other = connect();
    other->execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE) "
                                  "VALUES (:L, 12, :N, 3, CURRENT_DATE)"),
                   {{QStringLiteral("L"), listId}, {QStringLiteral("N"), nr}});
    other->commit();
    click("OKNieuwBtn");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Error AVB 8\r\n\r\nAanvoerbriefnummer %1\r\nAanvoerdernummer 12\r\n"
                                         "combinatie bestaat reeds.\r\nKies een uniek Aanvoerbriefnummer.")
                              .arg(nr)});
    // The next-note wish set by OK-Nieuw survives the refusal.
    EXPECT_TRUE(form->nextNoteWanted());
    form->CancelBtnClick();
    endEdit();
    // The one row is the other workstation's; the editor's note was not stored.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 1);
}

TEST_F(AVBriefFormTest, cancelLeavesTheDatabaseAsItWas)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 2, kFust, 4);
    openExisting(id, 3);
    setNote("AANVOERDERNR", 99);
    setPartij("FUSTCOUNT", 40);
    // Posted inside the edit's transaction, which Cancel must still roll back.
    mod->tbEditAVpartijen().post();
    click("CancelBtn");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    endEdit();
    const db::Params byId{{QStringLiteral("ID"), id}};
    // Back to the stored supplier, and the two partijen back to 4 + 4 = 8 containers; stock
    // untouched.
    EXPECT_EQ(sql(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN WHERE ID = :ID"), byId).toInt(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT SUM(FUSTCOUNT) FROM AVPARTIJEN WHERE IDAVB = :ID"), byId).toInt(), 8);
    EXPECT_EQ(stock(), 100);

    // A new note cancelled leaves no row.
    mod->setNoteWindow(nullptr);
    form.reset();
    openNew(3);
    fillValid(3);
    click("CancelBtn");
    endEdit();
    // The one row is the note made above; the cancelled new note left none.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 1);
}

TEST_F(AVBriefFormTest, cancelWithTakenPicturesAsksBeforeItDropsTheEdits)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 1, kFust, 4);
    openExisting(id, 3);
    setNote("AANVOERDERNR", 99);
    // With a taken picture pending, Cancel asks before dropping the edits.
    form->TakenImageIDs() << QStringLiteral("8712345000017");
    // Answers Cancel to the Yes/No/Cancel question whose text contains "foto".
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::Cancel, QStringLiteral("foto"));
    click("CancelBtn");
    dialogs.verifyDone();
    // Staying in the window keeps what was typed.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(mod->tbEditAVbrieven().state(), db::DatasetState::Edit);
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AANVOERDERNR")).toInt(), 99);
}

// First a new note with a future sale date goes straight to the outbox; then notes with a past
// date whose question is declined.
TEST_F(AVBriefFormTest, theOutboxButtonQueuesTheNoteAndDecliningThePastDateKeepsASentState)
{
    // A new note with a sale date to come goes straight into the outbox.
    openNew(3);
    fillValid(3);
    auto* button = form->findChild<QPushButton*>(QStringLiteral("EABoutboxBtn"));
    EXPECT_EQ(button->text(), QStringLiteral("&Zend / Naar EAB Postbus"));
    click("EABoutboxBtn");
    // Character 2 of STATUS is "1" after queuing, and the button then shows it is already in the
    // outbox and is disabled.
    EXPECT_EQ(statusAt(mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString(), 2), QStringLiteral("1"));
    EXPECT_EQ(button->text(), QStringLiteral("EAB in postbus"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Het EAB bericht staat reeds in de postbus"));
    form->CancelBtnClick();
    endEdit();
    mod->setNoteWindow(nullptr);
    form.reset();

    // Sale date two days ago; the user declines the question.
    const struct
    {
        QChar before;
        bool sentWarning; // already sent: the warning about the original comes first
        QChar after;
    } cases[] = {{u'1', false, u' '}, {u'2', true, u'2'}, {u'4', true, u'4'}, {u' ', false, u' '}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.before).toStdString());
        const qint64 id = addNote(3, QStringLiteral("00040%1").arg(++n), 1, kFust, 4);
        // Ten blanks with only character 2 (index 1) set to the case's value.
        QString status = QStringLiteral("          ");
        status[1] = c.before;
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 2, VEILGROEPNR = '7', STATUS = :S, "
                                    "SELLDATE = CURRENT_DATE - 2, AANVOERDERNR = 12 WHERE ID = :ID"),
                     {{QStringLiteral("S"), status}, {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        openExisting(id, 3);
        // Expectations are queued in the order the questions come: the warning about the sent
        // original before the date question.
        if (c.sentWarning)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("reeds een origineel EAB verzonden"));
        dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Veildatum is reeds gepasseerd"));
        form->EABoutboxBtnClick();
        dialogs.verifyDone();
        EXPECT_EQ(statusAt(mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString(), 2), QString(c.after));
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

// The first OK gets past booking the containers and then fails on the follow-cart number; the
// second OK must not book them again.
TEST_F(AVBriefFormTest, okAgainAfterALaterStepFailedBooksTheContainersOnce)
{
    // Typed follow-cart numbers stay (auto-fill would number them itself).
    delivery.setValue(QStringLiteral("BVFautoinvul"), false);
    openNew(3);
    fillValid(3);
    // The last follow-cart number does not fit the remembered number: the last step fails.
    setNote("ABVOLGNRS_VOLGWAGENS", QStringLiteral("1234567"));
    click("OKBtn");
    ASSERT_TRUE(form->isVisible());
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);

    setNote("ABVOLGNRS_VOLGWAGENS", QStringLiteral("123456"));
    dialogs.clear();
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    // 100 minus 10 once, not 80; the accepted follow-cart number becomes the remembered last
    // number.
    EXPECT_EQ(stock(), 90);
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTGLOBALAVBNRFH FROM SETTINGS")).toString(), QStringLiteral("123456"));
}

TEST_F(AVBriefFormTest, editingAnExistingNoteBooksOnlyTheChangeAndWarnsOnLowStock)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 1, kFust, 4);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 2, VEILGROEPNR = '7', AANVOERDERNR = 12, "
                                "SELLDATE = CURRENT_DATE + 3 WHERE ID = :ID"),
                 {{QStringLiteral("ID"), id}});
    conn.commitRetaining();
    // A margin of 95 makes the new stock of 94 fall under the minimum.
    reg->writeInteger(QStringLiteral("AflevVoorraadMargin"), 95);
    openExisting(id, 3);
    setPartij("FUSTCOUNT", 10);
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    // 4 shown were given back, 10 taken.
    EXPECT_EQ(stock(), 94);
    // The fixture records each fust warning as code and text joined by a space; one warning and
    // one beep.
    EXPECT_EQ(fustWarnings, QStringList{QStringLiteral("575 Waarschuwing: fustvoorraad onder minimum")});
    EXPECT_EQ(beeps, 1);
}

TEST_F(AVBriefFormTest, anExistingNoteOpensWithItsNumbersLockedUnlessSwitchedOff)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 1, kFust, 4);
    // The registry keeps the switch, so the locked case must run first.
    for (const bool lock : {true, false}) {
        SCOPED_TRACE(lock);
        if (!lock)
            reg->writeBool(QStringLiteral("LockUsedBriefNrs"), false);
        openExisting(id, 3);
        EXPECT_EQ(form->windowTitle(), lock ? form->BaseCaption + kLocked : form->BaseCaption);
        EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("AanvNrcxDBLookupComboBox"))->isEnabled(), !lock);
        EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("NWAGENS"))->isEnabled(), !lock);
        // The paper type stays fixed for FloraHolland.
        EXPECT_FALSE(form->findChild<QComboBox*>(QStringLiteral("AVBpapertype"))->isEnabled());
        // OK-Nieuw stays disabled on an existing note whether or not its numbers are locked.
        EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("OKNieuwBtn"))->isEnabled());
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(AVBriefFormTest, closingRemembersTheTabAndAnExistingNoteReopensOnIt)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 1, kFust, 4);
    openExisting(id, 3);
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    tabs->setCurrentIndex(5); // "Resp"
    form->CancelBtnClick();
    endEdit();
    // Closing the window writes the current tab to LastAVBtabsheetindex, and reopening an existing
    // note starts there.
    EXPECT_EQ(reg->readInteger(QStringLiteral("LastAVBtabsheetindex"), 0), 5);
    mod->setNoteWindow(nullptr);
    form.reset();
    openExisting(id, 3);
    EXPECT_EQ(form->findChild<QTabWidget*>(QStringLiteral("PageControl"))->currentIndex(), 5);
}

TEST_F(AVBriefFormTest, typingASecondCartOnASmallMultiPartijNoteIsRefusedUnlessDanishContainers)
{
    const struct
    {
        int ladingdrager;
        int carts;
    } cases[] = {{0, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ladingdrager);
        const qint64 id = addNote(3, QStringLiteral("00050%1").arg(c.ladingdrager), 2, kFust, 4);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET LADINGDRAGER = :L WHERE ID = :ID"),
                     {{QStringLiteral("L"), c.ladingdrager}, {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        reg->writeBool(QStringLiteral("LockUsedBriefNrs"), false);
        openExisting(id, 3);
        dialogs.clear();
        setNote("NWAGENS", 2);
        // setNote changes only the field, so the handler the widget would call is run by hand.
        form->NwagensChanged();
        EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("NWAGENS")).toInt(), c.carts);
        const QStringList expected =
            c.carts == 1 ? QStringList{QStringLiteral("Aantal gewone stuwwagens mag niet meer dan 1 zijn\r\nbij kleine "
                                                      "meerpartijen aanvoerbrief\r\n\r\nAantal karren wordt teruggezet op 1")}
                         : QStringList{};
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), expected);
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

namespace {

// The orders window with one selected order line.
class FakeOrders : public core::messaging::OrdersPostbus
{
public:
    // Stands in for the orders window: showing does nothing, it is always visible, and it offers
    // one selected line with the fields a test sets, on location 2.
    void showModal() override {}
    bool isVisible() const override { return true; }
    QDateTime focusedDeliveryDateTime() const override { return delivery; }
    QString focusedEanBy() const override { return QStringLiteral("8712345678906"); }
    QList<qint64> selectedOrderLineIds() const override { return {line.id}; }
    core::messaging::OrderLineFields orderLineFields(qint64) override { return line; }
    int locationNumber() const override { return 2; }

    QDateTime delivery;
    core::messaging::OrderLineFields line;
};

} // namespace

TEST_F(AVBriefFormTest, aNewNoteFromAnOrderLineTakesItsPartijAndLinksTheLine)
{
    // The EAN row the fake returns as buyer, refreshed into the module's lookup so the new note
    // can resolve it.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES ('8712345678906', 'Koper', 1234, 'B', 1)"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    const struct
    {
        double perTrolley;
        int carts, perCart;
        QVariant rest;
    } cases[] = {
        {30, 4, 3, 1},   // 10 containers, 3 to a trolley: 3 full carts and one of 1
        {5, 0, 0, {}},   // a trolley holds less than one container: no cart split, no division by zero
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perTrolley);
        const qint64 lineId = conn.scalar(QStringLiteral("INSERT INTO ORDERLINES (ORDERDTM, BY_ON, PRODUCTCODE, \"ACTIVE\") "
                                                         "VALUES (CURRENT_TIMESTAMP, 'PO1', 100, 1) RETURNING ID"))
                                  .toLongLong();
        conn.commitRetaining();
        FakeOrders orders;
        orders.delivery = QDateTime::currentDateTime().addDays(2);
        orders.line.id = lineId;
        orders.line.productCode = QStringLiteral("100");
        orders.line.fustCode = QStringLiteral("575");
        orders.line.unitsPerFust = 10;
        orders.line.unitsPerTrolley = c.perTrolley;
        orders.line.totalUnits = 100;
        orders.line.byOn = QStringLiteral("PO1");
        orders.line.srOn = QStringLiteral("SO1");
        orders.line.price = 0.5;
        // The orders window is installed only around openNew, which builds the new note from its
        // selected line.
        core::messaging::setCurrentOrdersPostbus(&orders);
        const qint64 id = openNew(3);
        core::messaging::setCurrentOrdersPostbus(nullptr);

        db::Dataset& note = mod->tbEditAVbrieven();
        // The note becomes type 1 with the buyer's EAN, and the partij takes the line's container
        // count and its BY_ON as order number.
        EXPECT_EQ(note.value(QStringLiteral("ABTYPE")).toInt(), 1);
        EXPECT_EQ(note.value(QStringLiteral("EANBUYER")).toString(), QStringLiteral("8712345678906"));
        EXPECT_EQ(note.value(QStringLiteral("NWAGENS")).toInt(), c.carts);
        EXPECT_EQ(note.value(QStringLiteral("FUSTENPERKAR")).toInt(), c.perCart);
        EXPECT_EQ(note.value(QStringLiteral("FUSTENRESTKAR")), c.rest);
        db::Dataset& p = mod->tbEditAVpartijen();
        EXPECT_EQ(p.value(QStringLiteral("FUSTCOUNT")).toInt(), 10);
        EXPECT_EQ(p.value(QStringLiteral("BBKOPERORDNR")).toString(), QStringLiteral("PO1"));

        // Numbers apart: each note's follow carts take the numbers after its own once it is in the outbox.
        setNote("ABVOLGNR", QStringLiteral("0006%10").arg(++n));
        setNote("AANVOERDERNR", 12);
        setNote("VEILVESTNR", 2);
        for (int k = 1; k <= 4; ++k)
            setPartij(qPrintable(QStringLiteral("SK%1").arg(k)), QVariant());
        click("OKBtn");
        ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();
        const db::Params byLine{{QStringLiteral("ID"), lineId}};
        // After OK the order line points to the note, is no longer active and has EABVNR 2.
        EXPECT_EQ(sql(QStringLiteral("SELECT IDAVB FROM ORDERLINES WHERE ID = :ID"), byLine).toLongLong(), id);
        EXPECT_EQ(sql(QStringLiteral("SELECT \"ACTIVE\" FROM ORDERLINES WHERE ID = :ID"), byLine).toInt(), 0);
        EXPECT_EQ(sql(QStringLiteral("SELECT EABVNR FROM ORDERLINES WHERE ID = :ID"), byLine).toInt(), 2);
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(AVBriefFormTest, theGPContainerTotalMustMatchTheOnlyPartij)
{
    // One note with a single partij of 24 containers, one with two partijen of 12.
    const qint64 one = addNote(3, QStringLiteral("000701"), 1, kFust, 24);
    const qint64 two = addNote(3, QStringLiteral("000702"), 2, kFust, 12);
    const struct
    {
        qint64 id;
        QVariant rest;
        int total;
        bool passes;
    } cases[] = {
        {one, 4, 24, true},   // 2 full carts of 10 and a last cart of 4
        {one, {}, 30, false}, // no last cart: 3 full carts
        {two, 4, 24, false},  // two partijen never match a GP total
    };
    reg->writeBool(QStringLiteral("LockUsedBriefNrs"), false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        openExisting(c.id, 3);
        dialogs.clear();
        setNote("NWAGENS", 3);
        setNote("FUSTENPERKAR", 10);
        setNote("FUSTENRESTKAR", c.rest);
        // With true a mismatch is reported as an error; with false the sole partij is set to the
        // total instead, so it passes.
        EXPECT_EQ(form->CheckGPFustTotalOk(true), c.passes);
        // The current partij's count goes into the expected text as the number it was compared
        // with.
        const int partij = mod->tbEditAVpartijen().value(QStringLiteral("FUSTCOUNT")).toInt();
        const QStringList expected =
            c.passes ? QStringList{}
                     : QStringList{QStringLiteral("Het totaal aantal GP Fusten is nu %1 .\r\nDit komt niet overeen met het totaal "
                                                  "aantal\r\nfusten in de partijregel (%2).\r\n\r\nPas de aantallen of GP "
                                                  "aanduiding aan.")
                                       .arg(c.total)
                                       .arg(partij)};
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), expected);
        // Without a report the only partij takes the total.
        if (c.id == one) {
            EXPECT_TRUE(form->CheckGPFustTotalOk(false));
            EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("FUSTCOUNT")).toInt(), c.total);
        }
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(AVBriefFormTest, okOnASentNoteWithAChangedMessageCodeAsksToResendAndDecliningThePastDateKeepsItSent)
{
    const qint64 id = addNote(3, QStringLiteral("000801"), 1, kFust, 4);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 2, VEILGROEPNR = '7', AANVOERDERNR = 12, "
                                "STATUS = ' 2 1      ', SELLDATE = CURRENT_DATE - 2 WHERE ID = :ID"),
                 {{QStringLiteral("ID"), id}});
    conn.commitRetaining();
    openExisting(id, 3);
    // "Vervang reeds verzonden bericht".
    auto* replace = form->findChild<QGroupBox*>(QStringLiteral("BerichtCode"))->findChildren<QAbstractButton*>().at(1);
    replace->click();
    // Yes to resend the changed message, then No to the past sale date.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Vervang reeds verzonden bericht"));
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Veildatum is reeds gepasseerd"));
    click("OKBtn");
    dialogs.verifyDone();
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    const QString status = sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    // Character 2 stays "2" and character 4 turns from "1" into "2".
    EXPECT_EQ(statusAt(status, 2), QStringLiteral("2"));
    EXPECT_EQ(statusAt(status, 4), QStringLiteral("2"));
}

TEST_F(AVBriefFormTest, theAuctionGroupListFollowsAuctionLocationAndActiveFlag)
{
    // Only "8 Tulpen" is active for auction 3 and location 2; "9" is inactive, "30" has another
    // location, "40" another auction.
    conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, PRODUCTTYPE, \"ACTIVE\") "
                                "VALUES (3, 2, '8 Tulpen', 0, 1)"));
    conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, PRODUCTTYPE, \"ACTIVE\") "
                                "VALUES (3, 2, '9', 0, 0)"));
    conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, PRODUCTTYPE, \"ACTIVE\") "
                                "VALUES (3, 3, '30', 0, 1)"));
    conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, PRODUCTTYPE, \"ACTIVE\") "
                                "VALUES (1, 2, '40', 0, 1)"));
    conn.commitRetaining();
    // Refreshed so the list sees the rows just added.
    mod->tbVeilgroepnrs().refresh();
    openNew(3);
    setNote("VEILVESTNR", 2);
    // The handler is called by hand, as setNote only changes the field.
    form->VestigingcxImageComboBoxPropertiesEditValueChanged();
    auto* box = form->findChild<QComboBox*>(QStringLiteral("Veilgroepnr"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // Ordered by their leading number.
    EXPECT_EQ(items, QStringList({QStringLiteral("8 Tulpen"), QStringLiteral("12")}));
}

TEST_F(AVBriefFormTest, theSettingsButtonRereadsTheAuctionOptions)
{
    int shown = 0;
    // The settings window: the user switches auto-fill off and presses OK.
    showDeliverySettings = [&] {
        ++shown;
        delivery.setValue(QStringLiteral("BVFautoinvul"), false);
        return true;
    };
    openNew(3);
    ASSERT_TRUE(form->AutoFill());
    click("InstBtn");
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form->AutoFill());
}

TEST_F(AVBriefFormTest, printingChecksTheNoteAndMarksItPrinted)
{
    openNew(3);
    auto* labels = form->findChild<QPushButton*>(QStringLiteral("PrintFustLabelsButton"));
    ASSERT_TRUE(labels);
    EXPECT_TRUE(labels->isEnabled());
    // A note that fails its check is neither printed nor are its labels.
    int labelDialogs = 0;
    // The comma operator counts the call, then refuses the dialog.
    core::setLabelDialogRunner([&](core::TLevFustLabelPrintDlgForm&) { return ++labelDialogs, QDialog::Rejected; });
    click("PrintBtn");
    // The unfilled note fails its check on Print and again on the labels button, so two errors and
    // no label dialog.
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    form->PrintFustLabelsButtonClick();
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 2);
    EXPECT_EQ(labelDialogs, 0);
    core::setLabelDialogRunner({});
    EXPECT_FALSE(core::AVBStatusFlags(mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString())
                 & core::AVBStatusFlag(core::StPrinted));

    // Without any printer the user is told so and the note stays unprinted (the print run itself is tested
    // on a test scheduler in noteprint_test).
    qputenv("CUPS_SERVER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-cupsd.sock"))));
    fillValid(3);
    dialogs.clear();
    click("PrintBtn");
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Er is geen printer gevonden. Installeer een printer en print de aanvoerbrief opnieuw.")});
    EXPECT_FALSE(core::AVBStatusFlags(mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString())
                 & core::AVBStatusFlag(core::StPrinted));
    EXPECT_FALSE(form->isPrinting());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(AVBriefFormTest, fustLabelsOfTheNoteGoThroughTheLayoutDialogAndThePreview)
{
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (3, 12, 'Kwekerij Jansen')"));
    // A sheet of 2 columns by 4 rows allowing at most 3 labels per partij, made the last used
    // sheet below.
    const QVariant id = conn.scalar(QStringLiteral("INSERT INTO LEVFUSTLABELS (FLABELNAME, PAPERSIZE, COLCOUNT, ROWCOUNT, "
                                                   "HORPITCH, VERTPITCH, MAXLABELSPARTIJ) VALUES ('Vel', 1, 2, 4, 90, 60, 3) "
                                                   "RETURNING ID"));
    conn.commitRetaining();
    reg->write(keys::LastLEVFUstLabelID, id.toString());
    openNew(3);
    fillValid(3);
    QString caption;
    // Shows the dialog without its own event loop and accepts it, keeping its title.
    core::setLabelDialogRunner([&](core::TLevFustLabelPrintDlgForm& dlg) {
        caption = dlg.windowTitle();
        dlg.show();
        return QDialog::Accepted;
    });
    QString labelText;
    int pages = 0;
    // Prepares the report instead of showing it and keeps its page count and text.
    core::setLabelPreviewRunner([&](ui::TJQPreviewForm& preview) {
        preview.prepare();
        pages = preview.preparedReport().pageCount();
        labelText = report::pagesAsText(preview.preparedReport());
    });
    form->findChild<QPushButton*>(QStringLiteral("PrintFustLabelsButton"))->click();
    core::setLabelDialogRunner({});
    core::setLabelPreviewRunner({});
    // "00010" is the start of the note number fillValid gives a fresh note.
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Print fustlabels   aanvoerbrief/nota: 00010"))) << caption.toStdString();
    // 10 containers, at most 3 labels: one page of a 2 x 4 sheet.
    EXPECT_EQ(pages, 1);
    // The 10-container partij yields 3 labels, each naming the supplier from AANVOERDERNRS and the
    // partij.
    EXPECT_EQ(labelText.count(QStringLiteral("Kwekerij Jansen")), 3);
    EXPECT_EQ(labelText.count(QStringLiteral("Partij 1")), 3);
    EXPECT_FALSE(labelText.contains(QStringLiteral("Nota nr"))) << "only for direct delivery";
}

TEST_F(AVBriefFormTest, choosingBBShowsTheBBTabAndTheSettlementDate)
{
    openNew(3);
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    auto* label = form->findChild<QLabel*>(QStringLiteral("SellDateLabel"));
    // Tab 2 is the BB tab; the sale date label changes with it.
    EXPECT_FALSE(tabs->isTabVisible(2));
    EXPECT_EQ(label->text(), QStringLiteral("Veildatum"));
    auto buttons = form->findChild<QGroupBox*>(QStringLiteral("ABtype"))->findChildren<QAbstractButton*>();
    buttons.at(1)->click(); // "BB"
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ABTYPE")).toInt(), 1);
    EXPECT_TRUE(form->IsBBNote());
    EXPECT_TRUE(tabs->isTabVisible(2));
    EXPECT_EQ(label->text(), QStringLiteral("Verrekendatum"));
    buttons.at(0)->click(); // "Klok"
    EXPECT_FALSE(tabs->isTabVisible(2));
}

TEST_F(AVBriefFormTest, thePlusButtonUnfoldsTheFollowCartNumbersAndTheWidthButtonToggles)
{
    openNew(3);
    auto* memo = form->findChild<QWidget*>(QStringLiteral("ABvolgnrs_volgwagens"));
    auto* plus = form->findChild<QAbstractButton*>(QStringLiteral("VolgwagensBtn"));
    EXPECT_FALSE(memo->isVisible());
    // Each press toggles the follow-cart list and the button's sign between "+" and "-".
    plus->click();
    EXPECT_TRUE(memo->isVisible());
    EXPECT_EQ(plus->text(), QStringLiteral("-"));
    plus->click();
    EXPECT_FALSE(memo->isVisible());
    EXPECT_EQ(plus->text(), QStringLiteral("+"));

    auto* width = form->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"));
    width->click();
    EXPECT_EQ(width->text(), QStringLiteral(">-<"));
    EXPECT_EQ(width->toolTip(), QStringLiteral("Minimale breedte"));
    width->click();
    EXPECT_EQ(width->text(), QStringLiteral("<->"));
    // The second press sets the text back and leaves the form at its minimum width.
    EXPECT_EQ(form->width(), form->minimumWidth());
}

TEST_F(AVBriefFormTest, changingTheLocationOfASentFloraHollandNoteWarnsFirst)
{
    const qint64 id = addNote(3, QStringLiteral("000901"), 1, kFust, 4);
    const struct
    {
        const char* status;
        bool asks;
    } cases[] = {{" 2        ", true}, {" 4        ", true}, {" 1        ", false}, {" 6        ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                     {{QStringLiteral("S"), QLatin1String(c.status)}, {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        openExisting(id, 3);
        if (c.asks)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("vestiging veranderen"));
        // Returns false when the warning is cancelled, so the list does not open, and true when
        // nothing was asked.
        EXPECT_EQ(form->VestigingcxDBImageComboBoxPropertiesInitPopup(), !c.asks);
        dialogs.verifyDone();
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}
