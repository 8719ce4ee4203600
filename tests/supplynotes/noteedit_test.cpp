// The note editor's steps without a window: a delivery data module on a real database, NoteEdit with a
// view double that records what the window would show, and scripted dialogs.

#include "tests/core/aflevdmod_fixture.h"

#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/settings/deliverykeys.h"
#include "platform/db/statement.h"
#include "supplynotes/noteedit.h"

using namespace kv;
using kv::supplynotes::NoteEdit;
using kv::supplynotes::NoteTab;
using kv::ui::Button;

namespace {

// Reads the one-based position in STATUS. A string shorter than the position, including an empty
// one, reads as a space: statusAt("AB", 3) is " ".
QString statusAt(const QString& status, int position)
{
    return status.size() >= position ? status.mid(position - 1, 1) : QStringLiteral(" ");
}

// The window as the edit sees it. The auction's operations do what the base window does: NoteEdit's own.
class ViewDouble : public supplynotes::NoteEditView
{
public:
    // The fixture's module, made in its SetUp.
    explicit ViewDouble(const std::unique_ptr<core::AflevDMod>& mod) : m_mod(mod) {}

    // These fields record what the window would have shown or done, so the tests can assert on
    // calls instead of widgets.
    NoteEdit* edit = nullptr;
    bool printing = false;
    bool locationShown = true;
    int messageItem = 0;
    bool test = false;
    int beeps = 0;
    int locationFocused = 0;
    int outboxCalls = 0;
    bool cancelling = false;
    bool memoShown = false;
    QList<NoteTab> activated;
    QList<quint32> eabButton;

    bool isVisible() const override { return true; }
    bool isPrinting() const override { return printing; }
    void beep() override { ++beeps; }
    // Every tab except None counts as visible, so activation requests always reach activated.
    bool tabVisible(NoteTab tab) const override { return tab != NoteTab::None; }
    void activateTab(NoteTab tab) override
    {
        if (tab != NoteTab::None)
            activated << tab;
    }
    bool locationBoxShown() const override { return locationShown; }
    void focusLocationBox() override { ++locationFocused; }
    void ShowVolgwagensMemo(bool show) override { memoShown = show; }
    void setCancelling(bool on) override { cancelling = on; }
    void UpdateEABButton(quint32 flags) override { eabButton << flags; }

    // Builds the facts from the current row of the edited note.
    supplynotes::NoteFacts facts() override
    {
        db::Dataset& n = m_mod->tbEditAVbrieven();
        auto i = [&n](const char* field) { return n.value(QLatin1String(field)).toInt(); };
        supplynotes::NoteFacts f;
        f.veilingnr = i("JQVEILINGNR");
        f.bbNote = IsBBNote();
        // Any GPCODE containing GP in any case counts, so both GP and GP+ set the flag.
        f.gp = n.value(QStringLiteral("GPCODE")).toString().toUpper().contains(QStringLiteral("GP"));
        f.productType = i("PRODUCTTYPE");
        f.vestnr = i("VEILVESTNR");
        f.nwagens = i("NWAGENS");
        f.fustenPerKar = i("FUSTENPERKAR");
        // A null FUSTENRESTKAR leaves the field at its default, so an empty box stays distinct
        // from a filled-in 0.
        if (!n.value(QStringLiteral("FUSTENRESTKAR")).isNull())
            f.fustenRestKar = i("FUSTENRESTKAR");
        f.ladingdrager = i("LADINGDRAGER");
        f.aanvoerdernr = i("AANVOERDERNR");
        f.abvolgnr = n.value(QStringLiteral("ABVOLGNR")).toString();
        f.veilgroepnr = n.value(QStringLiteral("VEILGROEPNR")).toString();
        f.koperNrFH = n.value(QStringLiteral("KoperNr_FH")).toString();
        f.partijCount = m_mod->PartijenCount();
        return f;
    }
    void takeOverControls() override {}
    bool IsBBNote() const override
    {
        db::Dataset& n = m_mod->tbEditAVbrieven();
        return core::IsBBABtype(n.value(QStringLiteral("JQVEILINGNR")).toInt(), n.value(QStringLiteral("ABTYPE")).toInt());
    }
    int messageCodeItem() const override { return messageItem; }
    bool testMessageTicked() const override { return test; }
    bool fillCheck() const override { return true; }
    bool sortColumnVisible(int) const override { return false; }
    int ImageBankIndex() const override { return 0; }
    bool photoServiceTicked() const override { return false; }

    // These checks forward to NoteEdit itself, so the tests run the real rules. The GP total, note
    // number and auction-rule checks always pass here.
    bool CheckNote() override { return edit->CheckNote(); }
    bool CheckGPFustTotalOk(bool) override { return true; }
    void CheckNoteNumber(const QString&) override {}
    QString GetMissingField() override { return edit->GetMissingField(); }
    QString GetInvalidFieldText() override { return edit->GetInvalidFieldText(); }
    void CheckSortCodes() override { edit->CheckSortCodes(); }
    QString GetMissingCartField() override { return edit->GetMissingCartField(); }
    void CheckGPCarts() override { edit->CheckGPCarts(); }
    void CheckBBBuyer() override { edit->CheckBBBuyer(); }
    void CheckAuctionGroup() override { edit->CheckAuctionGroup(); }
    bool CheckAuctionRules(QString& msg) override
    {
        msg.clear();
        return true;
    }
    // The view counts the call and then runs NoteEdit's real outbox step.
    bool PutInOutbox() override
    {
        ++outboxCalls;
        return edit->PutInOutbox();
    }
    void CartCountChanged() override {}

private:
    // The view holds a reference to the fixture's pointer rather than a copy, because the view is
    // built before SetUp creates the module. It reads the module only after SetUp.
    const std::unique_ptr<core::AflevDMod>& m_mod;
};

class NoteEditTest : public test::AflevDModTest
{
protected:
    // This matches the AFLEVFUST row inserted in SetUp, whose stock of 100 lets each booking show
    // as a drop in stock.
    static constexpr int kFust = 575;

    void SetUp() override
    {
        AflevDModTest::SetUp();
        // If the base setup failed or skipped the test, nothing below runs against a missing
        // database.
        if (HasFatalFailure() || IsSkipped())
            return;
        // FloraHolland numbers its notes itself, without a series of paper numbers.
        delivery.setValue(QStringLiteral("PrintA4FH"), false);
        conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (575, 'Emmer', 100)"));
        conn.commitRetaining();
        mod->OpenWorkDatasets();
        // The environment is wired to the fixture's connection, module, settings and dialogs.
        // Beeps from either path count in view.beeps, and each fust window call is recorded as
        // code plus text.
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.delivery = &delivery;
        env.dialogs = &dialogs;
        env.beep = [this] { ++view.beeps; };
        env.showFustWindow = [this](int code, const QString& text) { fustWindow << QStringLiteral("%1 %2").arg(code).arg(text); };
        // The view needs the edit to forward its checks, and the edit is built after the view, so
        // the pointer is set here.
        view.edit = &edit;
    }

    db::Dataset& note() { return mod->tbEditAVbrieven(); }
    db::Dataset& partijen() { return mod->tbEditAVpartijen(); }

    // Puts the dataset into edit mode only when it is not already editing, then sets the field.
    void setNote(const char* field, const QVariant& value)
    {
        if (!note().isEditing())
            note().edit();
        note().fieldByName(QLatin1String(field)).setValue(value);
    }
    void setPartij(const char* field, const QVariant& value)
    {
        if (!partijen().isEditing())
            partijen().edit();
        partijen().fieldByName(QLatin1String(field)).setValue(value);
    }

    // A new FloraHolland note with one partij of 10 containers that passes every check.
    void newValidNote(const QString& nr)
    {
        // Creates a new note for auction 3. If the new note has no partij row, one is opened or
        // appended first.
        mod->setCurrentVeilingNr(3);
        mod->setEditingExisting(false);
        ASSERT_TRUE(mod->NewAVB());
        db::Dataset& p = partijen();
        if (!p.isActive())
            p.open();
        if (p.isEmpty())
            p.append();
        setNote("ABVOLGNR", nr);
        setNote("AANVOERDERNR", 12);
        setNote("VEILVESTNR", 2);
        setNote("VEILGROEPNR", QStringLiteral("7"));
        setPartij("PRODUCTCODE", 100);
        setPartij("FUSTCODE", kFust);
        setPartij("FUSTCOUNT", 10);
        setPartij("AANTALPERFUST", 50);
        // The four sort characteristics are cleared so the partij uses none.
        for (int n = 1; n <= 4; ++n)
            p.fieldByName(QStringLiteral("SK%1").arg(n)).clear();
    }

    // A stored note of auction 3 with partijen of 4 containers each, opened for editing as shown.
    qint64 openExisting(int partijCount, const QString& status = QString(), int sellDays = 3)
    {
        // The note is stored with partijen of four containers each. An empty status is stored as
        // NULL, and the sell date is today plus sellDays.
        const qint64 id = addNote(3, QStringLiteral("000301"), partijCount, kFust, 4);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 2, VEILGROEPNR = '7', AANVOERDERNR = 12, "
                                    "STATUS = :S, SELLDATE = CURRENT_DATE + CAST(:D AS INTEGER) WHERE ID = :ID"),
                     {{QStringLiteral("S"), status.isEmpty() ? QVariant() : QVariant(status)},
                      {QStringLiteral("D"), sellDays},
                      {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        mod->setCurrentVeilingNr(3);
        mod->tbListAVbrieven().refresh();
        // The list must be positioned on the new row before BeginEditSession, which edits the
        // current list row.
        EXPECT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        if (!note().isEditing())
            note().edit();
        // The codes and counts shown at opening are the baseline that booking compares against.
        // With one partij of 4 changed to 6, the stock drops by 2, from 100 to 98.
        state.ShownFustCodes = edit.CurrentFustValues("FUSTCODE");
        state.ShownFustCounts = edit.CurrentFustValues("FUSTCOUNT");
        return id;
    }

    // Runs one scalar query on the fixture's connection.
    QVariant sql(const QString& text, const db::Params& params = {}) { return conn.scalar(text, params); }
    int stock() { return sql(QStringLiteral("SELECT VOORRAAD FROM AFLEVFUST WHERE FUSTCODE = 575")).toInt(); }
    QString storedStatus(qint64 id)
    {
        return sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    }

    supplynotes::NoteEditorEnvironment env;
    supplynotes::NoteEditState state;
    ViewDouble view{mod};
    NoteEdit edit{env, view, state};
    QStringList fustWindow;
};

} // namespace

TEST_F(NoteEditTest, okPostsANewNoteQueuesItBooksItsContainersAndRemembersItsNumber)
{
    newValidNote(QStringLiteral("000501"));
    const qint64 id = note().value(QStringLiteral("ID")).toLongLong();
    // The argument true asks for a next note afterwards, which FNextNoteWanted reflects.
    ASSERT_EQ(edit.Ok(true), NoteEdit::OkResult::Done) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(state.FNextNoteWanted);
    // "AutoEAB": the auction note went to the outbox and the send button followed.
    EXPECT_EQ(view.outboxCalls, 1);
    ASSERT_FALSE(view.eabButton.isEmpty());
    // The last button update carries the in-outbox flag.
    EXPECT_TRUE(view.eabButton.last() & core::AVBStatusFlag(core::StInOutbox));
    // The stock now holds the partij: a second OK books nothing more.
    EXPECT_EQ(state.ShownFustCounts, QList<int>{10});
    // The session is ended before the stored rows are read back, which is why statusAt reads
    // storedStatus rather than the edit row.
    mod->EndEditSession(true);

    EXPECT_EQ(statusAt(storedStatus(id), 2), QStringLiteral("1"));
    // Ten containers were booked: 100 − 10 = 90.
    EXPECT_EQ(stock(), 90);
    EXPECT_TRUE(fustWindow.isEmpty());
    // Without follow-cart numbers, the note's own ABVOLGNR is the number remembered in SETTINGS.
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTGLOBALAVBNRFH FROM SETTINGS")).toString(), QStringLiteral("000501"));
    EXPECT_EQ(sql(QStringLiteral("SELECT SUM(FUSTCOUNT) FROM AVPARTIJEN WHERE IDAVB = :ID"), {{QStringLiteral("ID"), id}}).toInt(),
              10);
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(NoteEditTest, okEndsRefusedKeptOrDoneAndBooksTheContainersOnce)
{
    newValidNote(QStringLiteral("000502"));
    // A refused check: nothing posted, no next note.
    setNote("VEILVESTNR", QVariant());
    EXPECT_EQ(edit.Ok(true), NoteEdit::OkResult::Refused);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("Vestiging moet ingevuld zijn")});
    EXPECT_EQ(view.locationFocused, 1);
    EXPECT_FALSE(state.FNextNoteWanted);
    EXPECT_TRUE(note().isEditing());

    // The last step fails (the number to remember does not fit): the error shows, the window stays, and
    // "OK+Nieuw" still asks for the next note.
    setNote("VEILVESTNR", 2);
    setNote("ABVOLGNRS_VOLGWAGENS", QStringLiteral("1234567"));
    dialogs.clear();
    EXPECT_EQ(edit.Ok(true), NoteEdit::OkResult::Kept);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    EXPECT_TRUE(state.FNextNoteWanted);

    setNote("ABVOLGNRS_VOLGWAGENS", QStringLiteral("123456"));
    dialogs.clear();
    // The earlier Kept attempt did not book again, so the stock shows the ten containers only
    // once.
    ASSERT_EQ(edit.Ok(false), NoteEdit::OkResult::Done) << dialogs.allTexts().join(u'|').toStdString();
    mod->EndEditSession(true);
    EXPECT_EQ(stock(), 90);
    // With ABVOLGNRS_VOLGWAGENS filled in, that value is remembered instead of ABVOLGNR.
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTGLOBALAVBNRFH FROM SETTINGS")).toString(), QStringLiteral("123456"));
}

TEST_F(NoteEditTest, okOnAChangedSentOriginalWarnsAndCancelStaysOnTheEABTab)
{
    // The second status character is 2, and the test shows it stays 2 after the edit.
    const qint64 id = openExisting(1, QStringLiteral(" 2 1      "));
    setPartij("FUSTCOUNT", 6);
    // Changing the partij from 4 to 6 containers triggers the warning, and Cancel refuses the OK
    // and opens the EAB tab without booking.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("reeds een origineel EAB verzonden"));
    EXPECT_EQ(edit.Ok(false), NoteEdit::OkResult::Refused);
    dialogs.verifyDone();
    EXPECT_EQ(view.activated, QList<NoteTab>{NoteTab::EAB});
    EXPECT_EQ(stock(), 100);

    // Going on: an unchanged message code queues nothing; only the change of containers is booked.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("reeds een origineel EAB verzonden"));
    ASSERT_EQ(edit.Ok(false), NoteEdit::OkResult::Done) << dialogs.allTexts().join(u'|').toStdString();
    dialogs.verifyDone();
    EXPECT_EQ(view.outboxCalls, 0);
    mod->EndEditSession(true);
    EXPECT_EQ(statusAt(storedStatus(id), 2), QStringLiteral("2"));
    // Only the difference is booked: 100 − (6 − 4) = 98.
    EXPECT_EQ(stock(), 98);
}

TEST_F(NoteEditTest, cancelAsksAboutTakenPicturesBeforeItDropsTheEdits)
{
    const qint64 id = openExisting(1);
    setNote("AANVOERDERNR", 99);

    // While printing, Cancel does nothing but beep.
    view.printing = true;
    EXPECT_FALSE(edit.Cancel());
    EXPECT_EQ(view.beeps, 1);
    view.printing = false;

    // A taken picture makes Cancel ask first. Answering Cancel keeps the edit and its changes.
    state.FTakenImageIDs << QStringLiteral("8712345000017");
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::Cancel, QStringLiteral("foto"));
    EXPECT_FALSE(edit.Cancel());
    dialogs.verifyDone();
    EXPECT_FALSE(view.cancelling);
    EXPECT_EQ(note().state(), db::DatasetState::Edit);
    EXPECT_EQ(note().value(QStringLiteral("AANVOERDERNR")).toInt(), 99);

    // Answering No twice, first to the picture question and then to the image-bank outbox
    // question, drops the edits. The stored supplier number stays 12.
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::No, QStringLiteral("foto"));
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::No, QStringLiteral("beeldbank postbus"));
    EXPECT_TRUE(edit.Cancel());
    dialogs.verifyDone();
    EXPECT_TRUE(view.cancelling);
    EXPECT_FALSE(note().isEditing());
    EXPECT_FALSE(partijen().isEditing());
    mod->EndEditSession(false);
    EXPECT_EQ(sql(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(),
              12);
}

// The outbox step as the mailbox would run it: a plain dataset on AVBRIEVEN, no editor at all.
TEST_F(NoteEditTest, theOutboxStepOnAPlainNoteRow)
{
    // Each case sets the second status character and the sell date, then runs the outbox step on a
    // bare dataset.
    const struct
    {
        QChar before;
        int sellDays;
        Button answer; // NoButton: no question
        bool queued;
        QChar after;
    } cases[] = {
        {u' ', 1, Button::NoButton, true, u'1'},
        {u'3', 1, Button::NoButton, true, u'1'},
        {u' ', -2, Button::Yes, true, u'1'},
        {u'1', -2, Button::No, false, u' '},
        {u'2', -2, Button::No, false, u'2'},
        {u'4', -2, Button::No, false, u'4'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.before).arg(c.sellDays).toStdString());
        const qint64 id = addNote(3, QStringLiteral("000601"), 0);
        QString status(10, u' ');
        status[1] = c.before;
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S, SELLDATE = CURRENT_DATE + CAST(:D AS INTEGER) WHERE ID = :ID"),
                     {{QStringLiteral("S"), status}, {QStringLiteral("D"), c.sellDays}, {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        // The bare dataset is filtered on the note's id, so the step sees only that row and no
        // editor.
        db::Dataset row(conn);
        row.setTableName(QStringLiteral("AVBRIEVEN"));
        row.setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}});
        row.open();
        if (c.answer != Button::NoButton)
            dialogs.expect(Button::Yes | Button::No, c.answer, QStringLiteral("Veildatum is reeds gepasseerd"));
        EXPECT_EQ(supplynotes::PutNoteInOutbox(row, dialogs, true, QDateTime::currentDateTime()), c.queued);
        dialogs.verifyDone();
        // The step may leave the row in edit, so it is posted before the stored status is read.
        if (row.isEditing())
            row.post();
        EXPECT_EQ(statusAt(storedStatus(id), 2), QString(c.after));
        // No EKT without the buyer's address on the row.
        EXPECT_EQ(statusAt(storedStatus(id), 7), QStringLiteral(" "));
        // Every case adds a note with the same number, so each row is deleted before the next
        // case.
        conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
        conn.commitRetaining();
    }
}

TEST_F(NoteEditTest, aBBNoteWhoseBuyerTakesEKTQueuesItWithTheNote)
{
    // An active buyer with an EKT address is added, and the lookup is refreshed so the edit sees
    // it.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, ROLE_CODE, COMPANY_NAME, FHNR, EMAIL_EKT, \"ACTIVE\") "
                                "VALUES ('8712345000024', 'B', 'Koper', 123, 'ekt@koper.nl', 1)"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    openExisting(1);
    // Setting ABTYPE to 1 and picking that buyer makes this a BB note whose buyer takes EKT.
    setNote("ABTYPE", 1);
    setNote("EANBUYER", QStringLiteral("8712345000024"));
    EXPECT_TRUE(edit.PutInOutbox());
    const QString status = note().value(QStringLiteral("STATUS")).toString();
    EXPECT_EQ(statusAt(status, 2), QStringLiteral("1"));
    // Status positions 2 and 7 both become 1 in one step, with a single button update carrying the
    // EKT flag.
    EXPECT_EQ(statusAt(status, 7), QStringLiteral("1"));
    ASSERT_EQ(view.eabButton.size(), 1);
    EXPECT_TRUE(view.eabButton.last() & core::AVBStatusFlag(core::StEKTQueued));
}

TEST_F(NoteEditTest, checkNoteReportsPartijOneFirstWhateverRowIsEdited)
{
    const QString noAantal = QStringLiteral("Aantal per fust moet ingevuld en groter dan 0 zijn in partij 1");
    openExisting(3);
    // Partij 1 is wrong in the database while the edited last row is wrong too. Only partij 1 is
    // reported, and the Partijen tab opens.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET AANTALPERFUST = 0 WHERE PARTIJNR = 1"));
    partijen().refresh();
    partijen().last();
    setPartij("AANTALPERFUST", 0);
    EXPECT_FALSE(edit.CheckNote());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{noAantal});
    EXPECT_EQ(view.activated, QList<NoteTab>{NoteTab::Partijen});

    // A partij the database would refuse stays in edit and says what it misses.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET AANTALPERFUST = 50"));
    partijen().refresh();
    partijen().last();
    // A missing product code on the edited third partij is reported by number, and the row stays
    // in edit.
    setPartij("PRODUCTCODE", QVariant());
    dialogs.clear();
    EXPECT_FALSE(edit.CheckNote());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("Productcode niet ingevuld in partij 3")});
    EXPECT_TRUE(partijen().isEditing());

    // Everything right: the edited partij is posted and the partijen are back on the first.
    setPartij("PRODUCTCODE", 100);
    setPartij("FUSTCOUNT", 5);
    // The product proposes sort characteristics; this partij uses none.
    for (int n = 1; n <= 4; ++n)
        partijen().fieldByName(QStringLiteral("SK%1").arg(n)).clear();
    dialogs.clear();
    EXPECT_TRUE(edit.CheckNote()) << dialogs.allTexts().join(u'|').toStdString();
    // A passing check posts the edited row and moves the partijen back to the first, so the counts
    // read 4, 4 and the new 5.
    EXPECT_FALSE(partijen().isEditing());
    EXPECT_EQ(partijen().recNo(), 1);
    EXPECT_EQ(edit.CurrentFustValues("FUSTCOUNT"), QList<int>({4, 4, 5}));
}

// The cart boxes of a note with two partijen: no GP outside locations 5 and 24, no containers per cart,
// and no more than one plain trolley.
TEST_F(NoteEditTest, aNoteOfSeveralPartijenHasNoGPAndOnePlainTrolley)
{
    // The registry's standard of 40 containers per cart is what the second part expects to be
    // filled in.
    reg->write(keys::StdFustenperkar, 40);
    openExisting(2);
    setNote("GPCODE", QStringLiteral("GP"));
    setNote("NWAGENS", 1);
    setNote("FUSTENPERKAR", 10);
    setNote("FUSTENRESTKAR", 3);

    setNote("VEILVESTNR", 24);
    // At location 24 the GP code survives. At location 2, ApplyGPCodeRule returns false and clears
    // GPCODE.
    EXPECT_TRUE(edit.ApplyGPCodeRule());
    EXPECT_EQ(note().value(QStringLiteral("GPCODE")).toString(), QStringLiteral("GP"));
    setNote("VEILVESTNR", 2);
    EXPECT_FALSE(edit.ApplyGPCodeRule());
    EXPECT_TRUE(note().value(QStringLiteral("GPCODE")).isNull());
    // Once GP has been cleared, a note of two partijen gets neither cart box, and both fields are
    // emptied.
    const NoteEdit::CartFields fields = edit.ApplyCartFieldRules();
    EXPECT_FALSE(fields.perCart);
    EXPECT_FALSE(fields.restCart);
    EXPECT_TRUE(note().value(QStringLiteral("FUSTENPERKAR")).isNull());
    EXPECT_TRUE(note().value(QStringLiteral("FUSTENRESTKAR")).isNull());

    setNote("LADINGDRAGER", 0);
    setNote("NWAGENS", 3);
    // Load carrier 0 with three carts is refused. The error shows, NWAGENS goes back to 1, and the
    // Partijen tab opens.
    edit.CartCountTyped(true);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Aantal gewone stuwwagens mag niet meer dan 1 zijn\r\nbij kleine meerpartijen "
                                         "aanvoerbrief\r\n\r\nAantal karren wordt teruggezet op 1")});
    EXPECT_EQ(note().value(QStringLiteral("NWAGENS")).toInt(), 1);
    EXPECT_EQ(view.activated, QList<NoteTab>{NoteTab::Partijen});
    EXPECT_TRUE(note().value(QStringLiteral("FUSTENPERKAR")).isNull()); // one cart without GP

    // Other load carriers may be more carts; filling in then gives them the standard containers per cart.
    dialogs.clear();
    setNote("LADINGDRAGER", 1);
    setNote("NWAGENS", 3);
    // With load carrier 1, three carts are accepted and the empty per-cart box gets the standard
    // 40.
    edit.CartCountTyped(true);
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(note().value(QStringLiteral("NWAGENS")).toInt(), 3);
    EXPECT_EQ(note().value(QStringLiteral("FUSTENPERKAR")).toInt(), 40);
}

TEST_F(NoteEditTest, theCartsOfAOnePartijNoteAndTheirContainerTotal)
{
    openExisting(1); // a partij of 4 containers
    setNote("GPCODE", QStringLiteral("GP"));
    setNote("NWAGENS", 2);
    setNote("FUSTENPERKAR", 10);
    setNote("FUSTENRESTKAR", 3);
    // A one-partij GP note with two carts shows both boxes and keeps the rest cart's 3.
    NoteEdit::CartFields fields = edit.ApplyCartFieldRules();
    EXPECT_TRUE(fields.perCart);
    EXPECT_TRUE(fields.restCart);
    EXPECT_EQ(note().value(QStringLiteral("FUSTENRESTKAR")).toInt(), 3);

    // One cart has no rest cart.
    setNote("NWAGENS", 1);
    fields = edit.ApplyCartFieldRules();
    EXPECT_TRUE(fields.perCart);
    EXPECT_FALSE(fields.restCart);
    EXPECT_TRUE(note().value(QStringLiteral("FUSTENRESTKAR")).isNull());
    EXPECT_EQ(note().value(QStringLiteral("FUSTENPERKAR")).toInt(), 10);

    // The cart's 10 containers against the partij's 4: reported, or given to the partij.
    EXPECT_FALSE(edit.CheckGPFustTotal(true));
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{supplynotes::GPFustTotalMessage(10, 4)});
    EXPECT_EQ(partijen().value(QStringLiteral("FUSTCOUNT")).toInt(), 4);
    EXPECT_TRUE(edit.CheckGPFustTotal(false));
    EXPECT_EQ(partijen().value(QStringLiteral("FUSTCOUNT")).toInt(), 10);
    dialogs.clear();
    EXPECT_TRUE(edit.CheckGPFustTotal(true));
    EXPECT_TRUE(dialogs.allTexts().isEmpty());

    // The standard containers per cart fill only an empty box, and only when one is set.
    setNote("FUSTENPERKAR", QVariant());
    // Nothing is filled while the registry has no standard; once it holds 40, only an empty box
    // takes it, so 12 stays.
    edit.FillStandardFustenPerKar();
    EXPECT_TRUE(note().value(QStringLiteral("FUSTENPERKAR")).isNull());
    reg->write(keys::StdFustenperkar, 40);
    edit.FillStandardFustenPerKar();
    EXPECT_EQ(note().value(QStringLiteral("FUSTENPERKAR")).toInt(), 40);
    setNote("FUSTENPERKAR", 12);
    edit.FillStandardFustenPerKar();
    EXPECT_EQ(note().value(QStringLiteral("FUSTENPERKAR")).toInt(), 12);
}

TEST_F(NoteEditTest, aNewNoteStartsWithAnEmptyPartijAndASampleNoteGetsARelatedNumber)
{
    mod->setCurrentVeilingNr(3);
    mod->setEditingExisting(false);
    ASSERT_TRUE(mod->NewAVB());
    setNote("KARNRS", QStringLiteral("12\r\n13"));
    // Preparing a new note clears KARNRS and leaves exactly one partij in insert.
    edit.PrepareNewNote();
    EXPECT_TRUE(note().value(QStringLiteral("KARNRS")).isNull());
    EXPECT_EQ(partijen().recordCount(), 1);
    EXPECT_EQ(partijen().state(), db::DatasetState::Insert);

    setNote("ABVOLGNR", QStringLiteral("000301"));
    // The related number is derived from ABVOLGNR (000301 gives 000302) only while RELATEDAVBNR is
    // empty, so 000777 is kept.
    edit.FillRelatedNoteNumber(3);
    EXPECT_EQ(note().value(QStringLiteral("RELATEDAVBNR")).toString(), QStringLiteral("000302"));
    setNote("RELATEDAVBNR", QStringLiteral("000777"));
    edit.FillRelatedNoteNumber(3);
    EXPECT_EQ(note().value(QStringLiteral("RELATEDAVBNR")).toString(), QStringLiteral("000777"));
}
